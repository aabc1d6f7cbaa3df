#include "app/corvane_application.h"

#include "core/crash/global_handlers.h"
#include "core/logger.h"

#include <QEvent>

#include <exception>

namespace app {

namespace {
// Names the receiver by its class and the event by its number only: object names and event
// contents may carry user data.
QString origin(const QObject *receiver, const QEvent *event)
{
    const char *className = receiver ? receiver->metaObject()->className() : "no receiver";
    const int type = event ? int(event->type()) : -1;
    return QStringLiteral("[main] Uncaught error in an event handler (%1, event %2)")
        .arg(QString::fromLatin1(className))
        .arg(type);
}
} // namespace

CorvaneApplication::CorvaneApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool CorvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        // The crash report goes first, unhandled and without a hint; the log line that follows
        // is recognised as the same error and not sent again.
        core::crash::reportUnhandled(std::current_exception());
        core::BvLogger::error(origin(receiver, event), error);
    } catch (...) {
        core::crash::reportUnhandled(std::current_exception());
        core::BvLogger::error(origin(receiver, event), std::current_exception());
    }
    return false;
}

} // namespace app
