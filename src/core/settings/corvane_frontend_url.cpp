/*
 * Builds the web front end's page addresses by appending fixed paths to the configured base URL,
 * which arrives with one trailing slash already removed.
 */
#include "core/settings/corvane_frontend_url.h"

#include "core/settings/build_setting_readers.h"
#include "core/settings/settings_names.h"

namespace core {

QString CorvaneFrontendUrl::baseUrl()
{
    return requireEnvUrl(settings_names::frontendUrl);
}

QUrl CorvaneFrontendUrl::baseUri()
{
    // Puts back the slash that baseUrl() took off, so the root address ends in "/".
    return QUrl(baseUrl() + u'/');
}

QUrl CorvaneFrontendUrl::settingsUri()
{
    return QUrl(baseUrl() + QStringLiteral("/settings"));
}

QUrl CorvaneFrontendUrl::wikiUri()
{
    return QUrl(baseUrl() + QStringLiteral("/wiki"));
}

QUrl CorvaneFrontendUrl::projectsCreateUri()
{
    return QUrl(baseUrl() + QStringLiteral("/projects/new/wizard"));
}

QUrl CorvaneFrontendUrl::projectEditUri(const QString &projectId)
{
    // An id of " 42 " gives the path "/projects/42/edit".
    return QUrl(baseUrl() + QStringLiteral("/projects/") + projectId.trimmed() + QStringLiteral("/edit"));
}

} // namespace core
