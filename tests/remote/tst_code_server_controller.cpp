/*
 * Drives CodeServerControllerService through starting, stopping and restoring editors without
 * Docker. Rig gives each test a private app folder, a container runner that only records its
 * calls, and a listening TCP port that plays the editor. The tests then compare three traces of
 * the controller's work: the recorded container calls, the exact bytes of the state file, and the
 * instances it lists. Tests about restored records write the state file first and call
 * restorePersistedState() before anything else.
 */
#include "core/logger.h"
#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "platform/process_runner.h"
#include "remote/code_server/code_server_containers.h"
#include "remote/code_server/code_server_controller_service.h"
#include "remote/config/remote_development_config_service.h"
#include "support/await_failure.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace remote;

namespace {

// Opens a held container start.
class Gate : public QObject
{
    Q_OBJECT
public:
    // The signal is not remembered: a start that begins to wait after this call stays held until
    // the next one.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The Docker runner as the controller sees it, recording each call; a start can
// be held until the test opens the gate.
class ScriptedContainers : public CodeServerContainers
{
public:
    // The key is added only where it differs from the slug: key "p1" with slug "app" gives
    // cv-code-server-app-p1, while key "app" with slug "app" gives cv-code-server-app.
    QString containerName(const QString &projectKey, const QString &projectSlug) const override
    {
        return QStringLiteral("cv-code-server-") + projectSlug +
            (projectKey != projectSlug ? u'-' + projectKey : QString());
    }

    QCoro::Task<QString> startDetached(QString bindAddress, QString containerName, QString extensionsFolder,
                                       int hostPort, QString userDataFolder, QString projectFolder) override
    {
        // Recorded before the wait below, so a test can see that a start has arrived while it is
        // still held.
        calls.append(QStringLiteral("start %1 %2 %3").arg(bindAddress, containerName).arg(hostPort));
        // The folders are kept apart from the call text because they differ from run to run with
        // the test's root folder.
        lastStart = {extensionsFolder, userDataFolder, projectFolder};
        if (holdStarts)
            co_await qCoro(&gate, &Gate::opened);
        co_return QStringLiteral("0123456789ab");
    }

    QCoro::Task<void> stopAndRemoveContainer(QString containerName) override
    {
        calls.append(QStringLiteral("remove ") + containerName);
        co_return;
    }

    QCoro::Task<bool> isCodeServerAvailable() override { co_return available; }

    QStringList calls;
    QStringList lastStart;
    bool available = true;
    bool holdStarts = false;
    Gate gate;
};

// A controller on a private app folder with the scripted runner and a loopback
// "editor".
struct Rig
{
    // Port 0 lets the system pick a free one, so tests can run side by side. Nothing ever replies
    // on the port; accepting connections is enough for a start to succeed.
    Rig() { editor.listen(QHostAddress::LocalHost, 0); }

    // Builds a new service from the test defaults, after `tweak` has had its say. A second call
    // destroys the earlier service, so references to it must no longer be used, while the app
    // folder, the config, the recorded calls and the change counter carry on.
    CodeServerControllerService &controller(std::function<void(CodeServerControllerService::Options &)> tweak = {})
    {
        CodeServerControllerService::Options options;
        options.config = &config;
        options.containers = containers;
        options.configDirectory = appFolder();
        // Off by default, so that a stop does not go looking for processes on the port, which here
        // belongs to the test itself.
        options.freePortsAfterStop = false;
        // A long limit with short polls: a ready editor is noticed within about 20 ms, and a slow
        // machine still does not fail the start.
        options.readinessTimeout = std::chrono::seconds(20);
        options.readinessPollInterval = std::chrono::milliseconds(20);
        if (tweak)
            tweak(options);
        service = std::make_unique<CodeServerControllerService>(options);
        QObject::connect(service.get(), &CodeServerControllerService::changed, [this] { ++changes; });
        return *service;
    }

    QString appFolder() const { return platform::joinPath(env.appData(), QStringLiteral("application-corvane")); }
    QString statePath() const { return platform::joinPath(appFolder(), QStringLiteral("code-server-instances.json")); }
    // A missing file yields a text of its own, so a failed comparison tells it from an empty file.
    QByteArray stateBytes() const
    {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void writeState(const QByteArray &content) const
    {
        QDir().mkpath(appFolder());
        QFile file(statePath());
        // A failed check leaves only this helper. The calling test is marked as failed but runs
        // on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Creates the folder, parents included, so `name` may hold slashes, as in "group/repo-a". The
    // path is cleaned because tests compare it with the one the controller reports.
    QString projectFolder(const QString &name) const
    {
        const QString path = platform::joinPath(env.root(), QStringLiteral("projects"), name);
        QDir().mkpath(path);
        return QDir::cleanPath(path);
    }
    int editorPort() const { return editor.serverPort(); }

    static RemoteDevelopmentConfigService::Options configOptions(platform::KeyValueStore *store)
    {
        RemoteDevelopmentConfigService::Options options;
        options.keyValueStore = store;
        return options;
    }

    // The order of the members matters. The store needs the folder of `env` and the config needs
    // the store. Destruction runs backwards, so the service goes before the config it holds a
    // pointer to.
    TestEnvironment env;
    QTcpServer editor;
    platform::KeyValueStore store{platform::joinPath(env.appData(), QStringLiteral("preferences.json"))};
    RemoteDevelopmentConfigService config{configOptions(&store)};
    std::shared_ptr<ScriptedContainers> containers = std::make_shared<ScriptedContainers>();
    std::unique_ptr<CodeServerControllerService> service;
    int changes = 0;
};

} // namespace

class TestCodeServerController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startWritesTheStateFileAndTheEditorProfile()
    {
        Rig rig;
        CodeServerControllerService &controller = rig.controller();
        const QString folder = rig.projectFolder(QStringLiteral("app"));
        // The id and the slug carry blanks on purpose; the record below shows them trimmed to "p1"
        // and "app".
        const CodeServerInstance running = awaitTask(controller.startLocal(
            QStringLiteral(" p1 "), folder, QStringLiteral(" app "), {}, QString(), rig.editorPort()));
        QCOMPARE(running.status, QStringLiteral("running"));

        const QString port = QString::number(rig.editorPort());
        // The comparison is byte for byte, so the order of the members and the explicit nulls
        // count as well. The url names port 9400 and the slug, not the editor's own port, which
        // appears only as upstreamPort.
        QCOMPARE(rig.stateBytes(),
                 QStringLiteral(R"([{"projectId":"p1","projectSlug":"app","upstreamPort":%1,"status":"running",)"
                                R"("url":"http://127.0.0.1:9400/project/app/","workspacePath":"%2","lastError":null,)"
                                R"("processId":null,"containerName":"cv-code-server-app-p1"}])")
                     .arg(port, folder)
                     .toUtf8());
        // The earlier container of the project goes before the new one starts.
        QCOMPARE(rig.containers->calls,
                 (QStringList{"remove cv-code-server-app-p1", "start 127.0.0.1 cv-code-server-app-p1 " + port}));
        const QString userData =
            platform::joinPath(rig.appFolder(), QStringLiteral("code-server-user-data"), QStringLiteral("app-p1"));
        QCOMPARE(rig.containers->lastStart, (QStringList{controller.extensionsDirectoryPath(), userData, folder}));
        QVERIFY(QFileInfo(controller.extensionsDirectoryPath()).isDir());
        QVERIFY(QFile::exists(platform::joinPath(userData, QStringLiteral("User"), QStringLiteral("settings.json"))));
        QFile coder(platform::joinPath(userData, QStringLiteral("coder.json")));
        QVERIFY(coder.open(QIODevice::ReadOnly));
        // The folder in the query is a fixed path, not the project folder that was passed to the
        // start.
        QCOMPARE(coder.readAll(),
                 QByteArray("{\n  \"query\": {\n    \"folder\": "
                            "\"/home/coder/workspace\"\n  }\n}\n"));
        QVERIFY(QFile::exists(platform::joinPath(rig.appFolder(), QStringLiteral("code-server-workspaces"),
                                                 QStringLiteral("app-p1.code-workspace"))));
        QCOMPARE(rig.changes, 2); // the stop before the start, and the start
    }

    void editorsPublishOnLoopbackInEveryMode()
    {
        Rig rig;
        awaitTask(rig.config.setNetworkAccess(RemoteDevelopmentNetworkAccess::allInterfaces));
        QCOMPARE(rig.config.bindAddress(), QStringLiteral("0.0.0.0"));
        awaitTask(rig.controller().startLocal(std::nullopt, rig.projectFolder("app"), "app", {}, {}, rig.editorPort()));
        QVERIFY(rig.containers->calls.last().startsWith(QStringLiteral("start 127.0.0.1 ")));
    }

    void startClearsTheEditorsSessionState()
    {
        Rig rig;
        // The profile folder is plain "app" because the start below passes no project id, so the
        // slug serves as the key.
        const QString user = platform::joinPath(rig.appFolder(), "code-server-user-data", "app", "User");
        // Each path ends in an extra folder, so the start has to remove directories that are not
        // empty.
        const QStringList cleared{
            platform::joinPath(user, "workspaceStorage", "x"), platform::joinPath(user, "globalStorage", "y"),
            platform::joinPath(user, "History", "z"), platform::joinPath(user, "caches", "CachedConfigurations", "w")};
        for (const QString &path : cleared)
            QVERIFY(QDir().mkpath(path));
        QVERIFY(QDir().mkpath(platform::joinPath(user, "snippets")));
        awaitTask(rig.controller().startLocal(std::nullopt, rig.projectFolder("app"), "app", {}, {}, rig.editorPort()));
        // The check is on the parent of each path: for workspaceStorage/x, workspaceStorage itself
        // must be gone, not just its content.
        for (const QString &path : cleared)
            QVERIFY2(!QFileInfo::exists(QFileInfo(path).path()), qPrintable(path));
        // Only session state goes. Snippets stay, and of caches only CachedConfigurations is
        // removed.
        QVERIFY(QFileInfo(platform::joinPath(user, "snippets")).isDir());
        QVERIFY(QFileInfo(platform::joinPath(user, "caches")).isDir());
    }

    void projectFolderResolution()
    {
        Rig rig;
        CodeServerControllerService &controller = rig.controller();
        const QString repo = rig.projectFolder(QStringLiteral("group/repo-a"));
        // Three candidates for a project whose own folder does not exist: a blank path, a path
        // that does not exist, and a real folder. Only the last one can be used.
        const QList<core::WorkspaceRepository> repositories{
            {"gone", " ", false}, {"missing", rig.env.root() + "/nope", false}, {"repo-a", repo, true}};
        auto started = awaitTask(
            controller.startLocal("p1", rig.env.root() + "/not-there", "app", repositories, {}, rig.editorPort()));
        // The workspace is the folder that contains the repository: projects/group/repo-a leads to
        // projects/group.
        QCOMPARE(started.workspacePath, QDir::cleanPath(rig.env.root() + "/projects/group"));

        const QString root = platform::joinPath(rig.env.root(), QStringLiteral("root"));
        // With a blank folder and no repositories the workspace becomes root plus slug, and the
        // start creates it.
        started = awaitTask(controller.startLocal("p2", "  ", "new-app", {}, root, rig.editorPort()));
        QCOMPARE(started.workspacePath, QDir::cleanPath(root + "/new-app"));
        QVERIFY(QFileInfo(root + "/new-app").isDir());
    }

    void portChoice_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("expected");
        // Ports 9001 and 9003 are taken, which leaves 9002 as the lowest free one. A record
        // reserves its port even though its editor is stopped.
        const QByteArray twoRecords = R"([{"projectId":"a","projectSlug":"a","upstreamPort":9001},)"
                                      R"({"projectId":"b","projectSlug":"b","upstreamPort":9003}])";
        QTest::newRow("gap between stopped records") << twoRecords << 0 << 9002;
        QTest::newRow("nothing recorded") << QByteArray("[]") << 0 << 9001;
        // The record belongs to the project being started, so it keeps 9017 although 9001 is free.
        QTest::newRow("the project's own port")
            << QByteArray(R"([{"projectId":"new","projectSlug":"new","upstreamPort":9017}])") << 0 << 9017;
        QTest::newRow("requested port even when taken") << twoRecords << 9003 << 9003;
        // Port 9400 is the one in the project URLs. Asking for it, or for 70000, which is beyond
        // the highest port 65535, is treated as asking for none, so the gap at 9002 is used.
        QTest::newRow("the agent's port is refused") << twoRecords << 9400 << 9002;
        QTest::newRow("no port is refused") << twoRecords << 70000 << 9002;
    }

    void portChoice()
    {
        QFETCH(QByteArray, state);
        QFETCH(int, requested);
        QFETCH(int, expected);
        Rig rig;
        rig.writeState(state);
        // As a rule nothing listens on the chosen port, so the start runs into its timeout. 50 ms
        // keep each row short.
        CodeServerControllerService &controller =
            rig.controller([](auto &o) { o.readinessTimeout = std::chrono::milliseconds(50); });
        // The records have to be loaded before the start, or their ports would not count as taken.
        awaitTask(controller.restorePersistedState());
        // A 0 in the table stands for no requested port and must reach the controller as an empty
        // optional.
        std::optional<int> upstream;
        if (requested)
            upstream = requested;
        // Whatever answers on that port on this machine, the start asked Docker for
        // it.
        try {
            awaitTask(controller.startLocal("new", rig.projectFolder("new"), "new", {}, {}, upstream));
        } catch (const platform::AppError &) {
        }
        // The start is still the last call after a timeout, because a container that did not
        // answer in time is not removed.
        QCOMPARE(rig.containers->calls.last(), QStringLiteral("start 127.0.0.1 cv-code-server-new %1").arg(expected));
    }

    void secondStartReusesTheRecordedPort()
    {
        Rig rig;
        CodeServerControllerService &controller = rig.controller();
        awaitTask(controller.startLocal("p1", rig.projectFolder("app"), "app", {}, {}, rig.editorPort()));
        // No port is passed this time. The recorded one has to be used, and the existing record is
        // updated instead of a second one being added.
        const CodeServerInstance again =
            awaitTask(controller.startLocal("p1", rig.projectFolder("app"), "app", {}, {}));
        QCOMPARE(again.upstreamPort, rig.editorPort());
        QCOMPARE(controller.listInstances().size(), 1);
    }

    void stopOfAnUnknownProject()
    {
        Rig rig;
        CodeServerControllerService &controller = rig.controller();
        // With no id given, the trimmed slug "app" becomes the project id too. Stopping an unknown
        // project still creates a record, with the first port 9001 and the status "stopped".
        const CodeServerInstance stopped = awaitTask(controller.stopLocal(std::nullopt, QStringLiteral(" app ")));
        QCOMPARE(stopped.upstreamPort, 9001);
        // An absent workspacePath is left out of the file altogether, while lastError, processId
        // and containerName are written as null.
        QCOMPARE(rig.stateBytes(),
                 QByteArray(R"([{"projectId":"app","projectSlug":"app","upstreamPort":9001,"status":"stopped",)"
                            R"("url":"http://127.0.0.1:9400/project/app/","lastError":null,"processId":null,)"
                            R"("containerName":null}])"));
        QCOMPARE(rig.containers->calls, QStringList{"remove cv-code-server-app"});
        QCOMPARE(rig.changes, 1);
    }

    void stopBySlugFindsTheRecordOfTheProject()
    {
        Rig rig;
        CodeServerControllerService &controller = rig.controller();
        awaitTask(controller.startLocal("p1", rig.projectFolder("app"), "app", {}, {}, rig.editorPort()));
        rig.containers->calls.clear();
        // A blank id counts as none, so the record is found by its slug. The container name is
        // then built from the recorded id "p1", not from the slug alone.
        const CodeServerInstance stopped = awaitTask(controller.stopLocal(QStringLiteral(" "), QStringLiteral("app")));
        QCOMPARE(stopped.projectId, QStringLiteral("p1"));
        QCOMPARE(stopped.containerName, std::nullopt);
        QCOMPARE(controller.listInstances().size(), 1);
        QCOMPARE(rig.containers->calls, QStringList{"remove cv-code-server-app-p1"});
    }

    void stopFreesTheEditorPortWithNetstatAndTaskkill()
    {
        Rig rig;
        FakeExecutables fakes;
        const QString port = QString::number(rig.editorPort());
        // The test process holds the editor port itself, so its own id in the listing must be
        // passed over. Ending it would end the test run.
        const QByteArray own = QByteArray::number(QCoreApplication::applicationPid());
        // Two listeners on the same port in the form of netstat output, with the process id in the
        // last column: 4711 is foreign, the other one is this process.
        fakes.define("netstat",
                     FakeResponse::output("  TCP    127.0.0.1:" + port.toUtf8() +
                                          "  0.0.0.0:0  LISTENING  4711\r\n"
                                          "  TCP    0.0.0.0:" +
                                          port.toUtf8() + "  0.0.0.0:0  LISTENING  " + own + "\r\n"));
        fakes.define("taskkill", FakeResponse::exit(0));
        fakes.prependToPath();
        // The real process runner is used here, so the commands are looked up on the PATH, where
        // the fakes come first.
        CodeServerControllerService &controller = rig.controller([](auto &o) {
            o.freePortsAfterStop = true;
            o.processRunner = std::make_shared<platform::SystemProcessRunner>();
        });

        // No record yet: no port is freed.
        awaitTask(controller.stopLocal("p1", "app"));
        // Without a record the controller knows no port to free, so it does not even list the
        // listeners.
        QCOMPARE(fakes.callCount("netstat"), 0);

        awaitTask(controller.startLocal("p1", rig.projectFolder("app"), "app", {}, {}, rig.editorPort()));
        LogCapture log;
        awaitTask(controller.stopLocal("p1", "app"));
        QCOMPARE(fakes.calls("netstat").last().arguments, (QStringList{"-ano", "-p", "tcp"}));
        // The app's own process is never ended, and each ended one is logged.
        QCOMPARE(fakes.callCount("taskkill"), 1);
        QCOMPARE(fakes.calls("taskkill").last().arguments, (QStringList{"/PID", "4711", "/T", "/F"}));
        QVERIFY(log.contains(QStringLiteral("4711")));
    }

    void stopAllStopsEveryRecordInOrder()
    {
        Rig rig;
        // The two records cover both sources of a container name: "b" has a stored one, which is
        // used as it stands, and "a" has none, so cv-code-server-a is derived from its slug. The
        // file lists b before a to show that its order is kept and not sorted.
        rig.writeState(R"([{"projectId":"b","projectSlug":"b","containerName":"cv-code-server-b-old"},)"
                       R"({"projectId":"a","projectSlug":"a","upstreamPort":9002}])");
        CodeServerControllerService &controller = rig.controller();
        awaitTask(controller.restorePersistedState());
        awaitTask(controller.stopAllLocal());
        QCOMPARE(rig.containers->calls, (QStringList{"remove cv-code-server-b-old", "remove cv-code-server-a"}));
        // Stopping removes containers, not records.
        QCOMPARE(controller.listInstances().size(), 2);
    }

    void restore_data()
    {
        QTest::addColumn<QByteArray>("content");
        // One text per expected instance: id, slug, port, status, url, workspace path and
        // container name, with "-" for a missing value.
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<int>("changes");
        QTest::addColumn<bool>("logged");
        // A document that is no array is ignored without a change signal. An array is announced
        // once, even if no element of it is usable, as in the next row.
        QTest::newRow("object") << QByteArray("{}") << QStringList{} << 0 << false;
        QTest::newRow("empty object element") << QByteArray("[{}]") << QStringList{} << 1 << false;
        // The slug is trimmed and also serves as the missing id; port, status and url get their
        // defaults.
        QTest::newRow("defaults") << QByteArray(R"([{"projectSlug":" app "}])")
                                  << QStringList{"app app 9001 stopped "
                                                 "http://127.0.0.1:9400/project/app/ - -"}
                                  << 1 << false;
        // The id keeps its blanks here, hence the leading blank and the double one in the expected
        // text. The elements 5 and "x" are passed over, and "running" comes back as "stopped".
        QTest::newRow("everything comes back stopped")
            << QByteArray(R"([{"projectId":" p1 ","projectSlug":"app","upstreamPort":9004,"status":"running",)"
                          R"("url":"u","workspacePath":"/w","containerName":"c"},5,"x"])")
            << QStringList{" p1  app 9004 stopped u /w c"} << 1 << false;
        // The third element replaces the first, since both have the key p1, but takes over its
        // place in the list: p1 with port 9003 still comes before b.
        QTest::newRow("later element of a key wins")
            << QByteArray(
                   R"([{"projectId":"p1","projectSlug":"a","upstreamPort":9001},)"
                   R"({"projectSlug":"b","upstreamPort":9002},{"projectId":"p1","projectSlug":"c","upstreamPort":9003}])")
            << QStringList{"p1 c 9003 stopped http://127.0.0.1:9400/project/c/ - -",
                           "b b 9002 stopped http://127.0.0.1:9400/project/b/ - -"}
            << 1 << false;
        // The port given as text ends the reading at b. The record before it stays, c is never
        // reached, and the failure is logged.
        QTest::newRow("type error keeps what was read")
            << QByteArray(R"([{"projectSlug":"a"},{"projectSlug":"b","upstreamPort":"9002"},{"projectSlug":"c"}])")
            << QStringList{"a a 9001 stopped http://127.0.0.1:9400/project/a/ - -"} << 1 << true;
        // Unlike a wrong type, a number that cannot be an editor's port only drops its own
        // element. Reading goes on to c, which gets 9001, and nothing is logged.
        QTest::newRow("no port an editor can have")
            << QByteArray(
                   R"([{"projectSlug":"a","upstreamPort":9400},{"projectSlug":"b","upstreamPort":-3},{"projectSlug":"c"}])")
            << QStringList{"c c 9001 stopped http://127.0.0.1:9400/project/c/ - -"} << 1 << false;
        QTest::newRow("not json") << QByteArray("[{") << QStringList{} << 1 << true;
    }

    void restore()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, records);
        QFETCH(int, changes);
        QFETCH(bool, logged);
        Rig rig;
        rig.writeState(content);
        CodeServerControllerService &controller = rig.controller();
        LogCapture log;
        awaitTask(controller.restorePersistedState());
        QStringList seen;
        for (const CodeServerInstance &i : controller.listInstances())
            seen.append(QStringList{i.projectId, i.projectSlug, QString::number(i.upstreamPort), i.status, i.url,
                                    i.workspacePath.value_or("-"), i.containerName.value_or("-")}
                            .join(u' '));
        QCOMPARE(seen, records);
        QCOMPARE(rig.changes, changes);
        QCOMPARE(log.contains(QStringLiteral("[CodeServerController] restore failed")), logged);
    }

    void nextStartRestoresWhatThisOneWrote()
    {
        Rig rig;
        awaitTask(rig.controller().startLocal("p1", rig.projectFolder("app"), "app", {}, {}, rig.editorPort()));
        const QByteArray written = rig.stateBytes();

        // The second service on the same rig plays the next start of the app: it knows nothing but
        // what the first one left in the state file.
        CodeServerControllerService &next = rig.controller();
        awaitTask(next.restorePersistedState());
        const QList<CodeServerInstance> restored = next.listInstances();
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.first().status, QStringLiteral("stopped"));
        QCOMPARE(restored.first().containerName, QStringLiteral("cv-code-server-app-p1"));
        QCOMPARE(restored.first().upstreamPort, rig.editorPort());
        // Restoring does not write. The instance is listed as stopped, while the file still holds
        // what the running start recorded.
        QCOMPARE(rig.stateBytes(), written);
        // listInstances hands out a copy.
        QList<CodeServerInstance> copy = next.listInstances();
        copy.clear();
        QCOMPARE(next.listInstances().size(), 1);
    }

    void startFailures()
    {
        Rig rig;
        // One case below waits for the whole timeout, so it is kept short.
        CodeServerControllerService &controller =
            rig.controller([](auto &o) { o.readinessTimeout = std::chrono::milliseconds(300); });
        QCOMPARE(awaitFailureText(controller.startLocal("p1", {}, "  ", {}, {})),
                 QStringLiteral("Invalid argument (projectSlug): must not be empty"));
        // The blank slug is refused before any container call, so not even an earlier container is
        // removed.
        QVERIFY(rig.containers->calls.isEmpty());

        rig.containers->available = false;
        QCOMPARE(
            awaitFailureText(controller.startLocal("p1", rig.projectFolder("app"), "app", {}, {}, rig.editorPort())),
            QStringLiteral("Code-Server Docker-Image ist nicht verfügbar. Bitte "
                           "Docker Desktop starten und "
                           "Code-Server unter Devtools installieren."));
        // The failed start leaves a record behind, but never one that claims to be running.
        QCOMPARE(controller.listInstances().first().status, QStringLiteral("stopped"));

        // An editor that never answers: the start fails naming the port, the
        // container stays.
        rig.containers->available = true;
        // The port stays bound but never listens: connections are refused, and no other test
        // running beside this one can take the port over and answer on it.
        const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(holder >= 0);
        const auto release = qScopeGuard([holder] { ::close(holder); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `address` is still 0, so the system picks a free one; getsockname() then
        // reads back which.
        QVERIFY(::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        socklen_t length = sizeof address;
        QVERIFY(::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        const int deadPort = ntohs(address.sin_port);
        rig.containers->calls.clear();
        QCOMPARE(awaitFailureText(controller.startLocal("p1", rig.projectFolder("app"), "app", {}, {}, deadPort)),
                 QStringLiteral("Code-Server hat nicht rechtzeitig geantwortet (Port %1).").arg(deadPort));
        // No removal follows the start, which shows that the container stays after the timeout.
        QCOMPARE(rig.containers->calls.last(),
                 QStringLiteral("start 127.0.0.1 cv-code-server-app-p1 %1").arg(deadPort));
        QCOMPARE(controller.listInstances().first().status, QStringLiteral("stopped"));
    }

    void stopDuringStartWins()
    {
        Rig rig;
        CodeServerControllerService &controller = rig.controller();
        rig.containers->holdStarts = true;
        std::optional<QString> startError;
        bool startDone = false;
        // A coroutine lambda keeps its captures in the lambda object and not in the coroutine, so
        // `start` and the locals it refers to must exist until startDone is true.
        auto start = [&]() -> QCoro::Task<void> {
            try {
                co_await controller.startLocal("p1", rig.projectFolder("app"), "app", {}, {}, rig.editorPort());
            } catch (const platform::AppError &error) {
                startError = error.message();
            }
            startDone = true;
        };
        // The task begins to run at once, without being awaited, and returns here at its first
        // suspension. It has to be kept in a variable while the stop is issued.
        QCoro::Task<void> running = start();
        // The two calls are the removal of the earlier container and the start itself. Once both
        // are recorded, the start is waiting at the gate, so opening it later cannot be missed.
        QTRY_VERIFY(rig.containers->calls.size() == 2);
        // The stop finishes while the start is still held, so the start finds out only after the
        // gate opens.
        awaitTask(controller.stopLocal("p1", "app"));
        rig.containers->gate.open();
        QTRY_VERIFY(startDone);
        QCOMPARE(startError, QStringLiteral("Code-Server wurde während des Starts gestoppt."));
        QCOMPARE(controller.listInstances().first().status, QStringLiteral("stopped"));
        // The file is checked as well as the list: the resumed start must not write "running" over
        // the stop.
        QVERIFY(rig.stateBytes().contains("\"status\":\"stopped\""));
        // The container the stop may have missed is removed by the abandoned start.
        QCOMPARE(rig.containers->calls.last(), QStringLiteral("remove cv-code-server-app-p1"));
    }
};

// No window system is needed, but the application object is: its event loop drives the coroutines,
// the timers and the editor's TCP server.
QTEST_GUILESS_MAIN(TestCodeServerController)
#include "tst_code_server_controller.moc"
