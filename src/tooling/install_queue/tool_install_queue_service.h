#pragma once

#include "core/models/workspace_models.h"
#include "tooling/install_queue/tool_install_task_broadcast.h"
#include "tooling/progress/tool_install_session.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tooling {

enum class ToolInstallTaskStatus { queued, running, success, failure, cancelled };

// What a task does to its tool. The queue runs both alike; the screens word them differently.
enum class ToolInstallTaskKind { install, uninstall };

QString valueName(ToolInstallTaskStatus value);
QString enumText(ToolInstallTaskStatus value);

struct ToolInstallLogEntry
{
    QString message;
    core::DeveloperToolInstallState state = core::DeveloperToolInstallState::running;
    QDateTime time;
};

// One entry of the install queue. Screens hold it and watch changed(); only the queue changes
// it (and the main window its finishHandled mark).
class ToolInstallTask : public QObject
{
    Q_OBJECT

public:
    using StartFunction = std::function<ToolInstallSession()>;

    const core::DeveloperToolStatus &tool() const { return m_tool; }
    const QString &label() const { return m_label; }
    ToolInstallTaskKind kind() const { return m_kind; }
    const StartFunction &start() const { return m_start; }
    const QList<ToolInstallLogEntry> &log() const { return m_log; }
    const std::optional<QString> &pendingUserActionId() const { return m_pendingUserActionId; }
    ToolInstallTaskStatus status() const { return m_status; }
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    const std::optional<QDateTime> &finishedAt() const { return m_finishedAt; }
    // The running session's cancel request; empty before the start, after the end and for
    // sessions that cannot be cancelled.
    const std::function<void()> &cancel() const { return m_cancel; }

    // The queue never looks at it: the main window marks that it has reacted to the end.
    bool finishHandled() const { return m_finishHandled; }
    void setFinishHandled(bool handled) { m_finishHandled = handled; }

    std::optional<QString> lastMessage() const;
    bool isFinished() const;
    bool isActive() const { return !isFinished(); }

Q_SIGNALS:
    // After every change of status and every new log entry.
    void changed();

private:
    friend class ToolInstallQueueService;
    ToolInstallTask(core::DeveloperToolStatus tool, QString label, StartFunction start, ToolInstallTaskKind kind);

    // The queue changes a task's state first and tells its listeners after, so a listener that
    // throws cannot leave a task half-changed.
    bool setStatus(ToolInstallTaskStatus status);
    void appendLog(const QString &message, core::DeveloperToolInstallState state,
                   const std::optional<QString> &userActionId, const QDateTime &time);

    core::DeveloperToolStatus m_tool;
    QString m_label;
    StartFunction m_start;
    ToolInstallTaskKind m_kind;
    QList<ToolInstallLogEntry> m_log;
    bool m_finishHandled = false;
    std::optional<QString> m_pendingUserActionId;
    ToolInstallTaskStatus m_status = ToolInstallTaskStatus::queued;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_finishedAt;
    std::function<void()> m_cancel;
};

// Runs the long tool operations one at a time, in the order they were asked for, and keeps a
// log of each. It does not know what an operation does: every task brings the function that
// starts it and returns its session.
class ToolInstallQueueService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The local time of log entries, starts and ends.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    explicit ToolInstallQueueService(QObject *parent = nullptr);
    explicit ToolInstallQueueService(Options options, QObject *parent = nullptr);
    ~ToolInstallQueueService() override;

    // The task already queued or running for the tool's id when there is one (the new label and
    // start function are then dropped); otherwise a new task, which on an idle queue is already
    // running when this returns.
    ToolInstallTaskPtr enqueue(const QString &label, ToolInstallTask::StartFunction start,
                               const core::DeveloperToolStatus &tool,
                               ToolInstallTaskKind kind = ToolInstallTaskKind::install);
    ToolInstallTaskPtr activeTaskFor(const QString &executable) const;

    // A queued task ends as cancelled at once; a running one is asked to stop through its
    // session and ends with whatever the session says last; a finished one is left alone.
    void cancel(const ToolInstallTaskPtr &task);
    // Only finished tasks leave the list.
    void remove(const ToolInstallTaskPtr &task);
    void clearFinished();

    QList<ToolInstallTaskPtr> tasks() const { return m_tasks; }
    int activeCount() const;
    bool hasFailedTasks() const;

    // One publication each time a task reaches a finished status through the queue.
    ToolInstallTaskBroadcast &finishedTasks() { return m_finishedTasks; }
    // One publication for every progress event that carries a user-action id.
    ToolInstallTaskBroadcast &userActionRequired() { return m_userActionRequired; }

Q_SIGNALS:
    // Told synchronously, inside the operation that changed the list or a task's place in it.
    void changed();

private:
    struct Run;
    class ResumeIfUnwound;

    void drain();
    // The drain loop: goes on from wherever it stands, so that it can also pick up again after
    // a listener's exception has unwound it.
    void runNext();
    // False when the task ended before its session could be listened to.
    bool startCurrent();
    void handleEvent(const std::shared_ptr<Run> &run, const ToolInstallProgress &event);
    void finishRun(const std::shared_ptr<Run> &run, const std::optional<QString> &error);
    void scheduleResume();

    Options m_options;
    QList<ToolInstallTaskPtr> m_tasks;
    ToolInstallTaskBroadcast m_finishedTasks;
    ToolInstallTaskBroadcast m_userActionRequired;
    // The task the drain loop is on, from the moment it is taken until the next one is.
    std::shared_ptr<Run> m_current;
    bool m_draining = false;
    bool m_resumeScheduled = false;
};

} // namespace tooling
