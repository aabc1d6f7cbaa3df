#include "core/session/workspace_backend_url.h"

#include <QUrl>

namespace core {

QString WorkspaceBackendUrl::normalizeBackendBaseUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    // Parsed the way the request client parses it, so that every URL that reaches "localhost"
    // is caught, also one with a character a strict parser refuses.
    QUrl parsed(trimmed, QUrl::TolerantMode);
    if (parsed.isValid() && parsed.host() == QLatin1String("localhost")) {
        parsed.setHost(QStringLiteral("127.0.0.1"));
        return parsed.toString(QUrl::FullyEncoded);
    }
    return trimmed;
}

const QStringList &WorkspaceBackendUrl::publicHosts()
{
    static const QStringList hosts = {
        QStringLiteral("corvane.example"),
        QStringLiteral("www.corvane.example"),
        QStringLiteral("api.corvane.example"),
        QStringLiteral("app.corvane.example"),
    };
    return hosts;
}

QString WorkspaceBackendUrl::resolve(const QString &compiledUrl, const std::optional<QString> &contextUrl,
                                     bool workspaceMode)
{
    const QString compiled = normalizeBackendBaseUrl(compiledUrl);
    if (!workspaceMode)
        return compiled;
    const QString context = contextUrl.value_or(QString()).trimmed();
    if (context.isEmpty())
        return compiled;
    // The host is read exactly as the request client will read it: a stricter parse here would
    // let a URL with one odd character in its path slip past the check and still reach the
    // public host. A trailing dot names the same host.
    const QUrl parsed(context, QUrl::TolerantMode);
    QString host = parsed.isValid() ? parsed.host().trimmed().toLower() : QString();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (publicHosts().contains(host))
        return compiled;
    return normalizeBackendBaseUrl(context);
}

} // namespace core
