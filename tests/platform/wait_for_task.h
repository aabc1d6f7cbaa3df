#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and passes its exception on. QCoro's own
// waitFor() never returns when the task throws, which would hang a test on every failure.
template <typename T>
T waitForTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto capture = [&task, &error]() -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(capture());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void waitForTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto capture = [&task, &error]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(capture());
    if (error)
        std::rethrow_exception(error);
}
