// The install and removal executor against fake winget, PowerShell and Git Bash programs.

#include "install_fixture.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/scripted_process_runner.h"
#include "support/test_environment.h"

#include "support/fake_http_server.h"

#include "core/settings/build_settings.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/install/install_texts.h"
#include "tooling/install/winget_commands.h"
#include "tooling/wsl/wsl_texts.h"

#include <QCryptographicHash>

#include <QtTest>

using namespace tooling;
using core::DeveloperToolInstallState;

namespace {

// Wraps a fixed answer in the coroutine shape of the handler. A coroutine lambda reads its
// captures from the closure and not from its own frame, so an added co_await before the read of
// path would need the std::function to outlive the task. std::nullopt plays a machine without Git
// Bash.
std::function<QCoro::Task<std::optional<QString>>()> gitBashAt(std::optional<QString> path)
{
    return [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
}

// Replaces just the Git Bash lookup and leaves the other handlers and plan sources as default
// constructed. Tests that need more set them on the returned object before they hand it to
// InstallerUnderTest.
ToolInstallerOptions withGitBash(std::optional<QString> path)
{
    ToolInstallerOptions options;
    options.handlers.resolveGitBashExecutable = gitBashAt(std::move(path));
    return options;
}

// Matches the bare program name exactly. An elevated winget run does not match, because there the
// started program is PowerShell and winget appears just inside its command text.
bool isWinget(const platform::ProcessRequest &request)
{
    return request.program == QLatin1String("winget");
}

// Compares the end of the program, so a bare "powershell.exe" and one with a full path in front
// both match.
bool isPowerShell(const platform::ProcessRequest &request)
{
    return request.program.endsWith(QLatin1String("powershell.exe"));
}

} // namespace

// Qt Test calls the private slots as tests on a single object and runs init() and cleanup() around
// each of them, and around each data row too. A slot ending in _data fills the table for the slot
// of the same name, so the two names must stay paired.
class ToolInstallerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void wingetInstallReportsEveryLine();
    void wingetOutcomes_data();
    void wingetOutcomes();
    void gitBashIsCheckedBeforeTheFirstStep();
    void nvmAlreadySetUpNeedsNoGitBash();
    void emptyAndroidPlanIsSetUpOnlyWithItsTopic_data();
    void emptyAndroidPlanIsSetUpOnlyWithItsTopic();
    void elevatedRemovalRunsThroughPowerShell();
    void dockerHints_data();
    void dockerHints();
    void npmFallbackRunsAfterAFailedWinget();
    void npmFallbackSkippedWhenWingetInstalledTheTool();
    void editorInstallsEndWithTheExtension_data();
    void editorInstallsEndWithTheExtension();
    void cancelDuringWingetEndsTheTreeAndNothingFollows();
    void cancelDuringScriptEndsTheTreeAndRemovesTheFolder();
    void gitBashScriptRunsInAPrivateFolderThatIsRemoved_data();
    void gitBashScriptRunsInAPrivateFolderThatIsRemoved();
    void gitBashScriptFailedStartRemovesTheFolder();
    void gitBashScriptWithoutGitBashRaisesAProcessError();
    void removalWithScriptStepsNeedsGitBash();
    void serviceHandsOperationsToTheExecutor();
    void serviceRunsTheTopicsSteps();
    void serviceRunsScriptsOnlyInGitForWindowsBash();
    void cvInstallsThroughTheExecutor_data();
    void cvInstallsThroughTheExecutor();

private:
    // These members are rebuilt for each test or row, so no PATH change, call log or temporary
    // folder carries over. The fakes come up after the environment and go before it.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeExecutables> m_fakes;
    QString m_bash;
};

void ToolInstallerTest::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // The private script folders are created under the temporary folder. Pointing TMPDIR into the
    // test environment lets shellFolders() find leftovers of this test without seeing folders of
    // other programs on the machine.
    m_env->set(QStringLiteral("TMPDIR"), m_env->temp());
    m_fakes = std::make_unique<FakeExecutables>();
    m_bash = writeGitBashWrapper(m_fakes->binDir());
    // The system's tools stay reachable behind the fakes: the scripts need coreutils.
    m_fakes->prependToPath();
}

void ToolInstallerTest::cleanup()
{
    // Releases in the reverse order of init(), so the fakes are gone before the environment they
    // were set up in.
    m_fakes.reset();
    m_env.reset();
}

void ToolInstallerTest::wingetInstallReportsEveryLine()
{
    // The output has an empty line between its two texts and a separate line on standard error.
    // The checks below expect both streams to arrive as messages and the empty line to be dropped.
    m_fakes->define(QStringLiteral("winget"),
                    FakeResponse::exit(0, "Found Git [Git.Git]\n\nSuccessfully installed\n", "warn\n"));
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(std::nullopt));
    const RecordedSession recorded = recordSession(under.installer.installTool(QStringLiteral("git")));
    QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::success);
    QCOMPARE(recorded.messages().first(), QStringLiteral("Starte: Git installieren"));
    // A winget step announces itself twice: first with the start prefix, then with its bare title.
    // Messages 0 and 1 are therefore fixed, while the order between standard output and standard
    // error is not, which is why the lines after them are looked up with contains().
    QCOMPARE(recorded.messages().at(1), QStringLiteral("Git installieren"));
    QVERIFY(recorded.messages().contains(QStringLiteral("Found Git [Git.Git]")));
    QVERIFY(recorded.messages().contains(QStringLiteral("warn")));
    QVERIFY(!recorded.messages().contains(QString()));
    QCOMPARE(recorded.messages().last(), install_texts::installDone);
    QCOMPARE(m_fakes->calls(QStringLiteral("winget")).first().arguments,
             wingetInstallArguments("Git.Git", std::nullopt));
}

void ToolInstallerTest::wingetOutcomes_data()
{
    QTest::addColumn<bool>("removal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("succeeds");
    // The meaning depends on succeeds. For a success this is the line just before the closing done
    // message; for a failure it is the closing message itself.
    QTest::addColumn<QString>("lastLine");
    // This row and the next have no output, so the exit code alone must turn a non-zero result
    // into a success.
    QTest::newRow("no upgrade code") << false << -1978335135 << QByteArray() << true
                                     << install_texts::wingetAlreadyInstalled;
    QTest::newRow("existing package code")
        << false << -1978335189 << QByteArray() << true << install_texts::wingetAlreadyInstalled;
    // Exit code 1 is a failure in the next row, so here the text makes the difference. The odd
    // capitals check that the text is matched without regard to case.
    QTest::newRow("already installed text") << false << 1 << QByteArray("Package ALREADY Installed\n") << true
                                            << install_texts::wingetAlreadyInstalledNoUpgrade;
    QTest::newRow("plain failure") << false << 1 << QByteArray("Installer failed\n") << false
                                   << "Fehlgeschlagen bei: Git installieren (Exit-Code 1)";
    // A large negative code close to the accepted ones still fails. Being a winget code is not
    // enough; it has to be one of the codes treated as already installed.
    QTest::newRow("unknown winget code") << false << -1978335212 << QByteArray() << false
                                         << "Fehlgeschlagen bei: Git installieren (Exit-Code -1978335212)";
    // Removing something that is not there has reached its goal, so this text turns exit code 1
    // into a success. The next row shows that another text with a non-zero code stays a failure.
    QTest::newRow("removal of an absent package")
        << true << 1 << QByteArray("No installed package found\n") << true << install_texts::wingetAlreadyAbsent;
    QTest::newRow("removal failure") << true << 5 << QByteArray("Access denied\n") << false
                                     << "Git deinstallieren fehlgeschlagen (Exit-Code 5).";
}

void ToolInstallerTest::wingetOutcomes()
{
    QFETCH(bool, removal);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(bool, succeeds);
    QFETCH(QString, lastLine);
    // Codes beyond 255 only come through a runner above the process layer.
    auto runner = std::make_shared<ScriptedProcessRunner>();
    // The scripted runner does not stream: the rule hands the output over as lines.
    runner->on([output, exitCode](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        // Returning std::nullopt declines the request, so this rule gives no made-up answer to a
        // program other than winget.
        if (!isWinget(request))
            return std::nullopt;
        // Splitting "Installer failed\n" gives two parts, the text and an empty one after the line
        // break, and empty output gives one empty part. The installer therefore also receives
        // empty lines here.
        for (const QByteArray &line : output.split('\n'))
            request.onLine(platform::ProcessChannel::standardOutput, QString::fromUtf8(line));
        return ScriptedProcessRunner::exited(exitCode);
    });
    InstallerUnderTest under(runner, withGitBash(std::nullopt));
    const RecordedSession recorded = recordSession(removal ? under.installer.uninstallTool(QStringLiteral("git"))
                                                           : under.installer.installTool(QStringLiteral("git")));
    QCOMPARE(recorded.outcome.state(),
             succeeds ? DeveloperToolInstallState::success : DeveloperToolInstallState::failure);
    const QStringList messages = recorded.messages();
    if (succeeds) {
        QCOMPARE(messages.last(), removal ? install_texts::uninstallDone : install_texts::installDone);
        // For exit code 1 with "Package ALREADY Installed" the list ends with
        // wingetAlreadyInstalledNoUpgrade and then installDone, so the explanation sits at size -
        // 2. A failure has no done message and ends with the explanation.
        QCOMPARE(messages.at(messages.size() - 2), lastLine);
    } else {
        QCOMPARE(messages.last(), lastLine);
    }
    // Each message but the last belongs to a running event, so a session closes with exactly one
    // final state. With five messages, four must be running.
    QCOMPARE(recorded.countOf(DeveloperToolInstallState::running), messages.size() - 1);
}

// The cursor plan contains a step that needs Git Bash. The check has to come before the whole plan
// and not before that step, or winget would already have changed the machine when the installation
// gives up.
void ToolInstallerTest::gitBashIsCheckedBeforeTheFirstStep()
{
    m_fakes->define(QStringLiteral("winget"), FakeResponse::exit(0));
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(std::nullopt));
    const RecordedSession recorded = recordSession(under.installer.installTool(QStringLiteral("cursor")));
    QCOMPARE(recorded.messages(), QStringList{install_texts::gitBashMissing});
    QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::failure);
    // winget is defined above although it must not run: a wrong start would then show up as a
    // recorded call.
    QCOMPARE(m_fakes->callCount(QStringLiteral("winget")), 0);

    // An id without a plan is reported before Git Bash is looked at.
    const RecordedSession unknown = recordSession(under.installer.installTool(QStringLiteral("nothing")));
    QCOMPARE(unknown.messages(), QStringList{QStringLiteral("Für \"nothing\" ist keine Installation hinterlegt.")});
}

// An nvm that is already set up ends the session with one success message. Git Bash is absent on
// purpose: if its check came before the nvm check, the message would be gitBashMissing.
void ToolInstallerTest::nvmAlreadySetUpNeedsNoGitBash()
{
    // The fake picks its answer by a pattern on the arguments: "current" reports the version and
    // anything else just exits with 0. The node fake below reports the same version, so the two
    // agree.
    m_fakes->define(QStringLiteral("nvm"),
                    FakeBehaviour()
                        .when(QStringLiteral("^current"), FakeResponse::output("v22.14.0\n"))
                        .otherwise(FakeResponse::exit(0)));
    m_fakes->define(QStringLiteral("node"), FakeResponse::output("v22.14.0\n"));
    // init() merely puts the fakes in front of the system's tools. Here PATH is replaced, so that
    // an nvm or node installed on the test machine cannot influence the result.
    m_fakes->replacePath();
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(std::nullopt));
    const RecordedSession recorded = recordSession(under.installer.installTool(QStringLiteral("nvm")));
    QCOMPARE(recorded.messages(), QStringList{install_texts::nvmAlreadySetUp});
    QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::success);
}

void ToolInstallerTest::emptyAndroidPlanIsSetUpOnlyWithItsTopic_data()
{
    QTest::addColumn<bool>("withTopic");
    // The state is stored as int and compared as int, so the table does not rely on Qt's meta-type
    // system knowing the enum.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("the topic finds nothing to do")
        << true << int(DeveloperToolInstallState::success) << install_texts::androidSdkAlreadySetUp;
    QTest::newRow("without the topic there is no plan")
        << false << int(DeveloperToolInstallState::failure)
        << QStringLiteral("Für \"android-sdk\" ist keine Installation hinterlegt.");
}

void ToolInstallerTest::emptyAndroidPlanIsSetUpOnlyWithItsTopic()
{
    QFETCH(bool, withTopic);
    QFETCH(int, state);
    QFETCH(QString, message);
    ToolInstallerOptions options = withGitBash(std::nullopt);
    // A source that returns an empty list and a source that is not set mean different things: the
    // first says there is nothing left to do, the second that nobody can make a plan. If both were
    // treated as an empty plan, a missing source would be reported as a finished setup.
    if (withTopic)
        options.planSources.androidSdkSteps = []() -> QCoro::Task<QList<InstallStep>> {
            co_return QList<InstallStep>{};
        };
    InstallerUnderTest under(std::make_shared<ScriptedProcessRunner>(), std::move(options));
    const RecordedSession recorded = recordSession(under.installer.installTool(QStringLiteral("android-sdk")));
    QCOMPARE(recorded.messages(), QStringList{message});
    QCOMPARE(int(recorded.outcome.state()), state);
}

void ToolInstallerTest::elevatedRemovalRunsThroughPowerShell()
{
    // A fake keeps only the low byte of 1223 (199); the code itself is covered by dockerHints.
    m_fakes->define(QStringLiteral("powershell"), FakeResponse::exit(199));
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(std::nullopt));
    const RecordedSession recorded = recordSession(under.installer.uninstallTool(QStringLiteral("docker")));
    QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::failure);
    QVERIFY(recorded.messages().contains(install_texts::elevatedUninstallHint));
    QCOMPARE(recorded.messages().last(),
             QStringLiteral("Docker Desktop deinstallieren fehlgeschlagen (Exit-Code 199)."));
    // Elevation goes through exactly one PowerShell call whose last argument is the complete
    // winget command, with true selecting the removal. The fake winget count below stays at 0
    // because winget is not started directly as well.
    const QList<FakeCall> calls = m_fakes->calls(QStringLiteral("powershell"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().arguments,
             (QStringList{"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                          buildElevatedWingetPowerShellCommand("Docker.DockerDesktop", std::nullopt, true)}));
    QCOMPARE(m_fakes->callCount(QStringLiteral("winget")), 0);
}

void ToolInstallerTest::dockerHints_data()
{
    QTest::addColumn<int>("exitCode");
    // An empty hint means that no extra line is expected between the elevation notice and the
    // failure message.
    QTest::addColumn<QString>("hint");
    QTest::newRow("UAC refused") << 1223 << install_texts::dockerUacRefusedHint;
    QTest::newRow("installer failed") << -5 << install_texts::dockerInstallerFailedHint;
    QTest::newRow("other") << 3 << QString();
}

void ToolInstallerTest::dockerHints()
{
    QFETCH(int, exitCode);
    QFETCH(QString, hint);
    auto runner = std::make_shared<ScriptedProcessRunner>();
    runner->on([exitCode](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        if (!isPowerShell(request))
            return std::nullopt;
        return ScriptedProcessRunner::exited(exitCode);
    });
    // This path is not run in this test. It just has to exist as an answer, so that the Git Bash
    // check lets the plan begin.
    ToolInstallerOptions options = withGitBash(QStringLiteral("/git/bin/bash.exe"));
    // The handlers capture these counters by reference. They are declared before the installer
    // under test and are therefore destroyed after it.
    int wslRuns = 0;
    int settingsApplied = 0;
    // Stands in for the WSL step. The 0 it returns lets the plan go on to Docker Desktop, and its
    // line must appear between the two start messages.
    options.handlers.runWslEnsureStep = [&wslRuns](InstallLineCallback onLine) -> QCoro::Task<int> {
        ++wslRuns;
        onLine(QStringLiteral("WSL bereit"));
        co_return 0;
    };
    options.handlers.applyDockerFirstRunSettings = [&settingsApplied]() -> QCoro::Task<void> {
        ++settingsApplied;
        co_return;
    };
    options.handlers.runDockerEnsureStep = [](InstallUserActionLineCallback) -> QCoro::Task<int> { co_return 0; };
    // Docker Desktop is reported as absent, so the test does not depend on what is installed on
    // the machine that runs it.
    options.planSources.windowsDockerDesktopExists = []() -> QCoro::Task<bool> { co_return false; };
    InstallerUnderTest under(runner, options);
    const RecordedSession recorded = recordSession(under.installer.installTool(QStringLiteral("docker")));

    QStringList expected{QStringLiteral("Starte: WSL2-Backend vorbereiten"), QStringLiteral("WSL bereit"),
                         QStringLiteral("Starte: Docker Desktop installieren"),
                         QStringLiteral("Docker Desktop installieren"), install_texts::elevatedInstallHint};
    // The hint goes before the closing failure line. For exit code 1223 the list ends with
    // dockerUacRefusedHint and then "(Exit-Code 1223)"; for 3 the failure line follows the
    // elevation notice directly.
    if (!hint.isEmpty())
        expected << hint;
    expected << QStringLiteral("Fehlgeschlagen bei: Docker Desktop installieren (Exit-Code %1)").arg(exitCode);
    QCOMPARE(recorded.messages(), expected);
    QCOMPARE(wslRuns, 1);
    // The first-run settings are applied once in each row, although the Docker Desktop installer
    // returns a non-zero code in all of them.
    QCOMPARE(settingsApplied, 1);
    QCOMPARE(runner->callsTo(QStringLiteral("winget")).size(), 0);
}

void ToolInstallerTest::npmFallbackRunsAfterAFailedWinget()
{
    auto runner = std::make_shared<ScriptedProcessRunner>();
    runner->on([](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        if (!isWinget(request))
            return std::nullopt;
        // Only the Claude Code package fails. Other winget packages must succeed, because the
        // fallback itself installs nvm-windows through winget.
        return ScriptedProcessRunner::exited(request.arguments.contains(QStringLiteral("Anthropic.ClaudeCode")) ? 1
                                                                                                                : 0);
    });
    QStringList scripts;
    runner->on([&scripts](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        if (request.program != QLatin1String("/git/bin/bash.exe"))
            return std::nullopt;
        // Bash is called with -l and then the script's path, so the script is argument 1. It has
        // to be read inside the rule, while the call is still running, because the script's folder
        // is removed once the step ends.
        QFile file(request.arguments.value(1));
        if (!file.open(QIODevice::ReadOnly))
            return ScriptedProcessRunner::exited(99);
        scripts << QString::fromUtf8(file.readAll());
        return ScriptedProcessRunner::exited(0);
    });
    InstallerUnderTest under(runner, withGitBash(QStringLiteral("/git/bin/bash.exe")));
    const RecordedSession recorded = recordSession(under.installer.installTool(QStringLiteral("claude")));
    QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::success);
    const QStringList messages = recorded.messages();
    QVERIFY(messages.contains(QStringLiteral(
        "Claude Code CLI installieren (winget): winget fehlgeschlagen (Exit-Code 1) – versuche npm-Fallback...")));
    // Keeps just the start messages, so the comparison below checks which steps ran and in which
    // order without depending on the lines between them.
    QStringList starts;
    for (const QString &message : messages) {
        if (message.startsWith(install_texts::installStartPrefix))
            starts << message;
    }
    QCOMPARE(starts,
             (QStringList{"Starte: Claude Code CLI installieren (winget)", "Starte: nvm-windows installieren",
                          "Starte: nvm-windows PATH einrichten", "Starte: Node.js 22.14.0 über nvm einrichten",
                          "Starte: Claude Code CLI über npm installieren"}));
    QCOMPARE(messages.last(), install_texts::installDone);
    // Five steps start. The first two are winget calls, so three scripts remain: the nvm-windows
    // PATH, Node.js and the npm package. The failed first step does not spoil the result, since
    // the session still ends with installDone.
    QCOMPARE(scripts.size(), 3);
    // The package name reaches the script as a single-quoted shell variable, so the shell takes
    // its characters literally.
    QVERIFY(scripts.last().contains(QStringLiteral("cv_npm_package='@anthropic-ai/claude-code'")));
    QCOMPARE(runner->callsTo(QStringLiteral("/git/bin/bash.exe")).first().arguments.first(), QStringLiteral("-l"));
}

void ToolInstallerTest::npmFallbackSkippedWhenWingetInstalledTheTool()
{
    m_fakes->define(QStringLiteral("winget"), FakeResponse::exit(0));
    // This fake makes the claude command findable after winget has reported success. Finding it is
    // what lets the executor skip the npm steps.
    m_fakes->define(QStringLiteral("claude"), FakeResponse::exit(0));
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(m_bash));
    const RecordedSession recorded = recordSession(under.installer.installTool(QStringLiteral("claude")));
    QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::success);
    const QStringList messages = recorded.messages();
    QCOMPARE(messages.at(messages.size() - 2),
             QStringLiteral("Claude Code CLI installieren (winget): Tool gefunden – npm-Fallback übersprungen."));
    QCOMPARE(messages.last(), install_texts::installDone);
    // One winget call means that nvm-windows was not installed either, and the missing bash.log
    // shows that no script ran. Together they prove that the whole fallback was skipped and not
    // just its last step.
    QCOMPARE(m_fakes->callCount(QStringLiteral("winget")), 1);
    QVERIFY(!QFile::exists(m_fakes->binDir() + QStringLiteral("/bash.log")));
}

void ToolInstallerTest::editorInstallsEndWithTheExtension_data()
{
    QTest::addColumn<QString>("toolId");
    // The handler returns nothing but these lines, so the executor has to judge success from them.
    // "VS Code: installiert" ends with installDone, while "Cursor: fehlgeschlagen (Exit-Code 1)"
    // ends with extensionInstallFailed even though winget returned 0.
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("code installed") << "code" << QStringList{"VS Code: installiert"} << true;
    QTest::newRow("cursor failed") << "cursor" << QStringList{"Cursor: fehlgeschlagen (Exit-Code 1)"} << false;
}

void ToolInstallerTest::editorInstallsEndWithTheExtension()
{
    QFETCH(QString, toolId);
    QFETCH(QStringList, results);
    QFETCH(bool, succeeds);
    auto runner = std::make_shared<ScriptedProcessRunner>();
    runner->answer(QStringLiteral("winget"), ScriptedProcessRunner::exited(0));
    ToolInstallerOptions options = withGitBash(QStringLiteral("/git/bin/bash.exe"));
    QStringList editorsAsked;
    // Plays the extension topic: it notes which editors it was asked for and sends one progress
    // line through the producer it is given. That line must show up in the same session as the
    // winget messages.
    options.handlers.installEditorExtension = [&editorsAsked,
                                               results](ToolInstallSessionProducer producer, QStringList editors,
                                                        std::function<bool()> isCancelled) -> QCoro::Task<QStringList> {
        editorsAsked = editors;
        if (!isCancelled())
            producer.running(QStringLiteral("extension line"));
        co_return results;
    };
    InstallerUnderTest under(runner, options);
    const RecordedSession recorded = recordSession(under.installer.installTool(toolId));
    // The extension is installed just for the editor that was requested, not for others that may
    // be present.
    QCOMPARE(editorsAsked, QStringList{toolId});
    const QStringList messages = recorded.messages();
    QVERIFY(messages.contains(install_texts::extensionInstallVsix));
    QVERIFY(messages.contains(QStringLiteral("extension line")));
    QCOMPARE(messages.last(), succeeds ? install_texts::installDone : install_texts::extensionInstallFailed);
}

void ToolInstallerTest::cancelDuringWingetEndsTheTreeAndNothingFollows()
{
    // The fake prints a line, starts a child and then does not end by itself. The child matters
    // because killing just winget would leave an installer running that winget had started.
    FakeResponse hang = FakeResponse::hang();
    hang.spawnChild = true;
    hang.standardOutput = "Downloading\n";
    m_fakes->define(QStringLiteral("winget"), hang);
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(std::nullopt));
    const ToolInstallSession session = under.installer.installTool(QStringLiteral("git"));
    QList<ToolInstallProgress> events;
    // The callback fills events by reference, so the list is declared before the task that may
    // still report into it.
    auto outcome = session.outcome([&events](const ToolInstallProgress &event) { events << event; });
    QVERIFY(m_fakes->waitForCalls(QStringLiteral("winget"), 1, 20000));
    const FakeCall call = m_fakes->calls(QStringLiteral("winget")).first();
    // The child must be known before the cancel. With an id of 0 the check at the end, that the
    // child is gone, would say nothing.
    QVERIFY(call.childProcessId != 0);
    QTRY_VERIFY_WITH_TIMEOUT(events.size() >= 2, 20000);

    // Cancelling twice is deliberate: the second request must not add another final event, and the
    // count below has to stay at 1.
    session.requestCancel();
    session.requestCancel();
    const ToolInstallOutcome result = awaitTask(std::move(outcome));
    QCOMPARE(result.state(), DeveloperToolInstallState::cancelled);
    int cancelled = 0;
    // A killed winget ends like a failed one. Its exit must not be reported as a failed step, nor
    // may the session claim to be done, once the user has cancelled.
    for (const ToolInstallProgress &event : events) {
        cancelled += event.state == DeveloperToolInstallState::cancelled ? 1 : 0;
        QVERIFY(!event.message.contains(QStringLiteral("Fehlgeschlagen")));
        QVERIFY(event.message != install_texts::installDone);
    }
    QCOMPARE(cancelled, 1);
    QCOMPARE(events.last().message, install_texts::installCancelled);
    // The session may report the cancel before the system has ended the processes, so their end is
    // polled for up to 20 seconds instead of being checked once.
    QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(call.processId), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(call.childProcessId), 20000);
}

void ToolInstallerTest::cancelDuringScriptEndsTheTreeAndRemovesTheFolder()
{
    // The image removal script runs "docker rmi", which hangs here with a child of its own.
    FakeResponse hang = FakeResponse::hang();
    hang.spawnChild = true;
    m_fakes->define(QStringLiteral("docker"), hang);
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(m_bash));
    const ToolInstallSession session = under.installer.uninstallTool(QStringLiteral("code-server"));
    QList<ToolInstallProgress> events;
    auto outcome = session.outcome([&events](const ToolInstallProgress &event) { events << event; });
    QVERIFY(m_fakes->waitForCalls(QStringLiteral("docker"), 1, 20000));
    const FakeCall call = m_fakes->calls(QStringLiteral("docker")).first();
    QCOMPARE(call.arguments, (QStringList{"rmi", "codercom/code-server:latest"}));
    // The script's folder must exist while docker hangs. Without this check the empty folder list
    // at the end would also pass if no folder had ever been created.
    QCOMPARE(shellFolders(m_env->temp()).size(), 1);

    session.requestCancel();
    QCOMPARE(awaitTask(std::move(outcome)).state(), DeveloperToolInstallState::cancelled);
    QCOMPARE(events.last().message, install_texts::uninstallCancelled);
    // Removal messages write "fehlgeschlagen" in lower case, as in "Git deinstallieren
    // fehlgeschlagen (Exit-Code 5).", while failed install steps begin with a capital. contains()
    // respects case, so this spelling is the one that fits here.
    for (const ToolInstallProgress &event : events)
        QVERIFY(!event.message.contains(QStringLiteral("fehlgeschlagen")) &&
                event.message != install_texts::uninstallDone);
    QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(call.processId), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(call.childProcessId), 20000);
    // The stream closes when the killed step returns, and the folder goes with it.
    QTRY_VERIFY_WITH_TIMEOUT(shellFolders(m_env->temp()).isEmpty(), 20000);
}

void ToolInstallerTest::gitBashScriptRunsInAPrivateFolderThatIsRemoved_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    // The script reports on itself: the folder it lies in, that folder's mode, and one line on
    // standard error. The folder is gone when the call returns, so its mode can only be learned
    // from inside.
    QTest::newRow("success")
        << "echo \"dir:$(dirname \"$0\")\"\nstat -c 'mode:%a' \"$(dirname \"$0\")\"\necho oops >&2\n"
        << 0;
    // The same script with a non-zero end, to show that the folder is removed after a failing
    // script as well.
    QTest::newRow("failure")
        << "echo \"dir:$(dirname \"$0\")\"\nstat -c 'mode:%a' \"$(dirname \"$0\")\"\necho oops >&2\n"
           "exit 3\n"
        << 3;
}

void ToolInstallerTest::gitBashScriptRunsInAPrivateFolderThatIsRemoved()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(m_bash));
    QStringList lines;
    // A script that ran and failed hands back its exit code as the result. An exception is kept
    // for a bash that could not be found or started, as the next two tests show.
    const int code = awaitTask(
        under.installer.runWindowsGitBashScript(script, [&lines](const QString &line) { lines << line; }, {}));
    QCOMPARE(code, exitCode);
    QVERIFY(lines.contains(QStringLiteral("oops")));
    // Mode 700 gives access to the owner alone, so other users of the machine can neither read nor
    // replace the script while it runs.
    QVERIFY(lines.contains(QStringLiteral("mode:700")));
    // The folder line comes first, and mid(4) cuts off the four characters of "dir:", so
    // "dir:/tmp/x" becomes "/tmp/x". A new output line in front of it in the script would break
    // this.
    const QString folder = lines.first().mid(4);
    QVERIFY2(QFileInfo(folder).fileName().startsWith(QStringLiteral("corvane-app-shell-")), qPrintable(folder));
    QCOMPARE(QFileInfo(folder).absolutePath(), QDir(m_env->temp()).absolutePath());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(shellFolders(m_env->temp()).isEmpty());
    QFile log(m_fakes->binDir() + QStringLiteral("/bash.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).first(), QStringLiteral("-l"));
}

void ToolInstallerTest::gitBashScriptFailedStartRemovesTheFolder()
{
    // The file exists but has no execute permission, so the lookup succeeds and the start fails.
    // By then the script's folder may already have been created, which is why the clean-up is
    // checked for this path separately.
    QFile notExecutable(m_env->root() + QStringLiteral("/bash"));
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(notExecutable.fileName()));
    const QString script = QStringLiteral("echo hi");
    bool raised = false;
    try {
        awaitTask(under.installer.runWindowsGitBashScript(script, {}, {}));
    } catch (const InstallProcessError &) {
        raised = true;
    }
    QVERIFY(raised);
    QVERIFY(shellFolders(m_env->temp()).isEmpty());

    // In a removal that is an unexpected error with its text.
    const RecordedSession recorded = recordSession(under.installer.uninstallTool(QStringLiteral("asdf")));
    QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::failure);
    // Compares just the beginning, because the text in the brackets describes the failed start and
    // can differ between systems.
    QVERIFY(recorded.messages().last().startsWith(QStringLiteral("Deinstallation fehlgeschlagen (")));
    QVERIFY(shellFolders(m_env->temp()).isEmpty());
}

void ToolInstallerTest::gitBashScriptWithoutGitBashRaisesAProcessError()
{
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(std::nullopt));
    try {
        awaitTask(under.installer.runWindowsGitBashScript(QStringLiteral("echo hi"), {}, {}));
        // QFAIL leaves the function, so the folder check after the block is reached only through
        // the catch.
        QFAIL("no error");
    } catch (const InstallProcessError &error) {
        // The error carries the call that would have been made: bash with -l, and 127, the code
        // shells use for a command they cannot find. Callers can thus treat a missing bash like a
        // failed program.
        QCOMPARE(error.message(), install_texts::gitBashNotFound);
        QCOMPARE(error.executable(), QStringLiteral("bash"));
        QCOMPARE(error.arguments(), QStringList{QStringLiteral("-l")});
        QCOMPARE(error.errorCode(), 127);
    }
    QVERIFY(shellFolders(m_env->temp()).isEmpty());
}

void ToolInstallerTest::removalWithScriptStepsNeedsGitBash()
{
    InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), withGitBash(std::nullopt));
    QCOMPARE(recordSession(under.installer.uninstallTool(QStringLiteral("fvm"))).messages(),
             QStringList{install_texts::gitBashMissing});
    // An id without a removal plan gets its own message although Git Bash is missing here too, so
    // the plan is looked up before Git Bash, just as for installations.
    QCOMPARE(recordSession(under.installer.uninstallTool(QStringLiteral("nvm-nodejs"))).messages(),
             QStringList{QStringLiteral("Für \"nvm-nodejs\" ist keine Deinstallation hinterlegt.")});

    // With Git Bash the removal script runs for real: no cv folder, the skip line, and the
    // user Path is still cleaned through PowerShell.
    m_fakes->define(QStringLiteral("cygpath"), FakeResponse::output("C:\\Users\\dev\\AppData\\Local\\cv-cli\n"));
    m_fakes->define(QStringLiteral("powershell.exe"),
                    FakeBehaviour(FakeResponse::exit(0)).recordVariables({QStringLiteral("CV_REMOVED_PATH_ENTRY")}));
    InstallerUnderTest withBash(std::make_shared<platform::SystemProcessRunner>(), withGitBash(m_bash));
    const RecordedSession recorded = recordSession(withBash.installer.uninstallTool(QStringLiteral("cv")));
    QCOMPARE(recorded.messages(),
             (QStringList{"Starte: cv CLI entfernen", "cv CLI Verzeichnis nicht gefunden – überspringe.",
                          install_texts::uninstallDone}));
    const QList<FakeCall> calls = m_fakes->calls(QStringLiteral("powershell.exe"));
    QCOMPARE(calls.size(), 1);
    // The folder to drop from the Path travels in an environment variable, and the last check
    // makes sure that it is not part of the command text. Quotes or other special characters in a
    // user's folder therefore cannot change the command.
    QCOMPARE(calls.first().environment.value(QStringLiteral("CV_REMOVED_PATH_ENTRY")),
             std::optional<QString>(QStringLiteral("C:\\Users\\dev\\AppData\\Local\\cv-cli")));
    QVERIFY(!calls.first().arguments.last().contains(QStringLiteral("cv-cli")));
}

void ToolInstallerTest::serviceHandsOperationsToTheExecutor()
{
    DeveloperWorkspaceServiceOptions options;
    // The runner gets no rules. An unknown id must be answered from the missing plan, without an
    // answer from any program.
    options.processRunner = std::make_shared<ScriptedProcessRunner>();
    DeveloperWorkspaceService service(options);
    QCOMPARE(recordSession(service.installTool(QStringLiteral("unknown"))).messages(),
             QStringList{QStringLiteral("Für \"unknown\" ist keine Installation hinterlegt.")});
    QCOMPARE(recordSession(service.uninstallTool(QStringLiteral("unknown"))).messages(),
             QStringList{QStringLiteral("Für \"unknown\" ist keine Deinstallation hinterlegt.")});
    QVERIFY(service.supportsToolUninstall(QStringLiteral("code")));
    QVERIFY(!service.supportsToolUninstall(QStringLiteral("brew")));
}

void ToolInstallerTest::serviceRunsTheTopicsSteps()
{
    // Without the topics' steps plugged in, the WSL step would end the stream without a
    // final event; wired, the WSL topic runs it and reports that wsl.exe is missing.
    auto runner = std::make_shared<ScriptedProcessRunner>();
    // Answers the lookup "where bash" with the Git for Windows bash laid out in the test
    // environment. Without it the service would stop at the Git Bash check and the WSL step would
    // not be reached.
    runner->answer(QStringLiteral("where"), QStringList{QStringLiteral("bash")},
                   ScriptedProcessRunner::exited(0, layGitForWindowsBash(*m_env).toUtf8() + "\n"));
    DeveloperWorkspaceServiceOptions options;
    options.processRunner = runner;
    DeveloperWorkspaceService service(options);
    const RecordedSession docker = recordSession(service.installTool(QStringLiteral("docker")));
    QCOMPARE(docker.outcome.state(), DeveloperToolInstallState::failure);
    // The WSL step fails with code 1 and the plan stops there: no start message for Docker Desktop
    // may follow.
    QCOMPARE(docker.messages(),
             (QStringList{"Starte: WSL2-Backend vorbereiten", wsl_texts::wslNotFound,
                          "Fehlgeschlagen bei: WSL2-Backend vorbereiten (Exit-Code 1)"}));

    // The extension's removal is the extension topic's own session, which cannot be cancelled.
    const ToolInstallSession extension = service.uninstallTool(QStringLiteral("application-corvane-extension"));
    QVERIFY(!extension.canCancel());
    const RecordedSession removal = recordSession(extension);
    // Checks only that the request reached the extension topic and was not turned away as an id
    // without a plan. How that removal ends is left open.
    QVERIFY(!removal.messages().contains(
        QStringLiteral("Für \"application-corvane-extension\" ist keine Deinstallation hinterlegt.")));
}

// The service's scripts run in Git for Windows' bash only: the system's bash on the PATH
// (the stand-in in the fakes' folder answers there too) is not taken for it.
void ToolInstallerTest::serviceRunsScriptsOnlyInGitForWindowsBash()
{
    // No Git Bash handler is set and no Git for Windows folder is laid out, so the service has to
    // rely on its own lookup and find nothing.
    DeveloperWorkspaceServiceOptions options;
    options.processRunner = std::make_shared<platform::SystemProcessRunner>();
    DeveloperWorkspaceService service(options);
    const RecordedSession missing = recordSession(service.installTool(QStringLiteral("nvm")));
    QCOMPARE(missing.outcome.state(), DeveloperToolInstallState::failure);
    QCOMPARE(missing.messages(), QStringList{install_texts::gitBashMissing});
    // The wrapper would have written this log if it had been started, so its absence shows that
    // the bash on the PATH was not used.
    QVERIFY(!QFile::exists(m_fakes->binDir() + QStringLiteral("/bash.log")));
}

void ToolInstallerTest::cvInstallsThroughTheExecutor_data()
{
    QTest::addColumn<bool>("checksumMatches");
    QTest::newRow("verified download") << true;
    QTest::newRow("checksum mismatch") << false;
}

// The whole "cv" installation as the silent install starts it: plan, real install and shell
// scripts under bash, the manifest and the download from a loopback server through curl.
void ToolInstallerTest::cvInstallsThroughTheExecutor()
{
    QFETCH(bool, checksumMatches);
    // The downloaded "cv.exe" is really a small shell script, so the install script can run it
    // here and its version line can be looked for in the messages.
    const QByteArray binary = "#!/bin/sh\necho 'cv 2.0.0'\n";
    // The wrong checksum also has 64 characters, the length of a SHA-256 value in hex (32 bytes,
    // two digits each). The download is thus refused because the value differs and not because it
    // is malformed.
    const QByteArray sha =
        checksumMatches ? QCryptographicHash::hash(binary, QCryptographicHash::Sha256).toHex() : QByteArray(64, 'a');
    FakeHttpServer server;
    QVERIFY(server.listening());
    const QByteArray manifest = R"({"version":"2.0.0","downloads":{"windows_amd64":{"url":")" +
        server.url(QStringLiteral("/download/cv.exe")).toString().toUtf8() + R"(","sha256":")" + sha + R"("}}})";
    // One answer is queued for each path. The count further down confirms that the manifest was
    // requested exactly once.
    server.enqueue("GET", QStringLiteral("/cv-cli-version.json"), FakeHttpResponse::json(manifest));
    server.enqueue("GET", QStringLiteral("/download/cv.exe"), FakeHttpResponse::text(binary));
    core::BuildSettings::overrideForTests({{QStringLiteral("HOMEPAGE_BASE_URL"), server.baseUrl().toString()}});
    // The override is shared by the whole process. The guard also resets it when a failed check
    // leaves the test early; otherwise later tests would use the address of a server that is gone.
    const auto resetSettings = qScopeGuard([] { core::BuildSettings::resetForTests(); });
    m_env->set(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
    layGitForWindowsBash(*m_env);
    // curl reads proxy settings from these variables. With one set on the test machine, the
    // requests to the loopback server could be sent to the proxy instead.
    for (const char *proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        m_env->set(QString::fromLatin1(proxy), std::nullopt);

    // curl is the real one; the downloaded file is made executable as Windows needs no mode.
    const auto writeScript = [this](const QString &name, const QByteArray &body) {
        QFile file(m_fakes->binDir() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // The loop remembers the previous argument, so for "-o file url" it ends with out set to file.
    // The real curl is called by its full path, since its bare name would find this wrapper again,
    // and its exit code is passed on so that a failed download stays a failure.
    writeScript(QStringLiteral("curl"),
                "#!/bin/sh\nout=''\nprev=''\nfor a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done\n"
                "/usr/bin/curl \"$@\" || exit $?\n[ -n \"$out\" ] && chmod +x \"$out\"\nexit 0\n");
    // PowerShell reads the manifest file it is pointed at; every other call (user Path) succeeds.
    writeScript(QStringLiteral("powershell.exe"),
                "#!/bin/sh\nif [ -n \"$CV_CLI_MANIFEST_FILE\" ]; then\n"
                "  printf '%s\\n' \"$CV_CLI_MANIFEST_URL\" >> \"${0%/*}/manifest-url.log\"\n"
                "  exec node -e 'const m=JSON.parse(require(\"fs\").readFileSync(process.env.CV_CLI_MANIFEST_FILE,"
                "\"utf8\"));const e=m.downloads.windows_amd64;"
                "process.stdout.write(e.url+\"\\r\\n\"+(e.sha256||\"\")+\"\\r\\n\")'\nfi\nexit 0\n");

    DeveloperWorkspaceServiceOptions options;
    options.processRunner = std::make_shared<platform::SystemProcessRunner>();
    DeveloperWorkspaceService service(options);
    QStringList messages;
    const bool installed =
        awaitTask(service.ensureCvCliInstalled([&messages](const QString &message) { messages << message; }));

    // The result must be true for the matching checksum and false for the other. All messages are
    // printed when it is not, because the failing step can hardly be found otherwise.
    QVERIFY2(installed == checksumMatches, qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(server.requests("GET", QStringLiteral("/cv-cli-version.json")).size(), 1);
    QFile urlLog(m_fakes->binDir() + QStringLiteral("/manifest-url.log"));
    QVERIFY(urlLog.open(QIODevice::ReadOnly));
    // PowerShell is told the address the manifest came from as well as the file. It must be the
    // full address below the overridden base, not just the path.
    QCOMPARE(QString::fromUtf8(urlLog.readAll()).trimmed(),
             server.url(QStringLiteral("/cv-cli-version.json")).toString());
    QVERIFY(messages.contains(QStringLiteral("Starte: cv CLI installieren")));
    const QString cvExe = m_env->localAppData() + QStringLiteral("/cv-cli/cv.exe");
    if (checksumMatches) {
        // This line is the output of the downloaded program, so it proves that the program was run
        // and not merely copied.
        QVERIFY2(messages.contains(QStringLiteral("cv 2.0.0")), qPrintable(messages.join('\n')));
        QVERIFY(messages.contains(QStringLiteral("Starte: cv CLI in der Standard-Shell einrichten")));
        QCOMPARE(messages.last(), install_texts::installDone);
        QFile file(cvExe);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), binary);
    } else {
        QVERIFY2(std::any_of(messages.begin(), messages.end(),
                             [](const QString &m) { return m.startsWith(QStringLiteral("Prüfsumme der cv CLI")); }),
                 qPrintable(messages.join('\n')));
        QCOMPARE(messages.last(), QStringLiteral("Fehlgeschlagen bei: cv CLI installieren (Exit-Code 1)"));
        // After a mismatch nothing may lie at the final path, or the rejected file could later be
        // started as cv.
        QVERIFY(!QFile::exists(cvExe));
    }
    // Holds for both rows: the script folders are removed after a finished installation and after
    // a refused download.
    QVERIFY(shellFolders(m_env->temp()).isEmpty());
}

// Starts the tests with a QCoreApplication and no GUI, so they run without a display while
// processes, sockets and tasks still have an event loop. The .moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(ToolInstallerTest)
#include "tst_tool_installer.moc"
