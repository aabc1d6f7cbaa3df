#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <exception>

namespace core::crash {

class CrashReporter;

// Reports an error that escaped the code that should have caught it (an event handler, a slot,
// a detached task), without a hint and with the stack where it was caught; returns at once.
// Does nothing while crash reporting is off. The application's notify override calls it from
// its catch (...) with std::current_exception(); the same error logged with BvLogger::error as
// well still goes out once.
void reportUnhandled(std::exception_ptr error, bool handled = false,
                     const QString &mechanism = QStringLiteral("qt.notify"));

// Awaits `task` and reports what escapes it (once, counted as handled); never throws.
QCoro::Task<void> guarded(QCoro::Task<void> task);
// Lets `task` run on by itself; what escapes it is reported as by guarded().
void runDetached(QCoro::Task<void> task);

// While it lives, reportUnhandled() goes to `reporter`, and std::terminate first reports the
// error being handled (or the bare terminate) within `terminateBound`, then ends the process
// through the handler that was installed before.
class GlobalHandlers
{
public:
    GlobalHandlers(CrashReporter *reporter, std::chrono::milliseconds terminateBound);
    ~GlobalHandlers();
    GlobalHandlers(const GlobalHandlers &) = delete;
    GlobalHandlers &operator=(const GlobalHandlers &) = delete;

private:
    std::terminate_handler m_previous;
};

} // namespace core::crash
