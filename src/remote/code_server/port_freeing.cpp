/*
 * Finds the processes listening on an editor port by parsing netstat's output and ends them one
 * after another with taskkill. The argument builders and the parser are free of side effects;
 * freeEditorPort joins them and runs the commands through the given runner. The app's own process
 * id travels into the parser, which keeps the app from ending itself. Errors stop at the outer
 * catch, so the caller continues whether or not the port became free.
 */
#include "remote/code_server/port_freeing.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "platform/process_runner.h"
#include "remote/code_server/code_server_texts.h"

#include <QRegularExpression>
#include <chrono>

namespace remote {

namespace {

const QString kPortNotFreedLog =
    QStringLiteral("[CodeServerController] editor port not freed; nothing depends on it: ");

// Applies to each command separately, so netstat followed by two taskkill runs may take up to 45
// seconds.
constexpr std::chrono::seconds kCommandTimeout{15};

} // namespace

QStringList netstatListeningArguments()
{
    return {QStringLiteral("-ano"), QStringLiteral("-p"), QStringLiteral("tcp")};
}

QList<qint64> listeningProcessIds(const QString &netstatOutput, int port, qint64 excludedProcessId)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString portSuffix = u':' + QString::number(port);
    QList<qint64> ids;
    for (const QString &raw : netstatOutput.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (!line.toUpper().contains(QLatin1String("LISTENING")))
            continue;
        const QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
        // A listening line has five fields: protocol, local address, remote address, state and
        // process id. Field 1 is therefore the local side; a match on the remote address would
        // name a process that merely talks to such a port.
        if (fields.size() < 5 || !fields.at(1).endsWith(portSuffix))
            continue;
        bool ok = false;
        const qint64 id = fields.last().toLongLong(&ok);
        if (!ok || id <= 0 || id == excludedProcessId || ids.contains(id))
            continue;
        ids.append(id);
    }
    return ids;
}

QStringList taskkillArguments(qint64 processId)
{
    // /T includes the child processes and /F ends them without asking them to close.
    return {QStringLiteral("/PID"), QString::number(processId), QStringLiteral("/T"), QStringLiteral("/F")};
}

QCoro::Task<void> freeEditorPort(platform::ProcessRunner &runner, int port, qint64 ownProcessId)
{
    try {
        platform::ProcessRequest netstat;
        netstat.program = QStringLiteral("netstat");
        netstat.arguments = netstatListeningArguments();
        netstat.timeout = kCommandTimeout;
        const platform::ProcessResult listing = co_await runner.run(netstat);
        // Without a usable listing there is nothing to act on, so the port is left as it is.
        if (!listing.succeeded())
            co_return;
        const QList<qint64> ids =
            listeningProcessIds(QString::fromLocal8Bit(listing.standardOutput), port, ownProcessId);
        for (const qint64 id : ids) {
            core::BvLogger::info(code_server_texts::logEndingProcess +
                                 QStringLiteral(" %1: process %2").arg(port).arg(id));
            // Started directly rather than through cmd.exe: the id is a number we parsed, and
            // no shell needs to read it.
            platform::ProcessRequest taskkill;
            taskkill.program = QStringLiteral("taskkill");
            taskkill.arguments = taskkillArguments(id);
            taskkill.timeout = kCommandTimeout;
            // The result is not examined: a taskkill that reports failure does not keep the next
            // id from its turn, whereas an exception leaves the loop.
            co_await runner.run(taskkill);
        }
    } catch (...) {
        // Freeing the port is a courtesy after the container is gone; nothing depends on it.
        core::BvLogger::info(kPortNotFreedLog + QString::number(port) + QStringLiteral(": ") +
                             platform::errorText(std::current_exception()));
    }
}

} // namespace remote
