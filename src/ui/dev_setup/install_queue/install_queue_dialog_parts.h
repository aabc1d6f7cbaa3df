#pragma once

#include "tooling/install_queue/tool_install_queue_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QVBoxLayout;
class QWidget;

namespace ui {

// Asks in the main window whether to stop the task and stops it in the queue when the user
// agrees. An asker handed in must still be there when the answer comes; the queue always must.
QCoro::Task<void> confirmAndCancelInstallTask(tooling::ToolInstallTaskPtr task,
                                              QPointer<tooling::ToolInstallQueueService> queue,
                                              QPointer<QObject> asker = {});

// The card of a queue dialog: `content` holds one column of the dialog's width without its
// padding, and the returned layout fills that column with `spacing` between its parts. The
// column is in place before its parts are made: they read the table and palette from above.
QVBoxLayout *addInstallQueueDialogColumn(QWidget *content, int width, int spacing);

// The queue handed in, else the app's own one once it is registered.
tooling::ToolInstallQueueService *installQueueOrDefault(tooling::ToolInstallQueueService *given);

} // namespace ui
