#pragma once

#include "platform/app_error.h"
#include "support/await_task.h"

#include <QString>

#include <chrono>
#include <exception>

// Runs a task that is expected to fail and hands back what it threw; null when it finished.
template <typename T>
std::exception_ptr awaitFailure(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    try {
        awaitTask(std::move(task), timeout);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The message of the AppError a task failed with, or "<no failure>" when it finished. Any other
// failure is rethrown, so a test that expects one of the app's own failures fails on it.
template <typename T>
QString awaitFailureText(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const std::exception_ptr failure = awaitFailure(std::move(task), timeout);
    if (!failure)
        return QStringLiteral("<no failure>");
    try {
        std::rethrow_exception(failure);
    } catch (const platform::AppError &error) {
        return error.message();
    }
}
