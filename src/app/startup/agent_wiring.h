#pragma once

#include "remote/agent/workspace_agent_service.h"

#include <memory>

namespace platform {
class ProcessRunner;
}

namespace remote {
class CodeServerControllerService;
class RemoteDevelopmentConfigService;
} // namespace remote

namespace app {

// Plugs the agent's projects, its reports to the backend and its overview page into the agent's
// handler slots. The parts are created here once and live as long as the process; the session,
// the developer workspace service and the agent itself are looked up when a request needs them.
void plugWorkspaceAgentParts(remote::WorkspaceAgentService::Options &options,
                             remote::CodeServerControllerService *controller,
                             remote::RemoteDevelopmentConfigService *config,
                             std::shared_ptr<platform::ProcessRunner> processRunner);

} // namespace app
