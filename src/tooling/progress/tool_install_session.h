#pragma once

#include "tooling/progress/single_listener_stream.h"
#include "tooling/progress/tool_install_progress.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tooling {

struct ToolInstallProgressStreamTraits
{
    static constexpr const char listenerFailedLog[] = "[ToolInstallSession] progress listener failed";
};

// The progress events of one long tool operation.
using ToolInstallProgressStream = SingleListenerStream<ToolInstallProgress, ToolInstallProgressStreamTraits>;

// The handle that every long tool operation returns at once: its progress events and, unless
// the operation cannot be stopped, a request to cancel it. Cheap to copy; every copy talks to
// the same operation.
struct ToolInstallSession
{
    std::shared_ptr<ToolInstallProgressStream> progress;
    // Empty for operations that cannot be cancelled. Safe to call any number of times, at any
    // moment, also after the operation has ended.
    std::function<void()> requestCancel;

    bool canCancel() const { return static_cast<bool>(requestCancel); }

    // Takes the single subscription and completes once the stream has ended, with the outcome
    // that consumers go by. onEvent sees every event as it arrives.
    QCoro::Task<ToolInstallOutcome> outcome(ToolInstallProgressStream::EventHandler onEvent = {}) const;
};

// The operation's side of a session. A shared handle: the work, its callbacks and the cancel
// request hold copies of one state. It keeps the event rule for the producer: exactly one final
// event, nothing after a success or failure, only running events after a cancel, and a stream
// that closes when the work is over (at the latest when the last copy is gone, so work that
// dies on an exception still ends its stream).
class ToolInstallSessionProducer
{
public:
    // A session without a cancel request.
    ToolInstallSessionProducer();
    // A session whose first cancel request, while the stream is open, marks the operation
    // cancelled, runs the cancel hook and reports cancelledMessage in state cancelled at once.
    static ToolInstallSessionProducer cancellable(const QString &cancelledMessage);

    ToolInstallSession session() const;

    // Runs on the effective cancel request before the cancelled event goes out: stop the child
    // process the work is waiting for. It must not hold a copy of this producer (that would keep
    // the stream open forever); the work usually shares a small state with it instead.
    void setCancelHook(std::function<void()> hook) const;
    void requestCancel() const;
    bool isCancelled() const;
    // True once the stream is closed: after a success or failure event, close() or an error.
    bool isClosed() const;

    // Running events carry the current step list; so does the cancelled event.
    void running(const QString &message, const std::optional<QString> &userActionId = std::nullopt) const;
    // The final event: success or failure closes the stream at once; cancelled leaves it open
    // for the running events of work already under way.
    void finish(core::DeveloperToolInstallState state, const QString &message) const;
    // An event as it stands, with the rule above applied.
    void report(const ToolInstallProgress &event) const;

    void setSteps(const QList<InstallProgressStep> &steps) const;
    // Replaces the step of the same id (or appends a new one); no event by itself.
    void updateStep(const InstallProgressStep &step) const;
    QList<InstallProgressStep> steps() const;

    void close() const;
    void closeWithError(const QString &errorText) const;

    // Lets already started work run on after the caller returns. An exception escaping it is
    // logged as an uncaught error and closes the stream without a final event, which consumers
    // count as a failure.
    void runDetached(QCoro::Task<void> work) const;

private:
    struct State;
    explicit ToolInstallSessionProducer(std::shared_ptr<State> state);
    static void cancel(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
};

} // namespace tooling
