/*
 * Prepares the workspace agent's start and then carries it out. The first function turns the
 * session's organization and projects into a snapshot; the second takes such a snapshot, or none,
 * gives the agent its tunnel options and starts it. Both suspend while they wait, so the services
 * passed by reference must outlive the returned tasks.
 */
#include "app/startup/workspace_agent_start.h"

#include "app/startup/agent_wiring.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_context_service.h"
#include "platform/app_error.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/config/remote_development_config_service.h"
#include "remote/tunnel/remote_development_tunnel_service.h"
#include "tooling/developer_workspace_service.h"

namespace app {

QCoro::Task<std::optional<core::DeveloperWorkspaceSnapshot>>
loadWorkspaceSnapshotBeforeUi(tooling::DeveloperWorkspaceService &workspace, core::AuthSessionService &session)
{
    if (!session.accessToken())
        co_return std::nullopt;
    // Organization and projects are read together before the wait, so the load works on one
    // matching pair even if the session changes meanwhile.
    const std::optional<core::UserOrganization> organization = session.selectedOrganization();
    const QList<core::UserProject> projects = session.projects();
    QCoro::Task<core::DeveloperWorkspaceSnapshot> loading = workspace.loadSnapshot(organization, projects);
    core::DeveloperWorkspaceSnapshot snapshot = co_await loading;
    co_return snapshot;
}

QCoro::Task<void> synchronizeWorkspaceGatewayAndTunnel(remote::WorkspaceAgentService &agent,
                                                       remote::RemoteDevelopmentTunnelService &tunnel,
                                                       core::WorkspaceContextService &context,
                                                       std::optional<core::DeveloperWorkspaceSnapshot> snapshot)
{
    remote::RemoteDevelopmentConfigService *config = core::di.isRegistered<remote::RemoteDevelopmentConfigService>()
        ? &core::di.get<remote::RemoteDevelopmentConfigService>()
        : nullptr;
    remote::WorkspaceAgentService::TunnelOptions options = workspaceAgentTunnelOptions(&tunnel, config, &context);
    // With no configuration service registered there is no setting to ask, so the network access
    // is fixed to cloud.
    if (!config)
        options.networkAccess = [] { return remote::RemoteDevelopmentNetworkAccess::cloud; };
    // Set before startIfNeeded(), so that the start already finds them.
    agent.setTunnelOptions(std::move(options));
    QCoro::Task<std::optional<QString>> starting = agent.startIfNeeded(snapshot);
    const std::optional<QString> failure = co_await starting;
    // The agent hands a failure back as text; it becomes an exception here, so a caller that
    // ignores the result cannot miss it.
    if (failure)
        throw platform::AppError(*failure);
}

} // namespace app
