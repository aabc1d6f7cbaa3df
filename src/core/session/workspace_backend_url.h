#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace core {

// Works out the backend base URL the session talks to: the compiled one, or, in workspace
// mode, the one the workspace was given.
class WorkspaceBackendUrl
{
public:
    // Trims and turns the host "localhost" into "127.0.0.1"; everything else stays as written.
    static QString normalizeBackendBaseUrl(const QString &url);
    static QString resolve(const QString &compiledUrl, const std::optional<QString> &contextUrl, bool workspaceMode);
    // The service's own public web site and API. A workspace context never switches the app
    // to them through its URL: such a context gets the compiled URL instead.
    static const QStringList &publicHosts();
};

} // namespace core
