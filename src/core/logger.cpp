#include "core/logger.h"

#include "platform/app_error.h"

#include <map>

namespace core {

namespace {
struct LoggerState
{
    bool initialized = false;
    int nextId = 1;
    std::map<int, BvLogger::Sink> sinks;
    BvLogger::ErrorReporter reporter;
};

LoggerState &state()
{
    static LoggerState s;
    return s;
}

// The exception being handled, when `error` is that very object (the usual
// `catch (const std::exception &e) { BvLogger::error(..., e); }`).
std::exception_ptr currentIfSame(const std::exception &error)
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return nullptr;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception &e) {
        if (&e == &error)
            return current;
    } catch (...) {
        // Not a std::exception, so not the object handed over: nothing is lost.
    }
    return nullptr;
}
} // namespace

void BvLogger::initialize()
{
    state().initialized = true;
}

void BvLogger::record(LogRecord rec)
{
    initialize();
    rec.time = QDateTime::currentDateTimeUtc();
    // Copy: a sink may remove itself while being called.
    const auto sinks = state().sinks;
    for (const auto &[id, sink] : sinks) {
        try {
            sink(rec);
        } catch (...) {
            // Logging never fails, and the logger says nothing about itself: a line on a broken
            // sink would go to that sink again.
        }
    }
    if (rec.error && state().reporter) {
        try {
            // Copy: the reporter may replace itself while being called.
            const auto reporter = state().reporter;
            reporter(rec);
        } catch (...) {
            // The caller's log line must not fail because crash reporting did; the logger says
            // nothing about itself.
        }
    }
}

void BvLogger::info(const QString &message)
{
    record(LogRecord{LogRecord::Level::info, message, std::nullopt, nullptr, nullptr, {}, {}});
}

void BvLogger::error(const QString &message)
{
    record(LogRecord{LogRecord::Level::severe, message, std::nullopt, nullptr, nullptr, {}, {}});
}

void BvLogger::error(const QString &message, const std::exception &error, const QString &stackTrace)
{
    record(LogRecord{LogRecord::Level::severe,
                     message,
                     platform::errorText(error),
                     currentIfSame(error),
                     &typeid(error),
                     stackTrace,
                     {}});
}

void BvLogger::error(const QString &message, const QString &errorText, const QString &stackTrace)
{
    record(LogRecord{LogRecord::Level::severe, message, errorText, nullptr, nullptr, stackTrace, {}});
}

void BvLogger::error(const QString &message, std::exception_ptr error, const QString &stackTrace)
{
    QString text = QStringLiteral("unknown error");
    const std::type_info *type = nullptr;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            text = platform::errorText(e);
            type = &typeid(e);
        } catch (...) {
            // A thrown non-exception: recorded as "unknown error" without a type.
        }
    }
    record(LogRecord{LogRecord::Level::severe, message, text, error, type, stackTrace, {}});
}

int BvLogger::addSink(Sink sink)
{
    const int id = state().nextId++;
    state().sinks.emplace(id, std::move(sink));
    return id;
}

void BvLogger::removeSink(int id)
{
    state().sinks.erase(id);
}

void BvLogger::setErrorReporter(ErrorReporter reporter)
{
    state().reporter = std::move(reporter);
}

} // namespace core
