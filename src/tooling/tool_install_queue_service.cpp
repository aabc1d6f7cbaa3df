/*
 * Runs install tasks one after another and keeps them listed until they are removed. enqueue()
 * appends a task and calls drain(), runNext() picks the first queued one, and startTask()
 * subscribes to its progress stream. Events pass through handleEvent() into the task's log and the
 * run's outcome; the end of the stream leads to finishTask() and back to runNext(). m_draining
 * stays set across that whole chain, which keeps a second loop from starting. changed() is emitted
 * directly, while the finished and user-action signals arrive later through the event loop.
 */
#include "tooling/tool_install_queue_service.h"

#include "core/logger.h"

#include <stdexcept>

namespace {

QString taskStatusName(ToolInstallTaskStatus value)
{
    switch (value) {
    case ToolInstallTaskStatus::queued:
        return QStringLiteral("queued");
    case ToolInstallTaskStatus::running:
        return QStringLiteral("running");
    case ToolInstallTaskStatus::success:
        return QStringLiteral("success");
    case ToolInstallTaskStatus::failure:
        return QStringLiteral("failure");
    case ToolInstallTaskStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// Used once a run is over, so an outcome still at running means that no final result was reported,
// and it counts as a failure.
ToolInstallTaskStatus statusFor(DeveloperToolInstallState state)
{
    switch (state) {
    case DeveloperToolInstallState::success:
        return ToolInstallTaskStatus::success;
    case DeveloperToolInstallState::cancelled:
        return ToolInstallTaskStatus::cancelled;
    case DeveloperToolInstallState::running:
    case DeveloperToolInstallState::failure:
        break;
    }
    return ToolInstallTaskStatus::failure;
}

// A listener that throws must not leave a task half-finished or the queue stuck.
template <typename Emit>
void notifySafely(Emit emitSignal)
{
    try {
        emitSignal();
    } catch (...) {
        BvLogger::error(QStringLiteral("[ToolInstallQueue] listener failed"), std::current_exception());
    }
}

} // namespace

QString valueName(ToolInstallTaskStatus value)
{
    return taskStatusName(value);
}

QString enumText(ToolInstallTaskStatus value)
{
    return QStringLiteral("ToolInstallTaskStatus.") + taskStatusName(value);
}

// ---------------------------------------------------------------------------------------------
// ToolInstallTask

ToolInstallTask::ToolInstallTask(DeveloperToolStatus tool, QString label, StartFunction start)
    : m_tool(std::move(tool))
    , m_label(std::move(label))
    , m_start(std::move(start))
{
}

std::optional<QString> ToolInstallTask::lastMessage() const
{
    if (m_log.isEmpty())
        return std::nullopt;
    return m_log.last().message;
}

bool ToolInstallTask::isFinished() const
{
    return m_status != ToolInstallTaskStatus::queued && m_status != ToolInstallTaskStatus::running;
}

void ToolInstallTask::setStatus(ToolInstallTaskStatus status)
{
    // Setting the same status again notifies nobody, so listeners see real transitions only.
    if (m_status == status)
        return;
    m_status = status;
    notifySafely([this] { emit changed(); });
}

void ToolInstallTask::appendLog(const QString &message, DeveloperToolInstallState state, const std::optional<QString> &userActionId)
{
    m_log.append(ToolInstallLogEntry{message, state, QDateTime::currentDateTime()});
    // A request to act stands until the operation's final event; running events without an id
    // do not withdraw it.
    if (userActionId)
        m_pendingUserActionId = userActionId;
    else if (state != DeveloperToolInstallState::running)
        m_pendingUserActionId.reset();
    notifySafely([this] { emit changed(); });
}

// ---------------------------------------------------------------------------------------------
// ToolInstallQueueService

struct ToolInstallQueueService::Run
{
    ToolInstallTaskPtr task;
    ToolInstallSession session;
    ToolInstallOutcome outcome;
    // Set once by finishTask; from then on late events and a second end are ignored.
    bool ended = false;
};

ToolInstallQueueService::ToolInstallQueueService(QObject *parent)
    : QObject(parent)
{
}

ToolInstallQueueService::~ToolInstallQueueService() = default;

// One executable has at most one active task: a repeated request gets the existing task, and its
// own label and start function are dropped. A finished task does not block a new one.
ToolInstallTaskPtr ToolInstallQueueService::enqueue(const QString &label, ToolInstallTask::StartFunction start, const DeveloperToolStatus &tool)
{
    if (auto existing = activeTaskFor(tool.executable))
        return existing;
    // deleteLater: a task may lose its last reference inside one of its own notifications.
    ToolInstallTaskPtr task(new ToolInstallTask(tool, label, std::move(start)), [](ToolInstallTask *t) { t->deleteLater(); });
    m_tasks.append(task);
    notifySafely([this] { emit changed(); });
    // The task must be in the list before this call, because the loop searches there. It can start
    // the task right away, so the caller may receive one that is already running or has already
    // failed.
    drain();
    return task;
}

ToolInstallTaskPtr ToolInstallQueueService::activeTaskFor(const QString &executable) const
{
    for (const auto &task : m_tasks) {
        if (task->isActive() && task->tool().executable == executable)
            return task;
    }
    return nullptr;
}

// A queued task is settled here, and runNext() then passes over it. A running one is only asked to
// stop: its status changes when its stream ends, and the result may still be a success.
void ToolInstallQueueService::cancel(const ToolInstallTaskPtr &task)
{
    if (!task)
        return;
    switch (task->status()) {
    case ToolInstallTaskStatus::queued:
        // Set before the status so that listeners told of the change see a finished task whole.
        task->m_finishedAt = QDateTime::currentDateTime();
        task->setStatus(ToolInstallTaskStatus::cancelled);
        publishFinished(task);
        notifySafely([this] { emit changed(); });
        return;
    case ToolInstallTaskStatus::running:
        // The local copy stays callable even if the request ends the task at once and finishTask
        // clears m_cancel.
        if (const auto requestCancel = task->cancel()) {
            try {
                requestCancel();
            } catch (...) {
                BvLogger::error(QStringLiteral("[ToolInstallQueue] cancel request failed"), std::current_exception());
            }
        }
        return;
    case ToolInstallTaskStatus::success:
    case ToolInstallTaskStatus::failure:
    case ToolInstallTaskStatus::cancelled:
        return;
    }
}

void ToolInstallQueueService::remove(const ToolInstallTaskPtr &task)
{
    // A task that is queued or running stays listed; it has to be cancelled or to end first.
    if (!task || !task->isFinished())
        return;
    m_tasks.removeAll(task);
    notifySafely([this] { emit changed(); });
}

void ToolInstallQueueService::clearFinished()
{
    m_tasks.removeIf([](const ToolInstallTaskPtr &task) { return task->isFinished(); });
    notifySafely([this] { emit changed(); });
}

int ToolInstallQueueService::activeCount() const
{
    int count = 0;
    for (const auto &task : m_tasks) {
        if (task->isActive())
            ++count;
    }
    return count;
}

bool ToolInstallQueueService::hasFailedTasks() const
{
    for (const auto &task : m_tasks) {
        if (task->status() == ToolInstallTaskStatus::failure)
            return true;
    }
    return false;
}

void ToolInstallQueueService::drain()
{
    // A running loop reaches newly queued tasks on its own.
    if (m_draining)
        return;
    // Set before the loop because listeners notified during startTask may enqueue again. That
    // nested drain() then returns at once instead of starting a second task alongside.
    m_draining = true;
    runNext();
}

void ToolInstallQueueService::runNext()
{
    try {
        // Each round searches from the front again, since starting a task notifies listeners that
        // may change the list. If task A fails to start and B gets going, the first round ends A
        // and the second returns with B running.
        for (;;) {
            ToolInstallTaskPtr next;
            for (const auto &task : m_tasks) {
                if (task->status() == ToolInstallTaskStatus::queued) {
                    next = task;
                    break;
                }
            }
            if (!next) {
                // Cleared only when nothing is queued, so that the next enqueue starts a new loop.
                m_draining = false;
                return;
            }
            if (startTask(next))
                return; // the session's end picks up the loop again
        }
    } catch (...) {
        // Tasks still queued wait for the next enqueue to start draining again.
        m_draining = false;
        BvLogger::error(QStringLiteral("[ToolInstallQueue] drain loop failed"), std::current_exception());
    }
}

// True means the stream's end callback will continue the queue; false means the task is already
// finished and the caller's loop must go on.
bool ToolInstallQueueService::startTask(const ToolInstallTaskPtr &task)
{
    // Set before the status, so that a listener told of the running state already finds the start
    // time.
    task->m_startedAt = QDateTime::currentDateTime();
    task->setStatus(ToolInstallTaskStatus::running);
    notifySafely([this] { emit changed(); });

    // Shared because the stream callbacks use it after this function has returned.
    auto run = std::make_shared<Run>();
    run->task = task;
    try {
        run->session = task->start()();
        // A missing stream would never report an end and would hold up the queue, so it takes the
        // same failure path as a start function that throws.
        if (!run->session.progress)
            throw std::runtime_error("the operation returned no progress stream");
    } catch (...) {
        finishTask(run, errorText(std::current_exception()));
        return false;
    }
    task->m_cancel = run->session.requestCancel;

    // The queue is the context: should it go, the subscription goes with it.
    const bool listening = run->session.progress->listen(
        this, [this, run](const ToolInstallProgress &event) { handleEvent(run, event); },
        [this, run](const std::optional<QString> &error) {
            // The task is settled before the next one starts. runNext() is called directly because
            // m_draining is still set and drain() would do nothing.
            finishTask(run, error);
            runNext();
        });
    // Without a subscription no end callback comes, so the task is finished here.
    if (!listening) {
        finishTask(run, QStringLiteral("the progress stream already has a listener"));
        return false;
    }
    return true;
}

void ToolInstallQueueService::handleEvent(const std::shared_ptr<Run> &run, const ToolInstallProgress &event)
{
    if (run->ended)
        return;
    // Logged before the user action is announced, so that its listeners find the pending action id
    // on the task.
    run->task->appendLog(event.message, event.state, event.userActionId);
    if (event.userActionId)
        publishUserAction(run->task);
    run->outcome.take(event);
}

void ToolInstallQueueService::finishTask(const std::shared_ptr<Run> &run, const std::optional<QString> &error)
{
    if (run->ended)
        return;
    run->ended = true;
    const ToolInstallTaskPtr task = run->task;
    if (error) {
        // The failure state of this entry also withdraws a pending user action. Without an error
        // the result rests on the events alone.
        task->appendLog(QStringLiteral("Installation fehlgeschlagen: ") + *error, DeveloperToolInstallState::failure, std::nullopt);
        run->outcome.takeError(*error);
    }
    // Cancel function and finish time are settled before the status changes, because setStatus
    // notifies listeners immediately.
    task->m_cancel = nullptr;
    task->m_finishedAt = QDateTime::currentDateTime();
    task->setStatus(statusFor(run->outcome.state()));
    publishFinished(task);
    notifySafely([this] { emit changed(); });
}

// Delivered from the event loop, so a listener can call back into the queue without interrupting
// finishTask or the drain loop. The captured pointer keeps the task alive even if it is removed
// meanwhile, and the next task may already be running when the signal arrives.
void ToolInstallQueueService::publishFinished(const ToolInstallTaskPtr &task)
{
    QMetaObject::invokeMethod(
        this, [this, task] { notifySafely([this, &task] { emit finishedTasks(task); }); }, Qt::QueuedConnection);
}

// Also queued: by the time of delivery a final event may have withdrawn the action, so listeners
// should look at the task's current state.
void ToolInstallQueueService::publishUserAction(const ToolInstallTaskPtr &task)
{
    QMetaObject::invokeMethod(
        this, [this, task] { notifySafely([this, &task] { emit userActionRequired(task); }); }, Qt::QueuedConnection);
}
