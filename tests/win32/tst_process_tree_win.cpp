/*
 * Checks what becomes of a grandchild process when a run is killed, times out, is dropped or ends
 * by itself, and how exit codes come back. The helper program starts the grandchild and writes its
 * process id to a file; the test opens a handle from that id and waits on it to see whether the
 * process is still alive.
 */
#include "platform/process.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

using platform::ProcessOutcome;
using platform::ProcessRequest;
using platform::RunningProcess;

namespace {

QString helper()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(CORVANE_WIN_TEST_HELPER));
}

// The grandchild's handle, once the child has written its id; null when it never did.
HANDLE grandchildOf(const QString &pidFile)
{
    // The helper renames a finished file into place, so once the file exists its id is complete.
    if (!QTest::qWaitFor([&] { return QFile::exists(pidFile); }, 20000))
        return nullptr;
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const DWORD id = file.readAll().trimmed().toULong();
    // The caller owns the handle and has to close it. While it is open, Windows does not give the
    // id to another process.
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
}

// With 0 milliseconds this asks for the state right now; a wait that runs out gives false.
bool endsWithin(HANDLE process, DWORD milliseconds)
{
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

} // namespace

// The Windows process tree: the child runs in a Job Object from its first instruction, so what
// it starts goes down with it, while a run that ends by itself leaves its descendants alone.
class TestProcessTreeWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endingTheRunEndsTheGrandchild_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("kill") << QStringLiteral("kill");
        QTest::newRow("time-out") << QStringLiteral("timeout");
        QTest::newRow("handle dropped") << QStringLiteral("drop");
    }
    void endingTheRunEndsTheGrandchild()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("grandchild.pid"));
        ProcessRequest request;
        request.program = helper();
        request.arguments = {QStringLiteral("spawn"), QDir::toNativeSeparators(pidFile)};
        // The limit must leave the child time to start the grandchild and write its id, or there
        // would be nothing left to observe.
        if (how == QLatin1String("timeout"))
            request.timeout = std::chrono::milliseconds(3000);
        auto run = RunningProcess::start(std::move(request));
        HANDLE grandchild = grandchildOf(pidFile);
        QVERIFY2(grandchild, "the child did not start its grandchild");
        // The grandchild must be alive at this point, otherwise its end below would prove nothing.
        QVERIFY(!endsWithin(grandchild, 0));

        if (how == QLatin1String("drop")) {
            // Dropping the handle leaves no result to await, so this case is judged by the
            // grandchild alone.
            run.reset();
        } else {
            if (how == QLatin1String("kill"))
                run->kill();
            const platform::ProcessResult result = awaitTask(run->result());
            QCOMPARE(result.outcome,
                     how == QLatin1String("kill") ? ProcessOutcome::cancelled : ProcessOutcome::timedOut);
        }
        // The helper waits two minutes by itself, so an end within these ten seconds comes from
        // ending the run.
        const bool ended = endsWithin(grandchild, 10000);
        if (!ended)
            TerminateProcess(grandchild, 1);
        // Closed before the check, because a failing QVERIFY2 returns from the function at once.
        CloseHandle(grandchild);
        QVERIFY2(ended, "the grandchild outlived the run");
    }

    void aRunThatEndsByItselfLeavesItsDescendants()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("grandchild.pid"));
        ProcessRequest request;
        request.program = helper();
        request.arguments = {QStringLiteral("spawn-exit"), QDir::toNativeSeparators(pidFile)};
        auto run = RunningProcess::start(std::move(request));
        const platform::ProcessResult result = awaitTask(run->result());
        QCOMPARE(result.outcome, ProcessOutcome::finished);
        QCOMPARE(result.exitCode, 0);
        // The run object is released before the grandchild is looked at, so its destruction is
        // part of what the grandchild must survive.
        run.reset();
        HANDLE grandchild = grandchildOf(pidFile);
        QVERIFY(grandchild);
        // The job is gone with the run; what the child started keeps running.
        const bool ended = endsWithin(grandchild, 1000);
        TerminateProcess(grandchild, 1);
        CloseHandle(grandchild);
        QVERIFY(!ended);
    }

    void exitCodesArriveAsSigned32BitValues()
    {
        // An NTSTATUS-style code, as a crashing Windows program reports.
        ProcessRequest request;
        request.program = QStringLiteral("cmd.exe");
        // Windows keeps exit codes as unsigned 32-bit numbers, so this one is held as 3221225477
        // and must come back as -1073741819.
        request.arguments = {QStringLiteral("/c"), QStringLiteral("exit -1073741819")};
        request.verbatimLastArgument = true;
        const platform::ProcessResult result = awaitTask(RunningProcess::start(std::move(request))->result());
        // Either outcome is accepted for such a code; what matters is that the number arrives
        // intact.
        QVERIFY2(result.outcome == ProcessOutcome::finished || result.outcome == ProcessOutcome::crashed,
                 qPrintable(result.errorText));
        QCOMPARE(result.exitCode, -1073741819);
    }
};

QTEST_GUILESS_MAIN(TestProcessTreeWin)
#include "tst_process_tree_win.moc"
