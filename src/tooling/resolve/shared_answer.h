#pragma once

#include "core/logger.h"
#include "platform/app_error.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tooling {

// The answer to one question that several steps of one inspection ask (where is this tool, does
// the Docker daemon answer, what does this listing say). The first asker does the work; askers
// that come while it runs wait for that same answer instead of starting the work again, and
// later ones get it at once. Copies share the answer.
//
// `compute` must report failures in its value: an exception escaping it is not stored, and the
// next asker (a waiting one included) does the work again.
template <typename T>
class SharedAnswer
{
public:
    using Compute = std::function<QCoro::Task<T>()>;

    QCoro::Task<T> get(Compute compute) const { return answer(m_state, std::move(compute)); }
    bool isKnown() const { return m_state->value.has_value(); }

private:
    struct State
    {
        std::optional<T> value;
        bool running = false;
        std::vector<std::coroutine_handle<>> waiters;

        void wakeWaiters()
        {
            std::vector<std::coroutine_handle<>> waiting = std::exchange(waiters, {});
            for (std::coroutine_handle<> waiter : waiting)
                waiter.resume();
        }
    };

    struct Wait
    {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return !state->running; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept { }
    };

    static QCoro::Task<T> answer(std::shared_ptr<State> state, Compute compute)
    {
        while (!state->value) {
            if (state->running) {
                // A named awaiter: g++ 12 destroys a temporary inside a co_await operand twice.
                Wait wait{state};
                co_await wait;
                continue;
            }
            state->running = true;
            try {
                QCoro::Task<T> work = compute();
                T value = co_await work;
                state->value = std::move(value);
            } catch (...) {
                // Not kept: the next asker, a waiting one included, does the work again.
                core::BvLogger::info(QStringLiteral("[SharedAnswer] the shared work failed and is done again: ") +
                                     platform::errorText(std::current_exception()));
            }
            state->running = false;
            state->wakeWaiters();
        }
        // A copy: QCoro moves from an lvalue handed to co_return, which would empty the answer
        // for every later asker.
        T answered = *state->value;
        co_return answered;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Shared answers by key: one per tool id, command line or editor.
template <typename T>
class SharedAnswers
{
public:
    SharedAnswer<T> operator[](const QString &key)
    {
        auto found = m_answers.find(key);
        if (found == m_answers.end())
            found = m_answers.insert(key, SharedAnswer<T>());
        return found.value();
    }
    // Later askers do the work anew; answers already handed out stay as they were.
    void forget() { m_answers.clear(); }

private:
    QHash<QString, SharedAnswer<T>> m_answers;
};

} // namespace tooling
