#pragma once

#include "core/crash/crash_reporter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace core {

struct LogRecord;

namespace crash {
class GlobalHandlers;
}

// Decides whether crash reporting is on, runs the start-up body inside it and is where every
// error that carries an error object goes. With the endpoint empty or "not-configured" it
// makes no reporter, installs nothing and opens no connection.
class SentryBootstrap : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The compiled crash-report endpoint.
        QString endpoint;
        crash::CrashReporter::Options reporter;
        // How long std::terminate may wait for its report before the process ends.
        std::chrono::milliseconds terminateBound{2000};

        Options();
    };

    explicit SentryBootstrap(Options options = Options(), QObject *parent = nullptr);
    ~SentryBootstrap() override;

    bool enabled() const;
    // With crash reporting on: makes the reporter, installs the global handlers (once) and the
    // logger's error hook, then awaits the body; what escapes the body is reported, not passed
    // on. With it off: only awaits the body.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> body);
    // Sends the error with the message as hint; does nothing while crash reporting is off and
    // never throws.
    QCoro::Task<void> captureException(std::exception_ptr error, QString message, QString stackTrace = QString());

    // Null until run() made one, and always null with crash reporting off.
    crash::CrashReporter *reporter() const { return m_reporter.get(); }

private:
    void onLoggedError(const LogRecord &record);

    Options m_options;
    std::unique_ptr<crash::CrashReporter> m_reporter;
    std::unique_ptr<crash::GlobalHandlers> m_handlers;
};

} // namespace core
