#pragma once

#include "core/models/workspace_models.h"
#include "remote/code_server/code_server_instance.h"
#include "tooling/progress/tool_install_session.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// What the agent's projects part asks of its neighbours. A port that is not given says "not
// available" (no editor, no sign-in, no Git token), never a success it did not have.
namespace remote {

// The code-server controller.
class ProjectsControllerPort
{
public:
    virtual ~ProjectsControllerPort() = default;
    virtual QList<CodeServerInstance> listInstances() const = 0;
    virtual QCoro::Task<bool> isCodeServerImageAvailable() = 0;
    virtual QCoro::Task<CodeServerInstance> startLocal(std::optional<QString> projectId, QString localPath,
                                                       QString projectSlug,
                                                       QList<core::WorkspaceRepository> repositories,
                                                       QString workspaceRoot, std::optional<int> upstreamPort) = 0;
    virtual QCoro::Task<CodeServerInstance> stopLocal(std::optional<QString> projectId, QString projectSlug) = 0;
};

// The developer workspace on this computer as the agent holds it: its local projects and
// snapshot, and the tools a project lacks.
class ProjectsWorkspacePort
{
public:
    virtual ~ProjectsWorkspacePort() = default;
    virtual QList<core::WorkspaceProject> localProjects() const = 0;
    virtual std::optional<core::DeveloperWorkspaceSnapshot> localSnapshot() const = 0;
    // Reloads the local projects from the session; never fails.
    virtual QCoro::Task<void> refreshLocalProjects() = 0;
    // The tools a project lacks for remote development, judged from the snapshot.
    virtual QList<core::DeveloperToolStatus> missingRemoteDevelopmentTools(const core::DeveloperWorkspaceSnapshot &,
                                                                           const core::WorkspaceProject &) const = 0;
};

// The developer tooling's clone of a project, with the user's Git token.
class ProjectsClonePort
{
public:
    virtual ~ProjectsClonePort() = default;
    // None when the user has no token.
    virtual QCoro::Task<std::optional<QString>> resolveGitAccessToken(QString userName) = 0;
    virtual tooling::ToolInstallSession cloneProjectGroup(const core::WorkspaceProject &project,
                                                          const QString &token) = 0;
};

// The signed-in session.
class ProjectsSessionPort
{
public:
    virtual ~ProjectsSessionPort() = default;
    // Whether the agent may act for the user; it does not sign in on its own.
    virtual QCoro::Task<bool> ensureAuthenticated() = 0;
    virtual QString signedInUserEmail() const = 0;
    virtual QString selectedOrganizationSlug() const = 0;
    virtual std::optional<QString> projectIconUrl(const QString &projectId) const = 0;
};

} // namespace remote
