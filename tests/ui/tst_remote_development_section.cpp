// The remote-development section over the real agent, network-access configuration, tunnel and
// computer registration (against the fake backend and a real WebSocket end), with the
// code-server controller scripted.
#include "app_shell_host.h"

#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_context_service.h"
#include "core/settings/build_settings.h"
#include "platform/url_opener.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/computer/developer_computer_service.h"
#include "remote/config/remote_development_config_service.h"
#include "remote/tunnel/remote_development_tunnel_service.h"
#include "support/await_task.h"
#include "support/backend_front.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_confirm_dialog.h"
#include "ui/kit/link_opener.h"
#include "ui/remote_development/code_server_controls.h"
#include "ui/remote_development/remote_development_section.h"
#include "ui/remote_development/remote_development_views.h"
#include "ui/remote_development/remote_project_card.h"
#include "ui/shell/scaffold_messenger.h"

#include <QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

// Clicks the section's own buttons and checks the result three ways: in the widgets, in the state
// of the services, and in what a double has recorded. Rig holds it all together: it wires the
// services to one another, shows the section in a host window and collects each callback of the
// section in lists and counters. The usual order is to create the rig, sign in if the cloud is
// involved, script the doubles, build the section with a snapshot, press a button and poll until
// the section is idle. Starts and stops are coroutines, so their results are awaited with the QTRY
// macros, while a gate can park a start halfway. The last tests need no rig: they check layout
// thresholds and the clone rule directly.
Q_DECLARE_METATYPE(core::WorkspaceHealth)

using namespace ui;
using remote::CodeServerInstance;
using remote::RemoteDevelopmentNetworkAccess;
using remote::RemoteDevelopmentTunnelConnectionState;

namespace {

// A bare signal source, needed because a coroutine can wait for a Qt signal but not for a plain
// flag. The tests stay in control of when a parked probe continues.
class Gate : public QObject
{
    Q_OBJECT
public:
    // The signal is not remembered: opening the gate while nobody waits has no effect on a later
    // wait. A test therefore first waits for the probe counter or the loading dialog before it
    // opens the gate.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The controller as the section sees it: instances by slug, each call recorded, the image
// probe held while `holdProbe` is set, and a stop that fails after marking the instance
// stopped, as the real controller does when the container cannot be removed.
class ScriptedCodeServers : public CodeServerControls
{
public:
    QList<CodeServerInstance> listInstances() const override { return instances; }

    // The call is recorded before the failure is checked, so a refused start still counts in
    // `calls`. A failing start throws before `put`, which leaves no instance behind and emits no
    // change.
    QCoro::Task<CodeServerInstance> startLocal(QString projectId, QString localPath, QString slug,
                                               QList<core::WorkspaceRepository>, QString workspaceRoot) override
    {
        calls << QStringLiteral("start %1 %2 %3 %4").arg(projectId, localPath, slug, workspaceRoot);
        // Thrown inside a coroutine, the error is kept in the task and reaches the caller at its
        // co_await, not at the call itself.
        if (!startFailure.isEmpty())
            throw platform::AppError(startFailure);
        CodeServerInstance instance;
        instance.projectId = projectId;
        instance.projectSlug = slug;
        instance.upstreamPort = 9001;
        instance.status = QStringLiteral("running");
        instance.url = runningUrl;
        put(instance);
        co_return instance;
    }

    // The stopped copy is taken inside the loop but stored after it, because `put` removes from
    // and appends to the very list being walked.
    QCoro::Task<CodeServerInstance> stopLocal(QString projectId, QString slug) override
    {
        calls << QStringLiteral("stop %1 %2").arg(projectId, slug);
        CodeServerInstance stopped;
        for (const CodeServerInstance &instance : std::as_const(instances)) {
            if (instance.projectSlug == slug)
                stopped = instance.stoppedCopy();
        }
        // Stored before the failure is thrown: the change signal lets the card redraw as stopped
        // even though the caller then gets an error. With the two steps swapped, the card would go
        // on showing a running editor.
        put(stopped);
        if (!stopFailure.isEmpty())
            throw platform::AppError(stopFailure);
        co_return stopped;
    }

    QCoro::Task<bool> isCodeServerImageAvailable() override
    {
        // Counted before the wait, so a count of 1 tells a test that the start has reached the
        // probe and, with `holdProbe` set, is parked there.
        ++probes;
        if (holdProbe)
            co_await qCoro(&gate, &Gate::opened);
        // Read after the wait, so the answer is the value at the moment the gate opens, not at the
        // moment of the call.
        co_return imageAvailable;
    }

    // Keeps at most one instance for a slug: the old entry goes, the new one is appended at the
    // end, and listeners are told once the list is complete again.
    void put(const CodeServerInstance &instance)
    {
        instances.removeIf([&](const CodeServerInstance &other) { return other.projectSlug == instance.projectSlug; });
        instances.append(instance);
        Q_EMIT changed();
    }

    QList<CodeServerInstance> instances;
    QStringList calls;
    bool imageAvailable = true;
    bool holdProbe = false;
    int probes = 0;
    // An empty text means success for both failures; any other text becomes the message of the
    // thrown error.
    QString startFailure;
    QString stopFailure;
    // The address a card opens once its editor runs. It is taken from here as it stands and is
    // independent of the upstream port given to the instance.
    QString runningUrl = QStringLiteral("http://127.0.0.1:9400/project/shop/");
    Gate gate;
};

// The one tool entry the snapshots carry. Tests recognise a missing tool by its executable, since
// that is what the rig's callbacks record; the name and version label are not compared.
core::DeveloperToolStatus extension(bool installed)
{
    core::DeveloperToolStatus status;
    status.name = QStringLiteral("Application Corvane Extension");
    status.executable = QStringLiteral("application-corvane-extension");
    status.category = core::DeveloperToolCategory::ide;
    status.installed = installed;
    status.versionLabel = installed ? QStringLiteral("1.0.0") : QStringLiteral("Nicht installiert");
    return status;
}

// The section in a window over the real services; `access` is set before it is built.
struct Rig
{
    // `throughFront`: the tunnel's WebSocket is taken by a real WebSocket end; without it the
    // fake backend answers the handshake as it is told.
    explicit Rig(RemoteDevelopmentNetworkAccess access = RemoteDevelopmentNetworkAccess::localhost,
                 bool throughFront = true)
        : front(sessions.backend.server.port())
    {
        sessions.backend.serveAccount();
        // A request without an answer of its own gets an empty JSON object and so succeeds. A test
        // that wants the backend to refuse replaces this default, as the cloud card's test does
        // with a 503.
        sessions.backend.server.setDefaultResponse(FakeHttpResponse::json("{}"));
        // Has to be set before the session service is built from these options in the next
        // statement. The tunnel asks that service for its backend address, so this one choice also
        // decides who answers the tunnel's handshake.
        sessions.options.compiledBackendUrl = throughFront ? front.url() : sessions.backend.url();
        session = std::make_unique<core::AuthSessionService>(sessions.options);

        remote::RemoteDevelopmentConfigService::Options configOptions;
        configOptions.keyValueStore = &sessions.keyValues;
        configOptions.hostName = [] { return QStringLiteral("dev-pc"); };
        config = std::make_unique<remote::RemoteDevelopmentConfigService>(configOptions);
        // Waited for here, so that the access is already stored when the agent and the section are
        // created and first read it.
        awaitTask(config->setNetworkAccess(access));

        remote::RemoteDevelopmentTunnelService::Options tunnelOptions;
        // Scales the reconnect waits down to a fiftieth, so 1 s becomes 20 ms. Otherwise a test
        // that waits for a dropped tunnel to return could run into the timeout of its polling
        // macro.
        tunnelOptions.reconnectTimeScale = 0.02;
        tunnel = std::make_unique<remote::RemoteDevelopmentTunnelService>(tunnelOptions);

        remote::DeveloperComputerService::Options computerOptions;
        computerOptions.session = session.get();
        computerOptions.keyValueStore = &sessions.keyValues;
        computerOptions.protectedStore = &sessions.secrets;
        computerOptions.hostName = [] { return QStringLiteral("dev-pc"); };
        computer = std::make_unique<remote::DeveloperComputerService>(computerOptions);

        remote::WorkspaceAgentService::Options agentOptions;
        // Port 0 lets the system pick a free port, so tests neither collide with each other nor
        // with a program already running. The addresses shown to the user still name 9400, since
        // they come from the configuration and not from this port.
        agentOptions.port = 0;
        agentOptions.config = config.get();
        agentOptions.loadContext = [this] { return context.load(); };
        agentOptions.stopComputerHeartbeat = [this] { computer->stopPeriodicHeartbeat(); };
        agent = std::make_unique<remote::WorkspaceAgentService>(agentOptions);
        remote::WorkspaceAgentService::TunnelOptions tunnelWiring;
        tunnelWiring.tunnel = tunnel.get();
        // Asked through a callback instead of passed as a value, so the agent sees a change of
        // access made after the wiring, such as the switch to the local network by a click.
        tunnelWiring.networkAccess = [this] { return config->networkAccess(); };
        // The address is known at once; the coroutine only gives it the task type the option
        // expects. With no suspension point in it, the captured pointer is not used after the call
        // returns.
        tunnelWiring.backendUrl = [this]() -> QCoro::Task<QString> { co_return session->backendUrl(); };
        tunnelWiring.loadRegistration = [this] { return computer->loadRegistration(); };
        agent->setTunnelOptions(tunnelWiring);

        projectFolder = QDir(sessions.env.root()).filePath(QStringLiteral("projects/shop"));
        // The folder really exists on disk, because the cloned project and its repository both
        // point to it.
        QDir().mkpath(projectFolder);
    }

    // The order matters. The section goes first because it holds plain pointers to the services.
    // The tunnel is then stopped and waited for, and the agent is disposed of last, while
    // everything its callbacks reach is still alive. Deleting a null section is harmless, which
    // covers the tests that build none or delete it themselves.
    ~Rig()
    {
        delete section;
        awaitTask(tunnel->stop());
        agent->dispose();
    }

    // Call it before a start with cloud access. The stored token is valid for an hour, so
    // restoring the session succeeds, and the computer can then be registered for organization o1.
    // A failing check leaves only this helper; the calling test runs on, already marked as failed.
    void signIn()
    {
        sessions.storeSession(FakeBackend::jwtExpiringIn(3600), std::nullopt);
        awaitTask(session->restoreSession());
        QVERIFY(session->isAuthenticated());
        sessions.backend.server.setResponse(
            "POST", QStringLiteral("/my/organizations/o1/computers/register"),
            FakeHttpResponse::json(
                R"({"agentToken":"agent-1","computer":{"id":"pc-1","publicHostname":"pc-1.gw.example"}})"));
    }

    // The flag changes three things together: a project that is not cloned has no path, the health
    // `needsClone` and no repository. Its card must then offer the clone instead of a start.
    core::WorkspaceProject project(const QString &id, const QString &slug, bool cloned = true) const
    {
        core::WorkspaceProject p;
        p.id = id;
        p.name = QStringLiteral("Project ") + slug;
        p.slug = slug;
        p.description = QStringLiteral("A shop");
        p.localPath = cloned ? projectFolder : QString();
        p.health = cloned ? core::WorkspaceHealth::ready : core::WorkspaceHealth::needsClone;
        if (cloned)
            p.repositories << core::WorkspaceRepository{slug, projectFolder, true};
        return p;
    }

    // The common starting point: p1 (shop) is on disk and p2 (blog) is not, so one snapshot covers
    // both kinds of card. The code-server image is not among the tools, because the section asks
    // the controller for it.
    core::DeveloperWorkspaceSnapshot snapshot(bool extensionInstalled = true) const
    {
        core::DeveloperWorkspaceSnapshot s;
        s.workspaceRoot = QDir(sessions.env.root()).filePath(QStringLiteral("projects"));
        s.tools << extension(extensionInstalled);
        s.projects << project(QStringLiteral("p1"), QStringLiteral("shop"))
                   << project(QStringLiteral("p2"), QStringLiteral("blog"), false);
        return s;
    }

    // Needs the services complete, since their plain pointers are handed over here; replacing one
    // afterwards would leave the section with a dangling pointer. The callbacks only record, so a
    // test reads from the rig what the section asked for. The snapshot comes last, when the
    // section is already shown.
    RemoteDevelopmentSection &build(const core::DeveloperWorkspaceSnapshot &given)
    {
        RemoteDevelopmentSection::Services services;
        services.agent = agent.get();
        services.codeServers = &codeServers;
        services.config = config.get();
        services.tunnel = tunnel.get();
        services.computer = computer.get();
        services.session = session.get();
        services.context = &context;
        RemoteDevelopmentSection::Actions actions;
        actions.afterChange = [this]() -> QCoro::Task<void> {
            ++afterChanges;
            co_return;
        };
        actions.prerequisitesMissing = [this](QList<core::DeveloperToolStatus> tools) -> QCoro::Task<void> {
            for (const core::DeveloperToolStatus &tool : tools)
                missingPrerequisites << tool.executable;
            co_return;
        };
        actions.projectMissingTools = [this](core::WorkspaceProject p,
                                             QList<core::DeveloperToolStatus> tools) -> QCoro::Task<void> {
            // Recorded as project and tool in one text, for example p1:code-server, so a single
            // list comparison checks both.
            for (const core::DeveloperToolStatus &tool : tools)
                missingForProject << p.id + u':' + tool.executable;
            co_return;
        };
        actions.cloneProject = [this](core::WorkspaceProject p) -> QCoro::Task<void> {
            cloned << p.id;
            co_return;
        };
        actions.openUrl = [this](QUrl url, QString label) { opened << url.toString() + u'|' + label; };
        // Records in the same form as `openUrl` and stops there. No browser session is requested
        // through the section; the function that does so has a test of its own.
        actions.openOverview = [this](QUrl url, QString label) -> QCoro::Task<void> {
            opened << url.toString() + u'|' + label;
            co_return;
        };
        // The window becomes the parent and would delete the section too, but only when the host
        // goes. The rig's destructor deletes it earlier, before the services.
        section = new RemoteDevelopmentSection(services, actions, host.app.get());
        section->setGeometry(0, 0, 1200, 700);
        section->show();
        section->setSnapshot(given);
        return *section;
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // The same name can also belong to a control that is hidden at the moment, so the first
        // match is not good enough. Visibility is judged relative to the section, and a null
        // result means that the control is not shown, which many tests assert.
        const QList<T *> all = section->findChildren<T *>(name);
        for (T *widget : all) {
            if (widget->isVisibleTo(section))
                return widget;
        }
        return nullptr;
    }
    // A control of the dialogs over the window.
    template <typename T = QWidget>
    T *inDialogs(const QString &name) const
    {
        for (T *widget : host.app->findChildren<T *>(name)) {
            // Leaves out everything inside the section, because the start button there and the
            // enable button of the local network dialog share the name local-remote-dev-activate.
            // The check needs a living section, so this lookup cannot be used after a test has
            // deleted it.
            if (!section->isAncestorOf(widget) && widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // Empty when no message is showing, so comparing with an empty text asserts that the user was
    // told nothing.
    QString notice() const
    {
        ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState();
        return messenger && messenger->current() ? messenger->current()->text() : QString();
    }
    // Empty while the control card is not shown. Tests can therefore poll the title before the
    // card exists, without a null check.
    QString statusTitle() const
    {
        auto *label = find<QLabel>(QStringLiteral("local-remote-dev-status-title"));
        return label ? label->text() : QString();
    }

    // The order of the members is part of the wiring. The front needs the backend's port, so the
    // sessions come first. Destruction runs backwards: the window goes before the controller and
    // the agent, and the agent before the computer, tunnel, configuration and session it refers
    // to.
    SessionRig sessions;
    BackendFront front;
    std::unique_ptr<core::AuthSessionService> session;
    core::WorkspaceContextService context;
    std::unique_ptr<remote::RemoteDevelopmentConfigService> config;
    std::unique_ptr<remote::RemoteDevelopmentTunnelService> tunnel;
    std::unique_ptr<remote::DeveloperComputerService> computer;
    std::unique_ptr<remote::WorkspaceAgentService> agent;
    ScriptedCodeServers codeServers;
    kit_test::AppShellHost host;
    // Null until `build` has run. A test that deletes the section must set this back to null, or
    // the destructor would delete it a second time.
    RemoteDevelopmentSection *section = nullptr;
    QString projectFolder;
    int afterChanges = 0;
    QStringList missingPrerequisites;
    QStringList missingForProject;
    QStringList cloned;
    QStringList opened;
};

// The browser-session answer naming this address.
QByteArray establishAnswer(const char *url)
{
    // The address is pasted in without escaping, so it must not contain quotes or backslashes.
    return QByteArrayLiteral("{\"establishUrl\":\"") + url + "\"}";
}

// Sends a real mouse click, so a disabled or missing button fails the test instead of being
// triggered anyway. The checks return from this function only: the caller carries on after a
// failure, although the test already counts as failed.
void press(QAbstractButton *button)
{
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Lets the access be a column type of the data tables. It stands outside the unnamed namespace
// because the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(RemoteDevelopmentNetworkAccess)

class TestRemoteDevelopmentSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qRegisterMetaType<RemoteDevelopmentNetworkAccess>(); }

    // Title, overview button and subtitle are compared only for rows that end active; the other
    // rows leave them empty. The three active rows differ in the address shown: loopback, the
    // computer's own name, or the host name from the registration.
    void theStates_data()
    {
        QTest::addColumn<RemoteDevelopmentNetworkAccess>("access");
        QTest::addColumn<QString>("step"); // how far the start gets
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("overviewEnabled");
        QTest::addColumn<QString>("subtitle");

        const auto localhost = RemoteDevelopmentNetworkAccess::localhost;
        const auto lan = RemoteDevelopmentNetworkAccess::allInterfaces;
        const auto cloud = RemoteDevelopmentNetworkAccess::cloud;
        QTest::newRow("off") << localhost << "none" << false << QString() << false << QString();
        QTest::newRow("starting") << localhost << "held" << false << QString() << false << QString();
        QTest::newRow("on, localhost") << localhost << "all" << true << "Remote development enabled" << true
                                       << "http://127.0.0.1:9400";
        QTest::newRow("on, local network")
            << lan << "all" << true << "Remote development enabled" << true << "http://dev-pc:9400";
        QTest::newRow("on, cloud") << cloud << "all" << true << "Remote development enabled" << true
                                   << "https://pc-1.gw.example";
        QTest::newRow("failing: port in use") << localhost << "portTaken" << false << QString() << false << QString();
    }

    void theStates()
    {
        QFETCH(RemoteDevelopmentNetworkAccess, access);
        QFETCH(QString, step);
        QFETCH(bool, active);
        QFETCH(QString, title);
        QFETCH(bool, overviewEnabled);
        QFETCH(QString, subtitle);

        Rig rig(access);
        // Cloud access needs a registered computer, and registering needs a session, so the
        // sign-in comes before the start.
        if (access == RemoteDevelopmentNetworkAccess::cloud)
            rig.signIn();
        // Lives until the end of the test, so the port stays occupied during the whole start.
        // Declared inside the branch, it would be free again before the agent tries to bind.
        QTcpServer taken;
        if (step == QLatin1String("portTaken")) {
            // The agent's port is held by another program.
            QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
            remote::WorkspaceAgentService::Options options;
            options.port = taken.serverPort();
            options.config = rig.config.get();
            // Replaced before `build`, which hands out the agent's plain pointer. This agent has
            // no tunnel wiring, which the localhost row does not need.
            rig.agent = std::make_unique<remote::WorkspaceAgentService>(options);
        }
        rig.codeServers.holdProbe = step == QLatin1String("held");
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        QVERIFY(rig.find(QStringLiteral("local-remote-dev-disabled-card")));

        if (step != QLatin1String("none")) {
            press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
            // With the local network the first click only opens the confirmation; the start begins
            // with the second click, on the dialog's button of the same name.
            if (access == RemoteDevelopmentNetworkAccess::allInterfaces)
                press(rig.inDialogs<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        }
        if (step == QLatin1String("held")) {
            // Once the probe has been counted, the start is known to be parked at the gate, so the
            // checks below see a stable state in the middle of it.
            QTRY_COMPARE(rig.codeServers.probes, 1);
            QVERIFY(section.isBusy());
            QVERIFY(section.isLoadingDialogOpen());
            QVERIFY(rig.inDialogs(QStringLiteral("local-remote-dev-loading")));
            // The disabled card stays, with its start button and the selector locked.
            QPushButton *start = rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate"));
            QVERIFY(start && !start->isEnabled());
            QVERIFY(rig.find(QStringLiteral("local-remote-dev-network-locked")));
        } else if (step != QLatin1String("none")) {
            // Waits for the probe before waiting for idle. The section could still be idle because
            // the start has not begun, and the second check alone would then pass too early. The
            // row with the occupied port gets this far as well, since the agent binds after the
            // probe.
            QTRY_COMPARE(rig.codeServers.probes, 1);
            QTRY_VERIFY(!section.isBusy());
        }

        QCOMPARE(section.isActive(), active);
        QCOMPARE(rig.agent->isRunning(), active);
        // In each row exactly one of the two cards is visible. A start that is held or has failed
        // still shows the disabled one.
        QCOMPARE(rig.find(QStringLiteral("local-remote-dev-control-card")) != nullptr, active);
        QCOMPARE(rig.find(QStringLiteral("local-remote-dev-disabled-card")) != nullptr, !active);
        if (step != QLatin1String("held"))
            QVERIFY(!section.isLoadingDialogOpen());
        if (active) {
            // Polled, because with cloud access the title also depends on the tunnel's state,
            // which may settle after the start itself.
            QTRY_COMPARE(rig.statusTitle(), title);
            auto *open = rig.find<QPushButton>(QStringLiteral("local-remote-dev-open-overview"));
            QVERIFY(open);
            QCOMPARE(open->isEnabled(), overviewEnabled);
            QCOMPARE(rig.find<QLabel>(QStringLiteral("local-remote-dev-status-subtitle"))->text(), subtitle);
            QCOMPARE(rig.afterChanges, 1);
            QCOMPARE(rig.find<RemoteDevelopmentControlCard>(QStringLiteral("local-remote-dev-control-card"))
                         ->statusTile()
                         ->tone(),
                     RemoteDevelopmentTone::success);
            // The cards of both projects below the control card.
            QCOMPARE(section.projectCards().size(), 2);
            // The agent is told about both projects, including the one that is not on disk yet.
            QCOMPARE(rig.agent->localProjects().size(), 2);
        }
        if (access == RemoteDevelopmentNetworkAccess::allInterfaces)
            QCOMPARE(rig.agent->address(), QHostAddress(QHostAddress::AnyIPv4));
        // One handshake, carrying the registered id, shows that the tunnel connected on its first
        // attempt and used the registration's answer.
        if (access == RemoteDevelopmentNetworkAccess::cloud) {
            QCOMPARE(rig.front.handshakes().size(), 1);
            QCOMPARE(rig.front.handshakes().first().url().query(), QStringLiteral("computerId=pc-1"));
            QVERIFY(rig.computer->isHeartbeatRunning());
        }
        if (step == QLatin1String("portTaken")) {
            QVERIFY(rig.notice().startsWith(QStringLiteral("Remote-Entwicklung konnte nicht geändert werden: ")));
            // Nothing half-started stays behind: a later change of the access does not bind.
            QVERIFY(!rig.agent->isLocalRemoteDevelopmentActive());
            QCOMPARE(rig.afterChanges, 0);
        }
        // Lets the parked start continue. Without this it would still be waiting at the gate while
        // the rig is taken down.
        if (step == QLatin1String("held"))
            rig.codeServers.gate.open();
    }

    // The tunnel's state drives the card while cloud access is on.
    void theCloudCardFollowsTheTunnel()
    {
        Rig rig(RemoteDevelopmentNetworkAccess::cloud);
        rig.signIn();
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(section.isActive() && !section.isBusy());
        QTRY_COMPARE(rig.statusTitle(), QStringLiteral("Remote development enabled"));

        // Cuts the connection from the far end, so the section hears of it only through the
        // tunnel's state. The agent itself keeps running.
        rig.front.dropWebSockets();
        QTRY_COMPARE(rig.statusTitle(), QStringLiteral("Connection interrupted"));
        auto *card = rig.find<RemoteDevelopmentControlCard>(QStringLiteral("local-remote-dev-control-card"));
        QCOMPARE(card->statusTile()->tone(), RemoteDevelopmentTone::warning);
        QVERIFY(!rig.find<QPushButton>(QStringLiteral("local-remote-dev-open-overview"))->isEnabled());
        // It comes back by itself.
        QTRY_COMPARE(rig.statusTitle(), QStringLiteral("Remote development enabled"));
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-open-overview")));
        // The rig's callback keeps address and label. The opened address ends in a slash, while
        // the subtitle of the card shows it without one.
        QCOMPARE(rig.opened, QStringList{QStringLiteral("https://pc-1.gw.example/|Remote-Startseite")});

        // Disabling with the backend's flag refused still stops the agent, then says why.
        rig.sessions.backend.server.setDefaultResponse(FakeHttpResponse::json(R"({"message":"Backend down"})", 503));
        // The same button switches remote development off when it is on, hence the start button's
        // name.
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(!section.isBusy());
        QVERIFY(!rig.agent->isRunning());
        QCOMPARE(rig.tunnel->connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
        QVERIFY(rig.notice().contains(QStringLiteral("Backend down")));
        // The access did change, so the message must carry the backend's reason without the
        // introduction used for a change that failed.
        QVERIFY(!rig.notice().startsWith(QStringLiteral("Remote-Entwicklung konnte nicht geändert werden")));
    }

    // Three ways to leave the dialog, of which only the last may start anything. Closing it and
    // clicking beside it must both count as a refusal.
    void theLocalNetworkNeedsAConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("close icon") << "close";
        QTest::newRow("tap outside") << "outside";
        QTest::newRow("enable") << "enable";
    }

    void theLocalNetworkNeedsAConfirmation()
    {
        QFETCH(QString, answer);
        Rig rig(RemoteDevelopmentNetworkAccess::localhost);
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        // Choosing the local network asks nothing yet; starting does.
        press(rig.find<QAbstractButton>(QStringLiteral("local-remote-dev-network-all-interfaces")));
        // The choice is stored at once, without a question: it only takes effect with the next
        // start, and that is where the confirmation sits.
        QTRY_COMPARE(rig.config->networkAccess(), RemoteDevelopmentNetworkAccess::allInterfaces);
        QCOMPARE(rig.host.openDialogs(), 0);
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QVERIFY(rig.inDialogs(QStringLiteral("local-remote-dev-local-network-confirm")));
        // Until the user agrees, the operation has not begun, so the section must not be locked
        // behind the question.
        QVERIFY(!section.isBusy());
        if (answer == QLatin1String("close"))
            press(rig.inDialogs<QAbstractButton>(QStringLiteral("local-remote-dev-local-network-confirm-close")));
        else if (answer == QLatin1String("outside"))
            QTest::mouseClick(
                rig.host.find(QStringLiteral("local-remote-dev-local-network-confirm-dialog"))->parentWidget(),
                Qt::LeftButton, {}, QPoint(5, 5));
        else
            press(rig.inDialogs<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_COMPARE(rig.host.openDialogs(), 0);
        const bool enabled = answer == QLatin1String("enable");
        QTRY_COMPARE(rig.agent->isRunning(), enabled);
        QTRY_VERIFY(!section.isBusy());
        // A refusal ends before the prerequisites are looked at, so not even the probe runs.
        QCOMPARE(rig.codeServers.probes, enabled ? 1 : 0);
        QCOMPARE(section.isActive(), enabled);
    }

    // The loading dialog is closed through its own handle: a dialog that opened above it stays.
    void theLoadingDialogClosesItselfNotTheDialogOnTop()
    {
        Rig rig;
        rig.codeServers.holdProbe = true;
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(section.isLoadingDialogOpen());
        // The task is kept but not awaited: the dialog stays open above the loading dialog while
        // the test goes on. Closing simply the topmost dialog would hit this one.
        QCoro::Task<void> confirming = showDockerDesktopConfirmDialog(rig.host.app->navigator().dialogHost());
        QCOMPARE(rig.host.openDialogs(), 2);

        rig.codeServers.gate.open();
        QTRY_VERIFY(!section.isBusy());
        QVERIFY(section.isActive());
        QTRY_COMPARE(rig.host.openDialogs(), 1);
        // A count of 1 does not tell which of the two is left, so both names are checked.
        QVERIFY(rig.inDialogs(QStringLiteral("local-docker-desktop-confirm")));
        QVERIFY(!rig.inDialogs(QStringLiteral("local-remote-dev-loading")));
    }

    // The main window rebuilds its sections; one that goes while its start runs leaves no
    // loading dialog behind: nothing else would ever close it.
    void theLoadingDialogClosesWhenTheSectionGoesWhileTheStartRuns()
    {
        Rig rig;
        rig.codeServers.holdProbe = true;
        rig.build(rig.snapshot());
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(rig.section->isLoadingDialogOpen());
        QVERIFY(rig.inDialogs(QStringLiteral("local-remote-dev-loading")));
        // Deletes the section while its start is suspended at the gate. What runs after the
        // resumption must do without the section and still close the dialog.
        delete rig.section;
        rig.section = nullptr;
        // The dialog is still there right after the deletion. It goes when the start resumes, so
        // the count drops from 1 to 0 only after the gate opens.
        QCOMPARE(rig.host.openDialogs(), 1);

        rig.codeServers.gate.open();
        QTRY_COMPARE(rig.host.openDialogs(), 0);
    }

    // Cancelling during the prerequisites check ends the operation quietly.
    void cancellingTheStartStartsNothing()
    {
        Rig rig;
        rig.codeServers.holdProbe = true;
        // The extension is missing on purpose. Without the cancellation the start would report it,
        // so the empty list further down proves that the cancelled check stays silent.
        RemoteDevelopmentSection &section = rig.build(rig.snapshot(false));
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(section.isLoadingDialogOpen());
        press(rig.inDialogs<QAbstractButton>(QStringLiteral("local-remote-dev-loading-close")));
        QTRY_COMPARE(rig.host.openDialogs(), 0);
        // Still busy until the running step ends.
        QVERIFY(section.isBusy());
        QVERIFY(!rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate"))->isEnabled());
        // Cancelling does not interrupt the probe. The section becomes idle only when the probe
        // returns and the start notices that it was cancelled.
        rig.codeServers.gate.open();
        QTRY_VERIFY(!section.isBusy());
        QVERIFY(!rig.agent->isRunning());
        QCOMPARE(rig.missingPrerequisites, QStringList());
        QCOMPARE(rig.notice(), QString());
    }

    // Cancelled while the agent starts: the start runs to its end and is then undone, silently.
    void cancellingWhileTheAgentStartsUndoesTheStart()
    {
        // Without the front, the fake backend answers the handshake itself, which is what allows
        // the delayed refusal set below.
        Rig rig(RemoteDevelopmentNetworkAccess::cloud, false);
        rig.signIn();
        // The tunnel's first attempt takes a while and fails.
        rig.sessions.backend.server.setResponse("GET", QStringLiteral("/remote-development-tunnel"),
                                                FakeHttpResponse::empty(404).withDelay(400));
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        // The agent listens before the tunnel's attempt is over. The 400 ms delay gives the test
        // time to see it running and to cancel while the start is still busy.
        QTRY_VERIFY(rig.agent->isRunning());
        QVERIFY(section.isBusy());
        press(rig.inDialogs<QAbstractButton>(QStringLiteral("local-remote-dev-loading-close")));
        // Idle means that both the start and its undoing are finished, so the state can be read
        // without further polling.
        QTRY_VERIFY(!section.isBusy());
        QVERIFY(!rig.agent->isRunning());
        QVERIFY(!rig.agent->isLocalRemoteDevelopmentActive());
        QCOMPARE(rig.tunnel->connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
        QCOMPARE(rig.notice(), QString());
        // The backend never heard that remote development was on.
        QVERIFY(!rig.computer->isHeartbeatRunning());
        QCOMPARE(rig.afterChanges, 0);
    }

    // With neither the image nor the extension present, both are reported in one go, the image
    // first, instead of the start stopping at the first gap.
    void missingPrerequisitesStopTheStart()
    {
        Rig rig;
        rig.codeServers.imageAvailable = false;
        RemoteDevelopmentSection &section = rig.build(rig.snapshot(false));
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(!section.isBusy());
        QCOMPARE(rig.missingPrerequisites,
                 (QStringList{QStringLiteral("code-server"), QStringLiteral("application-corvane-extension")}));
        QVERIFY(!rig.agent->isRunning());
    }

    // A card's start, open and stop against the scripted controller.
    void aCardStartsOpensAndStopsItsCodeServer()
    {
        Rig rig;
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(section.isActive() && !section.isBusy());
        // Every control of a card has this prefix, so the two projects' buttons can be told apart.
        const QString shop = RemoteProjectCard::identifierFor(QStringLiteral("p1"));
        // Nothing to open before the editor runs; the button gets enabled with the running
        // instance.
        QVERIFY(!rig.find<QToolButton>(shop + QStringLiteral("-open"))->isEnabled());

        press(rig.find<QPushButton>(shop + QStringLiteral("-start")));
        QTRY_COMPARE(rig.codeServers.calls.size(), 1);
        const QString root = QDir(rig.sessions.env.root()).filePath(QStringLiteral("projects"));
        QCOMPARE(rig.codeServers.calls.first(), QStringLiteral("start p1 %1 shop %2").arg(rig.projectFolder, root));
        // The stop button appears through the controller's change signal, since the section reads
        // the new instance from the list.
        QTRY_VERIFY(rig.find<QPushButton>(shop + QStringLiteral("-stop")));
        // The network access is fixed while an editor runs.
        QVERIFY(!section.isNetworkAccessChangeable());
        press(rig.find<QToolButton>(shop + QStringLiteral("-open")));
        QCOMPARE(rig.opened, QStringList{QStringLiteral("http://127.0.0.1:9400/project/shop/|Project shop")});

        // A stop whose container removal fails: logged, and the card shows the editor stopped.
        rig.codeServers.stopFailure = QStringLiteral("container busy");
        // Created just before the click, so that the messages found in it belong to this stop.
        LogCapture log;
        press(rig.find<QPushButton>(shop + QStringLiteral("-stop")));
        QTRY_VERIFY(rig.find<QPushButton>(shop + QStringLiteral("-start")));
        QTRY_VERIFY(log.contains(QStringLiteral("container busy")));
        // Caught by the stop itself, not left to the generic handler of a detached task.
        QVERIFY(log.contains(QStringLiteral("[RemoteDevelopment] stopping a code server failed")));
        // The failure goes to the log only: from the user's side the editor is stopped, and the
        // card already says so.
        QCOMPARE(rig.notice(), QString());
        QVERIFY(!rig.find<QToolButton>(shop + QStringLiteral("-open"))->isEnabled());

        // A failing start says why.
        rig.codeServers.startFailure = QStringLiteral("no docker");
        press(rig.find<QPushButton>(shop + QStringLiteral("-start")));
        QTRY_COMPARE(rig.notice(), QStringLiteral("Code-Server konnte nicht gestartet werden: no docker"));

        // A project not on disk offers the clone instead.
        const QString blog = RemoteProjectCard::identifierFor(QStringLiteral("p2"));
        QVERIFY(!rig.find(blog + QStringLiteral("-start")));
        QVERIFY(rig.find(blog + QStringLiteral("-not-cloned")));
        press(rig.find<QPushButton>(blog + QStringLiteral("-clone")));
        QTRY_COMPARE(rig.cloned, QStringList{QStringLiteral("p2")});
    }

    // The expected entries have the form project:tool. The first row is the counter-check: with
    // nothing missing, exactly one start must reach the controller.
    void aCardWithMissingToolsStartsNothing_data()
    {
        QTest::addColumn<bool>("imageAvailable");
        QTest::addColumn<bool>("extensionInstalled");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("only the image's entry: it is there") << true << true << QStringList();
        QTest::newRow("no image") << false << true << QStringList{QStringLiteral("p1:code-server")};
        QTest::newRow("no extension") << true << false
                                      << QStringList{QStringLiteral("p1:application-corvane-extension")};
    }

    void aCardWithMissingToolsStartsNothing()
    {
        QFETCH(bool, imageAvailable);
        QFETCH(bool, extensionInstalled);
        QFETCH(QStringList, missing);
        Rig rig;
        RemoteDevelopmentSection &section = rig.build(rig.snapshot(extensionInstalled));
        // On, as far as the section is concerned: the agent listens.
        QVERIFY(!awaitTask(rig.agent->startLocalRemoteDevelopment(rig.snapshot())));
        // Hands the section its snapshot again now that the agent listens. The agent got one with
        // the extension installed, so a missing extension is known only from the section's own
        // snapshot.
        section.setSnapshot(rig.snapshot(extensionInstalled));
        rig.codeServers.imageAvailable = imageAvailable;
        // Called directly and not through the card's button, so the test can wait for the whole
        // operation and needs no polling afterwards.
        awaitTask(section.startProjectCodeServer(rig.project(QStringLiteral("p1"), QStringLiteral("shop"))));
        QCOMPARE(rig.missingForProject, missing);
        QCOMPARE(rig.codeServers.calls.size(), missing.isEmpty() ? 1 : 0);
    }

    // The address needs the gateway port setting for a host of the local gateway: without it the
    // card says so instead of failing.
    void anUnusableOverviewAddressIsShownNotThrown()
    {
        core::BuildSettings::overrideForTests(
            {{QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT"), QStringLiteral("x")}});
        // The override is static state and would reach the tests that follow. The guard also
        // resets it when a failed check leaves this test early.
        const auto reset = qScopeGuard([] { core::BuildSettings::resetForTests(); });
        Rig rig(RemoteDevelopmentNetworkAccess::cloud);
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        QVERIFY(!awaitTask(rig.agent->startLocalRemoteDevelopment(rig.snapshot())));
        // A host name ending in .localhost leads to the address that needs the port setting, whose
        // value x is not a number. It is changed while the section is active, so the card has to
        // pick up the error from the running configuration.
        awaitTask(rig.config->setCloudPublicHostname(QStringLiteral("pc.localhost")));
        QTRY_VERIFY(rig.find(QStringLiteral("local-remote-dev-overview-error")));
        QVERIFY(section.isActive());
        QVERIFY(rig.find<QLabel>(QStringLiteral("local-remote-dev-overview-error"))
                    ->text()
                    .contains(QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT")));
        QVERIFY(!rig.find<QPushButton>(QStringLiteral("local-remote-dev-open-overview"))->isEnabled());
    }

    // An empty answer makes the backend reply with a 500. Two rows never send the request, local
    // access and signed out, so their answer does not matter. Refused addresses and a missing
    // session share one general message, while a refusal by the backend shows its own text.
    void theStartPageOpensThroughABrowserSessionWithCloudAccess_data()
    {
        QTest::addColumn<RemoteDevelopmentNetworkAccess>("access");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("answer"); // the browser-session answer; empty: a 500
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("notice");
        const auto cloud = RemoteDevelopmentNetworkAccess::cloud;
        QTest::newRow("local access: the address itself")
            << RemoteDevelopmentNetworkAccess::localhost << false << QByteArray()
            << QStringLiteral("http:") + QStringLiteral("//127.0.0.1:9400/") << QString();
        QTest::newRow("cloud: the established session")
            << cloud << true
            << establishAnswer("https:"
                               "//gw.example/establish?t=1")
            << QStringLiteral("https:") + QStringLiteral("//gw.example/establish?t=1") << QString();
        // The backend's answer is outside input: only a web page opens.
        QTest::newRow("cloud: a script link is refused") << cloud << true << establishAnswer("javascript:alert(1)")
                                                         << QString() << "Remote-Startseite could not be opened";
        QTest::newRow("cloud: a file link is refused") << cloud << true
                                                       << establishAnswer("file:"
                                                                          "///etc/passwd")
                                                       << QString() << "Remote-Startseite could not be opened";
        QTest::newRow("cloud: signed out")
            << cloud << false << QByteArray() << QString() << "Remote-Startseite could not be opened";
        QTest::newRow("cloud: the backend refuses")
            << cloud << true << QByteArray() << QString() << "No browser session for you";
    }

    void theStartPageOpensThroughABrowserSessionWithCloudAccess()
    {
        QFETCH(RemoteDevelopmentNetworkAccess, access);
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, answer);
        QFETCH(QString, opened);
        QFETCH(QString, notice);
        Rig rig(access);
        if (signedIn)
            rig.signIn();
        rig.sessions.backend.server.setResponse(
            "POST", QStringLiteral("/auth/remote-development/session"),
            answer.isEmpty() ? FakeHttpResponse::json(R"({"message":"No browser session for you"})", 500)
                             : FakeHttpResponse::json(answer));
        QStringList systemOpened;
        // Takes the place of the system's opener, so no browser starts during the test. Returning
        // true reports the address as opened.
        platform::UrlOpener::setHandler([&](const QUrl &url) {
            systemOpened << url.toString();
            return true;
        });
        // The handler refers to a local list of this test. Left in place, it would write to a dead
        // object as soon as a later test opened an address.
        const auto reset = qScopeGuard([] { platform::UrlOpener::setHandler({}); });
        const QPointer<QWidget> window(rig.host.app.get());
        const auto openUrl = [&](QUrl url, QString label) {
            // The link check answers false for an address it refuses, such as the javascript: and
            // file: rows, and the message is shown instead. The handler is then never reached, so
            // `systemOpened` stays empty.
            if (!openExternalLink(url))
                rootScaffoldMessengerKey.currentState()->showSnackBar(
                    {.text = AppLocalizations::of(window).local_snackbar_open_failed(label)});
        };
        awaitTask(openRemoteDevelopmentOverview(window, rig.session.get(), rig.config.get(),
                                                QUrl(rig.config->overviewUrl()), QStringLiteral("Remote-Startseite"),
                                                openUrl));
        QCOMPARE(systemOpened, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(rig.notice(), notice);
        const QList<FakeHttpRequest> asked =
            rig.sessions.backend.requests("POST", QStringLiteral("/auth/remote-development/session"));
        // Asked once, and only with cloud access and a session. Local access opens the address
        // directly, and a signed-out user is turned away before any request.
        QCOMPARE(asked.size(), access == RemoteDevelopmentNetworkAccess::cloud && signedIn ? 1 : 0);
        // The page to return to is the overview address. No computer has been registered in this
        // test, so even with cloud access that is still the local one on port 9400.
        const QByteArray returnTo = QByteArrayLiteral("{\"returnUrl\":\"http:") + "//127.0.0.1:9400/\"}";
        if (!asked.isEmpty())
            QCOMPARE(asked.first().body, returnTo);
    }

    // A workspace's access is fixed to the cloud and it is not a registered computer: no choice
    // is offered and nothing is registered.
    void inWorkspaceModeTheAccessIsNotOfferedAndNothingRegisters()
    {
        Rig rig(RemoteDevelopmentNetworkAccess::cloud);
        // Signed in with a registration answer ready, so a registration would succeed if it were
        // tried. Its absence is then due to the mode and not to a missing session.
        rig.signIn();
        rig.context.parseLaunchArguments({QStringLiteral("--workspace-mode")});
        RemoteDevelopmentSection &section = rig.build(rig.snapshot());
        // Polled, because the section learns the mode from the context service after it has been
        // built.
        QTRY_VERIFY(!section.isLocalMode());
        QVERIFY(!rig.find(QStringLiteral("local-remote-dev-network-access")));
        press(rig.find<QPushButton>(QStringLiteral("local-remote-dev-activate")));
        QTRY_VERIFY(section.isActive() && !section.isBusy());
        QCOMPARE(
            rig.sessions.backend.requests("POST", QStringLiteral("/my/organizations/o1/computers/register")).size(), 0);
        QVERIFY(!rig.computer->isHeartbeatRunning());
    }

    void withoutProjectsOnlyTheEmptyStateShows()
    {
        Rig rig;
        core::DeveloperWorkspaceSnapshot empty = rig.snapshot();
        empty.projects.clear();
        // Remote development is really on here, so the control card would be due. The checks below
        // show that the empty state takes precedence over both cards.
        QVERIFY(!awaitTask(rig.agent->startLocalRemoteDevelopment(empty)));
        rig.build(empty);
        QVERIFY(rig.find(QStringLiteral("local-remote-dev-empty")));
        QVERIFY(!rig.find(QStringLiteral("local-remote-dev-control-card")));
        QVERIFY(!rig.find(QStringLiteral("local-remote-dev-disabled-card")));

        // Its box is as high as the window less 220 px (280 to 560); the icon, texts and
        // button stay together in its middle, the button 20 px below the text.
        QWidget *box = rig.find(QStringLiteral("local-remote-dev-empty"));
        // The clamp works on the window's height: 700 gives 480, 900 would give 680 and is cut to
        // 560, and 450 would give 230 and is raised to 280.
        QTRY_COMPARE(box->height(), std::clamp(box->window()->height() - 220, 280, 560));
        QVERIFY(box->height() >= 280);
        // Positions are mapped into the box, because a part may sit inside nested containers and
        // its own coordinates would not be comparable with the others.
        const auto inBox = [box](const char *name) {
            QWidget *part = box->findChild<QWidget *>(QString::fromLatin1(name));
            return QRect(part->mapTo(box, QPoint(0, 0)), part->size());
        };
        const QRect icon = inBox("centeredEmptyStateIcon");
        const QRect title = inBox("centeredEmptyStateTitle");
        const QRect body = inBox("centeredEmptyStateBody");
        const QRect button = inBox("centeredEmptyStateAction");
        // Each text as high as its lines, so the gaps are the designed ones.
        for (const char *name : {"centeredEmptyStateTitle", "centeredEmptyStateBody"}) {
            auto *label = box->findChild<QLabel *>(QString::fromLatin1(name));
            QCOMPARE(label->height(), label->heightForWidth(label->width()));
        }
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. An icon whose
        // last row is 33 and a title starting at 50 have 50 - 33 - 1 = 16 free rows between them.
        QCOMPARE(title.top() - icon.bottom() - 1, 16);
        QCOMPARE(body.top() - title.bottom() - 1, 8);
        QCOMPARE(button.top() - body.bottom() - 1, 20);
        // The room left over lies above and below the whole, in equal parts.
        QVERIFY(icon.top() > 40);
        // The last row of the box is its height less 1. With a height of 480 and the button ending
        // at row 379, 100 rows are free below, so the icon must start near row 100. Two pixels of
        // difference are allowed for rounding.
        QVERIFY(qAbs(icon.top() - (box->height() - 1 - button.bottom())) <= 2);
    }

    // The width is that of the card's content without its padding. The limit itself belongs to the
    // wide layout: at 759 the buttons stack, at 760 they stand side by side.
    void theControlCardsButtonsStackBelow760Pixels_data()
    {
        QTest::addColumn<int>("inner");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("759") << 759 << true;
        QTest::newRow("760") << 760 << false;
    }

    void theControlCardsButtonsStackBelow760Pixels()
    {
        QFETCH(int, inner);
        QFETCH(bool, stacked);
        kit_test::AppShellHost host;
        RemoteDevelopmentControlInputs inputs;
        inputs.title = QStringLiteral("Remote development enabled");
        auto *card = new RemoteDevelopmentControlCard(inputs, host.app.get());
        // Adds the padding on both sides, so that exactly `inner` pixels are left for the content.
        card->setGeometry(0, 0, inner + 2 * RemoteDevelopmentControlCard::horizontalPadding, 200);
        card->show();
        QCOMPARE(card->buttonsStacked(), stacked);
    }

    // The rows sit on either side of both limits: one column up to 639, two from 640 to 999, three
    // from 1000.
    void theCardColumnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("639") << 639 << 1;
        QTest::newRow("640") << 640 << 2;
        QTest::newRow("999") << 999 << 2;
        QTest::newRow("1000") << 1000 << 3;
    }

    void theCardColumnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(remoteProjectColumnsForWidth(width), columns);
    }

    // The rule has an order. Without a path a clone is needed, even if the health says ready. A
    // repository in the folder settles it the other way, even if the health says otherwise. Only a
    // folder without one leaves the decision to the health.
    void aProjectNeedsCloningUnlessItsFolderHoldsARepository_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("gitRepository");
        QTest::addColumn<core::WorkspaceHealth>("health");
        QTest::addColumn<bool>("needsClone");
        QTest::newRow("no path") << false << true << core::WorkspaceHealth::ready << true;
        QTest::newRow("folder with a repository") << true << true << core::WorkspaceHealth::needsClone << false;
        QTest::newRow("folder without, ready") << true << false << core::WorkspaceHealth::ready << false;
        QTest::newRow("folder without, needs clone") << true << false << core::WorkspaceHealth::needsClone << true;
    }

    void aProjectNeedsCloningUnlessItsFolderHoldsARepository()
    {
        QFETCH(bool, folder);
        QFETCH(bool, gitRepository);
        QFETCH(core::WorkspaceHealth, health);
        QFETCH(bool, needsClone);
        QTemporaryDir dir;
        core::WorkspaceProject project;
        // A path of two spaces stands for no path, so the row also checks that blanks do not count
        // as a folder.
        project.localPath = folder ? dir.path() : QStringLiteral("  ");
        project.health = health;
        // The entry is present in every row and only its flag varies. A listed repository is
        // therefore not enough; it has to be marked as a Git repository.
        project.repositories << core::WorkspaceRepository{QStringLiteral("web"), dir.path(), gitRepository};
        QCOMPARE(remoteProjectNeedsClone(project), needsClone);
    }
};

// Creates the application object the widgets need and runs the private slots as tests. The moc
// output is included after it because classes with Q_OBJECT are defined in this source file and
// not in a header.
QTEST_MAIN(TestRemoteDevelopmentSection)
#include "tst_remote_development_section.moc"
