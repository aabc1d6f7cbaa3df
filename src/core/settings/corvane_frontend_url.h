#pragma once

#include <QString>
#include <QUrl>

namespace core {

// Pages of the service's web front end. Every call reads the build-time setting anew and
// throws StateError when it is unset.
class CorvaneFrontendUrl
{
public:
    CorvaneFrontendUrl() = delete;

    static QString baseUrl();
    static QUrl baseUri();
    static QUrl settingsUri();
    static QUrl wikiUri();
    static QUrl projectsCreateUri();
    // The id goes in trimmed and otherwise as given.
    static QUrl projectEditUri(const QString &projectId);
};

} // namespace core
