/*
 * Runs the tool actions of the main window: it checks conditions, asks through dialogs, puts work
 * on the install queue and brings the workspace snapshot up to date afterwards. Actions start in
 * the public coroutines, while finished tasks and requests for user action come back through two
 * queue subscriptions. A finished task leads to a notice and to a refresh, and refreshes wait in a
 * list that one loop works off in order. After each wait a coroutine must test its guarded pointer
 * before it uses a member, and the window before it uses texts, since both may have gone in the
 * meantime.
 */
#include "ui/main_scaffold/tool_flows/tool_flows.h"
#include "tooling/common/tooling_names.h"
#include "tooling/git/git_messages.h"
#include "ui/kit/logged_task.h"

#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "platform/app_error.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/git/git_texts.h"
#include "tooling/progress/tool_install_progress.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/main_scaffold/tool_flows/tool_flows_texts.h"
#include "ui/main_scaffold/workspace_snapshot_notifier.h"
#include "ui/shell/bottom_notification.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"

#include <QTimer>

namespace ui {

namespace {

// Turns a mandatory pointer option into a reference. It throws while the members are being
// initialised, so a ToolFlows without these services never comes to exist.
template <typename T>
T &required(T *given)
{
    if (!given)
        throw platform::AppError(QStringLiteral("The tool flows were built without one of their services."));
    return *given;
}

// The confirm function used when none is supplied. The options are taken by value and so live in
// the coroutine's frame while the dialog is open. Without a navigator the answer is false, which
// callers treat as a refusal.
QCoro::Task<bool> confirmOverRootNavigator(ConfirmDialogOptions options)
{
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!navigator)
        co_return false;
    QCoro::Task<bool> confirming = confirmDialog(QPointer<DialogHost>(navigator->dialogHost()), options);
    const bool confirmed = co_await std::move(confirming);
    co_return confirmed;
}

void showShellBottomNotification(QString message, std::function<void()> onOpen, std::function<void()> onClosed)
{
    showCorvaneBottomNotification(message, std::move(onOpen), std::move(onClosed));
}

// The text is dropped when no messenger is present at that moment; it is not kept for later.
void showShellSnackBar(QString text)
{
    if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState())
        messenger->showSnackBar({.text = text});
}

void hideShellSnackBar()
{
    if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState())
        messenger->hideCurrentSnackBar();
}

} // namespace

// The confirm dialog and the notices get a default when left empty, so they are called without a
// test. The other dialogs have none and may stay empty, which is why each is tested before it is
// called.
ToolFlows::ToolFlows(Options options, QObject *parent)
    : QObject(parent)
    , m_session(required(options.session))
    , m_workspace(required(options.workspace))
    , m_installQueue(required(options.installQueue))
    , m_holder(options.holder)
    , m_window(options.window)
    , m_dialogs(std::move(options.dialogs))
    , m_notices(std::move(options.notices))
{
    if (!m_dialogs.confirm)
        m_dialogs.confirm = confirmOverRootNavigator;
    if (!m_notices.bottomNotification)
        m_notices.bottomNotification = showShellBottomNotification;
    if (!m_notices.snackBar)
        m_notices.snackBar = showShellSnackBar;
    if (!m_notices.hideCurrentSnackBar)
        m_notices.hideCurrentSnackBar = hideShellSnackBar;

    // Subscribed last, when the dialogs and notices that the handlers use are all in place.
    m_installQueue.finishedTasks().listen(
        this, [this](const tooling::ToolInstallTaskPtr &task) { handleInstallTaskFinished(task); });
    m_installQueue.userActionRequired().listen(
        this, [this](const tooling::ToolInstallTaskPtr &task) { handleInstallUserAction(task); });
}

ToolFlows::~ToolFlows() = default;

// Only while mounted: the table is the window's.
const AppLocalizations &ToolFlows::texts() const
{
    return AppLocalizations::of(m_window.data());
}

// Without a signed-in user both fields are empty strings, not an absent identity. Trimming makes a
// name of nothing but spaces count as empty in the callers' tests.
core::GitIdentity ToolFlows::identity() const
{
    core::GitIdentity identity;
    if (const std::optional<core::AuthenticatedUser> &user = m_session.user()) {
        identity.name = user->name.trimmed();
        identity.email = user->email.trimmed();
    }
    return identity;
}

void ToolFlows::showSnackBar(const QString &text)
{
    m_notices.snackBar(text);
}

void ToolFlows::showBottomNotification(const QString &message, const tooling::ToolInstallTaskPtr &task,
                                       std::function<void()> onClosed)
{
    // The notice can stay on screen longer than this object, so its open action holds a guarded
    // pointer and does nothing once the object is gone.
    const QPointer<ToolFlows> self(this);
    m_notices.bottomNotification(
        message,
        [self, task] {
            if (self)
                self->openDetailsLater(task);
        },
        std::move(onClosed));
}

// Starts the coroutine from plain code that cannot wait for it; runLogged gets the text to log
// with a failure.
void ToolFlows::openDetailsLater(const tooling::ToolInstallTaskPtr &task)
{
    runLogged(openInstallTaskDetails(task), tool_flows_texts::logFlowFailed);
}

// ---- install and remove ----

QCoro::Task<void> ToolFlows::installTool(core::DeveloperToolStatus status, bool skipGitBashCheck)
{
    // The pattern of the coroutines here: the object can be destroyed while one is suspended, and
    // the frame lives on. This local pointer sits in the frame and can still be read then, which a
    // member could not.
    const QPointer<ToolFlows> self(this);
    // A tool that cannot be installed now gets an explanation and no task: its own info text if
    // that is more than blanks, otherwise the message about missing prerequisites.
    if (!status.installEnabled) {
        if (isMounted()) {
            const AppLocalizations &t = texts();
            const bool hasInfo = status.infoText && !status.infoText->trimmed().isEmpty();
            showSnackBar(hasInfo ? LocalClientMessages::localizedToolInfoText(t, status)
                                 : t.local_prerequisites_missing(status.name));
        }
        co_return;
    }
    const QString executable = status.executable;
    // Git has to be exempt, because the check offers to install Git through this same function.
    // Docker is let through as well, and skipGitBashCheck is for the caller that has already
    // asked.
    if (!skipGitBashCheck && executable != tooling::tooling_names::gitToolId &&
        executable != tooling::tooling_names::dockerToolId) {
        QCoro::Task<bool> gate = ensureGitBashForWindows();
        const bool present = co_await std::move(gate);
        // The order matters: a destroyed object ends the flow before anything of it is read.
        if (!self || !present)
            co_return;
    }
    // Git that is present but needs attention is configured, not installed again, and no task goes
    // on the queue.
    if (executable == tooling::tooling_names::gitToolId && status.installed && status.needsAttention) {
        QCoro::Task<void> configuring = configureGit();
        co_await std::move(configuring);
        co_return;
    }
    if (!isMounted())
        co_return;

    const AppLocalizations &t = texts();
    // The queue may call the start function much later, so it captures the service and a copy of
    // the name instead of this object. The service has to outlive the tasks that are still
    // waiting.
    tooling::DeveloperWorkspaceService *workspace = &m_workspace;
    QString label = status.name;
    tooling::ToolInstallTask::StartFunction start;
    // The extension has its own service call and a label without the tool's name. Whether an
    // update is available is read now and fixed in the task, not looked up again when it starts.
    if (executable == tooling::tooling_names::extensionToolId) {
        const bool reinstall = status.hasUpdateAvailable();
        label = reinstall ? t.local_tool_update_application_corvane_extension()
                          : t.local_tool_install_application_corvane_extension();
        start = [workspace, reinstall] { return workspace->installApplicationCorvaneExtension(reinstall); };
    } else {
        start = [workspace, executable] { return workspace->installTool(executable); };
    }
    // An already queued or running task of the tool comes back instead of a new one; the notice
    // then opens that task.
    const tooling::ToolInstallTaskPtr task = m_installQueue.enqueue(label, std::move(start), status);
    // Some tools are started instead of installed; the notice then uses the matching wording with
    // the same label.
    const QString message = LocalClientMessages::toolIsStartAction(t, status)
        ? t.local_install_queue_enqueued_start(label)
        : t.local_install_queue_enqueued(label);
    showBottomNotification(message, task);
}

// Gives true only if Git Bash is there already. A refusal, a closed window and an accepted install
// all give false, so the caller stops in each of these cases.
QCoro::Task<bool> ToolFlows::ensureGitBashForWindows()
{
    const QPointer<ToolFlows> self(this);
    QCoro::Task<bool> looking = m_workspace.isGitBashAvailable();
    const bool available = co_await std::move(looking);
    if (available)
        co_return true;
    if (!self || !isMounted())
        co_return false;

    const AppLocalizations &t = texts();
    ConfirmDialogOptions options;
    options.title = t.local_git_bash_required_title();
    options.body = t.local_git_bash_required_body();
    options.cancelLabel = t.corvane_action_cancel();
    options.confirmLabel = t.local_tool_install_git();
    options.identifier = QStringLiteral("local-git-bash-required-dialog");
    QCoro::Task<bool> asking = m_dialogs.confirm(options);
    const bool install = co_await std::move(asking);
    if (!self || !install || !isMounted())
        co_return false;

    // The fallback is used when no snapshot is loaded or the snapshot does not list Git. A known
    // status is preferred since it carries what was found on this machine.
    core::DeveloperToolStatus git = tooling::gitFallbackToolStatus();
    if (m_holder && m_holder->snapshot()) {
        if (std::optional<core::DeveloperToolStatus> known =
                m_holder->snapshot()->toolByExecutable(tooling::tooling_names::gitToolId))
            git = *known;
    }
    // The true skips the Git Bash check, without which the two functions would call each other
    // again. This wait ends when the install flow returns, not when Git is installed.
    QCoro::Task<void> installing = installTool(git, true);
    co_await std::move(installing);
    if (self && isMounted())
        showSnackBar(texts().local_git_bash_install_queued());
    // The action that asked is not continued: it may be tried again once Git is there.
    co_return false;
}

// Puts the removal on the queue without asking. The question is a separate step,
// confirmToolUninstall, which in turn queues nothing.
void ToolFlows::uninstallTool(const core::DeveloperToolStatus &status)
{
    if (!isMounted())
        return;
    const AppLocalizations &t = texts();
    const QString executable = status.executable;
    const QString label = executable == tooling::tooling_names::extensionToolId
        ? t.local_tool_uninstall_application_corvane_extension()
        : t.local_tool_uninstall_queue_label(status.name);
    tooling::DeveloperWorkspaceService *workspace = &m_workspace;
    const tooling::ToolInstallTaskPtr task = m_installQueue.enqueue(
        label, [workspace, executable] { return workspace->uninstallTool(executable); }, status,
        tooling::ToolInstallTaskKind::uninstall);
    showBottomNotification(t.local_install_queue_enqueued(label), task);
}

QCoro::Task<bool> ToolFlows::confirmToolUninstall(core::DeveloperToolStatus status)
{
    if (!isMounted())
        co_return false;
    const AppLocalizations &t = texts();
    ConfirmDialogOptions options;
    options.title = t.local_tool_uninstall_confirm_title(status.name);
    options.body = t.local_tool_uninstall_confirm_body(status.name);
    options.cancelLabel = t.corvane_action_cancel();
    options.confirmLabel = t.local_action_uninstall();
    options.tone = ConfirmTone::warning;
    options.identifier = QStringLiteral("local-tool-uninstall-confirm-dialog");
    QCoro::Task<bool> asking = m_dialogs.confirm(options);
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

// ---- Git ----

QCoro::Task<void> ToolFlows::configureGit()
{
    // Three steps in a fixed order: write the identity, run the setup dialog, then read Git's
    // status again so that the list shows the result of both. The window is tested anew before
    // each, as it may close during the one before.
    const QPointer<ToolFlows> self(this);
    const core::GitIdentity wanted = identity();
    // Both parts are needed. With either one missing the user is told so and Git is left as it is.
    if (wanted.name.isEmpty() || wanted.email.isEmpty()) {
        if (isMounted())
            showSnackBar(texts().local_git_identity_missing());
        co_return;
    }
    if (isMounted()) {
        // Git's credential user name is the account's e-mail as stored.
        const std::optional<core::AuthenticatedUser> &user = m_session.user();
        // Unlike the trimmed address in the identity, this one keeps any spaces it was stored
        // with.
        const QString credentialUserName = user ? user->email : wanted.email;
        const tooling::ToolInstallSession session =
            m_workspace.configureGitIdentitySession(wanted.email, credentialUserName, wanted.name);
        if (m_dialogs.installProgress) {
            QCoro::Task<void> showing = m_dialogs.installProgress(texts().local_git_configure_title(), session);
            co_await std::move(showing);
            if (!self)
                co_return;
        }
    }
    if (isMounted() && m_dialogs.gitSetup) {
        QCoro::Task<void> setting = m_dialogs.gitSetup();
        co_await std::move(setting);
        if (!self)
            co_return;
    }
    if (isMounted()) {
        QCoro::Task<void> patching = patchGitToolInSnapshot();
        co_await std::move(patching);
    }
}

// Refreshes Git's entry alone, based on the snapshot held now. Without a holder or a snapshot
// there is nothing to patch. An error is logged and goes no further, so configureGit still ends
// normally and the old entry stays.
QCoro::Task<void> ToolFlows::patchGitToolInSnapshot()
{
    const QPointer<ToolFlows> self(this);
    const QPointer<WorkspaceSnapshotNotifier> holder(m_holder);
    if (!holder || !holder->snapshot())
        co_return;
    try {
        const std::optional<core::GitIdentity> expected = identity();
        QCoro::Task<core::DeveloperWorkspaceSnapshot> refreshing =
            m_workspace.refreshGitToolStatus(*holder->snapshot(), expected);
        core::DeveloperWorkspaceSnapshot patched = co_await std::move(refreshing);
        // The result is dropped if this object, the window or the holder went away while the
        // status was read.
        if (self && isMounted() && holder)
            holder->applySnapshot(std::move(patched));
    } catch (...) {
        core::BvLogger::error(tool_flows_texts::logGitPatchFailed, std::current_exception());
    }
}

QCoro::Task<void> ToolFlows::showGitlabTokenInfo()
{
    const QPointer<ToolFlows> self(this);
    if (!m_dialogs.gitlabToken)
        co_return;
    QCoro::Task<bool> showing = m_dialogs.gitlabToken();
    const bool changed = co_await std::move(showing);
    // Closing the dialog without a change leaves the snapshot as it is; a change has the holder
    // start over.
    if (!self || !changed || !isMounted() || !m_holder)
        co_return;
    QCoro::Task<void> restarting = m_holder->restart();
    co_await std::move(restarting);
}

QCoro::Task<void> ToolFlows::showAsdfPluginVersions(core::DeveloperToolStatus status)
{
    const QPointer<ToolFlows> self(this);
    // A tool without a manager entry counts as managed by asdf. If it has no plugin name either,
    // the next test ends the flow; with another manager a missing plugin name does not.
    const QString manager =
        status.metadata.value(tooling::tooling_names::managerKey, tooling::tooling_names::asdfManager);
    const QString pluginName = status.metadata.value(tooling::tooling_names::pluginNameKey);
    // The plain asdf tool manages no versions of its own.
    if (manager == tooling::tooling_names::asdfManager && pluginName.isEmpty())
        co_return;
    QCoro::Task<QStringList> loading = m_workspace.loadManagedToolVersions(status);
    const QStringList versions = co_await std::move(loading);
    // The versions are loaded first and the dialog opens with the full list, so the window may
    // have closed by now.
    if (!self || !isMounted() || !m_dialogs.managedVersions)
        co_return;
    QCoro::Task<void> showing = m_dialogs.managedVersions(status, versions);
    co_await std::move(showing);
}

// ---- the queue's dialogs ----

QCoro::Task<void> ToolFlows::openInstallTaskDetails(tooling::ToolInstallTaskPtr task)
{
    // The task pointer is taken by value, so the coroutine holds its own copy while the dialog is
    // open.
    if (!task || !isMounted() || !m_dialogs.taskDetails)
        co_return;
    QCoro::Task<void> showing = m_dialogs.taskDetails(task);
    co_await std::move(showing);
}

QCoro::Task<void> ToolFlows::openInstallQueueDialog()
{
    const QPointer<ToolFlows> self(this);
    if (!isMounted() || !m_dialogs.installQueue)
        co_return;
    QCoro::Task<tooling::ToolInstallTaskPtr> showing = m_dialogs.installQueue();
    const tooling::ToolInstallTaskPtr chosen = co_await std::move(showing);
    // Null when the queue dialog was left without choosing a task. Otherwise the details open
    // after that dialog has finished, not on top of it.
    if (!self || !chosen)
        co_return;
    QCoro::Task<void> opening = openInstallTaskDetails(chosen);
    co_await std::move(opening);
}

// ---- the queue's broadcasts ----

void ToolFlows::handleInstallTaskFinished(const tooling::ToolInstallTaskPtr &task)
{
    using Status = tooling::ToolInstallTaskStatus;
    // A cancelled task brings neither a refresh nor a notice. The handled flag sits on the task
    // itself and is set before the work starts, so a second broadcast of the same task is ignored.
    if (!task || !isMounted() || task->status() == Status::cancelled || task->finishHandled())
        return;
    task->setFinishHandled(true);
    const bool success = task->status() == Status::success;
    // A failed task is refreshed too, since it may have changed the tool before it stopped. The
    // refresh runs on its own and the notice does not wait for it.
    refreshToolsAfterInstall(task->tool().executable, success);
    if (task->status() != Status::success && task->status() != Status::failure)
        return;

    const AppLocalizations &t = texts();
    const bool start = LocalClientMessages::toolIsStartAction(t, task->tool());
    QString message;
    if (task->kind() == tooling::ToolInstallTaskKind::uninstall) {
        // The label of a removal already says what it does ("Uninstall Cursor"); the notice
        // names the tool.
        message = success ? t.local_install_queue_finished_uninstall_success(task->tool().name)
                          : t.local_install_queue_finished_uninstall_failure(task->tool().name);
    } else if (success) {
        message = start ? t.local_install_queue_finished_success_start(task->label())
                        : t.local_install_queue_finished_success(task->label());
    } else {
        message = start ? t.local_install_queue_finished_failure_start(task->label())
                        : t.local_install_queue_finished_failure(task->label());
    }
    m_notices.hideCurrentSnackBar();
    // Closing the notice removes the task from the queue. The action guards the queue and not this
    // object, so it still works when the flows have gone first.
    const QPointer<tooling::ToolInstallQueueService> queue(&m_installQueue);
    showBottomNotification(message, task, [queue, task] {
        if (queue)
            queue->remove(task);
    });
}

void ToolFlows::handleInstallUserAction(const tooling::ToolInstallTaskPtr &task)
{
    if (!task || !isMounted() || m_dockerDesktopDialogOpen)
        return;
    // The queue reports other kinds of action through the same signal; just the Docker Desktop
    // confirmation is answered here.
    if (task->pendingUserActionId() != QString::fromLatin1(tooling::kDockerDesktopConfirmActionId))
        return;
    // Set before the timer and not when the dialog opens, so a second request arriving in between
    // does not lead to a second dialog.
    m_dockerDesktopDialogOpen = true;
    // Opens the dialog from the event loop, after the queue's broadcast has returned. With this
    // object as context the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!isMounted()) {
            // Needed on this early way out as well: a flag left set would block the later
            // requests.
            m_dockerDesktopDialogOpen = false;
            return;
        }
        runLogged(showDockerDesktopConfirmation(), tool_flows_texts::logDockerDesktopDialogFailed);
    });
}

QCoro::Task<void> ToolFlows::showDockerDesktopConfirmation()
{
    const QPointer<ToolFlows> self(this);
    // The error is held back until the flag has been cleared, then thrown again so that runLogged
    // can report it.
    std::exception_ptr failure;
    if (m_dialogs.dockerDesktopConfirm) {
        try {
            QCoro::Task<void> showing = m_dialogs.dockerDesktopConfirm();
            co_await std::move(showing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Cleared also when the dialog failed, so the next request can open one again.
    if (self)
        m_dockerDesktopDialogOpen = false;
    if (failure)
        std::rethrow_exception(failure);
}

// ---- refresh after a task ----

void ToolFlows::refreshToolsAfterInstall(const QString &executable, bool success)
{
    // One at a time: each refresh stores the whole tool list it derived, so two that overlapped
    // would each write back the other's tool as it stood before.
    m_refreshes.push_back(Refresh{executable, success});
    // A running loop finds the new entry by itself. If B finishes while A is being refreshed, B
    // waits in the list and is taken when A is through.
    if (!m_refreshing)
        runLogged(runRefreshes(), tool_flows_texts::logRefreshFailed);
}

QCoro::Task<void> ToolFlows::runRefreshes()
{
    const QPointer<ToolFlows> self(this);
    // Set before the first wait, so that a task finishing during a refresh adds to the list and
    // does not start a second loop.
    m_refreshing = true;
    while (!m_refreshes.empty()) {
        // Copied before pop_front, which destroys the element; a reference would dangle across the
        // wait below.
        const Refresh next = m_refreshes.front();
        m_refreshes.pop_front();
        QCoro::Task<void> refreshing = refreshOnce(next);
        co_await std::move(refreshing);
        // The list and the flag belong to the destroyed object, so not even the flag may be reset
        // here.
        if (!self)
            co_return;
    }
    // An inspection error does not get this far, because refreshOnce catches it. One failed
    // refresh therefore neither ends the loop nor leaves the flag set.
    m_refreshing = false;
}

QCoro::Task<void> ToolFlows::refreshOnce(Refresh refresh)
{
    const QPointer<ToolFlows> self(this);
    const QPointer<WorkspaceSnapshotNotifier> holder(m_holder);
    if (!holder || !holder->snapshot())
        co_return;
    // Read when this refresh gets its turn and not when it was requested, so it builds on what the
    // one before it stored.
    const core::DeveloperWorkspaceSnapshot start = *holder->snapshot();
    const core::GitIdentity wanted = identity();
    tooling::DeveloperWorkspaceService *workspace = &m_workspace;
    try {
        const std::optional<core::GitIdentity> expected = wanted;
        // The optional lets either of the two calls supply the task that is awaited below.
        std::optional<QCoro::Task<core::DeveloperWorkspaceSnapshot>> inspecting;
        // A success can change the state of other tools that depend on this one, so the related
        // ones are checked too. After a failure the tool alone is looked at.
        if (refresh.success)
            inspecting.emplace(workspace->refreshRelatedToolStatuses(start, refresh.executable, expected));
        else
            inspecting.emplace(workspace->refreshSingleToolStatus(start, refresh.executable, expected));
        core::DeveloperWorkspaceSnapshot result = co_await std::move(*inspecting);
        // Git may still need its identity after the task. This is tried with a complete identity
        // only, and the tool list it returns replaces the one just read, so both steps reach the
        // snapshot in a single update.
        if (refresh.executable == tooling::tooling_names::gitToolId && !wanted.name.isEmpty() &&
            !wanted.email.isEmpty()) {
            QCoro::Task<QList<core::DeveloperToolStatus>> configuring =
                workspace->autoConfigureGitIfNeeded(wanted.email, wanted.email, wanted.name, result.tools);
            QList<core::DeveloperToolStatus> tools = co_await std::move(configuring);
            result.tools = std::move(tools);
        }
        if (self && isMounted() && holder)
            holder->applySnapshot(std::move(result));
    } catch (...) {
        // Logged and swallowed: the snapshot stays as it was and the loop goes on with the next
        // entry.
        core::BvLogger::error(tool_flows_texts::logRefreshFailed, std::current_exception());
    }
}

} // namespace ui
