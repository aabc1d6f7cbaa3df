#include "tooling/install_queue/tool_install_queue_service.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "tooling/install_queue/queue_texts.h"

#include <exception>

namespace tooling {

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

ToolInstallTaskStatus statusFor(core::DeveloperToolInstallState state)
{
    switch (state) {
    case core::DeveloperToolInstallState::success:
        return ToolInstallTaskStatus::success;
    case core::DeveloperToolInstallState::cancelled:
        return ToolInstallTaskStatus::cancelled;
    case core::DeveloperToolInstallState::running:
    case core::DeveloperToolInstallState::failure:
        break;
    }
    return ToolInstallTaskStatus::failure;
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

ToolInstallTask::ToolInstallTask(core::DeveloperToolStatus tool, QString label, StartFunction start,
                                 ToolInstallTaskKind kind)
    : m_tool(std::move(tool))
    , m_label(std::move(label))
    , m_start(std::move(start))
    , m_kind(kind)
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

bool ToolInstallTask::setStatus(ToolInstallTaskStatus status)
{
    if (m_status == status)
        return false;
    m_status = status;
    return true;
}

void ToolInstallTask::appendLog(const QString &message, core::DeveloperToolInstallState state,
                                const std::optional<QString> &userActionId, const QDateTime &time)
{
    m_log.append(ToolInstallLogEntry{message, state, time});
    // A request to act stands until the operation's final event; running events without an id
    // do not withdraw it.
    if (userActionId)
        m_pendingUserActionId = userActionId;
    else if (state != core::DeveloperToolInstallState::running)
        m_pendingUserActionId.reset();
}

// ---------------------------------------------------------------------------------------------
// ToolInstallQueueService

struct ToolInstallQueueService::Run
{
    ToolInstallTaskPtr task;
    ToolInstallSession session;
    ToolInstallOutcome outcome;
    // The start function has been called.
    bool started = false;
    bool ended = false;
};

// Listeners are told inside the queue's own steps, and a listener is meant to catch its own
// errors. One that throws all the same unwinds the step it was told in, up to the application's
// event handler; this guard then has the drain loop go on from the event loop, so the queue
// does not stall behind the faulty listener.
class ToolInstallQueueService::ResumeIfUnwound
{
public:
    explicit ResumeIfUnwound(ToolInstallQueueService &queue)
        : m_queue(queue)
        , m_exceptions(std::uncaught_exceptions())
    {
    }
    ~ResumeIfUnwound()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_queue.scheduleResume();
    }
    ResumeIfUnwound(const ResumeIfUnwound &) = delete;
    ResumeIfUnwound &operator=(const ResumeIfUnwound &) = delete;

private:
    ToolInstallQueueService &m_queue;
    int m_exceptions;
};

ToolInstallQueueService::ToolInstallQueueService(QObject *parent)
    : ToolInstallQueueService(Options{}, parent)
{
}

ToolInstallQueueService::ToolInstallQueueService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.now)
        m_options.now = Options{}.now;
}

ToolInstallQueueService::~ToolInstallQueueService() = default;

ToolInstallTaskPtr ToolInstallQueueService::enqueue(const QString &label, ToolInstallTask::StartFunction start,
                                                    const core::DeveloperToolStatus &tool, ToolInstallTaskKind kind)
{
    if (auto existing = activeTaskFor(tool.executable))
        return existing;
    // deleteLater: a task may lose its last reference inside one of its own notifications.
    ToolInstallTaskPtr task(new ToolInstallTask(tool, label, std::move(start), kind),
                            [](ToolInstallTask *t) { t->deleteLater(); });
    m_tasks.append(task);
    {
        ResumeIfUnwound guard(*this);
        Q_EMIT changed();
    }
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

void ToolInstallQueueService::cancel(const ToolInstallTaskPtr &task)
{
    if (!task)
        return;
    switch (task->status()) {
    case ToolInstallTaskStatus::queued:
        // The task is finished whole, and published, before anyone is told of it.
        task->m_finishedAt = m_options.now();
        task->setStatus(ToolInstallTaskStatus::cancelled);
        m_finishedTasks.publish(task);
        Q_EMIT task->changed();
        Q_EMIT changed();
        return;
    case ToolInstallTaskStatus::running:
        if (const auto requestCancel = task->cancel()) {
            try {
                requestCancel();
            } catch (...) {
                core::BvLogger::error(QStringLiteral("[ToolInstallQueue] cancel request failed"),
                                      std::current_exception());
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
    if (!task || !task->isFinished())
        return;
    m_tasks.removeAll(task);
    Q_EMIT changed();
}

void ToolInstallQueueService::clearFinished()
{
    m_tasks.removeIf([](const ToolInstallTaskPtr &task) { return task->isFinished(); });
    Q_EMIT changed();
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
    m_draining = true;
    runNext();
}

void ToolInstallQueueService::runNext()
{
    ResumeIfUnwound guard(*this);
    while (m_draining) {
        if (m_current && !m_current->ended) {
            if (m_current->started)
                return; // the session's end picks up the loop again
            if (startCurrent())
                return;
            continue;
        }
        m_current.reset();
        ToolInstallTaskPtr next;
        for (const auto &task : m_tasks) {
            if (task->status() == ToolInstallTaskStatus::queued) {
                next = task;
                break;
            }
        }
        if (!next) {
            m_draining = false;
            return;
        }
        // Taken before anyone is told: should a listener throw, the loop starts this task when
        // it picks up again.
        m_current = std::make_shared<Run>();
        m_current->task = next;
        next->m_startedAt = m_options.now();
        next->setStatus(ToolInstallTaskStatus::running);
        Q_EMIT next->changed();
        Q_EMIT changed();
    }
}

bool ToolInstallQueueService::startCurrent()
{
    const std::shared_ptr<Run> run = m_current;
    const ToolInstallTaskPtr task = run->task;
    run->started = true;
    std::optional<QString> error;
    try {
        run->session = task->start()();
    } catch (...) {
        error = platform::errorText(std::current_exception());
    }
    if (!error && !run->session.progress)
        error = queue_texts::noProgressStream;
    if (error) {
        finishRun(run, error);
        return false;
    }
    task->m_cancel = run->session.requestCancel;

    // The queue is the context: should it go, the subscription goes with it.
    const bool listening = run->session.progress->listen(
        this, [this, run](const ToolInstallProgress &event) { handleEvent(run, event); },
        [this, run](const std::optional<QString> &error) {
            finishRun(run, error);
            runNext();
        });
    if (!listening) {
        finishRun(run, queue_texts::streamAlreadyListenedTo);
        return false;
    }
    return true;
}

void ToolInstallQueueService::handleEvent(const std::shared_ptr<Run> &run, const ToolInstallProgress &event)
{
    if (run->ended)
        return;
    // Handled whole (log entry, outcome, publication) before anyone is told.
    run->task->appendLog(event.message, event.state, event.userActionId, m_options.now());
    run->outcome.take(event);
    if (event.userActionId)
        m_userActionRequired.publish(run->task);
    Q_EMIT run->task->changed();
}

void ToolInstallQueueService::finishRun(const std::shared_ptr<Run> &run, const std::optional<QString> &error)
{
    if (run->ended)
        return;
    run->ended = true;
    // Should a listener below throw, the loop goes on from the event loop.
    ResumeIfUnwound guard(*this);
    const ToolInstallTaskPtr task = run->task;
    if (error) {
        task->appendLog(queue_texts::installFailedPrefix + *error, core::DeveloperToolInstallState::failure,
                        std::nullopt, m_options.now());
        run->outcome.takeError(*error);
    }
    // The task is finished whole, and published, before anyone is told of it.
    task->m_cancel = nullptr;
    task->m_finishedAt = m_options.now();
    const bool statusChanged = task->setStatus(statusFor(run->outcome.state()));
    m_finishedTasks.publish(task);
    if (error)
        Q_EMIT task->changed();
    if (statusChanged)
        Q_EMIT task->changed();
    Q_EMIT changed();
}

void ToolInstallQueueService::scheduleResume()
{
    if (m_resumeScheduled)
        return;
    m_resumeScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resumeScheduled = false;
            // Also when the unwound step was the enqueue that would have started the loop.
            m_draining = true;
            runNext();
        },
        Qt::QueuedConnection);
}

} // namespace tooling
