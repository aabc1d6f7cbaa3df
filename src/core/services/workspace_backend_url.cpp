/*
 * Picks the backend's base URL. Outside workspace mode the compiled URL wins; inside it the
 * context's URL does, unless that is blank or names a public host.
 */
#include "core/services/workspace_backend_url.h"

#include <QUrl>

QString WorkspaceBackendUrl::normalizeBackendBaseUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    QUrl parsed(trimmed, QUrl::StrictMode);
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

QString WorkspaceBackendUrl::resolve(const QString &compiledUrl, const std::optional<QString> &contextUrl, bool workspaceMode)
{
    const QString compiled = normalizeBackendBaseUrl(compiledUrl);
    if (!workspaceMode)
        return compiled;
    const QString context = contextUrl.value_or(QString()).trimmed();
    if (context.isEmpty())
        return compiled;
    const QUrl parsed(context, QUrl::StrictMode);
    // An invalid URL gives an empty host, which matches no public host, so the context's text is
    // still used.
    const QString host = parsed.isValid() ? parsed.host().trimmed().toLower() : QString();
    if (publicHosts().contains(host))
        return compiled;
    return normalizeBackendBaseUrl(context);
}
