#include "remote/agent/agent_request_guard.h"

#include "platform/app_error.h"
#include "remote/config/remote_development_config_service.h"

#include <QHostAddress>
#include <QUrl>

#include <optional>

namespace remote {

namespace {

QString withoutFinalDot(QString host)
{
    if (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

} // namespace

QString AgentRequestGuard::hostOf(const QByteArray &hostField)
{
    const QString field = QString::fromLatin1(hostField.trimmed());
    if (field.startsWith(u'[')) {
        const qsizetype close = field.indexOf(u']');
        if (close < 0)
            return QString();
        const QString rest = field.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return QString();
        return field.mid(1, close - 1);
    }
    const qsizetype colon = field.indexOf(u':');
    if (colon >= 0 && field.indexOf(u':', colon + 1) >= 0)
        return QString(); // an IPv6 literal must be bracketed in a Host field
    return colon < 0 ? field : field.left(colon);
}

QString AgentRequestGuard::normalizedOrigin(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return QString();
    const QString scheme = parsed.scheme().toLower();
    int port = parsed.port();
    if ((scheme == u"http" && port == 80) || (scheme == u"https" && port == 443))
        port = -1;
    QString host = withoutFinalDot(parsed.host(QUrl::FullyEncoded).toLower());
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return scheme + QStringLiteral("://") + host + (port >= 0 ? u':' + QString::number(port) : QString());
}

AgentRequestGuard AgentRequestGuard::forConfig(const RemoteDevelopmentConfigService &config)
{
    AgentRequestGuard guard;
    const auto addUrl = [&guard](const QString &url) {
        const QString origin = normalizedOrigin(url);
        if (origin.isEmpty())
            return;
        guard.origins.append(origin);
        guard.hostNames.append(QUrl(url.trimmed()).host());
    };
    const QString machine = config.hostName().trimmed();
    if (!machine.isEmpty())
        guard.hostNames.append(machine);
    const QString cloudHost = config.cloudPublicHostname().value_or(QString()).trimmed();
    if (!cloudHost.isEmpty()) {
        // The setting may name a port as well as the host.
        guard.hostNames.append(hostOf(cloudHost.toLatin1()));
        addUrl(QStringLiteral("https://") + cloudHost);
    }
    addUrl(config.cloudOverviewUrl().value_or(QString()));
    try {
        addUrl(config.overviewUrl());
    } catch (const platform::AppError &) {
        // Without the local gateway port the overview URL is unknown; the cloud host stays.
    }
    return guard;
}

namespace {

// The verdict, with the names and origins asked of `names` only when the request's host and
// origin are not decided without them: a GET with an IP literal or "localhost" as its host,
// the agent's most common request, needs neither, and building them costs the computer's host
// name and the parsing of two URLs.
// Whether the Host field names "localhost" or a dotted IPv4 literal in its plainest form,
// decided on its bytes: the agent's usual request. Anything else (a trailing dot, a bracketed
// literal, a shortened quad) takes the full check, which accepts all this does.
bool isPlainLocalHost(QByteArrayView field)
{
    field = field.trimmed();
    const qsizetype colon = field.indexOf(':');
    if (colon >= 0 && field.indexOf(':', colon + 1) >= 0)
        return false;
    const QByteArrayView host = colon < 0 ? field : field.first(colon);
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    int parts = 0;
    qsizetype i = 0;
    while (i < host.size()) {
        qsizetype end = i;
        int value = 0;
        while (end < host.size() && end - i < 4 && host.at(end) >= '0' && host.at(end) <= '9')
            value = value * 10 + (host.at(end++) - '0');
        const qsizetype digits = end - i;
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && host.at(i) == '0'))
            return false;
        ++parts;
        if (end == host.size())
            break;
        if (host.at(end) != '.' || parts == 4)
            return false;
        i = end + 1;
        if (i == host.size())
            return false;
    }
    return parts == 4;
}

template <typename Names>
AgentRequestGuard::Verdict verdictFor(const platform::http::Request &request, Names names)
{
    using Verdict = AgentRequestGuard::Verdict;
    const QByteArray *hostField = nullptr;
    int hostFields = 0;
    for (const platform::http::Header &h : request.headers.entries()) {
        if (platform::http::sameFieldName(h.name, "host") && ++hostFields == 1)
            hostField = &h.value;
    }
    if (hostFields != 1)
        return Verdict::foreignHost;
    bool knownHost = isPlainLocalHost(*hostField);
    if (!knownHost) {
        const QString host = withoutFinalDot(AgentRequestGuard::hostOf(*hostField));
        if (host.isEmpty())
            return Verdict::foreignHost;
        knownHost = host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || !QHostAddress(host).isNull();
        if (!knownHost) {
            for (const QString &name : names().hostNames) {
                const QString allowed = withoutFinalDot(name.trimmed());
                knownHost = knownHost || (!allowed.isEmpty() && allowed.compare(host, Qt::CaseInsensitive) == 0);
            }
        }
    }
    if (!knownHost)
        return Verdict::foreignHost;

    const QByteArrayView method = request.method;
    const bool safeMethod = method == "GET" || method == "HEAD";
    if (safeMethod && !request.upgrade)
        return Verdict::allowed;
    const QList<QByteArray> originFields = request.headers.values("origin");
    if (originFields.isEmpty())
        return Verdict::allowed;
    if (originFields.size() != 1)
        return Verdict::foreignOrigin;
    const QString origin = AgentRequestGuard::normalizedOrigin(QString::fromLatin1(originFields.first()));
    if (origin.isEmpty())
        return Verdict::foreignOrigin; // "null" and the like name no site we trust
    const QString hostText = QString::fromLatin1(hostField->trimmed());
    if (AgentRequestGuard::normalizedOrigin(QStringLiteral("http://") + hostText) == origin ||
        AgentRequestGuard::normalizedOrigin(QStringLiteral("https://") + hostText) == origin)
        return Verdict::allowed;
    for (const QString &allowed : names().origins) {
        const QString normalized = AgentRequestGuard::normalizedOrigin(allowed);
        if (!normalized.isEmpty() && normalized == origin)
            return Verdict::allowed;
    }
    return Verdict::foreignOrigin;
}

} // namespace

AgentRequestGuard::Verdict AgentRequestGuard::check(const platform::http::Request &request) const
{
    return verdictFor(request, [this]() -> const AgentRequestGuard & { return *this; });
}

AgentRequestGuard::Verdict AgentRequestGuard::check(const platform::http::Request &request,
                                                    const std::function<AgentRequestGuard()> &guard)
{
    std::optional<AgentRequestGuard> built;
    return verdictFor(request, [&]() -> const AgentRequestGuard & {
        if (!built)
            built = guard ? guard() : AgentRequestGuard{};
        return *built;
    });
}

} // namespace remote
