/*
 * Builds the main window and decides which of three views it shows: preparing, tool check or the
 * shell with its sidebar, top bar and section pane. Session changes lead to rebuild(), which picks
 * the view; snapshot changes lead to rebuildPane() and install-queue changes to rebuildTopBar().
 * Child widgets, dialogs, the tray and links call back into the window, often through coroutines
 * that hold it by QPointer and test it before using it after a wait. Construction order matters:
 * the snapshot notifier comes before the tool flows and the shell, and its loading starts only
 * once both exist.
 */
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/kit/logged_task.h"

#include "core/deeplink/corvane_deep_link_service.h"
#include "core/di.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/settings/corvane_homepage.h"
#include "core/tray/tray_icon_service.h"
#include "platform/app_error.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/config/remote_development_config_service.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "ui/brand/local_client_shell.h"
#include "ui/deeplink/open_project_link_handler.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_confirm_dialog.h"
#include "ui/dev_setup/git_dialogs/git_setup_dialog.h"
#include "ui/dev_setup/git_dialogs/gitlab_token_dialog.h"
#include "ui/dev_setup/install_dialog/install_tool_dialog.h"
#include "ui/dev_setup/install_queue/install_queue_dialog.h"
#include "ui/dev_setup/install_queue/install_task_detail_dialog.h"
#include "ui/dev_setup/managed_versions/managed_versions_dialog.h"
#include "ui/dev_setup/tab/dev_setup_tab.h"
#include "ui/dev_setup/tool_settings/tool_settings_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/link_opener.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/main_scaffold_texts.h"
#include "ui/main_scaffold/shell/panel_surface.h"
#include "ui/main_scaffold/shell/top_bar.h"
#include "ui/main_scaffold/tool_flows/tool_flows.h"
#include "ui/main_scaffold/workspace_pane.h"
#include "ui/organization/organization_switcher_dialog.h"
#include "ui/projects/project_actions.h"
#include "ui/projects/projects_tab.h"
#include "ui/remote_development/remote_development_section.h"
#include "ui/settings/settings_content.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/navigator.h"
#include "ui/shell/route_host.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/app_colors.h"
#include "ui/tray/tray_navigation_handler.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

// A service given in the options wins over the registered one. A missing service throws instead of
// giving null, because the constructor uses the result in its initialiser list, before its body
// could react.
template <typename Service>
Service &fromOptionOrRegistry(Service *given)
{
    if (given)
        return *given;
    if (!core::di.isRegistered<Service>())
        throw platform::AppError(QStringLiteral("A service of the main window is not registered."));
    return core::di.get<Service>();
}

// Null is a valid answer here and switches a feature off: no install queue means no tool flows, no
// tray means no tray navigation, and project links need both the tray and the deep links.
template <typename Service>
Service *optionalFromRegistry(Service *given)
{
    if (given)
        return given;
    return core::di.isRegistered<Service>() ? &core::di.get<Service>() : nullptr;
}

// Runs a task of the window to its end without anyone awaiting it; its own failures are
// caught inside.
void detach(QCoro::Task<void> task)
{
    // A QCoro task starts at once and is not cancelled when its handle is destroyed, so dropping
    // the handle leaves the coroutine running to its end.
    Q_UNUSED(task);
}

// The settings' sign-out and organization switch: coroutines of their own, so nothing of the
// calling lambda is used once the window has gone during the wait.
QCoro::Task<void> logoutOf(QPointer<MainScaffold> window)
{
    if (window)
        co_await window->logout();
}

QCoro::Task<void> switchOrganizationOf(QPointer<MainScaffold> window)
{
    if (window)
        co_await window->showOrganizationSwitcher();
}

// Snapshot hand-over to the workspace agent; a missing agent or a failing call changes nothing.
void handOverToAgent(const core::DeveloperWorkspaceSnapshot &snapshot)
{
    if (!core::di.isRegistered<remote::WorkspaceAgentService>())
        return;
    core::di.get<remote::WorkspaceAgentService>().updateLocalSnapshot(snapshot);
}

// After the first check: the cv client installed when missing and Git set up for the signed-in
// user. A failure of either is logged and the check completes with the tools as they were
// found, so the window never stays on the check.
QCoro::Task<void> finishToolCheck(QPointer<MainScaffold> window, tooling::DeveloperWorkspaceService *workspace,
                                  core::GitIdentity identity, QList<core::DeveloperToolStatus> checked)
{
    // Each step takes the list returned by the one before it, while the original stays untouched
    // as the fallback for a failure.
    QList<core::DeveloperToolStatus> result = checked;
    try {
        QCoro::Task<QList<core::DeveloperToolStatus>> installing = workspace->autoInstallCvCliIfNeeded(result);
        result = co_await std::move(installing);
        // Both parts must be present. gitIdentity() trims them, so a user whose name is only
        // spaces arrives here with an empty one and Git is left as it is.
        if (!identity.name.isEmpty() && !identity.email.isEmpty()) {
            QCoro::Task<QList<core::DeveloperToolStatus>> configuring =
                workspace->autoConfigureGitIfNeeded(identity.email, identity.email, identity.name, result);
            result = co_await std::move(configuring);
        }
    } catch (...) {
        core::BvLogger::error(main_scaffold_texts::logToolCheckCompletionFailed, std::current_exception());
        // Both steps are given up together: if the install went through but the Git setup threw,
        // the statuses from before the install are reported.
        result = checked;
    }
    // The installs go on even when the window closes meanwhile; then there is just no notifier
    // left to take the result.
    if (window)
        window->snapshotHolder().completeToolCheck(result);
}

// Turns the dialog's optional answer into the plain task the install-progress callback returns;
// the answer itself is dropped.
QCoro::Task<void> runInstallDialog(QString title, tooling::ToolInstallSession session)
{
    QCoro::Task<std::optional<bool>> showing = showInstallToolDialog(title, session);
    co_await std::move(showing);
}

// The queue dialog opens a chosen task's details itself.
QCoro::Task<tooling::ToolInstallTaskPtr> runInstallQueueDialog(QPointer<QWidget> window,
                                                               tooling::ToolInstallQueueService *queue)
{
    QCoro::Task<void> showing = showInstallQueueDialog(window, queue);
    co_await std::move(showing);
    co_return tooling::ToolInstallTaskPtr();
}

// Tool flows that have gone count as a refusal, so the caller can't take a closed window for a
// consent to uninstall.
QCoro::Task<bool> confirmUninstallThrough(QPointer<ToolFlows> flows, core::DeveloperToolStatus tool)
{
    if (!flows)
        co_return false;
    QCoro::Task<bool> confirming = flows->confirmToolUninstall(tool);
    co_return co_await std::move(confirming);
}

// Looked up on each call, so a dialog opens in the navigator that is current at that moment. The
// result is null when there is no navigator, which callers have to expect.
QPointer<DialogHost> rootDialogHost()
{
    Navigator *navigator = rootNavigatorKey.currentState();
    return QPointer<DialogHost>(navigator ? navigator->dialogHost() : nullptr);
}

// What remote development or a project's editor lacks; the developer setup opens on request,
// filtered to the project when there is one.
// The remote-development section's missing tools go through the projects' missing-tools
// dialog, without "proceed anyway": an editor cannot start without them.
QCoro::Task<void> showRemoteDevelopmentMissingTools(QPointer<MainScaffold> window,
                                                    std::optional<core::WorkspaceProject> project,
                                                    QList<core::DeveloperToolStatus> tools)
{
    if (!window || !window->projectActions())
        co_return;
    QCoro::Task<std::optional<MissingDevToolsDialogResult>> asking =
        window->projectActions()->showMissingDevToolsDialog(std::move(tools), false, false, std::nullopt,
                                                            project ? std::optional<QString>(project->name)
                                                                    : std::nullopt);
    const std::optional<MissingDevToolsDialogResult> answer = co_await std::move(asking);
    // Comparing an empty optional with a value gives false, so a dialog closed without an answer
    // does nothing. The window is tested again because it may have gone while the dialog was open.
    // For a project the setup tab is filtered by its id; for the remote section as a whole it
    // opens unfiltered.
    if (answer == MissingDevToolsDialogResult::openDevSetup && window)
        window->activateDevSetupTab(project ? std::optional<QString>(project->id) : std::nullopt);
}

} // namespace

// With empty options the services come from the registry, and construction throws when the session
// or the workspace service is not registered there.
MainScaffold::MainScaffold(QWidget *parent)
    : MainScaffold(Options{}, parent)
{
}

// The services are resolved from m_options, not from the moved-from parameter. Members are
// initialised in the order the class declares them, whatever the order written here, so m_options
// has to stay declared before the members that read it.
MainScaffold::MainScaffold(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_session(fromOptionOrRegistry(m_options.session))
    , m_workspace(fromOptionOrRegistry(m_options.workspace))
    , m_installQueue(optionalFromRegistry(m_options.installQueue))
    , m_section(persistedMainScaffoldSection())
{
    setObjectName(QStringLiteral("main-scaffold"));
    // Both flags are remembered so that handleSessionAuthGateChanged() can tell a change of the
    // sign-in state from any other reason the session signals.
    m_sessionRestored = m_session.isRestored();
    m_sessionSignedIn = m_session.isAuthenticated();
    connect(&m_session, &core::AuthSessionService::changed, this, &MainScaffold::handleSessionAuthGateChanged);

    WorkspaceSnapshotFunctions functions;
    // The functions below hold the services by plain pointer and the window by guarded pointer:
    // the services must outlive every load, while the window may be destroyed during one.
    core::AuthSessionService *session = &m_session;
    tooling::DeveloperWorkspaceService *workspace = &m_workspace;
    const QPointer<MainScaffold> self(this);
    functions.hasCachedToolStatuses = [workspace] { return workspace->hasPersistedToolStatuses(); };
    // Organization, projects and identity are read when a load starts, not when this function is
    // made, so a load after an organization switch uses the new values. Without the window the
    // identity is empty.
    functions.load = [session, workspace, self] {
        const core::GitIdentity identity = self ? self->gitIdentity() : core::GitIdentity{};
        return workspace->loadSnapshot(session->selectedOrganization(), session->projects(), identity);
    };
    // Differs from a plain load only in passing the earlier snapshot along as the last argument.
    functions.reloadReusingTools = [session, workspace, self](core::DeveloperWorkspaceSnapshot from) {
        const core::GitIdentity identity = self ? self->gitIdentity() : core::GitIdentity{};
        return workspace->loadSnapshot(session->selectedOrganization(), session->projects(), identity, from);
    };
    // Needs neither organization nor projects: the earlier snapshot carries the rest, and only the
    // identity is read anew.
    functions.refreshTools = [workspace, self](core::DeveloperWorkspaceSnapshot from) {
        const core::GitIdentity identity = self ? self->gitIdentity() : core::GitIdentity{};
        return workspace->refreshToolStatuses(from, identity);
    };
    // A repeated report of the same value stops here. For example, a second "not required" while
    // the shell is up must not reach rebuild(), which would pull the keyboard focus out of a field
    // being edited.
    functions.onToolCheckRequiredChanged = [self](bool required) {
        if (!self || self->m_toolCheckRequired == required)
            return;
        self->m_toolCheckRequired = required;
        self->rebuild();
    };
    functions.handOver = m_options.handOverSnapshot ? m_options.handOverSnapshot : handOverToAgent;
    // Functions given in the options replace the defaults one by one, so a caller may give just
    // one of them. onToolCheckRequiredChanged is not taken over, because the choice of view
    // depends on the window's own. For the hand-over, the one given here wins over
    // handOverSnapshot, which wins over the agent.
    if (m_options.snapshotFunctions) {
        const WorkspaceSnapshotFunctions &given = *m_options.snapshotFunctions;
        if (given.hasCachedToolStatuses)
            functions.hasCachedToolStatuses = given.hasCachedToolStatuses;
        if (given.load)
            functions.load = given.load;
        if (given.reloadReusingTools)
            functions.reloadReusingTools = given.reloadReusingTools;
        if (given.refreshTools)
            functions.refreshTools = given.refreshTools;
        if (given.handOver)
            functions.handOver = given.handOver;
    }
    m_holder = new WorkspaceSnapshotNotifier(std::move(functions), this);

    // Without a queue m_toolFlows is not created, and the callbacks that start an install or a Git
    // setup test for that and do nothing.
    if (m_installQueue) {
        ToolFlows::Options flows;
        flows.session = &m_session;
        flows.workspace = &m_workspace;
        flows.installQueue = m_installQueue;
        flows.holder = m_holder;
        flows.window = QPointer<QWidget>(this);
        // A copy of the pointer for the dialog functions, which then don't have to reach through a
        // window that may have gone to find the queue.
        tooling::ToolInstallQueueService *queue = m_installQueue;
        flows.dialogs.installProgress = [](QString title, tooling::ToolInstallSession installSession) {
            return runInstallDialog(std::move(title), std::move(installSession));
        };
        flows.dialogs.gitSetup = [session, workspace] { return showGitSetupDialog(session, workspace); };
        flows.dialogs.gitlabToken = [session, workspace] { return showGitlabTokenDialog(session, workspace); };
        flows.dialogs.taskDetails = [self, queue](tooling::ToolInstallTaskPtr task) {
            return showInstallTaskDetailDialog(QPointer<QWidget>(self.data()), std::move(task), queue);
        };
        flows.dialogs.installQueue = [self, queue] {
            return runInstallQueueDialog(QPointer<QWidget>(self.data()), queue);
        };
        // The host is looked up when the dialog is wanted, not now, when the root navigator may
        // still be another one or none.
        flows.dialogs.dockerDesktopConfirm = [] { return showDockerDesktopConfirmDialog(rootDialogHost()); };
        flows.dialogs.managedVersions = [](core::DeveloperToolStatus status, QStringList versions) {
            return showManagedVersionsDialog(std::move(status), std::move(versions));
        };
        m_toolFlows = new ToolFlows(std::move(flows), this);
    }

    buildProjectActions();
    buildShell();
    // A snapshot change redraws only the pane and a queue change only the top bar. Neither picks
    // the view; that is left to rebuild().
    connect(m_holder, &WorkspaceSnapshotNotifier::changed, this, &MainScaffold::rebuildPane);
    if (m_installQueue)
        connect(m_installQueue, &tooling::ToolInstallQueueService::changed, this, &MainScaffold::rebuildTopBar);

    // Has to follow buildShell() and the connections: if the notifier reports at once, rebuild()
    // and rebuildPane() already need the view stack and the pane, and an earlier signal would be
    // missed.
    m_holder->ensureStarted();

    if (core::TrayIconService *tray = optionalFromRegistry(m_options.tray)) {
        new TrayNavigationHandler(this, tray, [self](core::TrayNavigationTarget target) {
            if (!self)
                return;
            switch (target) {
            case core::TrayNavigationTarget::devSetup:
                self->activateDevSetupTab(std::nullopt);
                break;
            case core::TrayNavigationTarget::settings:
                self->setSection(DesktopSection::settings);
                break;
            // From the tray only the section changes. The project list is not refreshed on this
            // way, unlike a click in the sidebar, which goes through activateProjectsTab().
            case core::TrayNavigationTarget::projects:
                self->setSection(DesktopSection::projects);
                break;
            // Nothing to select: the window keeps the section it has.
            case core::TrayNavigationTarget::show:
                break;
            }
        });
    }
    core::CorvaneDeepLinkService *deepLinks = optionalFromRegistry(m_options.deepLinks);
    core::TrayIconService *tray = optionalFromRegistry(m_options.tray);
    if (deepLinks && tray) {
        OpenProjectLinkHandler::Options links;
        links.deepLinks = deepLinks;
        links.tray = tray;
        links.session = &m_session;
        // A link that is already waiting must not be acted on here, before the first rebuild() has
        // chosen a view. showEvent() and rebuild() ask for it later through
        // takePendingLinkAfterFrame().
        links.takePendingAtOnce = false;
        links.switchOrganization = [self](QString organizationId) -> QCoro::Task<void> {
            if (self)
                co_await self->selectOrganization(organizationId);
        };
        // A linked project opens in the developer setup, filtered to it. It is also added to the
        // expanded projects, which are kept apart from the filter.
        links.openProject = [self](const QString &projectId) {
            if (!self)
                return;
            self->markExpanded(projectId);
            self->activateDevSetupTab(projectId);
        };
        m_links = new OpenProjectLinkHandler(this, std::move(links));
    }
    // The first choice of view comes last, when everything it may touch exists, m_links included.
    rebuild();
}

MainScaffold::~MainScaffold()
{
    // The notifier is a child object and would be deleted only by the base class, after the
    // members of MainScaffold are gone. Disposing of it first ends its work while those members
    // still exist.
    m_holder->dispose();
}

// The tab gets functions instead of the window itself, each guarded, so a call that comes after
// the window has gone does nothing. Choosing a project filter in the tab takes the same path as a
// project link does.
DevSetupTabActions MainScaffold::devSetupTabActions()
{
    const QPointer<MainScaffold> self(this);
    DevSetupTabActions actions;
    actions.requestToolCheck = [self] {
        if (self)
            self->m_holder->requestToolCheck();
    };
    actions.setProjectFilter = [self](std::optional<QString> projectId) {
        if (self)
            self->activateDevSetupTab(std::move(projectId));
    };
    actions.installTool = [self](const core::DeveloperToolStatus &status) {
        if (self && self->m_toolFlows)
            runLogged(self->m_toolFlows->installTool(status), main_scaffold_texts::logToolFlowFailed);
    };
    actions.showToolSettings = [self](const core::DeveloperToolStatus &status) {
        if (self)
            self->showToolSettings(status);
    };
    return actions;
}

void MainScaffold::showToolSettings(const core::DeveloperToolStatus &status)
{
    const QPointer<DialogHost> host = rootDialogHost();
    // Without a host there is nowhere to open the dialog, and without the tool flows its Git,
    // token, version and uninstall actions would have nothing behind them.
    if (!host || !m_toolFlows)
        return;
    // The actions guard the tool flows instead of the window, because the dialog opens in the root
    // dialog host and not inside this window.
    const QPointer<ToolFlows> flows(m_toolFlows);
    tooling::DeveloperWorkspaceService *workspace = &m_workspace;
    ToolSettingsActions actions;
    actions.configureGit = [flows] {
        if (flows)
            runLogged(flows->configureGit(), main_scaffold_texts::logToolFlowFailed);
    };
    actions.showGitlabTokenInfo = [flows] {
        if (flows)
            runLogged(flows->showGitlabTokenInfo(), main_scaffold_texts::logToolFlowFailed);
    };
    actions.showManagedVersions = [flows](const core::DeveloperToolStatus &tool) {
        if (flows)
            runLogged(flows->showAsdfPluginVersions(tool), main_scaffold_texts::logToolFlowFailed);
    };
    actions.confirmUninstall = [flows](core::DeveloperToolStatus tool) {
        return confirmUninstallThrough(flows, std::move(tool));
    };
    actions.uninstallTool = [flows](const core::DeveloperToolStatus &tool) {
        if (flows)
            flows->uninstallTool(tool);
    };
    actions.supportsUninstall = [workspace](const QString &toolId) { return workspace->supportsToolUninstall(toolId); };
    showToolSettingsDialog(*host, status, std::move(actions));
}

DevSetupTabInputs MainScaffold::devSetupTabInputs(const core::DeveloperWorkspaceSnapshot &snapshot) const
{
    DevSetupTabInputs inputs;
    inputs.snapshot = snapshot;
    inputs.projectFilter = m_devSetupProjectFilter;
    inputs.toolStatusesSavedAt = m_workspace.toolStatusCacheSavedAt();
    inputs.toolCheckRequired = m_toolCheckRequired;
    // The icons come from the session's projects, not from the snapshot. A project whose address
    // is missing or only spaces gets no entry, so a missing key in the map means "no icon".
    for (const core::UserProject &project : m_session.projects()) {
        if (project.iconUrl && !project.iconUrl->trimmed().isEmpty())
            inputs.projectIconUrls.insert(project.id, m_session.resolveBackendMediaUrl(project.iconUrl));
    }
    return inputs;
}

// Trimming turns a blank name or address into an empty one, which finishToolCheck() takes as a
// sign to leave Git alone. With no signed-in user both parts are empty, which has the same effect.
core::GitIdentity MainScaffold::gitIdentity() const
{
    core::GitIdentity identity;
    if (const std::optional<core::AuthenticatedUser> &user = m_session.user()) {
        identity.name = user->name.trimmed();
        identity.email = user->email.trimmed();
    }
    return identity;
}

// Makes the tool-check page and the shell once, as pages of a stacked layout, and leaves the
// switching between them to rebuild().
void MainScaffold::buildShell()
{
    m_views = new QStackedLayout(this);
    m_views->setContentsMargins(0, 0, 0, 0);

    // The preparing view with its glowing logo is built when first needed: a window opened
    // signed in never shows it.

    m_toolCheckBody = new QWidget(this);
    // The page is an empty frame for now. rebuild() puts a ToolCheckView into the layout of its
    // body when a check is needed and takes it out again afterwards.
    m_toolCheckHost = new LocalClientShellBackground(m_toolCheckBody, this);
    m_toolCheckHost->setObjectName(QStringLiteral("main-scaffold-tool-check"));
    auto *checkLayout = new QVBoxLayout(m_toolCheckBody);
    checkLayout->setContentsMargins(24, 20, 24, 16);
    m_views->addWidget(m_toolCheckHost);

    auto *shellContent = new QWidget(this);
    m_shell = new LocalClientShellBackground(shellContent, this);
    m_shell->setObjectName(QStringLiteral("main-scaffold-shell"));
    // The shell itself must be able to take the focus: its search shortcuts work only while the
    // focus is on it or below it, and rebuild() gives it the focus when it comes up.
    m_shell->setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(shellContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QPointer<MainScaffold> self(this);
    // A click goes through selectDesktopSection(), which may refresh projects or drop a filter,
    // and not straight to setSection().
    m_sidebar = new AppSidebar(
        m_session,
        [self](DesktopSection section) {
            if (self)
                self->selectDesktopSection(section);
        },
        [self] {
            if (self)
                runLogged(self->showOrganizationSwitcher(), main_scaffold_texts::logOrganizationSwitchFailed);
        },
        m_options.sidebar, shellContent);
    row->addWidget(m_sidebar);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new TopBar(
        [self] {
            if (self)
                runLogged(self->openSearch(), main_scaffold_texts::logSearchFailed);
        },
        [self] {
            if (self)
                self->openHelp();
        },
        [self] {
            if (self && self->m_toolFlows)
                runLogged(self->m_toolFlows->openInstallQueueDialog(), main_scaffold_texts::logToolFlowFailed);
        },
        shellContent);
    column->addWidget(m_topBar);

    WorkspacePane::Actions actions;
    actions.reload = [self] {
        if (self)
            runLogged(self->restartWorkspaceSnapshot({}), main_scaffold_texts::logSnapshotLoadFailed);
    };
    actions.goToLogin = [self] {
        if (self)
            runLogged(self->logout(), main_scaffold_texts::logLogoutFailed);
    };
    // The pane asks here for the widget of a section and passes later snapshots to updateSection.
    // Null stands for "no content", also when the window has gone.
    actions.createSection = [self](DesktopSection section, QWidget *parent) -> QWidget * {
        if (!self)
            return nullptr;
        if (section == DesktopSection::devSetup) {
            auto *surface = new QWidget(parent);
            auto *layout = new QVBoxLayout(surface);
            layout->setContentsMargins(0, 0, 0, 0);
            // Kept in a member so that updateSection can reach the tab without searching for it
            // inside the surface that wraps it.
            self->m_devSetupTab = new DevSetupTab(self->devSetupTabActions(), self->m_installQueue, surface);
            layout->addWidget(self->m_devSetupTab);
            return new PanelSurface(surface, parent);
        }
        if (section == DesktopSection::remoteDevelopment)
            return new PanelSurface(self->buildRemoteDevelopmentSection(), parent);
        if (section == DesktopSection::projects)
            return self->createProjectsTab(parent);
        // The settings have a page of their own and never come here as a section.
        return nullptr;
    };
    actions.updateSection = [self](DesktopSection section, QWidget *content,
                                   const core::DeveloperWorkspaceSnapshot &snapshot) {
        if (!self)
            return;
        if (section == DesktopSection::devSetup) {
            if (self->m_devSetupTab)
                self->m_devSetupTab->setInputs(self->devSetupTabInputs(snapshot));
            return;
        }
        if (section == DesktopSection::remoteDevelopment) {
            // The content is the PanelSurface around the section, so the section is looked for
            // below it; when it isn't there, nothing is updated.
            if (auto *remote = content->findChild<RemoteDevelopmentSection *>())
                remote->setSnapshot(snapshot);
            return;
        }
        if (section == DesktopSection::projects) {
            if (self->m_projectsTab)
                self->m_projectsTab->setInputs(self->projectsTabInputs(snapshot));
        }
    };
    actions.settingsContent = [self](QWidget *parent) -> QWidget * {
        if (!self)
            return nullptr;
        SettingsContentActions settings;
        settings.signOut = [self] { return logoutOf(self); };
        settings.switchOrganization = [self] { return switchOrganizationOf(self); };
        settings.restartWorkspace = [self](SnapshotRestart how) {
            if (self)
                runLogged(self->restartWorkspaceSnapshot(how), main_scaffold_texts::logSnapshotLoadFailed);
        };
        // A copy of the given options, in which the session and the workspace are then replaced by
        // the window's own. The settings can't end up working on another session than the rest of
        // the window.
        SettingsContentOptions options = self->m_options.settings;
        options.session = &self->m_session;
        options.workspace = &self->m_workspace;
        return new SettingsContent(std::move(settings), std::move(options), parent);
    };
    m_pane = new WorkspacePane(std::move(actions), m_options.shimmer, shellContent);
    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(20, 12, 20, 16);
    inset->addWidget(m_pane);
    // The stretch factors give the pane all the room that the sidebar and the top bar leave.
    column->addLayout(inset, 1);
    row->addLayout(column, 1);
    m_views->addWidget(m_shell);

    // Held keys repeat, and each repeat opens the search again only once it is closed.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::META | Qt::Key_K)}) {
        // On macOS Qt swaps the two modifiers: Qt::CTRL is the Command key there and Qt::META the
        // Control key. With both registered, either key works with K on every platform.
        auto *shortcut = new QShortcut(keys, m_shell);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [self] {
            if (self && self->m_view == View::shell)
                runLogged(self->openSearch(), main_scaffold_texts::logSearchFailed);
        });
    }
    // Set by hand, because setSection() returns at once for the section the window already has and
    // so would leave the sidebar unmarked at the start.
    m_sidebar->setSelectedSection(m_section);
    // The queue may hold tasks from before this window opened, and its changed signal would show
    // them only at the next change.
    rebuildTopBar();
}

bool MainScaffold::isSidebarCompact() const
{
    return m_sidebar->isCompact();
}

void MainScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The decision rests on the width of the window, not of the sidebar, so setting the sidebar's
    // width below can't change it back and forth.
    const bool compact = AppSidebar::compactForWidth(width());
    m_sidebar->setCompact(compact);
    m_sidebar->setFixedWidth(AppSidebar::widthFor(compact));
}

// Comes on each showing of the window, not just the first, so a link that waited while the window
// was hidden is picked up then.
void MainScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takePendingLinkAfterFrame();
}

void MainScaffold::takePendingLinkAfterFrame()
{
    const QPointer<MainScaffold> self(this);
    // A zero timer fires when control is back in the event loop, so the current show or rebuild is
    // finished before a link changes the section. With the window as context object, the call is
    // dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_links)
            self->m_links->takePendingWhenSignedIn();
    });
}

void MainScaffold::handleSessionAuthGateChanged()
{
    const bool restored = m_session.isRestored();
    const bool signedIn = m_session.isAuthenticated();
    // Only a change of the gate goes further. If both flags were true and still are, the signal
    // ends here; if signed-in went from true to false, rebuild() leaves for the sign-in screen.
    if (restored == m_sessionRestored && signedIn == m_sessionSignedIn)
        return;
    m_sessionRestored = restored;
    m_sessionSignedIn = signedIn;
    rebuild();
}

// The view follows from three flags. Not restored, or restored but signed out, gives preparing,
// even when a tool check is required. Restored and signed in gives the tool check while one is
// required and the shell otherwise. It can be called at any time and as often as needed, since
// pages and check view are made only when missing.
void MainScaffold::rebuild()
{
    View view = View::preparing;
    if (m_sessionRestored && m_sessionSignedIn)
        view = m_toolCheckRequired ? View::toolCheck : View::shell;

    // The check view exists only while it is the current view. A rebuild during a check finds it
    // and leaves it alone, so a running check is not started over.
    if (view == View::toolCheck && !m_toolCheck) {
        const QPointer<MainScaffold> self(this);
        m_toolCheck = new ToolCheckView(
            m_workspace, gitIdentity(),
            [self](QList<core::DeveloperToolStatus> tools) {
                if (self)
                    self->completeToolCheckWithGit(std::move(tools));
            },
            m_options.toolCheck, m_toolCheckBody);
        m_toolCheckBody->layout()->addWidget(m_toolCheck);
    } else if (view != View::toolCheck && m_toolCheck) {
        // Deleted later, not at once, because this can be reached from the view's own callback
        // when completing the check ends the requirement. The member is cleared right away, so the
        // next check gets a new view.
        m_toolCheck->deleteLater();
        m_toolCheck = nullptr;
    }

    switch (view) {
    case View::preparing:
        if (!m_preparing) {
            auto *launch = new LocalClientLaunchBody(AppLocalizations::of(this).local_startup_preparing(), this);
            m_preparing = new LocalClientShellBackground(launch, this);
            m_preparing->setObjectName(QStringLiteral("main-scaffold-preparing"));
            m_views->addWidget(m_preparing);
        }
        m_views->setCurrentWidget(m_preparing);
        break;
    case View::toolCheck:
        m_views->setCurrentWidget(m_toolCheckHost);
        break;
    case View::shell:
        m_views->setCurrentWidget(m_shell);
        // Happens on each rebuild that shows the shell, not just when the view changes, so callers
        // should come here only for a real change.
        m_shell->setFocus(Qt::OtherFocusReason);
        break;
    }
    const bool changed = view != m_view;
    // Stored before the signal, so a receiver that asks the window gets the new view, and before
    // rebuildPane() below, which does nothing unless the shell is the current view.
    m_view = view;
    if (changed)
        Q_EMIT viewChanged(view);

    if (m_sessionRestored && !m_sessionSignedIn) {
        // Signed out: the sign-in screen after this frame, unless this window is gone by then.
        const QPointer<MainScaffold> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->leaveForSignIn();
        });
    }
    // A link may have waited through the sign-in or the tool check; now there is a shell in which
    // it can open.
    if (view == View::shell && m_links)
        takePendingLinkAfterFrame();
    rebuildPane();
}

WorkspacePaneState MainScaffold::paneState() const
{
    return m_pane->state();
}

void MainScaffold::rebuildPane()
{
    // Snapshot changes during another view are dropped here. Nothing is lost, because rebuild()
    // calls this again when the shell comes up and the pane then reads the notifier's latest
    // state.
    if (m_view != View::shell)
        return;
    WorkspacePaneInputs inputs;
    inputs.section = m_section;
    inputs.hasSnapshot = m_holder->snapshot().has_value();
    inputs.isInitialLoading = m_holder->isInitialLoading();
    inputs.isReloading = m_holder->isReloading();
    inputs.isQuietReload = m_holder->isQuietReload();
    inputs.hasError = m_holder->error().has_value();
    m_pane->show(inputs, m_holder->snapshot(), m_holder->error());
}

void MainScaffold::rebuildTopBar()
{
    int active = 0;
    bool failed = false;
    if (m_installQueue) {
        // Queued and running tasks count together, while a failure only sets a mark that lasts as
        // long as the failed task is in the list. Two queued, one running and one failed task give
        // 3 and true; a queue of finished tasks gives 0 and false.
        for (const tooling::ToolInstallTaskPtr &task : m_installQueue->tasks()) {
            const tooling::ToolInstallTaskStatus status = task->status();
            if (status == tooling::ToolInstallTaskStatus::queued || status == tooling::ToolInstallTaskStatus::running)
                ++active;
            else if (status == tooling::ToolInstallTaskStatus::failure)
                failed = true;
        }
    }
    m_topBar->setQueueState(active, failed);
}

void MainScaffold::setSection(DesktopSection section)
{
    // Choosing the same section again does nothing, not even a redraw. Whoever changed something
    // else that the pane shows has to call rebuildPane() as well, as activateDevSetupTab() does.
    if (section == m_section)
        return;
    // The new section is stored before the signal and the redraw, since rebuildPane() reads it
    // from the member.
    m_section = section;
    setPersistedMainScaffoldSection(section);
    m_sidebar->setSelectedSection(section);
    Q_EMIT sectionChanged(section);
    rebuildPane();
}

void MainScaffold::markExpanded(const std::optional<QString> &projectId)
{
    if (projectId)
        m_expandedProjectIds.insert(*projectId);
    // Goes up even when the set stays the same, with no id or with one that is already in it.
    // Expanding a project a second time leaves the set alone but takes the revision from, say, 4
    // to 5, so the request can still be noticed.
    ++m_expandedProjectsRevision;
    Q_EMIT expandedProjectsChanged();
}

// Uses no member after the wait, so the window may be destroyed during a restart. Callers that go
// on afterwards have to test a guard of their own.
QCoro::Task<void> MainScaffold::restartWorkspaceSnapshot(SnapshotRestart how)
{
    const QPointer<WorkspaceSnapshotNotifier> holder(m_holder);
    QCoro::Task<void> restarting = holder->restart(how);
    co_await std::move(restarting);
}

// The sidebar's way to a section. Projects are refreshed, and the developer setup loses the filter
// an earlier project link may have set; the other two just switch.
void MainScaffold::selectDesktopSection(DesktopSection section)
{
    switch (section) {
    case DesktopSection::projects:
        runLogged(activateProjectsTab(), main_scaffold_texts::logProjectsRefreshFailed);
        break;
    case DesktopSection::devSetup:
        activateDevSetupTab(std::nullopt);
        break;
    case DesktopSection::remoteDevelopment:
    case DesktopSection::settings:
        setSection(section);
        break;
    }
}

QCoro::Task<void> MainScaffold::activateProjectsTab()
{
    const QPointer<MainScaffold> self(this);
    // A click on the section already open doesn't start another refresh.
    if (m_section == DesktopSection::projects)
        co_return;
    // Switches before the refresh, so the tab is there at once with the projects known so far and
    // is updated when the answer comes.
    setSection(DesktopSection::projects);
    bool changed = true;
    try {
        QCoro::Task<bool> refreshing = m_session.refreshProjectsForSelectedOrganization();
        changed = co_await std::move(refreshing);
    } catch (...) {
        core::BvLogger::error(main_scaffold_texts::logProjectsRefreshFailed, std::current_exception());
        // A failed refresh counts as a change, so the snapshot is built again from the projects
        // the session holds now.
        changed = true;
    }
    if (!self)
        co_return;
    // A refresh that found nothing new leaves the snapshot alone, unless there is none yet. So
    // "unchanged" with a snapshot ends here, while "unchanged" without one still loads.
    if (changed || !m_holder->snapshot()) {
        const SnapshotRestart how{.quiet = true, .reuseTools = true};
        co_await restartWorkspaceSnapshot(how);
    }
}

void MainScaffold::activateDevSetupTab(std::optional<QString> projectId)
{
    m_devSetupProjectFilter = std::move(projectId);
    // The filter is already stored. If the tab is open, setSection() below returns early, so the
    // redraw has to happen here; if not, setSection() does it. Either way the pane is drawn once.
    if (m_section == DesktopSection::devSetup)
        rebuildPane();
    setSection(DesktopSection::devSetup);
}

QCoro::Task<void> MainScaffold::showOrganizationSwitcher()
{
    const QPointer<MainScaffold> self(this);
    QCoro::Task<std::optional<QString>> choosing = showOrganizationSwitcherDialog(QPointer<QWidget>(this), &m_session);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    // Going on with the organization already selected would collapse the expanded projects and
    // load the snapshot again for nothing.
    if (*chosen == m_session.selectedOrganizationId().value_or(QString()))
        co_return;
    co_await selectOrganization(*chosen);
}

// Also the way in for search and for project links. The check for the organization already
// selected belongs to the dialog's path and is not made here.
QCoro::Task<void> MainScaffold::selectOrganization(QString organizationId)
{
    co_await refreshOrganizationContext(organizationId);
}

QCoro::Task<void> MainScaffold::refreshOrganizationContext(QString organizationId)
{
    const QPointer<MainScaffold> self(this);
    try {
        QCoro::Task<void> selecting = m_session.selectOrganization(organizationId);
        co_await std::move(selecting);
    } catch (...) {
        // The organization is selected even when its projects failed to load; the window goes
        // on with what the session has.
        core::BvLogger::error(main_scaffold_texts::logOrganizationSwitchFailed, std::current_exception());
    }
    if (!self)
        co_return;
    // The ids belong to projects of the organization just left. The revision and the signal tell
    // the views of the set that it is empty now.
    m_expandedProjectIds.clear();
    ++m_expandedProjectsRevision;
    Q_EMIT expandedProjectsChanged();
    if (m_devSetupProjectFilter) {
        bool known = false;
        // The session's list already belongs to the new organization, while the snapshot describes
        // the old one until it is patched below. A filter whose id is in the list survives the
        // switch; any other would leave the tab on a project that is no longer there.
        for (const core::UserProject &project : m_session.projects())
            known = known || project.id == *m_devSetupProjectFilter;
        if (!known) {
            m_devSetupProjectFilter.reset();
            // The section doesn't change, so nothing else would show the dropped filter before the
            // new snapshot arrives.
            rebuildPane();
        }
    }
    // In the settings the snapshot is loaded in the background and the switch counts as done at
    // once. In the other sections the caller waits until the patch has ended.
    if (m_section == DesktopSection::settings)
        runLogged(patchWorkspaceSnapshotForSession(), main_scaffold_texts::logSnapshotPatchFailed);
    else
        co_await patchWorkspaceSnapshotForSession();
}

QCoro::Task<void> MainScaffold::patchWorkspaceSnapshotForSession()
{
    const QPointer<MainScaffold> self(this);
    // A copy, because the notifier's snapshot may be replaced while the load below is waiting.
    // With no snapshot there is nothing to build on, and an ordinary restart takes over.
    const std::optional<core::DeveloperWorkspaceSnapshot> current = m_holder->snapshot();
    if (!current) {
        const SnapshotRestart how{.quiet = true, .reuseTools = true};
        co_await restartWorkspaceSnapshot(how);
        co_return;
    }
    try {
        const core::GitIdentity identity = gitIdentity();
        QCoro::Task<core::DeveloperWorkspaceSnapshot> loading =
            m_workspace.loadSnapshot(m_session.selectedOrganization(), m_session.projects(), identity, current);
        core::DeveloperWorkspaceSnapshot patched = co_await std::move(loading);
        // The finished snapshot is handed to the notifier in one piece. Until then, and after a
        // failure, the notifier keeps the one it had.
        if (self)
            m_holder->applySnapshot(std::move(patched));
    } catch (...) {
        core::BvLogger::error(main_scaffold_texts::logSnapshotPatchFailed, std::current_exception());
    }
}

// The check view stays up during the install and the Git setup, because the notifier hears of the
// result only when finishToolCheck() is through. The identity is read now, so later changes of the
// user don't affect a run in progress.
void MainScaffold::completeToolCheckWithGit(QList<core::DeveloperToolStatus> tools)
{
    detach(finishToolCheck(QPointer<MainScaffold>(this), &m_workspace, gitIdentity(), std::move(tools)));
}

// A failing sign-out is not caught here: the exception goes to the caller and the window stays.
QCoro::Task<void> MainScaffold::logout()
{
    const QPointer<MainScaffold> self(this);
    QCoro::Task<void> leaving = m_session.logout();
    co_await std::move(leaving);
    if (self)
        leaveForSignIn();
}

void MainScaffold::leaveForSignIn()
{
    // One sign-out can lead here twice, from logout() and from the signed-out branch of rebuild(),
    // in either order. The flag lets only the first replace the route. It is not reset, since this
    // window is the one being replaced.
    if (m_leavingForSignIn)
        return;
    m_leavingForSignIn = true;
    if (Navigator *navigator = rootNavigatorKey.currentState())
        navigator->pushReplacementNamed(AppRoutes::signIn);
}

// Asks before the browser opens. The texts and the address are taken by value because callers pass
// temporaries that are gone when the coroutine first waits. Without a navigator the question can't
// be asked, and the page is not opened.
QCoro::Task<void> MainScaffold::openBrowserPage(QString title, QString body, QString label, QUrl url)
{
    const QPointer<MainScaffold> self(this);
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!navigator)
        co_return;
    const AppLocalizations &t = AppLocalizations::of(this);
    ConfirmDialogOptions options;
    options.title = title;
    options.body = body;
    options.cancelLabel = t.corvane_action_cancel();
    options.confirmLabel = t.local_action_open();
    options.identifier = QStringLiteral("local-open-page-dialog");
    QCoro::Task<bool> confirming = confirmDialog(QPointer<DialogHost>(navigator->dialogHost()), options);
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !self)
        co_return;
    openUrl(url, label);
}

// Says something only on failure, with the label as the name of what could not be opened. Without
// a messenger the failure stays silent.
void MainScaffold::openUrl(const QUrl &url, const QString &label)
{
    if (openExternalLink(url))
        return;
    if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState())
        messenger->showSnackBar({.text = AppLocalizations::of(this).local_snackbar_open_failed(label)});
}

void MainScaffold::openHelp()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    // The page's language follows the text table the app shows, not the system's locale, so help
    // opens in the language the developer is reading.
    detach(openBrowserPage(t.local_help_open_title(), t.local_help_open_body(), t.local_help_page_label(),
                           QUrl(core::corvaneSupportUrl(QLocale(t.localeName())))));
}

// Reached from the documentation entry of the search, which shares its label and description with
// this question.
void MainScaffold::openDocs()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    detach(openBrowserPage(t.local_docs_open_title(), t.local_docs_open_body(), t.local_docs_page_label(),
                           QUrl(core::corvaneDocsUrl(QLocale(t.localeName())))));
}

// The section is made without a parent; createSection passes it straight to the PanelSurface that
// wraps it.
QWidget *MainScaffold::buildRemoteDevelopmentSection()
{
    const QPointer<MainScaffold> self(this);
    RemoteDevelopmentSection::Actions actions;
    // The coroutine lambdas here use their captures only before they first wait. A capture lives
    // in the lambda object and not in the coroutine's frame, so it would be gone if the section
    // were deleted during the wait. Anything needed later has to be a parameter or a local
    // variable.
    actions.afterChange = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        const SnapshotRestart how{.quiet = true, .refreshToolsOnly = true};
        co_await self->restartWorkspaceSnapshot(how);
    };
    // Called without a project, so a request for the developer setup opens it unfiltered;
    // projectMissingTools below passes its project and gets the filter.
    actions.prerequisitesMissing = [self](QList<core::DeveloperToolStatus> tools) {
        return showRemoteDevelopmentMissingTools(self, std::nullopt, std::move(tools));
    };
    actions.projectMissingTools = [self](core::WorkspaceProject project, QList<core::DeveloperToolStatus> tools) {
        return showRemoteDevelopmentMissingTools(self, std::move(project), std::move(tools));
    };
    actions.cloneProject = [self](core::WorkspaceProject project) -> QCoro::Task<void> {
        if (!self || !self->m_projectActions)
            co_return;
        QCoro::Task<bool> cloning = self->m_projectActions->cloneProject(std::move(project));
        co_await std::move(cloning);
    };
    actions.createProject = [self]() -> QCoro::Task<void> {
        if (!self || !self->m_projectActions)
            co_return;
        QCoro::Task<void> opening = self->m_projectActions->openCreateProjectInCorvane();
        co_await std::move(opening);
    };
    actions.openUrl = [self](QUrl url, QString label) {
        if (self)
            self->openUrl(url, label);
    };
    actions.openOverview = [self](QUrl url, QString label) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // A local copy of the guard goes into this function, so a link opened from the overview
        // after the window has gone does nothing instead of reaching a dead window.
        const auto open = [self](QUrl link, QString name) {
            if (self)
                self->openUrl(link, name);
        };
        QCoro::Task<void> opening =
            openRemoteDevelopmentOverview(QPointer<QWidget>(self), &self->m_session,
                                          &core::di.get<remote::RemoteDevelopmentConfigService>(), url, label, open);
        co_await std::move(opening);
    };
    RemoteDevelopmentSection::Services services;
    services.session = &m_session;
    return new RemoteDevelopmentSection(services, std::move(actions));
}

// The list holds the four sections first, then the documentation, the projects and the
// organizations. The last three fields of a target are the project id, the organization id and the
// documentation mark, and actOnSearchTarget() decides by them what to do.
QList<SearchTarget> MainScaffold::searchTargets() const
{
    const AppLocalizations &t = AppLocalizations::of(this);
    QList<SearchTarget> targets;
    targets << SearchTarget{t.local_search_projects_title(),
                            t.local_search_projects_subtitle(),
                            DesktopSection::projects,
                            std::nullopt,
                            std::nullopt,
                            false};
    targets << SearchTarget{t.local_search_remote_development_title(),
                            t.local_search_remote_development_subtitle(),
                            DesktopSection::remoteDevelopment,
                            std::nullopt,
                            std::nullopt,
                            false};
    targets << SearchTarget{t.local_search_dev_setup_title(),
                            t.local_search_dev_setup_subtitle(),
                            DesktopSection::devSetup,
                            std::nullopt,
                            std::nullopt,
                            false};
    targets << SearchTarget{t.local_search_settings_title(),
                            t.local_search_settings_subtitle(),
                            DesktopSection::settings,
                            std::nullopt,
                            std::nullopt,
                            false};
    // The section given here is not used: actOnSearchTarget() looks at the documentation mark
    // first and returns before it reads the section.
    targets << SearchTarget{t.local_docs_page_label(),
                            t.local_docs_open_body(),
                            DesktopSection::settings,
                            std::nullopt,
                            std::nullopt,
                            true};
    // Taken from the snapshot because its projects have the local path that serves as subtitle.
    // Before the first snapshot the search offers no projects.
    if (const std::optional<core::DeveloperWorkspaceSnapshot> &snapshot = m_holder->snapshot()) {
        for (const core::WorkspaceProject &project : snapshot->projects)
            targets << SearchTarget{project.name, project.localPath, DesktopSection::projects,
                                    project.id,   std::nullopt,      false};
    }
    // Choosing an organization switches to it and then opens the settings, which is why they are
    // its section.
    for (const core::UserOrganization &organization : m_session.organizations())
        targets << SearchTarget{organization.name,        t.local_search_organization_subtitle(),
                                DesktopSection::settings, std::nullopt,
                                organization.id,          false};
    return targets;
}

QCoro::Task<void> MainScaffold::openSearch()
{
    const QPointer<MainScaffold> self(this);
    // The targets are collected once, before the dialog opens; projects that arrive while it is
    // open are found only by the next search.
    QCoro::Task<std::optional<SearchTarget>> searching = showSearchDialog(QPointer<QWidget>(this), searchTargets());
    const std::optional<SearchTarget> chosen = co_await std::move(searching);
    if (!self || !chosen)
        co_return;
    co_await actOnSearchTarget(*chosen);
}

QCoro::Task<void> MainScaffold::actOnSearchTarget(SearchTarget target)
{
    const QPointer<MainScaffold> self(this);
    if (target.documentation) {
        openDocs();
        co_return;
    }
    // The switch comes before the section, so the section opens with the chosen organization
    // already in place.
    if (target.organizationId) {
        co_await selectOrganization(*target.organizationId);
        if (!self)
            co_return;
    }
    switch (target.section) {
    case DesktopSection::projects:
        // When an organization was part of the target, selectOrganization() has already seen to
        // the snapshot, and a second load is spared. Otherwise the projects are refreshed first; a
        // failure is logged, and the restart goes on with what the session has.
        if (!target.organizationId) {
            try {
                QCoro::Task<bool> refreshing = m_session.refreshProjectsForSelectedOrganization();
                co_await std::move(refreshing);
            } catch (...) {
                core::BvLogger::error(main_scaffold_texts::logProjectsRefreshFailed, std::current_exception());
            }
            if (!self)
                co_return;
            const SnapshotRestart how{.quiet = true, .reuseTools = true};
            co_await restartWorkspaceSnapshot(how);
            if (!self)
                co_return;
        }
        // Unlike a click in the sidebar, the switch waits for the refresh and the restart, so a
        // project found by the search can be expanded in a list that is up to date.
        setSection(DesktopSection::projects);
        if (target.projectId)
            markExpanded(target.projectId);
        break;
    case DesktopSection::remoteDevelopment:
        // The same rule as for projects, without the refresh: the snapshot is renewed from the
        // session's present list.
        if (!target.organizationId) {
            const SnapshotRestart how{.quiet = true, .reuseTools = true};
            co_await restartWorkspaceSnapshot(how);
            if (!self)
                co_return;
        }
        setSection(DesktopSection::remoteDevelopment);
        break;
    case DesktopSection::devSetup:
        if (target.projectId)
            markExpanded(target.projectId);
        activateDevSetupTab(std::nullopt);
        break;
    case DesktopSection::settings:
        setSection(DesktopSection::settings);
        // The targets made by searchTargets() have no project here, so this only raises the
        // revision and sends the signal.
        markExpanded(target.projectId);
        break;
    }
}

} // namespace ui
