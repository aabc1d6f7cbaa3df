#pragma once

#include "tooling/install_queue/tool_install_queue_service.h"
#include "ui/dev_setup/install_queue/install_task_detail_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QScrollArea;

namespace ui {

// "Downloads & installations": every task of the queue in queue order with its status, cancel
// for the ones queued or running, remove for the finished ones, and "Clear finished" while there
// are any. It follows the queue live and keeps nothing of its own.
class InstallQueueDialog : public QWidget
{
    Q_OBJECT

public:
    explicit InstallQueueDialog(tooling::ToolInstallQueueService &queue, QWidget *parent = nullptr);

    // The tool ids of the rows shown, in order.
    QStringList shownToolIds() const;

Q_SIGNALS:
    // A tap on a row.
    void openRequested(const tooling::ToolInstallTaskPtr &task);
    void closeRequested();

private:
    void rebuild();
    // The list as high as its rows, up to its limit, from where it scrolls.
    void fitList();

    QPointer<tooling::ToolInstallQueueService> m_queue;
    QScrollArea *m_list;
    QWidget *m_empty;
    QPushButton *m_clearFinished;
};

// Shows the queue dialog over the window (a tap outside closes it). Opening a task closes it and
// shows that task's detail dialog, and the task ends when that one closes. `queue` null: the
// registry's queue. Never throws.
QCoro::Task<void> showInstallQueueDialog(QPointer<QWidget> context, tooling::ToolInstallQueueService *queue = nullptr,
                                         InstallTaskDetailDialog::Options detailOptions = {});

} // namespace ui
