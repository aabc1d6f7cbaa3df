#include "platform/app_exit.h"

#include <QCoreApplication>
#include <QTimer>

namespace platform {

namespace {

std::function<void(int)> &installedExit()
{
    static std::function<void(int)> exit;
    return exit;
}

} // namespace

void exitApp(int exitCode)
{
    if (const std::function<void(int)> &exit = installedExit()) {
        exit(exitCode);
        return;
    }
    // QCoreApplication::exit is lost when no loop runs yet; queued, it reaches the loop.
    if (QCoreApplication *application = QCoreApplication::instance())
        QTimer::singleShot(0, application, [exitCode] { QCoreApplication::exit(exitCode); });
}

void installAppExit(std::function<void(int)> exit)
{
    installedExit() = std::move(exit);
}

} // namespace platform
