#pragma once

#include "core/models/workspace_models.h"
#include "tooling/tool_install_session.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

enum class ToolInstallTaskStatus { queued, running, success, failure, cancelled };

QString valueName(ToolInstallTaskStatus value);
QString enumText(ToolInstallTaskStatus value);

struct ToolInstallLogEntry
{
    QString message;
    DeveloperToolInstallState state = DeveloperToolInstallState::running;
    QDateTime time;
};

// One entry of the install queue. Screens hold it and watch changed(); only the queue changes
// it (and the main window its finishHandled mark).
class ToolInstallTask : public QObject
{
    Q_OBJECT

public:
    using StartFunction = std::function<ToolInstallSession()>;

    const DeveloperToolStatus &tool() const { return m_tool; }
    const QString &label() const { return m_label; }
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

signals:
    // After every change of status and every new log entry.
    void changed();

private:
    friend class ToolInstallQueueService;
    ToolInstallTask(DeveloperToolStatus tool, QString label, StartFunction start);

    void setStatus(ToolInstallTaskStatus status);
    void appendLog(const QString &message, DeveloperToolInstallState state, const std::optional<QString> &userActionId);

    DeveloperToolStatus m_tool;
    QString m_label;
    StartFunction m_start;
    QList<ToolInstallLogEntry> m_log;
    bool m_finishHandled = false;
    std::optional<QString> m_pendingUserActionId;
    ToolInstallTaskStatus m_status = ToolInstallTaskStatus::queued;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_finishedAt;
    std::function<void()> m_cancel;
};

using ToolInstallTaskPtr = std::shared_ptr<ToolInstallTask>;

// Runs the long tool operations one at a time, in the order they were asked for, and keeps a
// log of each. It does not know what an operation does: every task brings the function that
// starts it and returns its session.
class ToolInstallQueueService : public QObject
{
    Q_OBJECT

public:
    explicit ToolInstallQueueService(QObject *parent = nullptr);
    ~ToolInstallQueueService() override;

    // The task already queued or running for the tool's id when there is one (the new label and
    // start function are then dropped); otherwise a new task, which on an idle queue is already
    // running when this returns.
    ToolInstallTaskPtr enqueue(const QString &label, ToolInstallTask::StartFunction start, const DeveloperToolStatus &tool);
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

signals:
    // Told synchronously, inside the operation that changed the list or a task's place in it.
    void changed();
    // Broadcasts, delivered from the event loop after the publishing operation has returned,
    // in the order published, to whoever is connected at that moment.
    void finishedTasks(const ToolInstallTaskPtr &task);
    void userActionRequired(const ToolInstallTaskPtr &task);

private:
    struct Run;

    void drain();
    void runNext();
    // False when the task ended before its session could be listened to.
    bool startTask(const ToolInstallTaskPtr &task);
    void handleEvent(const std::shared_ptr<Run> &run, const ToolInstallProgress &event);
    void finishTask(const std::shared_ptr<Run> &run, const std::optional<QString> &error);
    void publishFinished(const ToolInstallTaskPtr &task);
    void publishUserAction(const ToolInstallTaskPtr &task);

    QList<ToolInstallTaskPtr> m_tasks;
    bool m_draining = false;
};
