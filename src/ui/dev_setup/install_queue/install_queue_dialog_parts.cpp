/*
 * Holds what the queue dialogs share: asking before a task is cancelled, building the column that
 * their content sits in, and finding the queue to work on. Cancelling runs as a coroutine that
 * asks first and then checks again what may have gone away during the wait.
 */
#include "ui/dev_setup/install_queue/install_queue_dialog_parts.h"

#include "core/di.h"
#include "core/logger.h"
#include "ui/dev_setup/dialog_parts/install_cancel_confirm_dialog.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"

#include <QVBoxLayout>

namespace ui {

namespace {

const QString kCancelFailedLog = QStringLiteral("[InstallQueue] cancelling a task failed");

} // namespace

QCoro::Task<void> confirmAndCancelInstallTask(tooling::ToolInstallTaskPtr task,
                                              QPointer<tooling::ToolInstallQueueService> queue, QPointer<QObject> asker)
{
    // Read before the first wait: a null asker here means none was handed in, not one now gone.
    const bool mustOutliveAsker = !asker.isNull();
    // Callers start this from a click and do not wait for it, so exceptions end here in the log.
    try {
        Navigator *navigator = rootNavigatorKey.currentState();
        const QPointer<DialogHost> host(navigator ? navigator->dialogHost() : nullptr);
        const bool confirmed = co_await confirmInstallCancel(host, task->label());
        // The detail dialog hands itself in as asker, so closing it during the question drops the
        // answer. The list dialog hands in none, and its answer stands.
        if (confirmed && queue && (!mustOutliveAsker || asker))
            queue->cancel(task);
    } catch (...) {
        core::BvLogger::error(kCancelFailedLog, std::current_exception());
    }
}

QVBoxLayout *addInstallQueueDialogColumn(QWidget *content, int width, int spacing)
{
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new DialogColumn(width);
    // The outer layout only makes `content` follow the column's size; the parts go into the
    // returned inner layout.
    outer->addWidget(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

tooling::ToolInstallQueueService *installQueueOrDefault(tooling::ToolInstallQueueService *given)
{
    // The result is null when nothing was given and nothing is registered, so callers must expect
    // that.
    if (!given && core::di.isRegistered<tooling::ToolInstallQueueService>())
        return &core::di.get<tooling::ToolInstallQueueService>();
    return given;
}

} // namespace ui
