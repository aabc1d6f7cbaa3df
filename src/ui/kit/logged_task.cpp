/*
 * Wraps a task in a coroutine that awaits it and logs whatever it throws.
 */
#include "ui/kit/logged_task.h"

#include "core/logger.h"

namespace ui {

namespace {

// Taken by value, since the coroutine can outlive the call that started it.
QCoro::Task<void> logFailures(QCoro::Task<void> task, QString logText)
{
    try {
        co_await std::move(task);
    } catch (...) {
        core::BvLogger::error(logText, std::current_exception());
    }
}

} // namespace

void runLogged(QCoro::Task<void> task, QString logText)
{
    [[maybe_unused]] QCoro::Task<void> running = logFailures(std::move(task), std::move(logText));
}

} // namespace ui
