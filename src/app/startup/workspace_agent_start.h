#pragma once

#include "core/models/workspace_models.h"

#include <QCoroTask>

#include <optional>

namespace core {
class AuthSessionService;
class WorkspaceContextService;
} // namespace core

namespace tooling {
class DeveloperWorkspaceService;
}

namespace remote {
class RemoteDevelopmentTunnelService;
class WorkspaceAgentService;
} // namespace remote

// The composition root's workspace-mode steps around the agent's start: the snapshot it starts
// with, and what follows once its server runs.
namespace app {

// The workspace snapshot for the agent (the developer workspace service's snapshot loading,
// for the selected organization and its projects). None when nobody is signed in.
QCoro::Task<std::optional<core::DeveloperWorkspaceSnapshot>>
loadWorkspaceSnapshotBeforeUi(tooling::DeveloperWorkspaceService &workspace, core::AuthSessionService &session);

// The rest of the agent's start once its server runs: storing the snapshot, synchronising the
// workspace gateway settings and making sure the workspace tunnel runs.
QCoro::Task<void> synchronizeWorkspaceGatewayAndTunnel(remote::WorkspaceAgentService &agent,
                                                       remote::RemoteDevelopmentTunnelService &tunnel,
                                                       core::WorkspaceContextService &context,
                                                       std::optional<core::DeveloperWorkspaceSnapshot> snapshot);

} // namespace app
