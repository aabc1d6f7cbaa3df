/*
 * Declares the window that ties the session, the developer workspace service and the section
 * widgets together around one shared snapshot. Callers pass services and hooks in an options
 * struct, then sections and dialogs drive the window through its public operations, many of them
 * coroutines that may finish after the call has returned. For the projects section, the snapshot
 * is read from the holder, turned into a plain inputs struct and pushed into the tab, while the
 * project flows reach back to the window through callbacks. Views that can be destroyed before the
 * window are held by QPointer and have to be tested before use.
 */
#pragma once

#include "core/deeplink/corvane_open_project_deep_link.h"
#include "core/models/workspace_models.h"
#include "ui/kit/shimmer.h"
#include "ui/main_scaffold/desktop_section.h"
#include "ui/main_scaffold/search/search_dialog.h"
#include "ui/main_scaffold/shell/app_sidebar.h"
#include "ui/main_scaffold/tool_check/tool_check_view.h"
#include "ui/main_scaffold/workspace_pane_state.h"
#include "ui/main_scaffold/workspace_snapshot_notifier.h"
#include "ui/settings/settings_content.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;
class QScrollArea;

namespace core {
class AuthSessionService;
class CorvaneDeepLinkService;
class TrayIconService;
} // namespace core

namespace tooling {
class DeveloperWorkspaceService;
class ToolInstallQueueService;
} // namespace tooling

namespace ui {

class DevSetupTab;
class ProjectActions;
class ProjectsTab;
// An incomplete type is enough to declare a function that returns it by value; a source file that
// defines or calls such a function needs the full header.
struct ProjectsTabInputs;
class ToolFlows;
class OpenProjectLinkHandler;
struct DevSetupTabActions;
struct DevSetupTabInputs;
class RoundedProgressBar;
class TopBar;
class WorkspacePane;

struct MainScaffoldOptions
{
    // Null: the registry's. All of them live for the whole process.
    core::AuthSessionService *session = nullptr;
    tooling::DeveloperWorkspaceService *workspace = nullptr;
    tooling::ToolInstallQueueService *installQueue = nullptr;
    core::TrayIconService *tray = nullptr;
    core::CorvaneDeepLinkService *deepLinks = nullptr;
    // Where patched snapshots go besides the screen; empty: the registry's workspace agent when
    // it has one.
    std::function<void(const core::DeveloperWorkspaceSnapshot &)> handOverSnapshot;
    // The holder's loads; none: over the session and the developer workspace service.
    std::optional<WorkspaceSnapshotFunctions> snapshotFunctions;
    AppSidebar::Options sidebar;
    ToolCheckView::Options toolCheck;
    ShimmerScope::Options shimmer;
    // The settings section's folder picker, image loader and the like; its services are the
    // window's.
    SettingsContentOptions settings;
};

// The main window at "/home": a preparing view until the session is restored, the full tool
// check while one is required, else the sidebar, the top bar and the selected section over
// the developer workspace snapshot it holds.
class MainScaffold : public QWidget
{
    Q_OBJECT

public:
    using Options = MainScaffoldOptions;
    enum class View { preparing, toolCheck, shell };

    explicit MainScaffold(QWidget *parent = nullptr);
    MainScaffold(Options options, QWidget *parent = nullptr);
    ~MainScaffold() override;

    View currentView() const { return m_view; }
    DesktopSection selectedSection() const { return m_section; }
    // The const covers the window alone: callers get a mutable holder, so a change made through it
    // reaches everything that reads the same snapshot.
    WorkspaceSnapshotNotifier &snapshotHolder() const { return *m_holder; }
    WorkspacePaneState paneState() const;
    // Refers to the live set, so copy it before doing anything that could expand another project.
    const QSet<QString> &expandedProjectIds() const { return m_expandedProjectIds; }
    int expandedProjectsRevision() const { return m_expandedProjectsRevision; }
    const std::optional<QString> &devSetupProjectFilter() const { return m_devSetupProjectFilter; }
    bool isSidebarCompact() const;
    // Null when the window has no install queue, so callers have to test it.
    ToolFlows *toolFlows() const { return m_toolFlows; }
    // Null until buildProjectActions() has run.
    ProjectActions *projectActions() const { return m_projectActions; }

    // The operations the sections and dialogs call.
    QCoro::Task<void> restartWorkspaceSnapshot(SnapshotRestart how = {});
    void selectDesktopSection(DesktopSection section);
    QCoro::Task<void> activateProjectsTab();
    void activateDevSetupTab(std::optional<QString> projectId);
    QCoro::Task<void> showOrganizationSwitcher();
    // Coroutine parameters are taken by value so that they live in the coroutine frame; a
    // reference to a caller's temporary would dangle after the first suspension.
    QCoro::Task<void> selectOrganization(QString organizationId);
    QCoro::Task<void> logout();
    QCoro::Task<void> openBrowserPage(QString title, QString body, QString label, QUrl url);
    void openUrl(const QUrl &url, const QString &label);
    void openHelp();
    void openDocs();

    // The search over sections, documentation, projects and organizations.
    QList<SearchTarget> searchTargets() const;
    QCoro::Task<void> openSearch();
    QCoro::Task<void> actOnSearchTarget(SearchTarget target);

    core::GitIdentity gitIdentity() const;

Q_SIGNALS:
    // The signal types are written with their namespace because moc records them as text, and
    // string-based connections and type lookups compare that text.
    void sectionChanged(ui::DesktopSection section);
    // The projects tab is refreshed on this signal.
    void expandedProjectsChanged();
    void viewChanged(ui::MainScaffold::View view);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildShell();
    void rebuild();
    void rebuildPane();
    void rebuildTopBar();
    void handleSessionAuthGateChanged();
    void setSection(DesktopSection section);
    void markExpanded(const std::optional<QString> &projectId);
    void completeToolCheckWithGit(QList<core::DeveloperToolStatus> tools);
    QCoro::Task<void> refreshOrganizationContext(QString organizationId);
    QCoro::Task<void> patchWorkspaceSnapshotForSession();
    void takePendingLinkAfterFrame();
    void leaveForSignIn();
    DevSetupTabActions devSetupTabActions();
    void showToolSettings(const core::DeveloperToolStatus &status);
    DevSetupTabInputs devSetupTabInputs(const core::DeveloperWorkspaceSnapshot &snapshot) const;
    QWidget *buildRemoteDevelopmentSection();
    // The projects section (main_scaffold_projects.cpp).
    void buildProjectActions();
    QWidget *createProjectsTab(QWidget *parent);
    ProjectsTabInputs projectsTabInputs(const core::DeveloperWorkspaceSnapshot &snapshot) const;
    void refreshProjectsTab();

    // Members are initialized in declaration order, so the options come first and the service
    // references below can be bound from them.
    Options m_options;
    core::AuthSessionService &m_session;
    tooling::DeveloperWorkspaceService &m_workspace;
    // A pointer, unlike the two references above, because the window also works without a queue;
    // there are then no tool flows.
    tooling::ToolInstallQueueService *m_installQueue;
    // Its snapshot is optional: test it before dereferencing, as refreshProjectsTab() does.
    WorkspaceSnapshotNotifier *m_holder;
    // Has no initializer here, so construction must set it before selectedSection() can be read.
    DesktopSection m_section;
    std::optional<QString> m_devSetupProjectFilter;
    QSet<QString> m_expandedProjectIds;
    int m_expandedProjectsRevision = 0;
    bool m_toolCheckRequired = false;
    bool m_sessionRestored = false;
    bool m_sessionSignedIn = false;
    bool m_leavingForSignIn = false;
    View m_view = View::preparing;

    // These widget pointers start null; code that can run before the widgets are built has to test
    // them.
    QStackedLayout *m_views = nullptr;
    QWidget *m_preparing = nullptr;
    QWidget *m_toolCheckHost = nullptr;
    QWidget *m_toolCheckBody = nullptr;
    QPointer<ToolCheckView> m_toolCheck;
    QWidget *m_shell = nullptr;
    AppSidebar *m_sidebar = nullptr;
    TopBar *m_topBar = nullptr;
    WorkspacePane *m_pane = nullptr;
    QPointer<DevSetupTab> m_devSetupTab;
    ToolFlows *m_toolFlows = nullptr;
    ProjectActions *m_projectActions = nullptr;
    // Set by createProjectsTab(), and turns null by itself when the tab is destroyed, which makes
    // a late refresh do nothing.
    QPointer<ProjectsTab> m_projectsTab;
    OpenProjectLinkHandler *m_links = nullptr;
};

} // namespace ui
