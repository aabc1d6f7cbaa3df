/*
 * These tests cover getting Docker Desktop ready on Windows: writing its first-run settings,
 * starting and focusing it, and polling the engine until it answers or time runs out. Processes
 * are really started, but `DockerDesktopComputer` puts fake `docker` and `powershell.exe` programs
 * on a private PATH and only records the detached start of Docker Desktop. The ensure step reports
 * through a line callback and an exit code, which most tests read from `lines` and `run`; one
 * sends the same step through the install queue. Timings are shortened, and a last test checks the
 * real defaults.
 */
#include "platform/app_error.h"
#include "platform/environment.h"
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "tooling/docker_desktop/docker_desktop_texts.h"
#include "tooling/docker_desktop/windows_docker_desktop_setup.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/progress/tool_install_session.h"
#include "windows_like_folders.h"

#include <QtTest>

using namespace tooling;
using namespace std::chrono_literals;

namespace {

// One report from the ensure step. `userActionId` is set when the line asks the user to do
// something and empty for plain progress.
struct Line
{
    QString message;
    std::optional<QString> userActionId;
};

// Uses the real process runner, so which program a test reaches depends on the PATH in force when
// the probe starts.
ToolingContext systemContext()
{
    ToolingContext context;
    context.processRunner = std::make_shared<platform::SystemProcessRunner>();
    context.probeTimeout = 10s;
    return context;
}

// Returns a null array when the file cannot be opened. Comparison treats null and empty as equal,
// so this cannot tell a missing file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A computer with Docker Desktop's program in Program Files, a fake docker client and a
// fake PowerShell on a private PATH, and a recorded detached start.
struct DockerDesktopComputer
{
    // No `docker` is defined here, so unless a test adds one the private PATH has no client at
    // all, which is the case that ends with exit code 127.
    DockerDesktopComputer()
    {
        desktopExe = WindowsLikeFolders::touch(p(folders.programFiles, "Docker", "Docker", "Docker Desktop.exe"));
        powerShell = fakes.define(QStringLiteral("powershell.exe"), FakeResponse::exit(0));
        fakes.replacePath();
    }

    // Polling is fast, while the prompt and the time limit are 60 seconds away, so neither takes
    // part unless a test shortens it. The start callback captures `this`, so the computer must
    // outlive each use of the options, copies included.
    DockerDesktopEnsureStep::Options options()
    {
        DockerDesktopEnsureStep::Options o;
        o.pollInterval = 40ms;
        o.confirmAfter = 60s;
        o.waitLimit = 60s;
        o.daemonProbeTimeout = 10s;
        o.setup.powerShellPath = powerShell;
        o.setup.startDetached = [this](const platform::ProcessRequest &request) -> std::optional<qint64> {
            // Recorded before the outcome is decided, so a failed attempt also shows up in
            // `started`.
            started << request.program;
            startArguments << request.arguments;
            // Read at the moment of the start and not when the options are built, so a test may
            // still change the flag afterwards. An empty result stands for a start that failed, a
            // value for one that worked.
            if (!startSucceeds)
                return std::nullopt;
            return 4242;
        };
        return o;
    }

    // Scripts `calls` failing answers followed by one success. With 2, `docker info` exits with 1,
    // 1 and then 0; with 0, the very first probe succeeds. The probe made before Docker Desktop is
    // started uses up the first entry.
    void dockerInfoFailsFor(int calls)
    {
        QList<FakeResponse> responses;
        for (int i = 0; i < calls; ++i)
            responses << FakeResponse::exit(1, QByteArray(), "Cannot connect to the Docker daemon");
        responses << FakeResponse::exit(0, "27.3.1\n");
        fakes.define(QStringLiteral("docker"), FakeBehaviour::inSequence(responses));
    }

    // Runs the whole step to its end and returns its exit code, collecting reports in `lines` on
    // the way. Lines are appended and never cleared, so a second run on the same computer would
    // add to them.
    int run(DockerDesktopEnsureStep::Options o)
    {
        return awaitTask(runWindowsDockerEnsureStep(
            systemContext(),
            [this](const QString &message, const std::optional<QString> &action) {
                lines << Line{message, action};
            },
            std::move(o)));
    }

    QStringList messages() const
    {
        QStringList out;
        for (const Line &line : lines)
            out << line.message;
        return out;
    }

    WindowsLikeFolders folders;
    FakeExecutables fakes;
    QString desktopExe;
    QString powerShell;
    bool startSucceeds = true;
    QStringList started;
    QList<QStringList> startArguments;
    QList<Line> lines;
};

// One step of an installation: the step's lines become running events of a session, as the
// executor passes them on.
QCoro::Task<void> dockerStepSession(ToolInstallSessionProducer producer, ToolingContext context,
                                    DockerDesktopEnsureStep::Options options)
{
    // Named before the await: g++ 12 destroys a capturing lambda made inside a co_await
    // expression twice.
    DockerStepLineCallback onLine = [producer](const QString &message, const std::optional<QString> &action) {
        producer.running(message, action);
    };
    // The coroutine takes its parameters by value, so its frame keeps the producer, context and
    // options alive after the function that launched it has returned.
    const int code = co_await runWindowsDockerEnsureStep(context, std::move(onLine), options);
    // Each non-zero code counts as failure. The closing text becomes one more log entry, after the
    // step's own lines.
    producer.finish(code == 0 ? core::DeveloperToolInstallState::success : core::DeveloperToolInstallState::failure,
                    QStringLiteral("Schritt beendet mit ") + QString::number(code));
}

} // namespace

class TestDockerDesktopSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- first-run settings ----

    void appliesFirstRunSettings_data()
    {
        // Null and empty differ here: null is a marker for "no file" or "unchanged", so rows must
        // use `QByteArray()` for it and not an empty literal.
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QByteArray>("after"); // null: left byte for byte as it was

        // Without a file the settings start from an empty object, which receives both keys.
        QTest::newRow("missing file is created")
            << QByteArray()
            << QByteArray("{\n  \"DisplayedOnboarding\": true,\n  \"EnableIntegrationWithDefaultWslDistro\": true\n}");
        // A valid document whose top level is not an object has no place for the keys, so it is
        // not replaced.
        QTest::newRow("array left alone") << QByteArray("[1, 2]") << QByteArray();
        QTest::newRow("not JSON left alone") << QByteArray("{\"DisplayedOnboarding\": tru") << QByteArray();
        // Onboarding is already true and the integration key is present, so there is nothing to
        // add. Its compact layout would change to an indented one if the file were written anyway.
        QTest::newRow("already set, compact, not rewritten")
            << QByteArray("{\"DisplayedOnboarding\":true,\"EnableIntegrationWithDefaultWslDistro\":false}")
            << QByteArray();
        // Integration is only added when missing, so a `false` stays. Existing keys hold their
        // places, and the new one goes to the end, where a sorting JSON object would have moved
        // "alpha" to the front.
        QTest::newRow("false integration kept, order kept")
            << QByteArray("{\"zeta\":1,\"EnableIntegrationWithDefaultWslDistro\":false,\"alpha\":{\"b\":2,\"a\":[1]}}")
            << QByteArray("{\n  \"zeta\": 1,\n  \"EnableIntegrationWithDefaultWslDistro\": false,\n  \"alpha\": {\n"
                          "    \"b\": 2,\n    \"a\": [\n      1\n    ]\n  },\n  \"DisplayedOnboarding\": true\n}");
        // The lower-case spelling is updated only because it is present; the other rows show that
        // it is never added.
        QTest::newRow("legacy key set as well")
            << QByteArray("{\"displayedOnboarding\":false,\"DisplayedOnboarding\":false}")
            << QByteArray("{\n  \"displayedOnboarding\": true,\n  \"DisplayedOnboarding\": true,\n"
                          "  \"EnableIntegrationWithDefaultWslDistro\": true\n}");
        // The value is 2^64 − 1, which a double cannot hold exactly. It would be rounded to
        // 18446744073709551616, so the number has to pass through without conversion to floating
        // point.
        QTest::newRow("large integer survives")
            << QByteArray("{\"id\":18446744073709551615}")
            << QByteArray("{\n  \"id\": 18446744073709551615,\n  \"DisplayedOnboarding\": true,\n"
                          "  \"EnableIntegrationWithDefaultWslDistro\": true\n}");
    }

    void appliesFirstRunSettings()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        WindowsLikeFolders folders;
        const QString path = p(folders.appData(), "Docker", "settings-store.json");
        if (!before.isNull())
            WindowsLikeFolders::touch(path, before);
        // Invalid when no file exists, which does no harm: the time is only compared in rows with
        // unchanged content, and those all start with a file.
        const QDateTime modifiedBefore = QFileInfo(path).lastModified();

        WindowsDockerDesktopSetup setup(systemContext());
        awaitTask(setup.applyFirstRunSettings());

        QCOMPARE(readAll(path), after.isNull() ? before : after);
        // Equal bytes could also result from rewriting the same content, so the unchanged time is
        // what shows that no write took place.
        if (after.isNull())
            QCOMPARE(QFileInfo(path).lastModified(), modifiedBefore);
    }

    void mergeLeavesItsArgumentAlone()
    {
        // Dereferenced without a check because the literal is valid JSON. The input is printed
        // again after the merge, which would reveal a change made through shared data.
        const platform::OrderedJson input = *platform::OrderedJson::parse("{\"a\":1}");
        const platform::OrderedJson merged = mergeDockerDesktopFirstRunSettings(input);
        QCOMPARE(input.toCompact(), QByteArray("{\"a\":1}"));
        QCOMPARE(merged.toCompact(),
                 QByteArray("{\"a\":1,\"DisplayedOnboarding\":true,\"EnableIntegrationWithDefaultWslDistro\":true}"));
    }

    void withoutAppDataNothingIsWritten()
    {
        WindowsLikeFolders folders;
        folders.env.set(QStringLiteral("APPDATA"), QString());
        WindowsDockerDesktopSetup setup(systemContext());
        // Returns quietly: with no APPDATA there is no known place for the settings, and that is
        // not treated as an error.
        awaitTask(setup.applyFirstRunSettings());
        QVERIFY(!QFileInfo::exists(p(folders.appData(), "Docker")));
    }

    void unreadableSettingsAreSkipped()
    {
        WindowsLikeFolders folders;
        // A folder stands where the settings file belongs, so reading fails. The step then gives
        // up on the settings without throwing and without replacing what is there.
        const QString path = WindowsLikeFolders::mkdir(p(folders.appData(), "Docker", "settings-store.json"));
        WindowsDockerDesktopSetup setup(systemContext());
        awaitTask(setup.applyFirstRunSettings());
        QVERIFY(QFileInfo(path).isDir());
    }

    void aFolderThatCannotBeCreatedIsAnError()
    {
        WindowsLikeFolders folders;
        // APPDATA points to a plain file, so the "Docker" folder cannot be created below it.
        // Unlike unreadable settings, this failure reaches the caller.
        const QString notAFolder = WindowsLikeFolders::touch(p(folders.env.root(), "appdata-file"));
        folders.env.set(QStringLiteral("APPDATA"), notAFolder);
        WindowsDockerDesktopSetup setup(systemContext());
        QVERIFY_THROWS_EXCEPTION(platform::AppError, awaitTask(setup.applyFirstRunSettings()));
    }

    // ---- executable candidates and window activation ----

    void executableCandidates()
    {
        WindowsLikeFolders folders;
        QCOMPARE(windowsDockerDesktopExecutableCandidates(),
                 (QStringList{p(folders.programFiles, "Docker", "Docker", "Docker Desktop.exe"),
                              p(folders.localAppData(), "Docker", "Docker Desktop.exe")}));
        // An empty LOCALAPPDATA drops the per-user candidate altogether instead of leaving a
        // relative path.
        folders.env.set(QStringLiteral("LOCALAPPDATA"), QString());
        QCOMPARE(windowsDockerDesktopExecutableCandidates(),
                 QStringList{p(folders.programFiles, "Docker", "Docker", "Docker Desktop.exe")});
        // Program Files, by contrast, has a fixed fallback, so the list still holds one entry with
        // both variables gone.
        folders.env.set(QStringLiteral("ProgramFiles"), std::nullopt);
        QCOMPARE(windowsDockerDesktopExecutableCandidates(),
                 QStringList{platform::joinPath(QStringLiteral("C:\\Program Files"), QStringLiteral("Docker"),
                                                QStringLiteral("Docker"), QStringLiteral("Docker Desktop.exe"))});
    }

    void focusCommandText()
    {
        // Assigning the result of `AppActivate` to `$null` keeps the command from printing True or
        // False for each process.
        QCOMPARE(dockerDesktopFocusCommand(),
                 QStringLiteral("Get-Process | Where-Object { $_.ProcessName -like \"*Docker Desktop*\" } | "
                                "ForEach-Object { $null = (New-Object -ComObject WScript.Shell).AppActivate($_.Id) }"));
    }

    void revealStartsAndFocusesDockerDesktop()
    {
        DockerDesktopComputer computer;
        // No `docker` client is defined, so revealing the window does not depend on one or on the
        // engine answering.
        const bool started = awaitTask(revealDockerDesktopOnWindows(systemContext(), computer.options()));
        QVERIFY(started);
        QCOMPARE(computer.started, QStringList{computer.desktopExe});
        QCOMPARE(computer.startArguments.first(), QStringList());
        // Revealing also prepares the first-run settings, so a user who opens the app this way
        // gets them as well.
        QVERIFY(QFileInfo::exists(p(computer.folders.appData(), "Docker", "settings-store.json")));
        // Focused after the start, and once more at the end.
        QCOMPARE(computer.fakes.callCount(QStringLiteral("powershell.exe")), 2);
        QCOMPARE(computer.fakes.calls(QStringLiteral("powershell.exe")).first().arguments,
                 (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
                              QStringLiteral("-Command"), dockerDesktopFocusCommand()}));
    }

    // ---- the Docker Desktop step ----

    void engineAnsweringAtOnceStartsNothing()
    {
        DockerDesktopComputer computer;
        // Zero failures mean that the probe before the start already succeeds; the step ends there
        // without reporting that it is starting anything.
        computer.dockerInfoFailsFor(0);
        QCOMPARE(computer.run(computer.options()), 0);
        QCOMPARE(computer.messages(), QStringList{docker_desktop_texts::ready});
        QVERIFY(computer.started.isEmpty());
        QCOMPARE(
            computer.fakes.calls(QStringLiteral("docker")).first().arguments,
            (QStringList{QStringLiteral("info"), QStringLiteral("--format"), QStringLiteral("{{.ServerVersion}}")}));
    }

    void engineAnsweringEarlyRaisesNoUserAction()
    {
        DockerDesktopComputer computer;
        // One failure is used by the probe before the start and one by a poll, so the engine
        // answers after a few intervals of 40 ms, long before the 60 seconds at which the user
        // would be asked.
        computer.dockerInfoFailsFor(2);
        QCOMPARE(computer.run(computer.options()), 0);
        QCOMPARE(computer.messages(), (QStringList{docker_desktop_texts::starting, docker_desktop_texts::ready}));
        for (const Line &line : computer.lines)
            QVERIFY(!line.userActionId);
        QCOMPARE(computer.started, QStringList{computer.desktopExe});
    }

    void slowEngineAsksOnceThroughTheQueue()
    {
        DockerDesktopComputer computer;
        // The first probe before the start and six more while Docker Desktop starts fail.
        computer.dockerInfoFailsFor(7);
        DockerDesktopEnsureStep::Options options = computer.options();
        // Six failing polls 40 ms apart take roughly 200 ms or more, so the prompt falls due at
        // 100 ms while the engine is still silent, and success follows it.
        options.confirmAfter = 100ms;

        // Declared after `computer` and therefore destroyed first; the queued step uses the start
        // callback that points back to the computer.
        ToolInstallQueueService queue;
        int userActions = 0;
        queue.userActionRequired().listen([&userActions](const ToolInstallTaskPtr &) { ++userActions; });
        core::DeveloperToolStatus docker;
        docker.executable = QStringLiteral("docker");
        const ToolingContext context = systemContext();
        const ToolInstallTaskPtr task = queue.enqueue(
            QStringLiteral("Docker Desktop"),
            [context, options] {
                ToolInstallSessionProducer producer;
                // Launches the step without waiting for it, so the queue gets the session at once
                // and receives the lines as they arrive.
                producer.runDetached(dockerStepSession(producer, context, options));
                return producer.session();
            },
            docker);
        // The step advances through the event loop, which this macro keeps running while it waits,
        // for at most 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), 30000);
        // Waits as well, because the notification need not have been delivered by the time the
        // task is finished.
        QTRY_COMPARE(userActions, 1);

        QStringList messages;
        QStringList actions;
        for (const ToolInstallLogEntry &entry : task->log())
            messages << entry.message;
        // The log shows the step's three lines in order, followed by the closing text from
        // `dockerStepSession`.
        QCOMPARE(messages,
                 (QStringList{docker_desktop_texts::starting, docker_desktop_texts::confirmPrompt,
                              docker_desktop_texts::ready, QStringLiteral("Schritt beendet mit 0")}));
        QCOMPARE(task->status(), ToolInstallTaskStatus::success);
        // Asked, and Docker Desktop brought to the front: after the start and with the question.
        QCOMPARE(computer.fakes.callCount(QStringLiteral("powershell.exe")), 2);
    }

    void confirmationCarriesTheUserActionId()
    {
        DockerDesktopComputer computer;
        // One failure goes to the first probe and five to polls, which take about 160 ms or more.
        // The prompt at 60 ms is thus followed by further failures, and the count below shows that
        // they do not repeat it.
        computer.dockerInfoFailsFor(6);
        DockerDesktopEnsureStep::Options options = computer.options();
        options.confirmAfter = 60ms;
        QCOMPARE(computer.run(options), 0);
        int asked = 0;
        for (const Line &line : computer.lines) {
            if (line.userActionId) {
                ++asked;
                QCOMPARE(*line.userActionId, QStringLiteral("docker-desktop-confirm"));
                QCOMPARE(line.message, docker_desktop_texts::confirmPrompt);
            }
        }
        QCOMPARE(asked, 1);
        QCOMPARE(computer.messages().last(), docker_desktop_texts::ready);
    }

    void engineThatNeverAnswersFailsAfterTheWait()
    {
        DockerDesktopComputer computer;
        computer.fakes.define(QStringLiteral("docker"), FakeResponse::exit(1));
        DockerDesktopEnsureStep::Options options = computer.options();
        // The limit of 200 ms comes long before `confirmAfter`, so no prompt appears first. The
        // final failure line still carries the confirmation id, which lets the user act on it.
        options.waitLimit = 200ms;
        QCOMPARE(computer.run(options), 1);
        QCOMPARE(computer.messages(),
                 (QStringList{docker_desktop_texts::starting, docker_desktop_texts::notAnswering}));
        QCOMPARE(computer.lines.last().userActionId, std::optional<QString>(QStringLiteral("docker-desktop-confirm")));
    }

    void startThatFailsIsReported()
    {
        DockerDesktopComputer computer;
        computer.fakes.define(QStringLiteral("docker"), FakeResponse::exit(1));
        // With no process started there is nothing to wait for, so the step fails without using up
        // its 60-second limit.
        computer.startSucceeds = false;
        QCOMPARE(computer.run(computer.options()), 1);
        QCOMPARE(computer.messages(), (QStringList{docker_desktop_texts::starting, docker_desktop_texts::startFailed}));
    }

    void withoutDockerDesktop_data()
    {
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // 127 is the usual shell code for a command that was not found. It separates a missing
        // client from one that is present but reaches no engine, which gives 1.
        QTest::newRow("no client") << false << 127 << docker_desktop_texts::cliNotFound;
        QTest::newRow("client, no engine") << true << 1 << docker_desktop_texts::notRunning;
    }

    void withoutDockerDesktop()
    {
        QFETCH(bool, withClient);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        DockerDesktopComputer computer;
        // Removes the program that the constructor created, so there is nothing to start: the step
        // reports a single line and does not announce a start or poll.
        QFile::remove(computer.desktopExe);
        if (withClient)
            computer.fakes.define(QStringLiteral("docker"), FakeResponse::exit(1));
        QCOMPARE(computer.run(computer.options()), exitCode);
        QCOMPARE(computer.messages(), QStringList{message});
        QVERIFY(computer.started.isEmpty());
    }

    void designedTimingsAreTheDefaults()
    {
        // The other tests shorten these values, so this is where a change to them would be
        // noticed. A poll every 3 seconds for up to 5 minutes allows about 100 intervals, with the
        // user asked after 8 seconds.
        const DockerDesktopEnsureStep::Options defaults;
        QCOMPARE(defaults.pollInterval, std::chrono::milliseconds(3000));
        QCOMPARE(defaults.waitLimit, std::chrono::milliseconds(300000));
        QCOMPARE(defaults.confirmAfter, std::chrono::milliseconds(8000));
        QCOMPARE(defaults.daemonProbeTimeout, std::chrono::milliseconds(8000));
        QCOMPARE(defaults.setup.focusTimeout, std::chrono::milliseconds(5000));
    }
};

QTEST_GUILESS_MAIN(TestDockerDesktopSetup)
#include "tst_docker_desktop_setup.moc"
