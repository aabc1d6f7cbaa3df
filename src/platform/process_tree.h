#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

class QObject;
class QProcess;

// The operating-system half of the process layer: how a child is started so that its whole
// tree can be ended later, and how that tree is ended.
namespace platform::detail {

// Called before QProcess::start. On POSIX the child becomes the leader of its own process
// group, so that everything it starts can be signalled at once.
void prepareProcessTree(QProcess &process);

// Starts ending the tree of `process` (id `pid`) and returns at once. `ended` runs on the event
// loop, with `context` alive, once the tree is gone or has been killed outright. POSIX: SIGTERM
// to the group, SIGKILL to what is left after `grace`. Windows: "taskkill /PID <pid> /T /F",
// and the process itself killed when taskkill cannot be started or does not end in 10 s.
void terminateProcessTree(QProcess *process, qint64 pid, std::chrono::milliseconds grace, QObject *context,
                          std::function<void()> ended);

// Ends the tree without waiting and without any grace; for a handle that is being dropped.
void killProcessTreeNow(QProcess *process, qint64 pid);

} // namespace platform::detail
