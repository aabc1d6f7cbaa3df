/*
 * Both coroutines finish without suspending or touching their arguments, so the workspace
 * bootstrap that awaits them goes straight on.
 */
#include "app/startup/pending_wiring.h"

namespace app {

QCoro::Task<std::optional<core::DeveloperWorkspaceSnapshot>>
loadWorkspaceSnapshotBeforeUi(tooling::DeveloperWorkspaceService &, core::AuthSessionService &)
{
    // The caller hands this empty optional on to the agent's start unchanged.
    co_return std::nullopt;
}

QCoro::Task<void> synchronizeWorkspaceGatewayAndTunnel(remote::WorkspaceAgentService &,
                                                       remote::RemoteDevelopmentTunnelService &,
                                                       core::WorkspaceContextService &,
                                                       std::optional<core::DeveloperWorkspaceSnapshot>)
{
    co_return;
}

} // namespace app
