/*
 * Keeps the access mode and two optional cloud values in memory, writes changes to a key-value
 * store, and derives addresses and URLs from them on request. Until initialize() has run, the mode
 * is the one from the options and both cloud values are unset. The setters change memory first,
 * then emit changed(), then write. The URL getters build on one another: codeServerUrl() and
 * serverDomainLabel() start from overviewUrl(), which ends in clientHost() when no cloud address
 * applies.
 */
#include "remote/config/remote_development_config_service.h"

#include "core/settings/build_setting_readers.h"
#include "platform/app_error.h"
#include "platform/key_value_store.h"
#include "platform/process_defaults.h"

#include <QHostInfo>
#include <QUrl>

namespace remote {

namespace {

// The characters a URI component keeps unencoded besides letters, digits and "-._~".
const QByteArray kUriComponentKept = QByteArrayLiteral("!*'()");

// Encodes the slash too, so a slug stays one path segment: "a/b c" becomes "a%2Fb%20c". The
// encoded bytes are pure ASCII, so reading them as Latin-1 loses nothing.
QString encodeUriComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kUriComponentKept));
}

} // namespace

RemoteDevelopmentConfigService::RemoteDevelopmentConfigService()
    : RemoteDevelopmentConfigService(Options{})
{
}

RemoteDevelopmentConfigService::RemoteDevelopmentConfigService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_networkAccess(m_options.networkAccess)
{
}

platform::KeyValueStore &RemoteDevelopmentConfigService::store() const
{
    return m_options.keyValueStore ? *m_options.keyValueStore : platform::defaultKeyValueStore();
}

QString RemoteDevelopmentConfigService::hostName() const
{
    return m_options.hostName ? m_options.hostName() : QHostInfo::localHostName();
}

QCoro::Task<void> RemoteDevelopmentConfigService::initialize()
{
    const platform::KeyValueStore &values = store();
    // Replaces the mode from the options, even when the stored name matches no value and therefore
    // gives cloud.
    m_networkAccess = networkAccessFromName(values.valueOr(config_names::networkAccessKey));
    m_cloudPublicHostname = values.value(config_names::publicHostnameKey);
    m_cloudOverviewUrl = values.value(config_names::overviewUrlKey);
    co_return;
}

QCoro::Task<void> RemoteDevelopmentConfigService::setNetworkAccess(RemoteDevelopmentNetworkAccess access)
{
    if (access == m_networkAccess)
        co_return;
    m_networkAccess = access;
    Q_EMIT changed();
    // By now listeners have seen the new mode. The exception travels in the returned task and is
    // rethrown where that task is awaited.
    if (!store().setValue(config_names::networkAccessKey, networkAccessName(access)))
        throw platform::AppError(config_texts::settingNotStored + config_names::networkAccessKey);
}

void RemoteDevelopmentConfigService::applySetting(std::optional<QString> &field, const QString &key,
                                                  const QString &value)
{
    const QString trimmed = value.trimmed();
    if (field.has_value() && *field == trimmed)
        return;
    // Blank text means unset: the field becomes nullopt and the key is removed below, not stored
    // as empty text.
    field = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    Q_EMIT changed();
    const bool stored = trimmed.isEmpty() ? store().remove(key) : store().setValue(key, trimmed);
    if (!stored)
        throw platform::AppError(config_texts::settingNotStored + key);
}

QCoro::Task<void> RemoteDevelopmentConfigService::setCloudPublicHostname(QString hostname)
{
    applySetting(m_cloudPublicHostname, config_names::publicHostnameKey, hostname);
    co_return;
}

QCoro::Task<void> RemoteDevelopmentConfigService::setCloudOverviewUrl(QString overviewUrl)
{
    applySetting(m_cloudOverviewUrl, config_names::overviewUrlKey, overviewUrl);
    co_return;
}

// Cloud mode listens on loopback just as localhost does. serverBindAddress() makes the same
// choice, so a change to one belongs in both.
QString RemoteDevelopmentConfigService::bindAddress() const
{
    return m_networkAccess == RemoteDevelopmentNetworkAccess::allInterfaces ? config_names::anyAddress
                                                                            : config_names::loopbackAddress;
}

QHostAddress RemoteDevelopmentConfigService::serverBindAddress() const
{
    return m_networkAccess == RemoteDevelopmentNetworkAccess::allInterfaces ? QHostAddress(QHostAddress::AnyIPv4)
                                                                            : QHostAddress(QHostAddress::LocalHost);
}

QString RemoteDevelopmentConfigService::clientHost() const
{
    switch (m_networkAccess) {
    case RemoteDevelopmentNetworkAccess::localhost:
        return config_names::loopbackAddress;
    case RemoteDevelopmentNetworkAccess::allInterfaces:
        return hostName();
    case RemoteDevelopmentNetworkAccess::cloud:
        break;
    }
    const QString hostname = m_cloudPublicHostname.value_or(QString()).trimmed();
    return hostname.isEmpty() ? config_names::loopbackAddress : hostname;
}

QString RemoteDevelopmentConfigService::fallbackCloudOverviewUrl(const QString &hostname) const
{
    const QString domain = m_options.localGatewayDomain.trimmed();
    // The emptiness test matters because contains() is true for an empty string, which would give
    // each host the gateway port. The port setting is read only on this branch, so other hosts
    // work without it.
    if (!domain.isEmpty() && hostname.contains(domain))
        return QStringLiteral("https://") + hostname + u':' + QString::number(core::requireEnvInt()) + u'/';
    return QStringLiteral("https://") + hostname + u'/';
}

QString RemoteDevelopmentConfigService::overviewUrl() const
{
    if (m_networkAccess == RemoteDevelopmentNetworkAccess::cloud) {
        const QString overview = m_cloudOverviewUrl.value_or(QString()).trimmed();
        if (!overview.isEmpty())
            return overview;
        const QString hostname = m_cloudPublicHostname.value_or(QString()).trimmed();
        if (!hostname.isEmpty())
            return fallbackCloudOverviewUrl(hostname);
    }
    return QStringLiteral("http://") + clientHost() + u':' + QString::number(m_options.agentPort) + u'/';
}

QString RemoteDevelopmentConfigService::codeServerUrl(int port, const QString &projectSlug) const
{
    QString overview = overviewUrl().trimmed();
    const QString slug = projectSlug.trimmed();
    if (!overview.isEmpty() && !slug.isEmpty()) {
        if (!overview.endsWith(u'/'))
            overview += u'/';
        return overview + QStringLiteral("project/") + encodeUriComponent(slug) + u'/';
    }
    return QStringLiteral("http://") + clientHost() + u':' + QString::number(port) + u'/';
}

QString RemoteDevelopmentConfigService::serverDomainLabel() const
{
    const QUrl url(overviewUrl());
    const QString scheme = url.scheme();
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    if (port < 0 || port == defaultPort)
        return scheme + QStringLiteral("://") + url.host();
    return scheme + QStringLiteral("://") + url.host() + u':' + QString::number(port);
}

} // namespace remote
