/*
 * Starts a batch of store calls side by side and waits for them under one deadline. The calls
 * report to a shared counter object, whose signal wakes the waiter when the last one ends or time
 * is up.
 */
#include "core/session/bounded_store_calls.h"

#include <QCoroSignal>
#include <QObject>
#include <QTimer>
#include <memory>

namespace core {

namespace {

class Gathering : public QObject
{
    Q_OBJECT
public:
    int pending = 0;
    bool timedOut = false;
    std::exception_ptr failure;

    void oneFinished()
    {
        if (--pending == 0)
            Q_EMIT settled();
    }
    void timeUp()
    {
        timedOut = true;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();
};

QCoro::Task<void> runOne(StoreCall call, std::shared_ptr<Gathering> gathering)
{
    // A failing call must still reach the countdown below, or the waiter would sit until the
    // bound. Later failures are dropped.
    try {
        co_await call();
    } catch (...) {
        if (!gathering->failure)
            gathering->failure = std::current_exception();
    }
    gathering->oneFinished();
}

} // namespace

QCoro::Task<void> runStoreCallsTogether(std::vector<StoreCall> calls, std::chrono::milliseconds bound)
{
    auto gathering = std::make_shared<Gathering>();
    gathering->pending = int(calls.size()) + 1;
    for (StoreCall &call : calls)
        runOne(std::move(call), gathering); // runs on by itself; the gathering keeps its outcome
    // The extra count keeps calls that finish at once from settling before everything started.
    if (--gathering->pending > 0) {
        QTimer::singleShot(bound, gathering.get(), [g = gathering.get()] { g->timeUp(); });
        co_await qCoro(gathering.get(), &Gathering::settled);
    }
    // Checked before the timeout, so a caller that ran into both learns the actual cause.
    if (gathering->failure)
        std::rethrow_exception(gathering->failure);
    if (gathering->timedOut)
        throw ProtectedStoreTimeout(
            QStringLiteral("the protected store did not answer within %1 ms").arg(bound.count()));
}

#include "bounded_store_calls.moc"

} // namespace core
