#include "core/crash/global_handlers.h"

#include "core/crash/crash_reporter.h"
#include "core/logger.h"
#include "platform/app_error.h"

#include <atomic>
#include <cstdlib>

namespace core::crash {

namespace {
const QString kUnhandledNotReportedLog = QStringLiteral("[CrashReporter] an unhandled error could not be reported: ");

std::atomic<CrashReporter *> activeReporter{nullptr};
std::atomic<long long> terminateBoundMs{2000};
std::atomic<std::terminate_handler> previousTerminate{nullptr};
std::atomic<bool> terminating{false};

[[noreturn]] void onTerminate()
{
    // A second terminate while reporting (or from another thread) must not report again or
    // wait again: it ends the process at once.
    if (!terminating.exchange(true)) {
        try {
            if (CrashReporter *reporter = activeReporter.load()) {
                const std::exception_ptr current = std::current_exception();
                ErrorReport report = describe(current);
                if (!current) {
                    report.type = QStringLiteral("std::terminate");
                    report.value = QStringLiteral("terminate called without an active exception");
                }
                report.handled = false;
                report.mechanism = QStringLiteral("terminate");
                report.frames = currentStack(1);
                reporter->captureNow(std::move(report), QString(), std::chrono::milliseconds(terminateBoundMs.load()));
            }
        } catch (...) {
            // The process is ending inside std::terminate: whatever failed here must not keep
            // it from ending, and a log line has nobody left to read it.
        }
        if (const std::terminate_handler previous = previousTerminate.load())
            previous();
    }
    std::abort();
}
} // namespace

void reportUnhandled(std::exception_ptr error, bool handled, const QString &mechanism)
{
    try {
        CrashReporter *reporter = activeReporter.load();
        if (!reporter)
            return;
        ErrorReport report = describe(error);
        report.handled = handled;
        report.mechanism = mechanism;
        report.frames = currentStack(1);
        // Not awaited: the send completes on its own and never throws.
        [[maybe_unused]] auto sending = reporter->capture(std::move(report), QString());
    } catch (...) {
        // The caller is already the last resort (notify, a detached task): it goes on either way.
        BvLogger::info(kUnhandledNotReportedLog + platform::errorText(std::current_exception()));
    }
}

QCoro::Task<void> guarded(QCoro::Task<void> task)
{
    std::exception_ptr escaped;
    try {
        co_await task;
    } catch (...) {
        escaped = std::current_exception();
    }
    if (escaped)
        reportUnhandled(escaped, true, QStringLiteral("task"));
}

void runDetached(QCoro::Task<void> task)
{
    // The returned task may be dropped: a QCoro task that is still running finishes by itself.
    [[maybe_unused]] auto running = guarded(std::move(task));
}

GlobalHandlers::GlobalHandlers(CrashReporter *reporter, std::chrono::milliseconds terminateBound)
    : m_previous(std::get_terminate())
{
    terminateBoundMs = terminateBound.count();
    activeReporter = reporter;
    previousTerminate = m_previous;
    std::set_terminate(&onTerminate);
}

GlobalHandlers::~GlobalHandlers()
{
    std::set_terminate(m_previous);
    activeReporter = nullptr;
    previousTerminate = nullptr;
}

} // namespace core::crash
