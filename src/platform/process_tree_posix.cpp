#include "platform/process_tree.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform::detail {

namespace {

constexpr std::chrono::milliseconds pollInterval{20};

// The child itself is signalled as well as its group: a kill that comes right after start may
// reach the child before it has made itself a group leader.
void signalTree(qint64 pid, int signalNumber)
{
    if (pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), signalNumber);
    ::kill(static_cast<pid_t>(pid), signalNumber);
}

bool groupExists(qint64 pid)
{
    return ::kill(-static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

void prepareProcessTree(QProcess &process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void terminateProcessTree(QProcess *process, qint64 pid, std::chrono::milliseconds grace,
                          QObject *context, std::function<void()> ended)
{
    Q_UNUSED(process);
    if (pid <= 0) {
        QTimer::singleShot(0, context, std::move(ended));
        return;
    }
    signalTree(pid, SIGTERM);

    // The group stays visible until every member has been reaped, so polling it tells when
    // the grace can be cut short. The poll stops as soon as the group is gone: signalling an
    // empty group's id later could reach an unrelated process that took the number.
    auto *poll = new QTimer(context);
    poll->setInterval(pollInterval);
    const QDeadlineTimer deadline(grace);
    QObject::connect(poll, &QTimer::timeout, context, [poll, pid, deadline, ended = std::move(ended)] {
        if (groupExists(pid)) {
            if (!deadline.hasExpired())
                return;
            signalTree(pid, SIGKILL);
        }
        poll->stop();
        poll->deleteLater();
        ended();
    });
    poll->start();
}

void killProcessTreeNow(QProcess *process, qint64 pid)
{
    Q_UNUSED(process);
    signalTree(pid, SIGKILL);
}

} // namespace platform::detail
