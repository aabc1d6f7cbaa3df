#pragma once

#include "remote/agent/workspace_agent_service.h"

#include <memory>

namespace platform {
class ProcessRunner;
}

namespace core {
class WorkspaceContextService;
}

namespace remote {
class CodeServerControllerService;
class RemoteDevelopmentConfigService;
class RemoteDevelopmentTunnelService;
} // namespace remote

namespace app {

// Builds the agent's projects, its reports to the backend and its overview page, and plugs them
// into the agent's options. The agent built from those options owns them (partsOwner); the
// session, the developer workspace service and the agent itself are looked up when a part needs
// them. `controller` must not be null.
void plugWorkspaceAgentParts(remote::WorkspaceAgentService::Options &options,
                             remote::CodeServerControllerService *controller,
                             remote::RemoteDevelopmentConfigService *config,
                             std::shared_ptr<platform::ProcessRunner> processRunner);

// What the agent's tunnel step reads, in both launch modes: the network access of the
// configuration, the context, the session's backend URL and, for a tunnel of this computer, its
// stored registration. Everything named lives as long as the process.
remote::WorkspaceAgentService::TunnelOptions workspaceAgentTunnelOptions(remote::RemoteDevelopmentTunnelService *tunnel,
                                                                         remote::RemoteDevelopmentConfigService *config,
                                                                         core::WorkspaceContextService *context);

} // namespace app
