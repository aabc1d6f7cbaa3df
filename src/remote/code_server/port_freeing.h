#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {
class ProcessRunner;
}

namespace remote {

// Freeing an editor's port on Windows, where a process outside Docker may still hold it.
// The command texts are pure functions; freeEditorPort runs them.

// "netstat" "-ano" "-p" "tcp".
QStringList netstatListeningArguments();

// The distinct process ids, in the order found, of the LISTENING lines of netstat's output
// whose local address ends with ":" and the port; ids that are not integers above 0 and
// `excludedProcessId` (the app itself) are left out.
QList<qint64> listeningProcessIds(const QString &netstatOutput, int port, qint64 excludedProcessId);

// "taskkill" "/PID" <id> "/T" "/F".
QStringList taskkillArguments(qint64 processId);

// Ends every process that netstat names as listening on the port, except the app itself,
// logging each one. Every failure is ignored.
QCoro::Task<void> freeEditorPort(platform::ProcessRunner &runner, int port, qint64 ownProcessId);

} // namespace remote
