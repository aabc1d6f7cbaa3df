#pragma once

#include "tooling/install_queue/tool_install_queue_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tooling {
class SupportDebugService;
}

namespace ui {

class DockerDesktopWaitingBanner;
class ElidingLabel;
class TaskLogBox;
class Pill;
class RoundedProgressBar;

// Whether the task's log shows: the user's choice once there is one, until then exactly while
// the task has failed (so a task that fails under the user's eyes opens its log by itself).
bool installLogVisible(std::optional<bool> userChoice, tooling::ToolInstallTaskStatus status);

// One task of the queue, live: its status, latest message and log, cancel while it is queued or
// running, and after a failure the help panel that writes a debug report and prepares the
// support e-mail. The log choice and the report's path last as long as the dialog.
class InstallTaskDetailDialog : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // Null: the registry's service, looked up when help is asked for.
        const tooling::SupportDebugService *support = nullptr;
    };

    InstallTaskDetailDialog(tooling::ToolInstallTaskPtr task, tooling::ToolInstallQueueService *queue, Options options,
                            QWidget *parent = nullptr);

    const tooling::ToolInstallTaskPtr &task() const { return m_task; }
    bool isLogVisible() const { return installLogVisible(m_logChoice, m_task->status()); }
    bool isHelpBusy() const { return m_helpBusy; }
    const std::optional<QString> &debugReportPath() const { return m_debugReportPath; }

    // What the controls do; each is safe to call at any time.
    void toggleLog();
    // Ignored while a report is being written or the e-mail opened.
    void requestHelp();
    void requestRevealDebugFile();
    void requestCancel();

Q_SIGNALS:
    void closeRequested();

private:
    friend QCoro::Task<void> runGetHelp(QPointer<InstallTaskDetailDialog>, tooling::ToolInstallTaskPtr,
                                        const tooling::SupportDebugService *);
    void refresh();
    void rebuildLogToggle(bool visible);

    tooling::ToolInstallTaskPtr m_task;
    QPointer<tooling::ToolInstallQueueService> m_queue;
    Options m_options;

    std::optional<bool> m_logChoice;
    bool m_helpBusy = false;
    std::optional<QString> m_debugReportPath;

    Pill *m_pill;
    RoundedProgressBar *m_progress;
    QLabel *m_message;
    DockerDesktopWaitingBanner *m_dockerBanner;
    QWidget *m_helpPanel;
    QPushButton *m_helpButton;
    QPushButton *m_revealButton;
    QVBoxLayout *m_toggleSlot;
    QPushButton *m_logToggle = nullptr;
    TaskLogBox *m_logBox;
    qsizetype m_shownLogSize = -1;
    QPushButton *m_cancelButton;
};

// Shows the task's detail dialog over the window (a tap outside closes it); the task ends when
// it closes. `queue` null: the registry's queue. Never throws.
QCoro::Task<void> showInstallTaskDetailDialog(QPointer<QWidget> context, tooling::ToolInstallTaskPtr task,
                                              tooling::ToolInstallQueueService *queue = nullptr,
                                              InstallTaskDetailDialog::Options options = {});

} // namespace ui
