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
class OverviewPageService;
class RemoteDevelopmentConfigService;
class RemoteDevelopmentTunnelService;
class WorkspaceAgentProjects;
class WorkspaceAgentReports;
} // namespace remote

namespace app {

// What serves the agent's handler slots. The handlers point into it, so it must outlive the agent
// built from those options.
struct WorkspaceAgentParts
{
    WorkspaceAgentParts();
    ~WorkspaceAgentParts();

    std::unique_ptr<remote::WorkspaceAgentReports> reports;
    std::unique_ptr<remote::WorkspaceAgentProjects> projects;
    std::unique_ptr<remote::OverviewPageService> overview;
};

// Plugs the agent's projects, its reports to the backend and its overview page into the agent's
// handler slots, and gives the parts to the caller to keep; the session, the developer workspace
// service and the agent itself are looked up when a request needs them.
std::unique_ptr<WorkspaceAgentParts> plugWorkspaceAgentParts(remote::WorkspaceAgentService::Options &options,
                                                             remote::CodeServerControllerService *controller,
                                                             remote::RemoteDevelopmentConfigService *config,
                                                             std::shared_ptr<platform::ProcessRunner> processRunner);

// What the agent's tunnel step reads, in both launch modes: the network access of the
// configuration, the context, the session's backend URL and, for a tunnel of this computer, its
// stored registration. Everything named must outlive the agent that holds these options.
remote::WorkspaceAgentService::TunnelOptions workspaceAgentTunnelOptions(remote::RemoteDevelopmentTunnelService *tunnel,
                                                                         remote::RemoteDevelopmentConfigService *config,
                                                                         core::WorkspaceContextService *context);

} // namespace app
