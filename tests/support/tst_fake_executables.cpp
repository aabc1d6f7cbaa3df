/*
 * Starts fake programs through the process layer and compares both the results and the calls the
 * fakes recorded with what was defined. A test builds its own FakeExecutables, defines programs,
 * puts their folder on PATH and only then starts them by bare name. Within a test the order of
 * steps matters, because call numbers and PATH carry over from one step to the next.
 */
#include "platform/process.h"
#include "support/await_task.h"
#include "support/fake_executables.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using platform::ProcessOutcome;
using platform::ProcessRequest;
using platform::ProcessResult;
using namespace std::chrono_literals;

namespace {

// Blocks until the process has ended, for tests that need only the result. The 20 second timeout
// turns a stuck fake into a failed comparison instead of an endless run.
ProcessResult run(const QString &program, const QStringList &arguments = QStringList())
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = 20s;
    return awaitTask(platform::runProcess(request));
}

} // namespace

// The fakes are what every test of tool handling relies on; they are checked through the
// process layer, the way the app starts them.
class TestFakeExecutables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsEachCallExactly()
    {
        FakeExecutables fakes;
        fakes.define(QStringLiteral("git"),
                     FakeBehaviour(FakeResponse::output("ok"))
                         .recordVariables(QStringList{QStringLiteral("CORVANE_A"), QStringLiteral("CORVANE_B")})
                         .recordInput());
        fakes.prependToPath();
        QTemporaryDir work;
        // Each value would break a different careless way of passing or logging arguments: spaces
        // and quotes, a newline that could split a record, an empty argument that could vanish,
        // non-ASCII text, and $HOME, which must arrive unexpanded.
        const QStringList arguments{QStringLiteral("commit"),
                                    QStringLiteral("-m"),
                                    QStringLiteral("two words \"quoted\" 'single'"),
                                    QStringLiteral("line\nbreak"),
                                    QString(),
                                    QStringLiteral("Grüße €"),
                                    QStringLiteral("$HOME"),
                                    QStringLiteral("--flag=a b")};
        ProcessRequest request;
        request.program = QStringLiteral("git");
        request.arguments = arguments;
        request.workingDirectory = work.path();
        request.environment.insert(QStringLiteral("CORVANE_A"), QStringLiteral("value with spaces"));
        request.environment.insert(QStringLiteral("CORVANE_B"), std::nullopt);
        request.standardInput = QByteArray("protocol=https\nhost=example\n\n");
        // Started through a handle rather than run(), because the process id is needed to compare
        // with the one the fake records.
        const auto handle = platform::RunningProcess::start(request);
        const qint64 pid = handle->processId();
        const ProcessResult r = awaitTask(handle->result());
        QVERIFY(r.succeeded());
        QCOMPARE(r.standardOutput, QByteArray("ok"));

        const QList<FakeCall> calls = fakes.calls(QStringLiteral("git"));
        QCOMPARE(calls.size(), 1);
        const FakeCall &call = calls.first();
        QCOMPARE(call.number, 1);
        QCOMPARE(call.arguments, arguments);
        // The recorded directory has symbolic links resolved, so the expected path is resolved
        // too; the temporary folder may be reached through a link.
        QCOMPARE(call.workingDirectory, QFileInfo(work.path()).canonicalFilePath());
        QCOMPARE(call.environment.value(QStringLiteral("CORVANE_A")),
                 std::optional<QString>(QStringLiteral("value with spaces")));
        // Looking up a missing key would also give nullopt, so this check proves that the variable
        // was recorded as unset and not just left out.
        QVERIFY(call.environment.contains(QStringLiteral("CORVANE_B")));
        QCOMPARE(call.environment.value(QStringLiteral("CORVANE_B")), std::nullopt);
        QCOMPARE(call.standardInput, QByteArray("protocol=https\nhost=example\n\n"));
        QCOMPARE(call.processId, pid);
        QCOMPARE(call.childProcessId, 0);
        QCOMPARE(fakes.callCount(QStringLiteral("git")), 1);
        // Asking about a program that was never defined gives zero.
        QCOMPARE(fakes.callCount(QStringLiteral("winget")), 0);
    }

    // Each row gives a command line and the answer expected from the rules in answersByRule().
    // Exit code 3 with "unknown" marks the fallback.
    void answersByRule_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("pattern") << QStringList{"install", "--id", "Git.Git", "-e"} << 0 << QByteArray("installed\n")
                                 << QByteArray();
        QTest::newRow("exact arguments") << QStringList{"list", "--id", "Git.Git"} << 0 << QByteArray("Git.Git 2.45\n")
                                         << QByteArray();
        // The extra -e defeats the whole-list comparison, whereas the pattern row above accepts
        // the same extra argument because its expression is anchored only at the start.
        QTest::newRow("exact arguments do not match a longer list")
            << QStringList{"list", "--id", "Git.Git", "-e"} << 3 << QByteArray() << QByteArray("unknown\n");
        // "install --id Other" fits both the second and the third rule; the second comes first, so
        // the answer is exit code 7 and "boom", not "never".
        QTest::newRow("first matching rule wins")
            << QStringList{"install", "--id", "Other"} << 7 << QByteArray() << QByteArray("boom");
        QTest::newRow("fallback") << QStringList{"--version"} << 3 << QByteArray() << QByteArray("unknown\n");
        QTest::newRow("no arguments") << QStringList{} << 3 << QByteArray() << QByteArray("unknown\n");
    }
    void answersByRule()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        FakeExecutables fakes;
        // Patterns are matched against the arguments joined by spaces, and rules are tried in the
        // order added, so the specific install rule has to stand before the general one.
        fakes.define(QStringLiteral("winget"),
                     FakeBehaviour()
                         .when(QStringLiteral("^install --id Git\\.Git\\b"), FakeResponse::output("installed\n"))
                         .when(QStringLiteral("^install "), FakeResponse::exit(7, QByteArray(), "boom"))
                         .when(QStringLiteral("^install --id Other"), FakeResponse::output("never\n"))
                         .whenArguments(QStringList{"list", "--id", "Git.Git"}, FakeResponse::output("Git.Git 2.45\n"))
                         .otherwise(FakeResponse::exit(3, QByteArray(), "unknown\n")));
        fakes.prependToPath();
        const ProcessResult r = run(QStringLiteral("winget"), arguments);
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.standardOutput, out);
        QCOMPARE(r.standardError, err);
    }

    void successiveCallsAnswerInTurn()
    {
        FakeExecutables fakes;
        fakes.define(
            QStringLiteral("where"),
            FakeBehaviour::inSequence(QList<FakeResponse>{FakeResponse::exit(1), FakeResponse::output("C:\\one\n"),
                                                          FakeResponse::output("C:\\last\n")}));
        fakes.prependToPath();
        QCOMPARE(run(QStringLiteral("where")).exitCode, 1);
        QCOMPARE(run(QStringLiteral("where")).standardOutput, QByteArray("C:\\one\n"));
        QCOMPARE(run(QStringLiteral("where")).standardOutput, QByteArray("C:\\last\n"));
        // The sequence has three answers; the fourth call repeats the last one instead of failing
        // or starting over.
        QCOMPARE(run(QStringLiteral("where")).standardOutput, QByteArray("C:\\last\n"));

        // A redefinition keeps counting: its call rules refer to the program's whole life.
        FakeBehaviour later;
        // Four calls came before the redefinition, so the next is number 5 and meets this rule,
        // and the one after it, number 6, gets the fallback. Had counting restarted, the first
        // answer would be "other".
        later.rules.append(FakeRule{QString(), std::nullopt, 5, FakeResponse::output("fifth\n")});
        later.fallback = FakeResponse::output("other\n");
        fakes.define(QStringLiteral("where"), later);
        QCOMPARE(run(QStringLiteral("where")).standardOutput, QByteArray("fifth\n"));
        QCOMPARE(run(QStringLiteral("where")).standardOutput, QByteArray("other\n"));
        const QList<FakeCall> calls = fakes.calls(QStringLiteral("where"));
        // Four calls before the redefinition and two after it, numbered 1 to 6 without a gap.
        QCOMPARE(calls.size(), 6);
        for (int i = 0; i < calls.size(); ++i)
            QCOMPARE(calls.at(i).number, i + 1);
    }

    void programNamesAndPath()
    {
        FakeExecutables fakes;
        const QString cmd = fakes.define(QStringLiteral("cmd.exe"), FakeResponse::output("cmd\n"));
        fakes.define(QStringLiteral("powershell"), FakeResponse::output("ps\n"));
        QCOMPARE(cmd, QDir(fakes.binDir()).filePath(QStringLiteral("cmd.exe")));
        // Taken before the first change to PATH, as the baseline for both restore checks below.
        const QByteArray pathBefore = qgetenv("PATH");

        // Defining a program does not make it reachable by name until PATH is changed. This relies
        // on the machine having no cmd.exe of its own on PATH.
        QCOMPARE(run(QStringLiteral("cmd.exe")).outcome, ProcessOutcome::failedToStart);
        fakes.prependToPath();
        QCOMPARE(run(QStringLiteral("cmd.exe"), QStringList{"/c", "start"}).standardOutput, QByteArray("cmd\n"));
        // Shows that prepending keeps the machine's programs visible, which gives the opposite
        // check after replacePath() its meaning.
        QVERIFY(!platform::findExecutable(QStringLiteral("sh")).isEmpty());

        // Alone on PATH: the machine's own programs are no longer found, the fakes still run.
        fakes.replacePath();
        QVERIFY(platform::findExecutable(QStringLiteral("sh")).isEmpty());
        QCOMPARE(run(QStringLiteral("powershell")).standardOutput, QByteArray("ps\n"));

        // Removal takes the program away but keeps its record: the count stays at 1 from the run
        // above, and the failed start adds nothing.
        fakes.remove(QStringLiteral("powershell"));
        QCOMPARE(run(QStringLiteral("powershell")).outcome, ProcessOutcome::failedToStart);
        QCOMPARE(fakes.callCount(QStringLiteral("powershell")), 1);

        // One call undoes both the prepending and the replacement.
        fakes.restorePath();
        QCOMPARE(qgetenv("PATH"), pathBefore);
        {
            // No explicit restore here: leaving the scope has to put PATH back by itself.
            FakeExecutables scoped;
            scoped.replacePath();
        }
        QCOMPARE(qgetenv("PATH"), pathBefore);
    }

    void spawnedChildIsRecordedAndEndsWithTheTree()
    {
        FakeExecutables fakes;
        // A response that prints, starts a child and then stays running, so there is a live
        // process tree to end.
        FakeResponse installer = FakeResponse::hang();
        installer.spawnChild = true;
        installer.standardOutput = "working\n";
        fakes.define(QStringLiteral("winget"), installer);
        fakes.prependToPath();

        ProcessRequest request;
        request.program = QStringLiteral("winget");
        request.killGrace = 500ms;
        const auto handle = platform::RunningProcess::start(request);
        // The start returns before the fake has written its record, so this wait must come before
        // first(), which needs a non-empty list.
        QVERIFY(fakes.waitForCalls(QStringLiteral("winget"), 1));
        const FakeCall call = fakes.calls(QStringLiteral("winget")).first();
        // Zero stands for no child, as recordsEachCallExactly() expects, so the id must be
        // positive before it is used in a liveness check.
        QVERIFY(call.childProcessId > 0);
        QVERIFY(processIsAlive(call.childProcessId));
        QVERIFY(processIsAlive(call.processId));
        QVERIFY(handle->isRunning()); // the delay holds the fake

        // The result is awaited before the processes are checked again, since they may still be
        // ending right after kill(). Output printed before the kill must survive in the cancelled
        // result.
        handle->kill();
        const ProcessResult r = awaitTask(handle->result());
        QCOMPARE(r.outcome, ProcessOutcome::cancelled);
        QCOMPARE(r.standardOutput, QByteArray("working\n"));
        QVERIFY(!processIsAlive(call.processId));
        // The fake started this child itself, so its end shows that the kill reached the whole
        // tree and not just the process behind the handle.
        QVERIFY(!processIsAlive(call.childProcessId));
    }

    void createsFilesBeforeAnswering()
    {
        FakeExecutables fakes;
        QTemporaryDir target;
        // Neither Programs nor Tool exists yet, so the fake has to create the folders as well as
        // the file.
        const QString tool = QDir(target.path()).filePath(QStringLiteral("Programs/Tool/tool.exe"));
        FakeResponse install = FakeResponse::output("done\n");
        install.createFiles.append(qMakePair(tool, QByteArray("binary")));
        fakes.define(QStringLiteral("winget"), FakeBehaviour().when(QStringLiteral("^install"), install));
        fakes.prependToPath();

        // "list" fits no rule and gets the default answer, which succeeds. That the file is still
        // absent shows it comes from the matching response, not from define() or from just any
        // call.
        QVERIFY(run(QStringLiteral("winget"), QStringList{"list"}).succeeded());
        QVERIFY(!QFileInfo::exists(tool));
        QVERIFY(run(QStringLiteral("winget"), QStringList{"install"}).succeeded());
        // The run has already ended, so the file must be complete by now.
        QFile file(tool);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("binary"));
    }
};

// Runs the tests with a core application, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestFakeExecutables)
#include "tst_fake_executables.moc"
