#include "platform/process_tree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace platform::detail {

namespace {

constexpr std::chrono::milliseconds pollInterval{25};
// After SIGKILL the system needs a moment to take the processes down; a member stuck in the
// kernel must not hold up the caller for ever.
constexpr std::chrono::milliseconds afterKillLimit{2000};

// The child itself is signalled as well as its group: a kill that comes right after start may
// reach the child before it has made itself a group leader.
void signalTree(qint64 pid, int signalNumber)
{
    if (pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), signalNumber);
    ::kill(static_cast<pid_t>(pid), signalNumber);
}

// Whether anything of the group still runs. Members that have ended but were not reaped
// (zombies) do not count: where the system's first process does not reap orphans they stay
// forever, and waiting for them would turn every kill into a full grace period.
bool groupIsRunning(qint64 pgid)
{
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists(QStringLiteral("self/stat")))
        return ::kill(-static_cast<pid_t>(pgid), 0) == 0 || errno != ESRCH;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (command) state ppid pgrp ...": the command may itself contain ") ".
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 3 || fields.at(2).toLongLong() != pgid)
            continue;
        if (fields.at(0) != "Z" && fields.at(0) != "X")
            return true;
    }
    return false;
}

} // namespace

void prepareProcessTree(QProcess &process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void terminateProcessTree(QProcess *process, qint64 pid, std::chrono::milliseconds grace, QObject *context,
                          std::function<void()> ended)
{
    Q_UNUSED(process);
    if (pid <= 0) {
        QTimer::singleShot(0, context, std::move(ended));
        return;
    }
    signalTree(pid, SIGTERM);

    // Polling cuts the grace short once the group has ended. It stops as soon as it has:
    // signalling a vanished group's id later could reach an unrelated process that took it.
    auto *poll = new QTimer(context);
    poll->setInterval(pollInterval);
    struct State
    {
        QDeadlineTimer deadline;
        bool killed = false;
        std::function<void()> ended;
    };
    auto state = std::make_shared<State>();
    state->deadline = QDeadlineTimer(grace);
    state->ended = std::move(ended);
    QObject::connect(poll, &QTimer::timeout, context, [poll, pid, state] {
        if (groupIsRunning(pid)) {
            if (!state->deadline.hasExpired())
                return;
            if (!state->killed) {
                signalTree(pid, SIGKILL);
                state->killed = true;
                state->deadline = QDeadlineTimer(afterKillLimit);
                return;
            }
        }
        poll->stop();
        poll->deleteLater();
        const auto ended = std::move(state->ended);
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
