#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QProcess;

// The operating-system half of the process layer: how a child is started so that its whole
// tree can be ended later, and how that tree is ended. Nothing here waits on the event loop:
// ending a tree is started and then followed by timers.
namespace platform::detail {

// The tree of one run. Shared: whoever ends the tree (a grace period running out after the
// run's handle is gone, the reaper of a dropped handle) keeps it alive as long as it needs it.
//
// POSIX: the child leads its own process group, and carries a mark of this tree in its
// environment that its descendants inherit. Ending the tree signals the group and every
// descendant of the app that carries the mark, so a descendant that left the group (setsid,
// a daemon's double fork) is ended too. On Linux the app is a child subreaper, so such a
// descendant stays the app's descendant even when its parent has ended, and the app reaps it.
//
// Windows: the child is created suspended, placed in a Job Object and only then let run, so
// nothing it starts can escape the job; ending the tree terminates the job.
class ProcessTree : public std::enable_shared_from_this<ProcessTree>
{
public:
    static std::shared_ptr<ProcessTree> create();
    ~ProcessTree();
    ProcessTree(const ProcessTree &) = delete;
    ProcessTree &operator=(const ProcessTree &) = delete;

    // Before QProcess::start (after its environment has been set).
    void prepare(QProcess &process);
    // Right after QProcess::start succeeded.
    void started(QProcess &process);
    // QProcess has reaped the child (it reported finished or a failed start).
    void childEnded();
    // The run ended by itself: descendants it left behind are not ended later because of it
    // (on Windows, closing the job would otherwise kill them).
    void release();

    // Starts ending the tree and returns at once. `ended` runs on the event loop, while
    // `context` lives, once the tree is gone or has been killed outright. POSIX: SIGTERM, and
    // SIGKILL to what is left after `grace`. Windows: the job is terminated (no grace).
    void terminate(std::chrono::milliseconds grace, QObject *context, std::function<void()> ended);
    // Kills the tree outright and returns at once; stragglers are swept from the event loop.
    void killNow();

    struct Private;

private:
    ProcessTree();
    std::unique_ptr<Private> d;
};

// Before QProcess::startDetached: the program is not part of any tree, but on Linux, where
// it becomes the app's child once its launcher has ended, the app must still reap it.
void prepareDetached(QProcess &process);

} // namespace platform::detail
