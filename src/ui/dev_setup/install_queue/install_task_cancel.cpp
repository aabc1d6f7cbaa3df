/*
 * Asks the user before an installation is stopped and passes the cancellation to the queue, and
 * finds the queue to use when a caller has none. The coroutine holds the queue and the asker
 * weakly and looks at them again after the question, since either can vanish while it is open.
 */
#include "ui/dev_setup/install_queue/install_task_cancel.h"

#include "core/di.h"
#include "core/logger.h"
#include "ui/dev_setup/dialog_parts/install_cancel_confirm_dialog.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"

namespace ui {

namespace {

const QString kCancelFailedLog = QStringLiteral("[InstallQueue] cancelling a task failed");

} // namespace

QCoro::Task<void> confirmAndCancelInstallTask(tooling::ToolInstallTaskPtr task,
                                              QPointer<tooling::ToolInstallQueueService> queue, QPointer<QObject> asker)
{
    // Read before the first wait: a null asker here means none was handed in, not one now gone.
    const bool mustOutliveAsker = !asker.isNull();
    try {
        Navigator *navigator = rootNavigatorKey.currentState();
        // Without a navigator there is no host, and the question is handed a null context.
        const QPointer<DialogHost> host(navigator ? navigator->dialogHost() : nullptr);
        const bool confirmed = co_await confirmInstallCancel(host, task->label());
        // With an asker handed in, a yes counts only while that asker lives; with none, the queue
        // alone must still exist.
        if (confirmed && queue && (!mustOutliveAsker || asker))
            queue->cancel(task);
    } catch (...) {
        core::BvLogger::error(kCancelFailedLog, std::current_exception());
    }
}

tooling::ToolInstallQueueService *installQueueOrDefault(tooling::ToolInstallQueueService *given)
{
    // A queue handed in wins over the registered one.
    if (!given && core::di.isRegistered<tooling::ToolInstallQueueService>())
        return &core::di.get<tooling::ToolInstallQueueService>();
    return given;
}

} // namespace ui
