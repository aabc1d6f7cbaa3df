/*
 * Links a long operation to the one consumer that listens to its progress. The producer and its
 * copies share one State, which holds the stream, the step list and the cancel flag, and events
 * sent through report() are filtered against that state. A session holds the stream strongly but
 * reaches the State only weakly, so the stream closes once the last producer copy is gone.
 * outcome() listens to the stream, folds its events into a ToolInstallOutcome and resumes its
 * caller when the stream ends.
 */
#include "tooling/progress/tool_install_session.h"

#include "core/logger.h"

#include <coroutine>
#include <utility>

namespace tooling {

// ---------------------------------------------------------------------------------------------
// ToolInstallSession

namespace {

// Shared by the waiting coroutine and both listener callbacks, so it stays valid whichever of them
// is released first.
struct OutcomeWait
{
    ToolInstallOutcome outcome;
    bool ended = false;
    std::coroutine_handle<> waiter;
};

struct OutcomeAwaiter
{
    std::shared_ptr<OutcomeWait> wait;

    // If the end callback ran before the co_await, the coroutine goes straight on; suspending then
    // would leave it with nobody to resume it.
    bool await_ready() const noexcept { return wait->ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    ToolInstallOutcome await_resume() const { return wait->outcome; }
};

// The session is taken by value so that the coroutine frame owns a reference to the stream while
// it is suspended. A reference parameter could dangle once the caller drops its session.
QCoro::Task<ToolInstallOutcome> awaitOutcome(ToolInstallSession session,
                                             ToolInstallProgressStream::EventHandler onEvent)
{
    auto wait = std::make_shared<OutcomeWait>();
    if (!session.progress) {
        wait->outcome.takeError(QStringLiteral("no progress stream"));
        co_return wait->outcome;
    }
    const bool accepted = session.progress->listen(
        [wait, onEvent](const ToolInstallProgress &event) {
            // Recorded before onEvent runs, so an exception from that handler cannot lose a final
            // event.
            wait->outcome.take(event);
            if (onEvent)
                onEvent(event);
        },
        [wait](const std::optional<QString> &error) {
            if (error)
                wait->outcome.takeError(*error);
            // ended is set before the resume, and the handle is taken out of wait first, so the
            // coroutine is resumed at most once even if its continuation releases other objects.
            wait->ended = true;
            if (auto waiter = std::exchange(wait->waiter, {}))
                waiter.resume();
        });
    if (!accepted) {
        // A second outcome() on the same stream completes here as a failure instead of waiting for
        // events it would not receive.
        wait->outcome.takeError(QStringLiteral("progress stream already has a listener"));
        co_return wait->outcome;
    }
    // The awaiter is a named local and the result a copy: g++ 12 destroys a temporary awaiter
    // inside `co_return co_await` twice, which released `wait` once too often.
    OutcomeAwaiter awaiter{wait};
    ToolInstallOutcome outcome = co_await awaiter;
    co_return outcome;
}

} // namespace

QCoro::Task<ToolInstallOutcome> ToolInstallSession::outcome(ToolInstallProgressStream::EventHandler onEvent) const
{
    // Passes a copy of the session, so the returned task does not depend on this object staying
    // alive.
    return awaitOutcome(*this, std::move(onEvent));
}

// ---------------------------------------------------------------------------------------------
// ToolInstallSessionProducer

struct ToolInstallSessionProducer::State
{
    std::shared_ptr<ToolInstallProgressStream> stream = ToolInstallProgressStream::create();
    std::optional<QString> cancelledMessage;
    std::function<void()> cancelHook;
    QList<InstallProgressStep> steps;
    // Set by an effective cancel request and also when the work itself reports a cancelled event.
    // Either way, later final events are dropped.
    bool cancelled = false;

    // The work is over however it ended: its consumer must not wait for ever.
    ~State() { stream->close(); }
};

ToolInstallSessionProducer::ToolInstallSessionProducer()
    : m_state(std::make_shared<State>())
{
}

ToolInstallSessionProducer::ToolInstallSessionProducer(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

ToolInstallSessionProducer ToolInstallSessionProducer::cancellable(const QString &cancelledMessage)
{
    auto state = std::make_shared<State>();
    state->cancelledMessage = cancelledMessage;
    return ToolInstallSessionProducer(std::move(state));
}

ToolInstallSession ToolInstallSessionProducer::session() const
{
    ToolInstallSession session;
    session.progress = m_state->stream;
    // Without a cancelled message requestCancel stays empty, which is what makes canCancel()
    // return false.
    if (m_state->cancelledMessage) {
        // Weak: a session handle kept by a screen must not keep the work's state, and so the
        // stream, open.
        session.requestCancel = [weak = std::weak_ptr<State>(m_state)] { cancel(weak.lock()); };
    }
    return session;
}

void ToolInstallSessionProducer::cancel(const std::shared_ptr<State> &state)
{
    // The state is null when the last producer copy has gone and the session's weak pointer can no
    // longer be locked. Repeated requests and requests after the stream has closed also end here.
    if (!state || !state->cancelledMessage || state->cancelled || state->stream->isClosed())
        return;
    // Set before the event is sent, so a listener that requests another cancel while handling it
    // returns at the check above.
    state->cancelled = true;
    // The event goes out before the hook runs, so nothing the hook sets off can come before it.
    state->stream->add(ToolInstallProgress{*state->cancelledMessage, core::DeveloperToolInstallState::cancelled,
                                           state->steps, std::nullopt});
    if (state->cancelHook) {
        // The cancelled event is already out, so a failing hook is only logged and does not reach
        // whoever asked for the cancel.
        try {
            state->cancelHook();
        } catch (...) {
            core::BvLogger::error(QStringLiteral("[ToolInstallSession] cancel hook failed"), std::current_exception());
        }
    }
}

void ToolInstallSessionProducer::setCancelHook(std::function<void()> hook) const
{
    m_state->cancelHook = std::move(hook);
}

void ToolInstallSessionProducer::requestCancel() const
{
    cancel(m_state);
}

bool ToolInstallSessionProducer::isCancelled() const
{
    return m_state->cancelled;
}

bool ToolInstallSessionProducer::isClosed() const
{
    return m_state->stream->isClosed();
}

void ToolInstallSessionProducer::running(const QString &message, const std::optional<QString> &userActionId) const
{
    report(ToolInstallProgress{message, core::DeveloperToolInstallState::running, m_state->steps, userActionId});
}

void ToolInstallSessionProducer::finish(core::DeveloperToolInstallState state, const QString &message) const
{
    report(ToolInstallProgress{message, state, m_state->steps, std::nullopt});
}

// Applies the event rule by state. For example, the sequence running, cancelled, running, success
// delivers the first three events and drops the success, and the stream then stays open until
// close(), closeWithError() or the release of the last producer copy.
void ToolInstallSessionProducer::report(const ToolInstallProgress &event) const
{
    State &state = *m_state;
    if (state.stream->isClosed())
        return;
    switch (event.state) {
    case core::DeveloperToolInstallState::running:
        state.stream->add(event);
        return;
    case core::DeveloperToolInstallState::cancelled:
        if (state.cancelled)
            return;
        state.cancelled = true;
        state.stream->add(event);
        return;
    case core::DeveloperToolInstallState::success:
    case core::DeveloperToolInstallState::failure:
        // A cancelled operation has had its final event.
        if (state.cancelled)
            return;
        state.stream->add(event);
        // Closing comes after the add because a closed stream ends the consumer's wait, and the
        // final event has to be recorded by then.
        state.stream->close();
        return;
    }
}

void ToolInstallSessionProducer::setSteps(const QList<InstallProgressStep> &steps) const
{
    // Affects later events only; events already sent hold their own copy of the list.
    m_state->steps = steps;
}

void ToolInstallSessionProducer::updateStep(const InstallProgressStep &step) const
{
    // A known step keeps its position and is replaced whole, label included. With steps a and b,
    // updating a gives a, b, while updating c gives a, b, c.
    for (auto &existing : m_state->steps) {
        if (existing.id == step.id) {
            existing = step;
            return;
        }
    }
    m_state->steps.append(step);
}

QList<InstallProgressStep> ToolInstallSessionProducer::steps() const
{
    return m_state->steps;
}

void ToolInstallSessionProducer::close() const
{
    // Sends no event, so the outcome is a failure unless a final event went out earlier; after a
    // cancel it remains cancelled.
    m_state->stream->close();
}

void ToolInstallSessionProducer::closeWithError(const QString &errorText) const
{
    m_state->stream->closeWithError(errorText);
}

namespace {
// Both parameters are held by value in the coroutine frame. The producer copy keeps the State, and
// so the stream, open at least until the work has finished or thrown.
QCoro::Task<void> guardDetachedWork(QCoro::Task<void> work, ToolInstallSessionProducer producer)
{
    try {
        co_await std::move(work);
    } catch (...) {
        core::BvLogger::error(QStringLiteral("[ToolInstallSession] operation failed unexpectedly"),
                              std::current_exception());
        producer.close();
    }
}
} // namespace

void ToolInstallSessionProducer::runDetached(QCoro::Task<void> work) const
{
    // Dropping the guard's task does not stop it; QCoro lets the coroutine finish on its own.
    [[maybe_unused]] auto guard = guardDetachedWork(std::move(work), *this);
}

} // namespace tooling
