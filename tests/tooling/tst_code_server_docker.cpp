/*
 * Runs CodeServerDockerService against a fake docker program and checks both its results and the
 * exact command lines it sends. DockerComputer puts the fake on a private PATH. A test scripts the
 * fake's answers by patterns over the arguments, awaits a service call, and then reads the
 * recorded calls back through argumentLists. Starting, removing and cleaning up containers,
 * one-off runs and image pulls are covered this way, while naming, conflict parsing and path
 * translation are tested as plain static functions.
 */
#include "platform/process_runner.h"
#include "support/await_failure.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "tooling/docker/code_server_docker_service.h"
#include "tooling/docker/docker_texts.h"
#include "windows_like_folders.h"

#include <QtTest>

using namespace tooling;
using namespace std::chrono_literals;

namespace {

const QString kName = QStringLiteral("cv-code-server-web-42");
// As long as a full Docker container id, which has 64 hexadecimal digits; 'a' is one of them.
const QByteArray kConflictId = QByteArray(64, 'a');
// Has to stay below kConflictId, because objects at namespace scope in one file are initialised
// from top to bottom. The text ends in a newline, which the service trims before quoting it in a
// failure.
const QByteArray kConflict =
    "docker: Error response from daemon: Conflict. The container name \"/cv-code-server-web-42\" "
    "is already in use by container \"" +
    kConflictId + "\". You have to remove (or rename) that container.\n";

// Cuts both retry delays to 1 ms, since the tests go through up to five removal tries and three
// repeated starts.
CodeServerDockerServiceOptions fastOptions()
{
    CodeServerDockerServiceOptions options;
    options.processRunner = std::make_shared<platform::SystemProcessRunner>();
    options.removeRetryDelay = 1ms;
    options.conflictRetryDelay = 1ms;
    return options;
}

// Splits at each blank, so it suits only commands whose arguments contain none; two blanks in a
// row would give an empty argument.
QStringList args(const QString &joined)
{
    return joined.split(QLatin1Char(' '));
}

// Drops everything but the arguments, so a whole sequence of calls can be compared with one
// QCOMPARE.
QList<QStringList> argumentLists(const FakeExecutables &fakes, const QString &program = QStringLiteral("docker"))
{
    QList<QStringList> lists;
    for (const FakeCall &call : fakes.calls(program))
        lists << call.arguments;
    return lists;
}

// A computer whose only Docker client is the fake on a private PATH.
struct DockerComputer
{
    // The members are already built when this body runs, so the service exists before PATH is
    // replaced. Until docker() is called there is no client to find, which the tests for a missing
    // client rely on.
    DockerComputer() { fakes.replacePath(); }

    void docker(const FakeBehaviour &behaviour) { fakes.define(QStringLiteral("docker"), behaviour); }

    WindowsLikeFolders folders;
    FakeExecutables fakes;
    CodeServerDockerService service{fastOptions()};
};

// The daemon answers; the rest as given.
FakeBehaviour daemonUp()
{
    // Answers the probe that the service sends before its real command. Callers chain their own
    // rules onto the returned behaviour.
    FakeBehaviour b;
    b.when(QStringLiteral("^info --format"), FakeResponse::exit(0, "27.0.1\n"));
    return b;
}

QStringList startArguments()
{
    // Docker reads what stands before the image name, code-server what follows it. The two halves
    // must agree: the container side of each -v is the path given to code-server below, and port
    // 8080 in -p is the one in --bind-addr.
    return {QStringLiteral("run"),
            QStringLiteral("-d"),
            QStringLiteral("--name"),
            kName,
            QStringLiteral("--network"),
            QStringLiteral("cv-remote-dev"),
            QStringLiteral("-p"),
            QStringLiteral("127.0.0.1:9001:8080"),
            QStringLiteral("-v"),
            QStringLiteral("C:/Users/dev/ws/web:/home/coder/workspace"),
            QStringLiteral("-v"),
            QStringLiteral("C:/Users/dev/AppData/Roaming/application-corvane/code-server-extensions:/extensions"),
            QStringLiteral("-v"),
            QStringLiteral("C:/Users/dev/data/web:/userdata"),
            QStringLiteral("codercom/code-server:latest"),
            QStringLiteral("--bind-addr"),
            QStringLiteral("0.0.0.0:8080"),
            QStringLiteral("--auth"),
            QStringLiteral("none"),
            QStringLiteral("--disable-telemetry"),
            QStringLiteral("--disable-workspace-trust"),
            QStringLiteral("--extensions-dir"),
            QStringLiteral("/extensions"),
            QStringLiteral("--user-data-dir"),
            QStringLiteral("/userdata"),
            QStringLiteral("/home/coder/workspace")};
}

QCoro::Task<QString> startWeb(const CodeServerDockerService &service)
{
    // The extensions path starts with a blank and all three paths use backslashes.
    // startArguments() expects them trimmed and with forward slashes, so both conversions are
    // checked by each test that compares with it.
    return service.startDetached(
        QStringLiteral("127.0.0.1"), kName,
        QStringLiteral(" C:\\Users\\dev\\AppData\\Roaming\\application-corvane\\code-server-extensions"), 9001,
        QStringLiteral("C:\\Users\\dev\\data\\web"), QStringLiteral("C:\\Users\\dev\\ws\\web"));
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner of the same name ending in _data
// runs once per row of that partner, and QFETCH reads the columns by name.
class TestCodeServerDocker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void containerName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("expected");
        // Both values normalise to "my-app", so the name carries it once instead of twice.
        QTest::newRow("same id and slug") << "My App"
                                          << " My App "
                                          << "cv-code-server-my-app";
        // The slug comes first and the id after it: "web" and "42" give "web-42".
        QTest::newRow("id appended") << "42"
                                     << "web"
                                     << "cv-code-server-web-42";
        QTest::newRow("blank") << " "
                               << ""
                               << "cv-code-server-project";
        // Only runs of other characters collapse; dashes already there are kept. "--rm; $(x)"
        // keeps "--rm", turns "; $(" into one dash, keeps "x" and turns ")" into a dash, giving
        // "--rm-x-" after the prefix.
        QTest::newRow("runs collapse, option-like slug stays inside the name") << ""
                                                                               << "--rm; $(x)"
                                                                               << "cv-code-server---rm-x-";
        // The limit applies to the part after the prefix, so 60 letters become 48 in lower case
        // and the full name has 15 + 48 = 63 characters.
        QTest::newRow("cut at 48") << "" << QString(60, QLatin1Char('A')) << "cv-code-server-" + QString(48, 'a');
    }
    void containerName()
    {
        QFETCH(QString, id);
        QFETCH(QString, slug);
        QFETCH(QString, expected);
        QCOMPARE(CodeServerDockerService::containerName(id, slug), expected);
    }

    void conflictDetail_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<QString>("id");
        QTest::newRow("full") << QString::fromUtf8(kConflict) << true << QString::fromLatin1(kConflictId);
        // Has no word "Conflict" at all; the phrase before the id is enough, and the 12-digit
        // short form of an id is accepted.
        QTest::newRow("case of the words ignored, 12 digits")
            << "name already in use BY CONTAINER \"0123456789ab\"" << true << "0123456789ab";
        // A conflict may be recognised without yielding an id, so callers cannot assume that one
        // implies the other.
        QTest::newRow("too short an id") << "Conflict by container \"0123\"" << true << QString();
        QTest::newRow("lower-case conflict is not one") << "conflict somewhere" << false << QString();
    }
    void conflictDetail()
    {
        QFETCH(QString, detail);
        QFETCH(bool, conflict);
        QFETCH(QString, id);
        QCOMPARE(CodeServerDockerService::isDockerNameConflict(detail), conflict);
        // value_or makes a missing id compare equal to the empty string of the rows without one.
        QCOMPARE(CodeServerDockerService::parseContainerIdFromConflict(detail).value_or(QString()), id);
    }

    void clientIsFoundUnderLocalAppDataAfterProgramFiles()
    {
        DockerComputer c;
        // Nothing is found at this point, yet the same service object finds the client further
        // down, so a failed search must not be remembered.
        QVERIFY(!awaitTask(c.service.isDockerCliAvailable()));
        const QString fake = c.fakes.define(QStringLiteral("docker.exe"), FakeResponse::exit(0));
        const QString perUser = p(c.folders.localAppData(), "Docker", "resources", "bin", "docker.exe");
        // QFile::copy does not create missing folders, so the target folder has to exist first.
        QDir().mkpath(QFileInfo(perUser).absolutePath());
        QVERIFY(QFile::copy(fake, perUser));
        // Takes the client off PATH again, leaving the per-user copy as the one that can be found.
        c.fakes.remove(QStringLiteral("docker.exe"));
        QCOMPARE(awaitTask(c.service.resolveDockerExecutable()).value_or(QString()), perUser);
    }

    void startRunsTheExactSequence()
    {
        DockerComputer c;
        // The failing inspect means that no old container is in the way, so no rm is expected; the
        // failing network inspect is what leads to network create. The ^ keeps the first pattern
        // from matching "network inspect" too.
        c.docker(daemonUp()
                     .when(QStringLiteral("^inspect "), FakeResponse::exit(1, {}, "No such object\n"))
                     .when(QStringLiteral("^network inspect"), FakeResponse::exit(1))
                     .when(QStringLiteral("^run -d"), FakeResponse::exit(0, "  c0ffee\n"))
                     .otherwise(FakeResponse::exit(0)));
        // The id is the trimmed output of run: "  c0ffee\n" becomes "c0ffee".
        QCOMPARE(awaitTask(startWeb(c.service)), QStringLiteral("c0ffee"));
        const QList<QStringList> expected{args("info --format {{.ServerVersion}}"), args("inspect " + kName),
                                          args("network inspect cv-remote-dev"), args("network create cv-remote-dev"),
                                          startArguments()};
        // Compares the full list, so an additional, missing or reordered call fails the test.
        QCOMPARE(argumentLists(c.fakes), expected);
    }

    void startRepeatsOnConflictsThenFails()
    {
        DockerComputer c;
        c.docker(daemonUp()
                     .when(QStringLiteral("^inspect "), FakeResponse::exit(1))
                     .when(QStringLiteral("^run -d"), FakeResponse::exit(125, {}, kConflict))
                     .otherwise(FakeResponse::exit(0)));
        // The conflict text ends in a newline, so the expected detail is trimmed as well.
        QCOMPARE(awaitFailureText(startWeb(c.service)),
                 docker_texts::dockerStartFailed + " (" + QString::fromUtf8(kConflict).trimmed() + ")");
        QList<QStringList> runsAndRemovals;
        for (const QStringList &call : argumentLists(c.fakes)) {
            // Leaves out the daemon probe and the network calls, so that only the retry loop
            // remains to be compared.
            if (call.first() == "run" || call.first() == "rm" || call.first() == "inspect")
                runsAndRemovals << call;
        }
        const QStringList removal = args("rm -f " + QString::fromLatin1(kConflictId));
        const QStringList presence = args("inspect " + kName);
        // One presence check comes before the first start. Each of the first three conflicts is
        // followed by a check by name, a removal by the id from the conflict text, and a new
        // start; the fourth conflict ends in failure. That makes four starts and three removals.
        // The removal is sent even though inspect reports that the name does not exist.
        const QList<QStringList> expected{presence, startArguments(), presence, removal, startArguments(), presence,
                                          removal,  startArguments(), presence, removal, startArguments()};
        QCOMPARE(runsAndRemovals, expected);
    }

    void startSucceedsAfterOneConflict()
    {
        DockerComputer c;
        // The first run is answered with the conflict, later ones by the plain rule with an id.
        // The order matters if the rules are changed: the specific answer stands before the
        // general one.
        c.docker(daemonUp()
                     .when(QStringLiteral("^inspect "), FakeResponse::exit(1))
                     .whenNth(QStringLiteral("^run -d"), 1, FakeResponse::exit(125, {}, kConflict))
                     .when(QStringLiteral("^run -d"), FakeResponse::exit(0, "beef\n"))
                     .otherwise(FakeResponse::exit(0)));
        QCOMPARE(awaitTask(startWeb(c.service)), QStringLiteral("beef"));
        QCOMPARE(argumentLists(c.fakes).count(startArguments()), 2);
        QCOMPARE(argumentLists(c.fakes).count(args("rm -f " + QString::fromLatin1(kConflictId))), 1);
    }

    void startFailures_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The exit code is 125 as in the conflict tests, so it is the text that decides about
        // repeating. Error output wins over standard output and is trimmed.
        QTest::newRow("other refusal is not repeated") << QByteArray("ignored") << QByteArray("  port is taken \n")
                                                       << 125 << docker_texts::dockerStartFailed + " (port is taken)";
        // With no error output, standard output supplies the detail.
        QTest::newRow("detail from stdout")
            << QByteArray("boom") << QByteArray() << 1 << docker_texts::dockerStartFailed + " (boom)";
        // Without any detail the brackets are dropped too, not left empty.
        QTest::newRow("no detail") << QByteArray() << QByteArray() << 1 << docker_texts::dockerStartFailed;
        // Exit code 0 is not enough: blank output gives no container id and counts as a failure.
        QTest::newRow("no id") << QByteArray(" \n") << QByteArray() << 0 << docker_texts::dockerStartWithoutId;
    }
    void startFailures()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, code);
        QFETCH(QString, message);
        DockerComputer c;
        c.docker(daemonUp()
                     .when(QStringLiteral("^inspect "), FakeResponse::exit(1))
                     .when(QStringLiteral("^run -d"), FakeResponse::exit(code, out, err))
                     .otherwise(FakeResponse::exit(0)));
        QCOMPARE(awaitFailureText(startWeb(c.service)), message);
        // Exactly one start shows that none of these failures enters the retry loop.
        QCOMPARE(argumentLists(c.fakes).count(startArguments()), 1);
    }

    void startWithoutDaemonOrClient()
    {
        DockerComputer c;
        QCOMPARE(awaitFailureText(startWeb(c.service)), docker_texts::dockerCliNotFound);
        // The client appears between two calls on the same service, so the second start has to
        // search again. It now answers everything with 1, including the daemon probe.
        c.docker(FakeResponse::exit(1));
        QCOMPARE(awaitFailureText(startWeb(c.service)), docker_texts::dockerDesktopNotRunning);
        // The first start had no program to call and the second stopped at the probe, which leaves
        // a single recorded call.
        QCOMPARE(argumentLists(c.fakes), QList<QStringList>{args("info --format {{.ServerVersion}}")});
    }

    // A path could otherwise pick the container path or mount options of its volume.
    void startRefusesMountPathsWithColons()
    {
        DockerComputer c;
        c.docker(daemonUp().otherwise(FakeResponse::exit(1)));
        // The other two paths also contain a drive colon, so it is the further colons in the
        // workspace path that cause the refusal. The message quotes the path as given, with its
        // backslashes.
        const QString message = awaitFailureText(
            c.service.startDetached("127.0.0.1", kName, "C:\\ext", 9001, "C:\\data", "C:\\ws:/etc:rw"));
        QCOMPARE(message, docker_texts::dockerRefusedMountPath + "C:\\ws:/etc:rw");
        // Calls made before the refusal are left open; what must not happen is a run.
        for (const QStringList &call : argumentLists(c.fakes))
            QVERIFY(call.first() != "run");
    }

    void removal_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("rmExit");
        QTest::addColumn<int>("rmCalls");
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing: one presence check, no rm") << false << 0 << 0 << QString();
        QTest::newRow("removed at once") << true << 0 << 1 << QString();
        // inspect goes on reporting the container and rm goes on failing, so the service gives up
        // after the fifth rm and names the container in its message.
        QTest::newRow("stays after five tries") << true << 1 << 5
                                                << docker_texts::dockerContainerPrefixText + "\"" + kName + "\"" +
                docker_texts::dockerContainerNotRemovedSuffix;
    }
    void removal()
    {
        QFETCH(bool, exists);
        QFETCH(int, rmExit);
        QFETCH(int, rmCalls);
        QFETCH(QString, failure);
        DockerComputer c;
        // The answer to inspect does not change after a successful rm. The "removed at once" row
        // therefore passes only if the exit code of rm ends the tries, and not a later presence
        // check.
        c.docker(FakeBehaviour()
                     .when(QStringLiteral("^inspect "), FakeResponse::exit(exists ? 0 : 1))
                     .when(QStringLiteral("^rm -f"), FakeResponse::exit(rmExit)));
        // Stays empty when nothing is thrown, which matches the empty failure text of the rows
        // that succeed.
        QString message;
        try {
            awaitTask(c.service.stopAndRemoveContainer(kName));
        } catch (const platform::AppError &error) {
            message = error.message();
        }
        QCOMPARE(message, failure);
        QCOMPARE(argumentLists(c.fakes).count(args("rm -f " + kName)), rmCalls);
        if (!exists)
            QCOMPARE(argumentLists(c.fakes), QList<QStringList>{args("inspect " + kName)});
    }

    // A name Docker would read as an option never reaches it.
    void optionLikeNamesAreRefused()
    {
        DockerComputer c;
        // The fake would accept any command, so the count of zero calls below proves that the
        // names are stopped before Docker is started.
        c.docker(FakeResponse::exit(0));
        // The three entry points refuse differently: stopping throws, the presence check answers
        // false, and removal by id returns quietly. The blank in " -a" does not hide the dash.
        QVERIFY_THROWS_EXCEPTION(platform::AppError, awaitTask(c.service.stopAndRemoveContainer("--all")));
        QVERIFY(!awaitTask(c.service.containerExists("-f")));
        awaitTask(c.service.removeContainerById(" -a"));
        QCOMPARE(c.fakes.callCount("docker"), 0);
    }

    void ephemeralMounts_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        // {x}: a folder holding ext.vsix and a.code-workspace; {e}: the extensions folder.
        QTest::newRow("vsix and extensions folder")
            << QStringList{"--extensions-dir", "{e}", "--install-extension", "{x}/ext.vsix", "--force"}
            << QStringList{"run",
                           "--rm",
                           "-v",
                           "{e}:/extensions",
                           "-v",
                           "{x}:/vsix",
                           "codercom/code-server:latest",
                           "--extensions-dir",
                           "/extensions",
                           "--install-extension",
                           "/vsix/ext.vsix",
                           "--force"};
        QTest::newRow("folder given twice is mounted once, at /vsix")
            << QStringList{"{x}", "--install-extension", "{x}/ext.vsix"}
            << QStringList{"run",
                           "--rm",
                           "-v",
                           "{x}:/vsix",
                           "codercom/code-server:latest",
                           "/home/coder/workspace",
                           "--install-extension",
                           "/vsix/ext.vsix"};
        QTest::newRow("workspace file, other file, missing path")
            << QStringList{"{x}/a.code-workspace", "{x}/ext.vsix", "{x}/none.txt", "--user-data-dir", "{e}"}
            << QStringList{"run",
                           "--rm",
                           "-v",
                           "{x}:/workspace-root",
                           "-v",
                           "{e}:/userdata",
                           "codercom/code-server:latest",
                           "/workspace-root/a.code-workspace",
                           "/workspace-files/ext.vsix",
                           "{x}/none.txt",
                           "--user-data-dir",
                           "/userdata"};
        // A trailing --extensions-dir has no folder to mount, so it is passed on and no -v is
        // added.
        QTest::newRow("option without a value passes unchanged")
            << QStringList{"--list-extensions", "--extensions-dir"}
            << QStringList{"run", "--rm", "codercom/code-server:latest", "--list-extensions", "--extensions-dir"};
    }
    void ephemeralMounts()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        DockerComputer c;
        // The folders and files behind the placeholders are real. none.txt is not created, which
        // is why the row naming it expects its path unchanged.
        const QString x = WindowsLikeFolders::mkdir(c.folders.env.root() + "/x");
        const QString e = WindowsLikeFolders::mkdir(c.folders.env.root() + "/ext");
        WindowsLikeFolders::touch(x + "/ext.vsix");
        WindowsLikeFolders::touch(x + "/a.code-workspace");
        // Takes the list by value, so the fetched rows stay untouched. The placeholders are needed
        // because the test folder is known only at run time.
        auto fill = [&](QStringList list) {
            for (QString &item : list)
                item.replace("{x}", x).replace("{e}", e);
            return list;
        };
        // Exit code 3 is handed back in the result together with both outputs; a failing command
        // inside the container does not throw.
        c.docker(daemonUp().when(QStringLiteral("^run --rm"), FakeResponse::exit(3, "out", "err")));
        const DockerCommandResult result = awaitTask(c.service.runEphemeral(fill(given)));
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.standardOutput, QStringLiteral("out"));
        QCOMPARE(result.standardError, QStringLiteral("err"));
        // The daemon probe is recorded first, so the run is the last call.
        QCOMPARE(c.fakes.calls("docker").last().arguments, fill(expected));
    }

    void ephemeralTranslationOfWindowsPaths()
    {
        // Paths of another computer name nothing here and stay as they are; the VSIX folder is
        // mounted in Docker's form.
        const auto translated = CodeServerDockerService::translateEphemeralArguments(
            {"--install-extension", "C:\\Temp\\x\\ext.vsix", "D:\\nowhere"});
        // The file's folder is mounted and its name kept, so "C:\Temp\x\ext.vsix" becomes
        // "/vsix/ext.vsix".
        QCOMPARE(translated.arguments, (QStringList{"--install-extension", "/vsix/ext.vsix", "D:\\nowhere"}));
        QCOMPARE(translated.mounts.size(), 1);
        // The mount keeps the host path with backslashes; turning it into Docker's form is a
        // separate step, checked next.
        QCOMPARE(translated.mounts.first().first, QStringLiteral("C:\\Temp\\x"));
        QCOMPARE(CodeServerDockerService::dockerVolumeHostPath(translated.mounts.first().first),
                 QStringLiteral("C:/Temp/x"));
    }

    void ephemeralWithoutClientOrDaemon()
    {
        DockerComputer c;
        DockerCommandResult result = awaitTask(c.service.runEphemeral({"--version"}));
        // Unlike startDetached, which throws here, a one-off run reports a missing client or
        // daemon through the exit code and error text of its result.
        QCOMPARE(result.exitCode, 127);
        QCOMPARE(result.standardError, docker_texts::dockerCliNotFoundRunText);
        c.docker(FakeResponse::exit(1));
        result = awaitTask(c.service.runEphemeral({"--version"}));
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.standardError, docker_texts::dockerDesktopNotRunning);
        // The one call is the probe of the second run; the command itself was not sent.
        QCOMPARE(c.fakes.callCount("docker"), 1);
    }

    void ephemeralTimeOutKillsAndFails()
    {
        DockerComputer c;
        c.docker(daemonUp().when(QStringLiteral("^run --rm"), FakeResponse::hang()));
        QString message;
        try {
            // The limit of 1000 ms appears in the message as whole seconds, "1s".
            awaitTask(c.service.runEphemeral({"--version"}, 1000ms));
        } catch (const CodeServerDockerTimeoutError &error) {
            message = error.message();
        }
        QCOMPARE(message, QStringLiteral("Code-Server-Docker-Kommando hat das Zeitlimit von 1s überschritten."));
        // Polls, because the process may still be seen for a moment after it was killed. The last
        // call is the hanging run, not the probe.
        QTRY_VERIFY(!processIsAlive(c.fakes.calls("docker").last().processId));
    }

    void pullForwardsLines()
    {
        DockerComputer c;
        // A carriage return ends a line as a newline does, so each progress step arrives
        // separately. Lines are trimmed and blank ones dropped, which leaves "Pulling", "10%",
        // "20%" and "Done".
        c.docker(daemonUp().when(QStringLiteral("^pull codercom/code-server:latest$"),
                                 FakeResponse::exit(0, "Pulling\r 10%\r 20%\r\n\n  \nDone", "warn\n")));
        QStringList lines;
        const int code = awaitTask(c.service.pullImage([&](const QString &line) { lines << line; }));
        QCOMPARE(code, 0);
        QCOMPARE(lines.first(), QStringLiteral("Lade codercom/code-server:latest …"));
        QCOMPARE(lines.last(), docker_texts::dockerPullReady);
        // Cuts off the first and last line, which the service adds itself.
        QStringList stdoutLines = lines.mid(1, lines.size() - 2);
        // Error output comes through its own channel, so its place among the other lines is not
        // fixed. It is taken out before the order is compared.
        QVERIFY(stdoutLines.removeOne("warn"));
        QCOMPARE(stdoutLines, (QStringList{"Pulling", "10%", "20%", "Done"}));
    }

    void pullStep_data()
    {
        QTest::addColumn<int>("pullExit");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("lastLine");
        // Only the first line of the version output is passed on.
        QTest::newRow("verified") << 0 << QByteArray("4.96.2 abc with Code 1.95\nmore\n") << 0
                                  << "4.96.2 abc with Code 1.95";
        // A successful pull still ends with 1 when the image prints no version.
        QTest::newRow("empty version") << 0 << QByteArray("  \n") << 1 << docker_texts::dockerImageNotVerified;
        // The exit code of the pull is returned as it is, and the last line is still the opening
        // one: neither the ready text nor the version "x" follows.
        QTest::newRow("pull failed") << 3 << QByteArray("x") << 3 << "Lade codercom/code-server:latest …";
    }
    void pullStep()
    {
        QFETCH(int, pullExit);
        QFETCH(QByteArray, version);
        QFETCH(int, expected);
        QFETCH(QString, lastLine);
        DockerComputer c;
        c.docker(daemonUp()
                     .when(QStringLiteral("^pull "), FakeResponse::exit(pullExit))
                     .when(QStringLiteral("^run --rm codercom/code-server:latest --version$"),
                           FakeResponse::exit(0, version)));
        QStringList lines;
        QCOMPARE(awaitTask(c.service.runPullStep([&](const QString &line) { lines << line; })), expected);
        QCOMPARE(lines.last(), lastLine);
    }

    void pullWithoutClient()
    {
        DockerComputer c;
        QStringList lines;
        // A missing client is reported as code 127 and a single line, without the opening "Lade"
        // line and without an exception.
        QCOMPARE(awaitTask(c.service.pullImage([&](const QString &line) { lines << line; })), 127);
        QCOMPARE(lines, QStringList{docker_texts::dockerCliNotFound});
    }

    void orphanCleanupGoesOnAfterOneFailure()
    {
        DockerComputer c;
        // The patterns are regular expressions, so the braces and dots of the format string are
        // escaped. The listing includes a foreign name because Docker's name filter also matches
        // inside a name; the service has to check the prefix itself and trim each line.
        c.docker(daemonUp()
                     .when(QStringLiteral("^ps -a --filter name=cv-code-server- --format \\{\\{\\.Names\\}\\}$"),
                           FakeResponse::exit(0, "cv-code-server-a\r\nother\n  cv-code-server-b \n"))
                     .when(QStringLiteral("^inspect "), FakeResponse::exit(0))
                     .when(QStringLiteral("^rm -f cv-code-server-a$"), FakeResponse::exit(1))
                     .otherwise(FakeResponse::exit(0)));
        QCOMPARE(awaitTask(c.service.listManagedContainerNames()),
                 (QStringList{"cv-code-server-a", "cv-code-server-b"}));
        // The first container uses up its five removal tries and fails. Its error must neither
        // leave the cleanup nor keep the second container from being removed.
        awaitTask(c.service.cleanupOrphanedContainers());
        const QList<QStringList> calls = argumentLists(c.fakes);
        QCOMPARE(calls.count(args("rm -f cv-code-server-a")), 5);
        QCOMPARE(calls.count(args("rm -f cv-code-server-b")), 1);
        QVERIFY(!calls.contains(args("rm -f other")));
    }

    void cleanupWithoutDaemonDoesNothing()
    {
        DockerComputer c;
        c.docker(FakeResponse::exit(1));
        awaitTask(c.service.cleanupOrphanedContainers());
        // The failed probe ends the cleanup quietly, before any ps is sent.
        QCOMPARE(argumentLists(c.fakes), QList<QStringList>{args("info --format {{.ServerVersion}}")});
    }
};

// The include below is needed because the Q_OBJECT class is defined in a .cpp file, so its
// generated code has to be compiled in here.
QTEST_GUILESS_MAIN(TestCodeServerDocker)
#include "tst_code_server_docker.moc"
