/*
 * Splits an endpoint text into key, project and target URL, and later builds the authentication
 * header from the key. parse() checks every part before it fills an Endpoint, so a caller gets a
 * complete one or none.
 */
#include "core/crash/endpoint.h"

#include <QRegularExpression>

namespace core::crash {

std::optional<Endpoint> Endpoint::parse(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    // Letters and digits only, so the key cannot bring a comma or line break into the header that
    // authHeader() builds.
    static const QRegularExpression keyForm(QStringLiteral("^[A-Za-z0-9]+$"));
    const QString key = url.userName();
    if (!keyForm.match(key).hasMatch() || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;

    // For a path of "/prefix/42/" the project is 42 and the target path
    // "/prefix/api/42/envelope/". A path of "/" becomes empty, has no slash left and gives none.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const QString project = path.mid(slash + 1);
    static const QRegularExpression projectForm(QStringLiteral("^[0-9]+$"));
    if (!projectForm.match(project).hasMatch())
        return std::nullopt;

    Endpoint endpoint;
    endpoint.m_key = key;
    endpoint.m_project = project;
    QUrl target;
    target.setScheme(scheme);
    target.setHost(url.host());
    // port() is -1 when the text names none, and setting -1 leaves the port out.
    target.setPort(url.port());
    // A legacy secret after the key (KEY:SECRET@) is deliberately not carried over: the ingest
    // does not need it and it must not travel anywhere.
    target.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
    endpoint.m_envelopeUrl = target;
    return endpoint;
}

QByteArray Endpoint::authHeader() const
{
    return QByteArrayLiteral("Sentry sentry_version=7, sentry_client=") + clientName +
        QByteArrayLiteral(", sentry_key=") + m_key.toLatin1();
}

} // namespace core::crash
