// The projects section of the main window: its tab and the project flows behind it.
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "tooling/developer_workspace_service.h"
#include "ui/kit/logged_task.h"
#include "ui/kit/reduced_motion.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/main_scaffold/main_scaffold_texts.h"
#include "ui/main_scaffold/tool_flows/tool_flows.h"
#include "ui/projects/project_actions.h"
#include "ui/projects/projects_tab.h"
#include "ui/projects/projects_texts.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"

namespace ui {

// Gives the project flows callbacks into this window instead of the window's type. Run it once,
// and before createProjectsTab(): a second run would add another ProjectActions under the window
// and connect the refresh twice.
void MainScaffold::buildProjectActions()
{
    // The callbacks can be called after the window is gone, so each one that needs it tests this
    // guarded pointer first and otherwise does nothing or returns an empty result.
    const QPointer<MainScaffold> self(this);
    ProjectActions::Options options;
    options.session = &m_session;
    options.workspace = &m_workspace;
    options.window = QPointer<QWidget>(this);
    options.host.snapshot = [self]() -> std::optional<core::DeveloperWorkspaceSnapshot> {
        return self ? self->m_holder->snapshot() : std::nullopt;
    };
    // A coroutine lambda reads its captures from the closure, not from its own frame. QCoro tasks
    // start at once, so self is read before the first suspension; a use after the co_await would
    // need a local copy.
    options.host.restartWorkspaceSnapshot = [self](SnapshotRestart how) -> QCoro::Task<void> {
        if (self)
            co_await self->restartWorkspaceSnapshot(how);
    };
    options.host.ensureGitBashForWindows = [self]() -> QCoro::Task<bool> {
        // False stops the flow when the window is gone, whereas missing tool flows below answer
        // true and let it continue.
        if (!self)
            co_return false;
        const QPointer<ToolFlows> flows(self->m_toolFlows);
        // Without the install queue there are no tool flows: nothing could install Git Bash,
        // and the clone's own Git lookup reports a missing Git.
        if (!flows)
            co_return true;
        co_return co_await flows->ensureGitBashForWindows();
    };
    options.host.activateDevSetupTab = [self](std::optional<QString> projectId) {
        if (self)
            self->activateDevSetupTab(std::move(projectId));
    };
    options.host.markExpanded = [self](QString projectId) {
        if (self)
            self->markExpanded(projectId);
    };
    options.host.openUrl = [self](QUrl url, QString label) {
        if (self)
            self->openUrl(url, label);
    };
    options.host.openBrowserPage = [self](QString title, QString body, QString label, QUrl url) -> QCoro::Task<void> {
        if (self)
            co_await self->openBrowserPage(title, body, label, url);
    };
    // Needs no window, since it goes through the root messenger; without one the text is dropped.
    options.host.snackBar = [](QString text) {
        if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState())
            messenger->showSnackBar({.text = text});
    };
    // The window is the parent and deletes it.
    m_projectActions = new ProjectActions(std::move(options), this);
    connect(this, &MainScaffold::expandedProjectsChanged, this, &MainScaffold::refreshProjectsTab);
}

QWidget *MainScaffold::createProjectsTab(QWidget *parent)
{
    // Copies the pointer's value at this moment. If the project actions did not exist yet, the
    // tab's callbacks would stay without effect even after they were built.
    const QPointer<ProjectActions> actions(m_projectActions);
    ProjectsTabActions tabActions;
    tabActions.open = [actions](const core::WorkspaceProject &project) {
        // The click handler cannot await, so the task is handed to runLogged with the message for
        // a failed flow.
        if (actions)
            runLogged(actions->openProjectWithDefaultTool(project), projects_texts::logFlowFailed);
    };
    tabActions.details = [actions](const core::WorkspaceProject &project) {
        if (actions)
            runLogged(actions->showDetails(project), projects_texts::logFlowFailed);
    };
    tabActions.createProject = [actions] {
        if (actions)
            runLogged(actions->openCreateProjectInCorvane(), projects_texts::logFlowFailed);
    };
    m_projectsTab = new ProjectsTab(std::move(tabActions), systemPrefersReducedMotion(), parent);
    return m_projectsTab;
}

// Combines the given snapshot with the session's organization and projects as they are at the time
// of the call, so a session change shows only after new inputs are pushed.
ProjectsTabInputs MainScaffold::projectsTabInputs(const core::DeveloperWorkspaceSnapshot &snapshot) const
{
    ProjectsTabInputs inputs;
    inputs.hasOrganization = m_session.selectedOrganization().has_value();
    inputs.snapshot = snapshot;
    inputs.defaultTool = m_workspace.defaultProjectToolOption();
    for (const core::UserProject &project : m_session.projects()) {
        // A project whose icon address is absent or only spaces gets no entry, so a lookup by its
        // id finds nothing rather than an unusable address.
        if (project.iconUrl && !project.iconUrl->trimmed().isEmpty())
            inputs.iconUrls.insert(project.id, m_session.resolveBackendMediaUrl(project.iconUrl));
    }
    return inputs;
}

void MainScaffold::refreshProjectsTab()
{
    // Both can be missing: the tab before it is created or after it is destroyed, the snapshot
    // before one is loaded. The call is then skipped.
    if (m_projectsTab && m_holder->snapshot())
        m_projectsTab->setInputs(projectsTabInputs(*m_holder->snapshot()));
}

} // namespace ui
