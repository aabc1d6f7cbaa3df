/*
 * Drives a WorkspaceSnapshotNotifier with fake load functions whose ends the test decides, so
 * overlapping, late and failing loads play out in a fixed order. A fake load leaves a name in
 * calls and a PendingLoad in pending, and its coroutine stays suspended until succeed() or fail()
 * on that object releases it. A test therefore triggers the notifier first, checks the flags while
 * the load hangs, ends the load, and polls a task or flag before it reads the final snapshot.
 */
#include "platform/app_error.h"
#include "ui/main_scaffold/workspace_snapshot_notifier.h"

#include <QCoroSignal>
#include <QTest>

#include <memory>

using ui::SnapshotRestart;
using ui::WorkspaceSnapshotNotifier;
using Snapshot = core::DeveloperWorkspaceSnapshot;

// addColumn and QFETCH in restartBranches carry this type through the test table, which needs it
// as a metatype. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(SnapshotRestart)

namespace {

// One call of a load function that ends only when the test says so.
class PendingLoad : public QObject
{
    Q_OBJECT
public:
    // The value is stored before the signal goes out, because the coroutine in Rig::wait reads it
    // once released() resumes it.
    void succeed(Snapshot snapshot)
    {
        result = std::move(snapshot);
        Q_EMIT released();
    }
    // The message must not be empty: Rig::wait tells failure from success by a non-empty error,
    // and would otherwise read a result that was not set.
    void fail(const QString &message)
    {
        error = message;
        Q_EMIT released();
    }
    std::optional<Snapshot> result;
    QString error;
Q_SIGNALS:
    // Carries no data and is not remembered: a release before Rig::wait has reached its co_await
    // would go unnoticed.
    void released();
};

// Without a project id the snapshot has no projects; with "p1" it has one whose id and name are
// both "p1".
Snapshot snapshotNamed(const QString &root, const QString &projectId = QString())
{
    Snapshot snapshot;
    snapshot.workspaceRoot = root;
    if (!projectId.isEmpty()) {
        core::WorkspaceProject project;
        project.id = projectId;
        project.name = projectId;
        snapshot.projects << project;
    }
    return snapshot;
}

// Fakes of the five functions: every call is recorded by name and waits for the test.
struct Rig
{
    // Read when the notifier asks, not when the Rig is built, so a test can still set it to false
    // before ensureStarted().
    bool cached = true;
    QStringList calls;
    // In call order. Ended loads stay in the list unless a test takes them out, so last() is the
    // load of the newest call.
    QList<std::shared_ptr<PendingLoad>> pending;
    QList<bool> toolCheckRequiredChanges;
    QList<Snapshot> handedOver;
    // A pointer, so that a test can destroy the notifier while loads hang. It is declared after
    // the lists its callbacks write to and is thus destroyed before them.
    std::unique_ptr<WorkspaceSnapshotNotifier> holder;
    int notifications = 0;

    // The task runs at once up to its co_await, so name and load are recorded before the caller
    // gets the task back.
    QCoro::Task<Snapshot> wait(QString name)
    {
        calls << name;
        auto load = std::make_shared<PendingLoad>();
        pending << load;
        // The local shared pointer keeps the sender alive while the coroutine is suspended, even
        // after startWith has taken the load out of pending.
        co_await qCoro(load.get(), &PendingLoad::released);
        // The exception surfaces in whoever awaits the load, which is how a test makes the
        // notifier see a failed backend.
        if (!load->error.isEmpty())
            throw platform::AppError(load->error);
        co_return *load->result;
    }

    // The callbacks capture this, so a Rig has to stay at its address for as long as the notifier
    // may call them.
    Rig()
    {
        ui::WorkspaceSnapshotFunctions functions;
        functions.hasCachedToolStatuses = [this] { return cached; };
        functions.load = [this] { return wait(QStringLiteral("load")); };
        // The root of the snapshot passed in becomes part of the name: "reuse:/ws" shows both
        // which function ran and that it was given the current snapshot.
        functions.reloadReusingTools = [this](Snapshot from) {
            return wait(QStringLiteral("reuse:") + from.workspaceRoot);
        };
        functions.refreshTools = [this](Snapshot from) {
            return wait(QStringLiteral("refresh:") + from.workspaceRoot);
        };
        functions.onToolCheckRequiredChanged = [this](bool required) { toolCheckRequiredChanges << required; };
        functions.handOver = [this](const Snapshot &snapshot) { handedOver << snapshot; };
        holder = std::make_unique<WorkspaceSnapshotNotifier>(functions);
        QObject::connect(holder.get(), &WorkspaceSnapshotNotifier::changed, [this] { ++notifications; });
    }

    // Started with a cache and its initial load answered.
    void startWith(const Snapshot &snapshot)
    {
        holder->ensureStarted();
        // Polls with the event loop running, so the initial load need not be called inside
        // ensureStarted() itself.
        QTRY_COMPARE(pending.size(), 1);
        // Taking the load out leaves pending empty, so at(0) and last() in the tests refer to
        // their own restarts.
        pending.takeFirst()->succeed(snapshot);
        QTRY_VERIFY(!holder->isInitialLoading());
        // Forgets the initial "load", so later comparisons of calls see only what the test itself
        // caused. The other recorders are not reset.
        calls.clear();
    }
};

} // namespace

class TestWorkspaceSnapshotNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two rigs cover both ways to start: with cached tool statuses the load runs straight away,
    // without them a tool check has to be completed first.
    void startsWithTheInitialLoadOrTheToolCheck()
    {
        Rig cached;
        cached.holder->ensureStarted();
        // Starting again must add nothing: the comparison below expects one "load", not two.
        cached.holder->ensureStarted();
        QVERIFY(cached.holder->isInitialLoading());
        QTRY_COMPARE(cached.calls, QStringList{QStringLiteral("load")});
        cached.pending.first()->succeed(snapshotNamed(QStringLiteral("/ws")));
        QTRY_VERIFY(!cached.holder->isInitialLoading());
        QCOMPARE(cached.holder->snapshot()->workspaceRoot, QStringLiteral("/ws"));
        // Loads of its own are not handed to the agent.
        QVERIFY(cached.handedOver.isEmpty());

        Rig uncached;
        uncached.cached = false;
        uncached.holder->ensureStarted();
        QVERIFY(uncached.holder->toolCheckRequired());
        QCOMPARE(uncached.toolCheckRequiredChanges, QList<bool>{true});
        QVERIFY(uncached.calls.isEmpty());
        // The check's end without a snapshot starts the initial load.
        core::DeveloperToolStatus git;
        git.executable = QStringLiteral("git");
        // There is no snapshot yet to put the tools into, so completing the check has to lead to a
        // full load.
        uncached.holder->completeToolCheck({git});
        QVERIFY(!uncached.holder->toolCheckRequired());
        QCOMPARE(uncached.toolCheckRequiredChanges, (QList<bool>{true, false}));
        QTRY_COMPARE(uncached.calls, QStringList{QStringLiteral("load")});
    }

    // With a snapshot present, a completed check swaps its tool list in place: project "p1"
    // survives and no load function is called.
    void aCheckRequestedAgainReplacesOnlyTheTools()
    {
        Rig rig;
        rig.startWith(snapshotNamed(QStringLiteral("/ws"), QStringLiteral("p1")));
        rig.holder->requestToolCheck();
        // A request while one is already open is not announced again, hence the single true below.
        rig.holder->requestToolCheck();
        QCOMPARE(rig.toolCheckRequiredChanges, QList<bool>{true});
        core::DeveloperToolStatus docker;
        docker.executable = QStringLiteral("docker");
        rig.holder->completeToolCheck({docker});
        QCOMPARE(rig.holder->snapshot()->tools.size(), 1);
        QCOMPARE(rig.holder->snapshot()->tools.first().executable, QStringLiteral("docker"));
        QCOMPARE(rig.holder->snapshot()->projects.first().id, QStringLiteral("p1"));
        QVERIFY(rig.calls.isEmpty());
    }

    // Reusing or refreshing tools needs a snapshot to start from; the rows without one expect the
    // plain "load" instead. The reloading flag stays down in one case only, quiet plus reuse with
    // a snapshot.
    void restartBranches_data()
    {
        QTest::addColumn<bool>("withSnapshot");
        QTest::addColumn<SnapshotRestart>("how");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("reloading");
        QTest::addColumn<bool>("quiet");

        QTest::newRow("no flags") << true << SnapshotRestart{} << "load" << true << false;
        QTest::newRow("quiet") << true << SnapshotRestart{.quiet = true} << "load" << true << true;
        QTest::newRow("reuse tools") << true << SnapshotRestart{.reuseTools = true} << "reuse:/ws" << true << false;
        // The quiet reload of the projects section: only the quiet flag, no bar at all.
        QTest::newRow("quiet + reuse tools")
            << true << SnapshotRestart{.quiet = true, .reuseTools = true} << "reuse:/ws" << false << true;
        QTest::newRow("quiet + reuse tools, no snapshot")
            << false << SnapshotRestart{.quiet = true, .reuseTools = true} << "load" << true << true;
        QTest::newRow("refresh tools") << true << SnapshotRestart{.refreshToolsOnly = true} << "refresh:/ws" << true
                                       << false;
        QTest::newRow("refresh tools, quiet")
            << true << SnapshotRestart{.quiet = true, .refreshToolsOnly = true} << "refresh:/ws" << true << true;
        QTest::newRow("refresh tools, no snapshot")
            << false << SnapshotRestart{.refreshToolsOnly = true} << "load" << true << false;
    }

    void restartBranches()
    {
        QFETCH(bool, withSnapshot);
        QFETCH(SnapshotRestart, how);
        QFETCH(QString, call);
        QFETCH(bool, reloading);
        QFETCH(bool, quiet);

        Rig rig;
        if (withSnapshot) {
            rig.startWith(snapshotNamed(QStringLiteral("/ws")));
        } else {
            // Without a cache ensureStarted() stops at the tool check. No load runs, so there is
            // no snapshot and calls is still empty when restart() comes.
            rig.cached = false;
            rig.holder->ensureStarted();
        }
        QCoro::Task<void> restarting = rig.holder->restart(how);
        // Compared without polling: restart() must have called its load function and set its flags
        // by the time it returns.
        QCOMPARE(rig.calls, QStringList{call});
        QCOMPARE(rig.holder->isReloading(), reloading);
        QCOMPARE(rig.holder->isQuietReload(), quiet);

        rig.pending.last()->succeed(snapshotNamed(QStringLiteral("/new")));
        QTRY_VERIFY(restarting.isReady());
        QCOMPARE(rig.holder->snapshot()->workspaceRoot, QStringLiteral("/new"));
        QVERIFY(!rig.holder->isReloading());
        QVERIFY(!rig.holder->isQuietReload());
        // Restarts count as the notifier's own loads, so they are not handed over, unlike
        // applySnapshot().
        QVERIFY(rig.handedOver.isEmpty());
    }

    // A failed restart still completes its task and lowers the flag; the failure shows up in
    // error() while "/ws" stays readable.
    void aFailureKeepsTheSnapshotAndTheNextSuccessClearsIt()
    {
        Rig rig;
        rig.startWith(snapshotNamed(QStringLiteral("/ws")));
        QCoro::Task<void> failing = rig.holder->restart();
        rig.pending.last()->fail(QStringLiteral("Backend down"));
        QTRY_VERIFY(failing.isReady());
        QCOMPARE(rig.holder->error(), std::optional<QString>(QStringLiteral("Backend down")));
        QCOMPARE(rig.holder->snapshot()->workspaceRoot, QStringLiteral("/ws"));
        QVERIFY(!rig.holder->isReloading());

        QCoro::Task<void> succeeding = rig.holder->restart();
        rig.pending.last()->succeed(snapshotNamed(QStringLiteral("/ok")));
        QTRY_VERIFY(succeeding.isReady());
        QCOMPARE(rig.holder->error(), std::nullopt);
    }

    // Two restarts overlap: whichever ends last, the one started last decides, and the flags
    // stay up until both have ended.
    void theRestartStartedLastWins_data()
    {
        QTest::addColumn<bool>("olderEndsLast");
        QTest::newRow("older ends last") << true;
        QTest::newRow("newer ends last") << false;
    }

    void theRestartStartedLastWins()
    {
        QFETCH(bool, olderEndsLast);
        Rig rig;
        rig.startWith(snapshotNamed(QStringLiteral("/ws")));
        QCoro::Task<void> older = rig.holder->restart();
        QCoro::Task<void> newer = rig.holder->restart();
        // startWith emptied pending, so index 0 belongs to the restart called first and index 1 to
        // the second.
        std::shared_ptr<PendingLoad> olderLoad = rig.pending.at(0);
        std::shared_ptr<PendingLoad> newerLoad = rig.pending.at(1);

        // With olderEndsLast true, "/newer" arrives first and "/older" second, yet "/newer" must
        // remain. With false they arrive in starting order and the result is the same.
        std::shared_ptr<PendingLoad> first = olderEndsLast ? newerLoad : olderLoad;
        std::shared_ptr<PendingLoad> second = olderEndsLast ? olderLoad : newerLoad;
        first->succeed(snapshotNamed(first == olderLoad ? QStringLiteral("/older") : QStringLiteral("/newer")));
        QTRY_VERIFY(olderEndsLast ? newer.isReady() : older.isReady());
        // One of the two loads still hangs here, so the end of the other must not lower the flag.
        QVERIFY(rig.holder->isReloading());
        second->succeed(snapshotNamed(second == olderLoad ? QStringLiteral("/older") : QStringLiteral("/newer")));
        QTRY_VERIFY(older.isReady() && newer.isReady());
        QCOMPARE(rig.holder->snapshot()->workspaceRoot, QStringLiteral("/newer"));
        QVERIFY(!rig.holder->isReloading());
    }

    // An organization switch patches the snapshot while a reload of the old one still runs.
    void aPatchOutranksALoadUnderWay()
    {
        Rig rig;
        rig.startWith(snapshotNamed(QStringLiteral("/ws"), QStringLiteral("old-org-project")));
        QCoro::Task<void> slow = rig.holder->restart({.quiet = true, .reuseTools = true});
        rig.holder->applySnapshot(snapshotNamed(QStringLiteral("/ws"), QStringLiteral("new-org-project")));
        // The hand-over happens inside applySnapshot(), before the hanging load is released.
        QCOMPARE(rig.handedOver.size(), 1);
        rig.pending.last()->succeed(snapshotNamed(QStringLiteral("/ws"), QStringLiteral("old-org-project")));
        QTRY_VERIFY(slow.isReady());
        // Both snapshots have the root "/ws", so only the project id tells whether the late result
        // replaced the patch.
        QCOMPARE(rig.holder->snapshot()->projects.first().id, QStringLiteral("new-org-project"));
        // The load's result is dropped, but its end must still lower the quiet flag.
        QVERIFY(!rig.holder->isQuietReload());
    }

    void aHandOverThatFailsIsIgnored()
    {
        ui::WorkspaceSnapshotFunctions functions;
        // Only this function is set, as applySnapshot() is the one call made. The exception must
        // neither escape it nor keep the new snapshot from being announced.
        functions.handOver = [](const Snapshot &) { throw platform::AppError(QStringLiteral("agent gone")); };
        WorkspaceSnapshotNotifier holder(functions);
        int notified = 0;
        connect(&holder, &WorkspaceSnapshotNotifier::changed, [&notified] { ++notified; });
        holder.applySnapshot(snapshotNamed(QStringLiteral("/patched")));
        QCOMPARE(holder.snapshot()->workspaceRoot, QStringLiteral("/patched"));
        QCOMPARE(notified, 1);
    }

    void loadsThatEndAfterTheHolderIsGoneTouchNothing()
    {
        Rig rig;
        rig.holder->ensureStarted();
        QTRY_COMPARE(rig.pending.size(), 1);
        // Restarting while the initial load hangs leaves two suspended loads, so both kinds are
        // caught by the destruction below.
        QCoro::Task<void> restarting = rig.holder->restart();
        QCOMPARE(rig.pending.size(), 2);
        // The loads themselves survive this, because pending shares ownership, and can still be
        // released with no notifier left.
        rig.holder.reset();
        for (const std::shared_ptr<PendingLoad> &load : rig.pending)
            load->succeed(snapshotNamed(QStringLiteral("/late")));
        QTRY_VERIFY(restarting.isReady());
    }

    void aDisposedHolderAnnouncesNothing()
    {
        Rig rig;
        rig.startWith(snapshotNamed(QStringLiteral("/ws")));
        QCoro::Task<void> restarting = rig.holder->restart();
        // Counted after restart(), which may have announced its own start; only announcements
        // after dispose() would change the number.
        const int before = rig.notifications;
        // Unlike the test above, the notifier object still exists when the load ends, so its
        // silence has to come from dispose().
        rig.holder->dispose();
        rig.pending.last()->succeed(snapshotNamed(QStringLiteral("/late")));
        QTRY_VERIFY(restarting.isReady());
        QCOMPARE(rig.notifications, before);
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceSnapshotNotifier)
#include "tst_workspace_snapshot_notifier.moc"
