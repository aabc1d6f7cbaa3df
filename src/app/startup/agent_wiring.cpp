#include "app/startup/agent_wiring.h"

#include "core/di.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_context_service.h"
#include "remote/agent_projects/workspace_agent_projects.h"
#include "remote/agent_reports/workspace_agent_reports.h"
#include "remote/code_server/code_server_controller_service.h"
#include "remote/computer/developer_computer_service.h"
#include "remote/config/remote_development_config_service.h"
#include "remote/overview_page/overview_page_service.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/requirements/project_tool_requirements.h"

namespace app {

using core::di;

namespace {

core::AuthSessionService *session()
{
    return di.isRegistered<core::AuthSessionService>() ? &di.get<core::AuthSessionService>() : nullptr;
}

remote::WorkspaceAgentService *agent()
{
    return di.isRegistered<remote::WorkspaceAgentService>() ? &di.get<remote::WorkspaceAgentService>() : nullptr;
}

tooling::DeveloperWorkspaceService *developerWorkspace()
{
    return di.isRegistered<tooling::DeveloperWorkspaceService>() ? &di.get<tooling::DeveloperWorkspaceService>()
                                                                 : nullptr;
}

QCoro::Task<QString> sessionBackendUrl()
{
    core::AuthSessionService *current = session();
    co_return current ? current->backendUrl() : QString();
}

// The controller as the projects part drives it.
class ControllerForProjects final : public remote::ProjectsControllerPort
{
public:
    explicit ControllerForProjects(remote::CodeServerControllerService &controller)
        : m_controller(controller)
    {
    }
    QList<remote::CodeServerInstance> listInstances() const override { return m_controller.listInstances(); }
    QCoro::Task<bool> isCodeServerImageAvailable() override { return m_controller.isCodeServerImageAvailable(); }
    QCoro::Task<remote::CodeServerInstance> startLocal(std::optional<QString> projectId, QString localPath,
                                                       QString projectSlug,
                                                       QList<core::WorkspaceRepository> repositories,
                                                       QString workspaceRoot, std::optional<int> upstreamPort) override
    {
        return m_controller.startLocal(std::move(projectId), std::move(localPath), std::move(projectSlug),
                                       std::move(repositories), std::move(workspaceRoot), upstreamPort);
    }
    QCoro::Task<remote::CodeServerInstance> stopLocal(std::optional<QString> projectId, QString projectSlug) override
    {
        return m_controller.stopLocal(std::move(projectId), std::move(projectSlug));
    }

private:
    remote::CodeServerControllerService &m_controller;
};

// The session, the developer workspace and the agent as the agent's parts read them. Each is
// looked up when it is asked for: the session is created on its first lookup, and the agent is
// registered only after its parts were built.
class AppServicesForAgent final : public remote::ProjectsSessionPort,
                                  public remote::ProjectsWorkspacePort,
                                  public remote::ProjectsClonePort
{
public:
    QCoro::Task<bool> ensureAuthenticated() override
    {
        // The agent acts with the session the start-up sequence restored; it does not sign in
        // on its own.
        core::AuthSessionService *current = session();
        co_return current && current->isAuthenticated();
    }

    QString signedInUserEmail() const override
    {
        core::AuthSessionService *current = session();
        return current && current->user() ? current->user()->email : QString();
    }

    QString selectedOrganizationSlug() const override
    {
        core::AuthSessionService *current = session();
        const std::optional<core::UserOrganization> organization =
            current ? current->selectedOrganization() : std::nullopt;
        return organization ? organization->slug : QString();
    }

    std::optional<QString> projectIconUrl(const QString &projectId) const override
    {
        core::AuthSessionService *current = session();
        if (!current)
            return std::nullopt;
        for (const core::UserProject &project : current->projects()) {
            if (project.id == projectId)
                return project.iconUrl;
        }
        return std::nullopt;
    }

    remote::OverviewSessionView overviewSession() const
    {
        remote::OverviewSessionView view;
        if (core::AuthSessionService *current = session()) {
            view.user = current->user();
            view.organization = current->selectedOrganization();
        }
        return view;
    }

    QList<core::WorkspaceProject> localProjects() const override
    {
        remote::WorkspaceAgentService *running = agent();
        return running ? running->localProjects() : QList<core::WorkspaceProject>();
    }

    std::optional<core::DeveloperWorkspaceSnapshot> localSnapshot() const override
    {
        remote::WorkspaceAgentService *running = agent();
        return running ? running->localSnapshot() : std::nullopt;
    }

    // Reloads the selected organization's projects and the agent's snapshot of them.
    QCoro::Task<void> refreshLocalProjects() override
    {
        core::AuthSessionService *current = session();
        remote::WorkspaceAgentService *running = agent();
        tooling::DeveloperWorkspaceService *workspace = developerWorkspace();
        if (!current || !running || !workspace)
            co_return;
        try {
            QCoro::Task<bool> refreshing = current->refreshProjectsForSelectedOrganization();
            co_await refreshing;
            const std::optional<core::UserOrganization> organization = current->selectedOrganization();
            const QList<core::UserProject> projects = current->projects();
            const std::optional<core::DeveloperWorkspaceSnapshot> previous = running->localSnapshot();
            const std::optional<core::GitIdentity> noIdentity;
            QCoro::Task<core::DeveloperWorkspaceSnapshot> loading =
                workspace->loadSnapshot(organization, projects, noIdentity, previous);
            const core::DeveloperWorkspaceSnapshot snapshot = co_await loading;
            running->updateLocalSnapshot(snapshot);
        } catch (const std::exception &error) {
            core::BvLogger::error(QStringLiteral("[WorkspaceAgent] Refreshing the local projects failed"), error);
        }
    }

    QList<core::DeveloperToolStatus> missingRemoteDevelopmentTools(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                                   const core::WorkspaceProject &project) const override
    {
        return tooling::ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(snapshot, project);
    }

    QCoro::Task<std::optional<QString>> resolveGitAccessToken(QString userName) override
    {
        tooling::DeveloperWorkspaceService *workspace = developerWorkspace();
        if (!workspace)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> resolving = workspace->resolveGitAccessTokenForOperations(userName);
        const std::optional<QString> token = co_await resolving;
        co_return token;
    }

    tooling::ToolInstallSession cloneProjectGroup(const core::WorkspaceProject &project, const QString &token) override
    {
        return di.get<tooling::DeveloperWorkspaceService>().cloneProjectGroup(project, token);
    }
};

// The agent's projects, its reports to the backend and its overview page, with what connects
// them to the rest of the app. Each member is declared after those it points to, so that it
// goes first.
class WorkspaceAgentParts final : public QObject
{
public:
    WorkspaceAgentParts(remote::CodeServerControllerService &controller, remote::RemoteDevelopmentConfigService *config,
                        std::shared_ptr<platform::ProcessRunner> processRunner)
        : m_controller(controller)
        , m_reports(reportOptions(config, std::move(processRunner)))
        , m_projects(projectOptions())
        , m_overview(overviewOptions())
    {
    }

    void plugInto(remote::WorkspaceAgentService::Options &options)
    {
        options.projects = &m_projects;
        options.overview = &m_overview;
        options.reports = &m_reports;
    }

private:
    remote::WorkspaceAgentReports::Options reportOptions(remote::RemoteDevelopmentConfigService *config,
                                                         std::shared_ptr<platform::ProcessRunner> processRunner)
    {
        remote::WorkspaceAgentReports::Options options;
        options.loadContext = [] { return di.get<core::WorkspaceContextService>().load(); };
        options.backendUrl = [] { return sessionBackendUrl(); };
        options.config = config;
        options.selectOrganization = [](QString organizationId) -> QCoro::Task<void> {
            if (core::AuthSessionService *current = session()) {
                QCoro::Task<void> selecting = current->selectOrganization(organizationId);
                co_await selecting;
            }
        };
        options.refreshLocalProjects = [this] { return m_services.refreshLocalProjects(); };
        options.processRunner = std::move(processRunner);
        return options;
    }

    remote::WorkspaceAgentProjects::Options projectOptions()
    {
        remote::WorkspaceAgentProjects::Options options;
        options.controller = &m_controller;
        options.reports = &m_reports;
        options.workspace = &m_services;
        options.clone = &m_services;
        options.session = &m_services;
        return options;
    }

    remote::OverviewPageService::Options overviewOptions()
    {
        remote::OverviewPageService::Options options;
        options.loadOverviewProjects = [this] { return m_projects.loadOverviewProjects(); };
        options.ensureAuthenticated = [this] { return m_services.ensureAuthenticated(); };
        options.session = [this] { return m_services.overviewSession(); };
        options.fetchWorkspaceConfig = [this] { return m_reports.fetchWorkspaceConfig(); };
        return options;
    }

    AppServicesForAgent m_services;
    ControllerForProjects m_controller;
    remote::WorkspaceAgentReports m_reports;
    remote::WorkspaceAgentProjects m_projects;
    remote::OverviewPageService m_overview;
};

} // namespace

void plugWorkspaceAgentParts(remote::WorkspaceAgentService::Options &options,
                             remote::CodeServerControllerService *controller,
                             remote::RemoteDevelopmentConfigService *config,
                             std::shared_ptr<platform::ProcessRunner> processRunner)
{
    // The agent the options are for takes the parts over as its child: they live as long as it.
    auto *parts = new WorkspaceAgentParts(*controller, config, std::move(processRunner));
    parts->plugInto(options);
    options.partsOwner = parts;
}

remote::WorkspaceAgentService::TunnelOptions workspaceAgentTunnelOptions(remote::RemoteDevelopmentTunnelService *tunnel,
                                                                         remote::RemoteDevelopmentConfigService *config,
                                                                         core::WorkspaceContextService *context)
{
    remote::WorkspaceAgentService::TunnelOptions options;
    options.tunnel = tunnel;
    // A workspace's configuration is forced to cloud at start; a computer follows its setting.
    options.networkAccess = [config] { return config->networkAccess(); };
    options.context = [context] { return context->load(); };
    options.backendUrl = [] { return sessionBackendUrl(); };
    // The computer's registration is made by the remote-development section before the agent
    // starts; without one the tunnel stays down.
    options.loadRegistration = []() -> QCoro::Task<std::optional<core::DeveloperComputerRegistration>> {
        if (!di.isRegistered<remote::DeveloperComputerService>())
            co_return std::nullopt;
        QCoro::Task<std::optional<core::DeveloperComputerRegistration>> loading =
            di.get<remote::DeveloperComputerService>().loadRegistration();
        const std::optional<core::DeveloperComputerRegistration> registration = co_await std::move(loading);
        co_return registration;
    };
    return options;
}

} // namespace app
