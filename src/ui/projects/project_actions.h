#pragma once

#include "core/models/workspace_models.h"
#include "tooling/progress/tool_install_session.h"
#include "ui/main_scaffold/workspace_snapshot_notifier.h"
#include "ui/projects/missing_dev_tools_dialog.h"
#include "ui/projects/project_details_dialog.h"
#include "ui/projects/project_launchers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace core {
class AuthSessionService;
}

namespace tooling {
class DeveloperWorkspaceService;
}

namespace ui {

class AppLocalizations;

// The service operations the project flows call. Unset entries are the developer workspace
// service's (and the file manager of the platform shell).
struct ProjectServices
{
    std::function<core::ProjectLaunchToolOption()> defaultProjectToolOption;
    std::function<QString()> gitlabWebOrigin;
    std::function<QCoro::Task<bool>(QString toolId, QString folder)> launchToolForProject;
    std::function<void(QString projectId)> markProjectOpened;
    std::function<QCoro::Task<std::optional<QString>>(QString userName)> resolveGitAccessTokenForOperations;
    std::function<tooling::ToolInstallSession(core::WorkspaceProject project, QString token)> cloneProjectGroup;
    std::function<QCoro::Task<bool>(QString folder)> openPathInTerminal;
    std::function<QCoro::Task<bool>(QString folder)> openPathInFileManager;
    // The web front end's base ("FRONTEND_URL"); unset: the build-time setting.
    std::function<QString()> frontendUrl;
};

// The dialogs of the flows. Unset entries are the real dialogs over the root navigator.
struct ProjectDialogs
{
    std::function<QCoro::Task<std::optional<MissingDevToolsDialogResult>>(MissingDevToolsDialogInputs inputs)>
        missingTools;
    std::function<QCoro::Task<std::optional<bool>>(QString projectName)> membership;
    // The install dialog over one clone session: true when it ended in success.
    std::function<QCoro::Task<std::optional<bool>>(QString title, tooling::ToolInstallSession session)> installProgress;
    std::function<QCoro::Task<void>(core::WorkspaceProject project, std::optional<QString> iconUrl,
                                    QList<ProjectToolState> launchers, ProjectDetailsActions actions)>
        details;
};

// What the flows need of the main window.
struct ProjectWindow
{
    std::function<std::optional<core::DeveloperWorkspaceSnapshot>()> snapshot;
    std::function<QCoro::Task<void>(SnapshotRestart how)> restartWorkspaceSnapshot;
    // True when Git Bash is present; otherwise it may queue the Git installation.
    std::function<QCoro::Task<bool>()> ensureGitBashForWindows;
    std::function<void(std::optional<QString> projectId)> activateDevSetupTab;
    std::function<void(QString projectId)> markExpanded;
    std::function<void(QUrl url, QString label)> openUrl;
    std::function<QCoro::Task<void>(QString title, QString body, QString label, QUrl url)> openBrowserPage;
    std::function<void(QString text)> snackBar;
    std::function<void(QString text)> copyToClipboard;
};

struct ProjectActionsOptions
{
    // Required; both outlive the flows. The workspace may be null when every service is given.
    core::AuthSessionService *session = nullptr;
    tooling::DeveloperWorkspaceService *workspace = nullptr;
    // The flows go on after a wait only while it exists.
    QPointer<QWidget> window;
    ProjectServices services;
    ProjectDialogs dialogs;
    ProjectWindow host;
};

// Everything the projects tab does for one project: open it in a tool (cloning first when
// needed), clone it, the details dialog, the folder in the file manager or a terminal, the
// path on the clipboard, links to GitLab and the web front end, and creating a project.
// Every flow stops quietly when the window is gone after a wait.
class ProjectActions : public QObject
{
    Q_OBJECT

public:
    using Options = ProjectActionsOptions;

    explicit ProjectActions(Options options, QObject *parent = nullptr);

    QCoro::Task<void> openProjectWithDefaultTool(core::WorkspaceProject project);
    QCoro::Task<void> openProjectTool(QString label, QString launchId, core::WorkspaceProject project);
    // True only when a clone ran and ended in success. A second clone of a project while its
    // first runs is ignored (false).
    QCoro::Task<bool> cloneProject(core::WorkspaceProject project);
    QCoro::Task<void> showDetails(core::WorkspaceProject project);
    QCoro::Task<void> openInTerminal(QString path);
    QCoro::Task<void> openInFileManager(QString path);
    void copy(const QString &text, const QString &label);
    QCoro::Task<void> openCreateProjectInCorvane();
    QCoro::Task<std::optional<MissingDevToolsDialogResult>>
    showMissingDevToolsDialog(QList<core::DeveloperToolStatus> tools, bool allowProceedAnyway = true,
                              bool forClone = false, std::optional<QString> launchToolLabel = std::nullopt,
                              std::optional<QString> projectName = std::nullopt);

    static bool projectNeedsClone(const core::WorkspaceProject &project);
    static core::WorkspaceProject latestProjectFromSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                            const core::WorkspaceProject &project);
    bool isCloning(const QString &projectId) const { return m_cloning.contains(projectId); }
    bool isMounted() const { return !m_window.isNull(); }
    std::optional<QString> iconUrlFor(const QString &projectId) const;

private:
    const AppLocalizations &texts() const;
    void snack(const QString &text);
    QString frontendUrl() const;

    core::AuthSessionService &m_session;
    QPointer<QWidget> m_window;
    ProjectServices m_services;
    ProjectDialogs m_dialogs;
    ProjectWindow m_host;
    QSet<QString> m_cloning;
};

} // namespace ui
