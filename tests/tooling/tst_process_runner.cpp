/*
 * Runs the system process runner against small fake programs on the PATH and checks what arrives
 * in the child process and what comes back. Fakes are defined first and put on the PATH, then a
 * DeveloperWorkspaceService built with systemRunnerOptions is asked, and the fakes' own call
 * records are compared. This covers argument boundaries, environment variables, time-outs and the
 * retry through cmd.exe. The last test uses the scripted runner instead, for exit codes that real
 * processes outside Windows cannot return.
 */
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/scripted_process_runner.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/resolve/executable_resolver.h"
#include "windows_like_folders.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

using namespace tooling;

namespace {

// The real runner; nothing here touches a store.
DeveloperWorkspaceServiceOptions systemRunnerOptions()
{
    // Only the runner is set; everything else keeps its default, so a test that needs another
    // value, such as a shorter time-out, changes the returned copy.
    DeveloperWorkspaceServiceOptions options;
    options.processRunner = std::make_shared<platform::SystemProcessRunner>();
    return options;
}

} // namespace

// The real runner against fake programs on a private PATH: what actually reaches a child
// process, and what happens to one that hangs.
class TestProcessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookupListsEveryMatchOnThePath()
    {
        if (platform::isWindows())
            QSKIP("the system's own where answers on Windows");
        WindowsLikeFolders w;
        FakeExecutables first;
        FakeExecutables second;
        const QString a = first.define(QStringLiteral("tool"), FakeResponse::exit(0));
        const QString b = second.define(QStringLiteral("tool"), FakeResponse::exit(0));
        // PATH is replaced, not extended, so a "tool" of the host cannot slip into the result.
        // Neither folder holds a program called where, so the lookup has to be answered by the
        // runner itself.
        w.env.set(QStringLiteral("PATH"), first.binDir() + QDir::listSeparator() + second.binDir());

        platform::SystemProcessRunner runner;
        platform::ProcessRequest request;
        request.program = QStringLiteral("where");
        request.arguments = QStringList{QStringLiteral("tool")};
        platform::ProcessResult result = awaitTask(runner.run(request));
        QVERIFY(result.succeeded());
        // Both matches are expected in PATH order, the folder named first coming first. Stopping
        // at the first match would lose `b`.
        QCOMPARE(ExecutableResolver::parseExecutableLookupOutput(
                     ExecutableResolver::decodeProcessOutput(result.standardOutput)),
                 (QStringList{a, b}));

        // Not finding a program is a normal end with code 1 and no output, which is different from
        // a process that could not be started.
        request.arguments = QStringList{QStringLiteral("missing-tool")};
        result = awaitTask(runner.run(request));
        QVERIFY(result.finished());
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.standardOutput.isEmpty());
    }

    void runCommandThroughRealProcesses()
    {
        WindowsLikeFolders w;
        FakeExecutables fakes;
        fakes.define(QStringLiteral("hvm"),
                     FakeBehaviour()
                         .whenArguments({"version"}, FakeResponse::output("hvm 0.7.1\r\n"))
                         .otherwise(FakeResponse::exit(3, "usage: hvm\r\n")));
        fakes.prependToPath();
        DeveloperWorkspaceService service(systemRunnerOptions());
        QCOMPARE(awaitTask(service.runCommand(QStringLiteral("hvm"), QStringList{"version"})),
                 std::optional<QString>("hvm 0.7.1"));
        // "what ever" must reach the program as one argument despite the space. The fake then
        // exits with 3, and the usage text it prints must not be returned as an answer.
        QCOMPARE(awaitTask(service.runCommand(QStringLiteral("hvm"), QStringList{"what ever"})), std::nullopt);
        QCOMPARE(fakes.calls(QStringLiteral("hvm")).at(1).arguments, QStringList{"what ever"});
    }

    // A probe that outlives its time-out is ended with its whole tree, not left running.
    void hangingProbeIsEndedWithItsChildren()
    {
        WindowsLikeFolders w;
        FakeExecutables fakes;
        FakeResponse hang = FakeResponse::hang();
        // The fake starts a child of its own, so ending just the direct process would leave that
        // child running and fail the last check.
        hang.spawnChild = true;
        fakes.define(QStringLiteral("hvm"), hang);
        fakes.prependToPath();
        DeveloperWorkspaceServiceOptions options = systemRunnerOptions();
        // Short, so that the test is quick, yet long enough for the fake to start and record its
        // process ids.
        options.probeTimeout = std::chrono::milliseconds(1500);
        DeveloperWorkspaceService service(options);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(awaitTask(service.runCommand(QStringLiteral("hvm"), QStringList{"version"})), std::nullopt);
        // A generous bound for slow machines. It only tells a wait that ends apart from one that
        // does not.
        QVERIFY2(clock.elapsed() < 60000, "the wait ends with the time-out");
        const FakeCall call = fakes.calls(QStringLiteral("hvm")).value(0);
        // Without these two checks, a fake that never ran would pass: value(0) would be an empty
        // record, and its ids would name no process.
        QVERIFY(call.processId != 0);
        QVERIFY(call.childProcessId != 0);
        // Processes may vanish a moment after the run has returned, so this polls for up to ten
        // seconds instead of looking once.
        QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(call.processId), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(call.childProcessId), 10000);
    }

    // The PowerShell query arrives as one argument, quotes, braces and "$_" intact.
    void powerShellQueryReachesPowerShellUnchanged()
    {
        WindowsLikeFolders w;
        FakeExecutables fakes;
        fakes.define(QStringLiteral("powershell"),
                     FakeBehaviour()
                         .when(QStringLiteral("-Name 'Claude' "),
                               FakeResponse::output("C:\\Program Files\\WindowsApps\\Claude_1\r\n"))
                         .otherwise(FakeResponse::exit(0)));
        fakes.prependToPath();
        DeveloperWorkspaceService service(systemRunnerOptions());
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(QStringLiteral("claude-desktop"))),
                 std::optional<QString>("C:\\Program Files\\WindowsApps\\Claude_1"));
        const QList<FakeCall> calls = fakes.calls(QStringLiteral("powershell"));
        // The first query already found a path, so no further one may be started.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(
            calls.front().arguments,
            (QStringList{"-NoProfile", "-Command",
                         "(Get-AppxPackage -Name 'Claude' | Select-Object -First 1 -ExpandProperty InstallLocation)"}));

        // For this app the fake exits with 0 and prints nothing. An empty answer counts as not
        // found, so the service works through its whole series of queries.
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(QStringLiteral("codex-desktop"))), std::nullopt);
        // Skips the single call made for Claude. Of the four that remain, index 2 is the third
        // query, and its argument 2 is the text after "-NoProfile" and "-Command".
        const QList<FakeCall> codexCalls = fakes.calls(QStringLiteral("powershell")).mid(1);
        QCOMPARE(codexCalls.size(), 4);
        QCOMPARE(codexCalls.at(2).arguments.at(2),
                 QStringLiteral(
                     "(Get-AppxPackage | Where-Object { $_.PackageFullName -like '*Codex*' } | Select-Object -First "
                     "1 -ExpandProperty InstallLocation)"));
    }

    // nvm started directly fails; the same command through cmd.exe gets the nvm variables and
    // its answer is used.
    void nvmRetryThroughCmdWithRealProcesses()
    {
        WindowsLikeFolders w;
        FakeExecutables fakes;
        FakeBehaviour nvm = FakeResponse::exit(1, "", "ERROR: no console\r\n");
        // The fakes record these two variables with each call, so the environments of both
        // attempts can be compared below.
        nvm.recordVariables({"NVM_HOME", "NVM_SYMLINK"});
        const QString nvmPath = fakes.define(QStringLiteral("nvm"), nvm);
        FakeBehaviour cmd =
            FakeBehaviour()
                .when(QStringLiteral("^/s /c \"\".*nvm\" current\"$"), FakeResponse::output("v22.14.0\r\n"))
                .otherwise(FakeResponse::exit(1));
        cmd.recordVariables({"NVM_HOME", "NVM_SYMLINK"});
        fakes.define(QStringLiteral("cmd.exe"), cmd);
        fakes.prependToPath();

        DeveloperWorkspaceService service(systemRunnerOptions());
        QCOMPARE(awaitTask(service.runWindowsNvmCommand(QStringList{"current"})), std::optional<QString>("v22.14.0"));
        const QList<FakeCall> cmdCalls = fakes.calls(QStringLiteral("cmd.exe"));
        QCOMPARE(cmdCalls.size(), 1);
        QCOMPARE(cmdCalls.front().arguments, (QStringList{"/s", "/c", "\"\"" + nvmPath + "\" current\""}));
        // The fake nvm lies directly in the bin folder and has no settings.txt beside it, so that
        // folder itself becomes the home.
        QCOMPARE(cmdCalls.front().environment.value("NVM_HOME"), std::optional<QString>(fakes.binDir()));
        QCOMPARE(fakes.calls(QStringLiteral("nvm")).front().environment, cmdCalls.front().environment);
    }

    // Windows codes beyond 255 only exist above the process layer: the scripted runner keeps
    // them as the signed 32-bit value.
    void scriptedRunnerKeepsWindowsExitCodes()
    {
        ScriptedProcessRunner runner;
        // 0x8A150011 does not fit a positive int and becomes negative. The cast back to quint32
        // below restores the same 32 bits, which shows that nothing was cut to 8 bits.
        runner.answer(QStringLiteral("winget"), QStringList{"install"},
                      ScriptedProcessRunner::exited(int(0x8A150011u)));
        runner.answer(QStringLiteral("powershell"), ScriptedProcessRunner::exited(1223));
        platform::ProcessRequest request;
        request.program = QStringLiteral("winget");
        request.arguments = QStringList{"install"};
        QCOMPARE(quint32(awaitTask(runner.run(request)).exitCode), 0x8A150011u);
        // Only "install" is scripted for winget. Other arguments give a start failure, not an exit
        // code, but the request is still recorded: two winget calls and three in total.
        request.arguments = QStringList{"upgrade"};
        QCOMPARE(awaitTask(runner.run(request)).outcome, platform::ProcessOutcome::failedToStart);
        request.program = QStringLiteral("powershell");
        QCOMPARE(awaitTask(runner.run(request)).exitCode, 1223);
        QCOMPARE(runner.callCount(QStringLiteral("winget")), 2);
        QCOMPARE(runner.calls().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_process_runner.moc"
