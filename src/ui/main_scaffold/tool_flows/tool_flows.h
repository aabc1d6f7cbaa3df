#pragma once

#include "core/models/auth_models.h"
#include "core/models/workspace_models.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/progress/tool_install_session.h"
#include "ui/kit/confirm_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>

namespace core {
class AuthSessionService;
}

namespace tooling {
class DeveloperWorkspaceService;
}

namespace ui {

class AppLocalizations;
class WorkspaceSnapshotNotifier;

// The dialogs the tool flows open, each as the answer it gives back. An empty entry opens
// nothing (its flow goes on as if the dialog had closed at once); the confirmation defaults to
// the kit's confirmation dialog over the root navigator.
struct ToolFlowDialogs
{
    // True only for the confirming button; Cancel and a tap outside give false.
    std::function<QCoro::Task<bool>(ConfirmDialogOptions options)> confirm;
    // The install progress dialog, titled, over one running session; it cannot be dismissed by a
    // tap outside and completes when it has closed.
    std::function<QCoro::Task<void>(QString title, tooling::ToolInstallSession session)> installProgress;
    // The Git set-up dialog; completes when it has closed.
    std::function<QCoro::Task<void>()> gitSetup;
    // The GitLab token dialog: true when it changed the token, so the snapshot is reloaded.
    std::function<QCoro::Task<bool>()> gitlabToken;
    // The versions a version manager keeps, in the order given (possibly none).
    std::function<QCoro::Task<void>(core::DeveloperToolStatus status, QStringList versions)> managedVersions;
    // One task's details; completes when the dialog has closed.
    std::function<QCoro::Task<void>(tooling::ToolInstallTaskPtr task)> taskDetails;
    // The queue dialog: the task the user chose to open, once the dialog has closed; null when
    // it closed without one.
    std::function<QCoro::Task<tooling::ToolInstallTaskPtr>()> installQueue;
    // The Docker Desktop confirmation; completes when it has closed.
    std::function<QCoro::Task<void>()> dockerDesktopConfirm;
};

// The short notices of the flows. Empty entries: the shell's bottom notification and snack bars.
struct ToolFlowNotices
{
    // The install queue's notice with its Open action; onClosed runs once it has closed,
    // whatever closed it.
    std::function<void(QString message, std::function<void()> onOpen, std::function<void()> onClosed)>
        bottomNotification;
    std::function<void(QString text)> snackBar;
    std::function<void()> hideCurrentSnackBar;
};

struct ToolFlowsOptions
{
    // Required; all of them outlive the flows.
    core::AuthSessionService *session = nullptr;
    tooling::DeveloperWorkspaceService *workspace = nullptr;
    tooling::ToolInstallQueueService *installQueue = nullptr;
    // The main window's snapshot holder.
    WorkspaceSnapshotNotifier *holder = nullptr;
    // The main window: the flows go on after a wait only while it exists.
    QPointer<QWidget> window;
    ToolFlowDialogs dialogs;
    ToolFlowNotices notices;
};

// Every action of the main window that changes a developer tool: installing, removing, setting
// up Git, the GitLab token, managed versions, the install queue's dialogs, and the reactions to
// the queue's finished tasks and requests for the user. Installations never run here; they are
// queued, and the queue runs one at a time.
class ToolFlows : public QObject
{
    Q_OBJECT

public:
    using Options = ToolFlowsOptions;

    explicit ToolFlows(Options options, QObject *parent = nullptr);
    ~ToolFlows() override;

    QCoro::Task<void> installTool(core::DeveloperToolStatus status, bool skipGitBashCheck = false);
    // True only when Git Bash is present; otherwise it may queue the Git installation.
    QCoro::Task<bool> ensureGitBashForWindows();
    void uninstallTool(const core::DeveloperToolStatus &status);
    QCoro::Task<bool> confirmToolUninstall(core::DeveloperToolStatus status);
    QCoro::Task<void> configureGit();
    QCoro::Task<void> patchGitToolInSnapshot();
    QCoro::Task<void> showGitlabTokenInfo();
    QCoro::Task<void> showAsdfPluginVersions(core::DeveloperToolStatus status);
    QCoro::Task<void> openInstallTaskDetails(tooling::ToolInstallTaskPtr task);
    QCoro::Task<void> openInstallQueueDialog();

    // The queue's broadcasts; subscribed for the whole life of the flows.
    void handleInstallTaskFinished(const tooling::ToolInstallTaskPtr &task);
    void handleInstallUserAction(const tooling::ToolInstallTaskPtr &task);
    // Re-inspects the tools a finished task touched and patches the snapshot. Refreshes run one
    // after the other, each from the snapshot the holder has when its turn comes.
    void refreshToolsAfterInstall(const QString &executable, bool success);

    bool isMounted() const { return !m_window.isNull(); }
    bool isDockerDesktopDialogOpen() const { return m_dockerDesktopDialogOpen; }
    // Refreshes started or waiting.
    int pendingRefreshCount() const { return int(m_refreshes.size()) + (m_refreshing ? 1 : 0); }

private:
    struct Refresh
    {
        QString executable;
        bool success = false;
    };

    const AppLocalizations &texts() const;
    core::GitIdentity identity() const;
    void showSnackBar(const QString &text);
    void showBottomNotification(const QString &message, const tooling::ToolInstallTaskPtr &task,
                                std::function<void()> onClosed = {});
    void openDetailsLater(const tooling::ToolInstallTaskPtr &task);
    QCoro::Task<void> runRefreshes();
    QCoro::Task<void> refreshOnce(Refresh refresh);
    QCoro::Task<void> showDockerDesktopConfirmation();

    core::AuthSessionService &m_session;
    tooling::DeveloperWorkspaceService &m_workspace;
    tooling::ToolInstallQueueService &m_installQueue;
    QPointer<WorkspaceSnapshotNotifier> m_holder;
    QPointer<QWidget> m_window;
    ToolFlowDialogs m_dialogs;
    ToolFlowNotices m_notices;
    bool m_dockerDesktopDialogOpen = false;
    std::deque<Refresh> m_refreshes;
    bool m_refreshing = false;
};

} // namespace ui
