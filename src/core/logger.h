#pragma once

#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <typeinfo>

namespace core {

// One recorded log line. Messages begin with their bracketed origin tag, e.g. "[main] ...".
struct LogRecord
{
    enum class Level { info, severe };
    Level level = Level::info;
    QString message;
    // What the error object said (what() of an exception), when one was given.
    std::optional<QString> error;
    // The error object itself when the caller handed one over (an exception_ptr, or the exception
    // currently being handled): crash reporting reads its type and recognises it when it is
    // reported a second time.
    std::exception_ptr exception;
    // The error object's dynamic type; null for an error given only as text.
    const std::type_info *errorType = nullptr;
    QString stackTrace;
    QDateTime time;
};

// The app's one static logger ("LocalClient"). Records go to the registered sinks only;
// by default there is none, so nothing is written to a console or a file.
class BvLogger
{
public:
    using Sink = std::function<void(const LogRecord &)>;
    // Called for every error that carries an error object (crash reporting hooks in here).
    // It must return at once: the logging code does not wait for the report.
    using ErrorReporter = std::function<void(const LogRecord &record)>;

    static void initialize();
    static void info(const QString &message);
    static void error(const QString &message);
    static void error(const QString &message, const std::exception &error, const QString &stackTrace = QString());
    static void error(const QString &message, const QString &errorText, const QString &stackTrace = QString());
    // The same for an exception caught with catch (...): records what it can say of it.
    static void error(const QString &message, std::exception_ptr error, const QString &stackTrace = QString());

    // Returns an id for removeSink.
    static int addSink(Sink sink);
    static void removeSink(int id);
    static void setErrorReporter(ErrorReporter reporter);

private:
    static void record(LogRecord record);
};

} // namespace core
