/*
 * Connects the workspace agent to the session, the project tooling and the code server by filling
 * option structs with callbacks. The parts are built in the order reports, projects, overview,
 * because the callbacks of a later part hold plain pointers to earlier ones; the agent's own
 * options then point at all three. The tunnel gets its options separately, from services passed in
 * by the caller. The session and the running agent are looked up in the registry when a callback
 * runs, so the wiring can be made before the agent exists.
 */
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

// Gives null while no session service is registered, which the callers below treat as signed out
// or as nothing to do. The registry keeps ownership, and each callback asks again instead of
// capturing the pointer.
core::AuthSessionService *session()
{
    return di.isRegistered<core::AuthSessionService>() ? &di.get<core::AuthSessionService>() : nullptr;
}

// The callbacks that need the agent are made while its options are still being filled, so it
// cannot be captured there. Looking it up on each call closes that circle; null means it is not
// registered yet, or no longer.
remote::WorkspaceAgentService *agent()
{
    return di.isRegistered<remote::WorkspaceAgentService>() ? &di.get<remote::WorkspaceAgentService>() : nullptr;
}

// Awaits nothing and reads the session's present state; it is a coroutine because the callbacks
// that use it return a task. A missing session counts as not authenticated.
QCoro::Task<bool> sessionIsAuthenticated()
{
    // The agent acts with the session the start-up sequence restored; it does not sign in on
    // its own.
    core::AuthSessionService *current = session();
    co_return current && current->isAuthenticated();
}

// Reloads the selected organization's projects and the agent's snapshot of them.
QCoro::Task<void> refreshLocalProjects()
{
    // All three services are needed: the session for the projects, the workspace service to load
    // the snapshot and the agent to take it. When one is missing the refresh ends quietly and the
    // agent keeps the snapshot it has.
    core::AuthSessionService *current = session();
    remote::WorkspaceAgentService *running = agent();
    if (!current || !running || !di.isRegistered<tooling::DeveloperWorkspaceService>())
        co_return;
    try {
        // The bool result is not looked at, so a refresh that reports false still goes on to load
        // a snapshot from whatever projects the session holds.
        QCoro::Task<bool> refreshing = current->refreshProjectsForSelectedOrganization();
        co_await refreshing;
        // Read after the refresh has finished, since organization and projects taken before it
        // would give a snapshot of the old list. These locals live in the coroutine's frame and so
        // stay valid while loadSnapshot is suspended.
        const std::optional<core::UserOrganization> organization = current->selectedOrganization();
        const QList<core::UserProject> projects = current->projects();
        const std::optional<core::DeveloperWorkspaceSnapshot> previous = running->localSnapshot();
        const std::optional<core::GitIdentity> noIdentity;
        QCoro::Task<core::DeveloperWorkspaceSnapshot> loading =
            di.get<tooling::DeveloperWorkspaceService>().loadSnapshot(organization, projects, noIdentity, previous);
        const core::DeveloperWorkspaceSnapshot snapshot = co_await loading;
        running->updateLocalSnapshot(snapshot);
    } catch (const std::exception &error) {
        // The agent is updated in the last step of the try block, so a failure in an earlier step
        // leaves its previous snapshot in place. Whoever awaits the refresh sees it complete
        // normally, with the error in the log.
        core::BvLogger::error(QStringLiteral("[WorkspaceAgent] Refreshing the local projects failed"), error);
    }
}

} // namespace

// Defined here because the unique_ptr members need the complete part types to destroy them, and
// the includes above provide these.
WorkspaceAgentParts::WorkspaceAgentParts() = default;
WorkspaceAgentParts::~WorkspaceAgentParts() = default;

// Fills `options` in place and returns the parts behind it. The caller must keep the returned
// object alive for as long as the agent may run these callbacks, since they hold plain pointers
// into it. The controller and the configuration are borrowed in the same way and must outlive the
// callbacks too; the process runner is shared.
std::unique_ptr<WorkspaceAgentParts> plugWorkspaceAgentParts(remote::WorkspaceAgentService::Options &options,
                                                             remote::CodeServerControllerService *controller,
                                                             remote::RemoteDevelopmentConfigService *config,
                                                             std::shared_ptr<platform::ProcessRunner> processRunner)
{
    auto parts = std::make_unique<WorkspaceAgentParts>();

    remote::WorkspaceAgentReports::Options reportOptions;
    // Expects the context service to be registered by the time it runs: unlike the session, it is
    // fetched without a check.
    reportOptions.loadContext = []() -> QCoro::Task<core::WorkspaceContext> {
        const core::WorkspaceContext context = co_await di.get<core::WorkspaceContextService>().load();
        co_return context;
    };
    reportOptions.backendUrl = []() -> QCoro::Task<QString> {
        core::AuthSessionService *current = session();
        co_return current ? current->backendUrl() : QString();
    };
    reportOptions.config = config;
    // The id is taken by value, so the coroutine's frame owns it across the await. Without a
    // session nothing is selected and the task still completes normally.
    reportOptions.selectOrganization = [](QString organizationId) -> QCoro::Task<void> {
        if (core::AuthSessionService *current = session()) {
            QCoro::Task<void> selecting = current->selectOrganization(organizationId);
            co_await selecting;
        }
    };
    reportOptions.refreshLocalProjects = [] { return refreshLocalProjects(); };
    reportOptions.processRunner = processRunner;
    parts->reports = std::make_unique<remote::WorkspaceAgentReports>(reportOptions);
    // The pointer stays valid when `parts` is moved or returned, because the object itself sits on
    // the heap and only its owner changes hands.
    remote::WorkspaceAgentReports *reports = parts->reports.get();

    remote::WorkspaceAgentProjects::Options projectOptions;
    projectOptions.listInstances = [controller] { return controller->listInstances(); };
    projectOptions.isCodeServerImageAvailable = [controller] { return controller->isCodeServerImageAvailable(); };
    // Not a coroutine itself: it moves its arguments into the controller's call and hands back
    // what that returns, so no captured value is needed once the lambda has returned.
    projectOptions.startLocal = [controller](std::optional<QString> projectId, QString localPath, QString slug,
                                             QList<core::WorkspaceRepository> repositories, QString workspaceRoot,
                                             std::optional<int> port) {
        return controller->startLocal(std::move(projectId), std::move(localPath), std::move(slug),
                                      std::move(repositories), std::move(workspaceRoot), port);
    };
    projectOptions.stopLocal = [controller](std::optional<QString> projectId, QString slug) {
        return controller->stopLocal(std::move(projectId), std::move(slug));
    };
    projectOptions.fetchWorkspaceConfig = [reports] { return reports->fetchWorkspaceConfig(); };
    projectOptions.reportProjectStatus = [reports](QString projectId, QString status) {
        return reports->reportProjectStatus(std::move(projectId), std::move(status));
    };
    // Before the agent is registered there are no local projects, and the next callback likewise
    // gives no snapshot.
    projectOptions.localProjects = [] {
        remote::WorkspaceAgentService *running = agent();
        return running ? running->localProjects() : QList<core::WorkspaceProject>();
    };
    projectOptions.localSnapshot = []() -> std::optional<core::DeveloperWorkspaceSnapshot> {
        remote::WorkspaceAgentService *running = agent();
        return running ? running->localSnapshot() : std::nullopt;
    };
    projectOptions.refreshLocalProjectsFromSession = [] { return refreshLocalProjects(); };
    projectOptions.missingRemoteDevelopmentTools = [](const core::DeveloperWorkspaceSnapshot &snapshot,
                                                      const core::WorkspaceProject &project) {
        return tooling::ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(snapshot, project);
    };
    projectOptions.ensureAuthenticated = [] { return sessionIsAuthenticated(); };
    // The email is empty both without a session and when the session has no user.
    projectOptions.signedInUserEmail = [] {
        core::AuthSessionService *current = session();
        return current && current->user() ? current->user()->email : QString();
    };
    projectOptions.selectedOrganizationSlug = [] {
        core::AuthSessionService *current = session();
        const std::optional<core::UserOrganization> organization =
            current ? current->selectedOrganization() : std::nullopt;
        return organization ? organization->slug : QString();
    };
    // Searches the session's current projects, so a refreshed list counts from the next call on.
    // An unknown id gives no URL; a known one gives whatever its iconUrl holds.
    projectOptions.projectIconUrl = [](const QString &projectId) -> std::optional<QString> {
        core::AuthSessionService *current = session();
        if (!current)
            return std::nullopt;
        for (const core::UserProject &project : current->projects()) {
            if (project.id == projectId)
                return project.iconUrl;
        }
        return std::nullopt;
    };
    // Without the workspace service the answer is no token, the same form a failed lookup can
    // take, so the caller has one case to handle.
    projectOptions.resolveGitAccessToken = [](QString userName) -> QCoro::Task<std::optional<QString>> {
        if (!di.isRegistered<tooling::DeveloperWorkspaceService>())
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> resolving =
            di.get<tooling::DeveloperWorkspaceService>().resolveGitAccessTokenForOperations(userName);
        const std::optional<QString> token = co_await resolving;
        co_return token;
    };
    // Needs the workspace service to be registered when it runs; there is no fallback as in the
    // token lookup above.
    projectOptions.cloneProjectGroup = [](const core::WorkspaceProject &project, const QString &token) {
        return di.get<tooling::DeveloperWorkspaceService>().cloneProjectGroup(project, token);
    };
    parts->projects = std::make_unique<remote::WorkspaceAgentProjects>(projectOptions);
    remote::WorkspaceAgentProjects *projects = parts->projects.get();

    remote::OverviewPageService::Options overviewOptions;
    overviewOptions.loadOverviewProjects = [projects] { return projects->loadOverviewProjects(); };
    overviewOptions.ensureAuthenticated = [] { return sessionIsAuthenticated(); };
    // Starts from a default view, which is what the page gets without a session. User and
    // organization are read in one call with no await between them, so they describe the same
    // moment.
    overviewOptions.session = [] {
        remote::OverviewSessionView view;
        if (core::AuthSessionService *current = session()) {
            view.user = current->user();
            view.organization = current->selectedOrganization();
        }
        return view;
    };
    overviewOptions.fetchWorkspaceConfig = [reports] { return reports->fetchWorkspaceConfig(); };
    parts->overview = std::make_unique<remote::OverviewPageService>(overviewOptions);
    remote::OverviewPageService *overview = parts->overview.get();

    // From here on the agent's own options are filled, now that all three parts exist for the
    // callbacks to point at.
    options.serveOverview = [overview](platform::http::Request request) { return overview->serve(std::move(request)); };
    // The agent gets the JSON form of the project list, while the overview page above takes the
    // result of loadOverviewProjects.
    options.loadOverviewProjects = [projects] { return projects->loadOverviewProjectsJson(); };
    options.startProject = [projects](QString slug, platform::http::Request request) {
        return projects->startProject(std::move(slug), std::move(request));
    };
    options.stopProject = [projects](QString slug, platform::http::Request request) {
        return projects->stopProject(std::move(slug), std::move(request));
    };
    // Returns nothing, so the agent has no task to await for the heartbeat it sets off.
    options.reportHeartbeat = [reports] { reports->startHeartbeat(); };
    // A lambda's captures live in the lambda object, not in the coroutine's frame. `reports` is
    // therefore read before the first suspension and not touched after it.
    options.syncWorkspaceGatewayConfig = [reports]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<QString>> syncing = reports->syncWorkspaceGatewayConfigWithRetry();
        const std::optional<QString> failure = co_await syncing;
        // A value here means failure and carries its text; an empty optional means the sync went
        // through. The failure is logged and not passed on, so the agent cannot tell the two
        // outcomes apart.
        if (failure)
            core::BvLogger::error(QStringLiteral("[WorkspaceAgent] Workspace configuration sync failed"), *failure);
    };
    options.reportProjectStatus = [reports](QString projectId, QString status) {
        return reports->reportProjectStatus(std::move(projectId), std::move(status));
    };
    return parts;
}

// Stores the three borrowed pointers without using them yet, so they must stay valid for as long
// as the tunnel options are in use. Network access, context and backend URL are asked for on each
// call, so a later change is seen without building the options again.
remote::WorkspaceAgentService::TunnelOptions workspaceAgentTunnelOptions(remote::RemoteDevelopmentTunnelService *tunnel,
                                                                         remote::RemoteDevelopmentConfigService *config,
                                                                         core::WorkspaceContextService *context)
{
    remote::WorkspaceAgentService::TunnelOptions options;
    options.tunnel = tunnel;
    // A workspace's configuration is forced to cloud at start; a computer follows its setting.
    options.networkAccess = [config] { return config->networkAccess(); };
    options.context = [context]() -> QCoro::Task<core::WorkspaceContext> {
        const core::WorkspaceContext loaded = co_await context->load();
        co_return loaded;
    };
    // An empty URL stands for a missing session, as in the report options.
    options.backendUrl = []() -> QCoro::Task<QString> {
        core::AuthSessionService *current = session();
        co_return current ? current->backendUrl() : QString();
    };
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
