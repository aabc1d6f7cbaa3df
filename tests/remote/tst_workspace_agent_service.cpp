/*
 * Runs the workspace agent's HTTP service on real loopback sockets and checks what it answers,
 * what reaches the editor behind it, and how it is switched on and off. `Agent` feeds the service
 * a fixed instance list, `WiredAgent` puts it on a real controller and configuration, and
 * `Switched` records the order of life-cycle steps. The first two start listening in their
 * constructors, while `Switched` leaves that to the test. A fixture passes pointers to itself or
 * its members as the service's ports, so those objects have to outlive the service. Requests go
 * through `send` or `health` where a well-formed exchange is enough, and through raw loopback
 * clients or WebSockets where bytes, timing or handshakes matter.
 */
#include "fake_editor.h"

#include "core/logger.h"
#include "platform/environment.h"
#include "platform/http/http_client_exchange.h"
#include "platform/key_value_store.h"
#include "remote/agent/agent_texts.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/code_server/code_server_containers.h"
#include "remote/code_server/code_server_controller_service.h"
#include "remote/config/remote_development_config_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/loopback_client.h"
#include "support/test_environment.h"

#include <QtTest>

// A life-cycle operation that is to succeed; its failure's text otherwise.
#define QVERIFY_NO_FAILURE(task)                                                                                       \
    do {                                                                                                               \
        const std::optional<QString> failure_ = awaitTask(task);                                                       \
        QVERIFY2(!failure_, qPrintable(failure_.value_or(QString())));                                                 \
    } while (false)

using platform::OrderedJson;
using platform::http::ClientRequest;
using platform::http::ClientResponse;
using platform::http::Headers;
using platform::http::Request;
using platform::http::Response;
using remote::AgentInstance;
using remote::WorkspaceAgentService;

namespace {

// For ("web", p, true) the JSON is {"projectSlug":"web","status":"running"} and the path is
// /work/web. The running flag and the JSON status come from the same argument, so they cannot
// disagree.
AgentInstance instance(const QString &slug, quint16 port, bool running)
{
    OrderedJson json = OrderedJson::object();
    // The insertion order counts: jsonAnswers compares the body of /status byte for byte, with the
    // slug before the status.
    json.insert(QStringLiteral("projectSlug"), OrderedJson(slug));
    json.insert(QStringLiteral("status"), OrderedJson(running ? QStringLiteral("running") : QStringLiteral("stopped")));
    return AgentInstance{slug, port, running, QStringLiteral("/work/") + slug, json};
}

// Reports that send nothing; a test's own overrides record what it looks at.
struct QuietReports : remote::AgentReportsPort
{
    void startHeartbeat() override { }
    QCoro::Task<void> syncGatewayConfig() override { co_return; }
    QCoro::Task<void> reportProjectStatus(QString, QString) override { co_return; }
    QCoro::Task<std::optional<OrderedJson>> fetchWorkspaceConfig() override { co_return std::nullopt; }
};

// The agent over two instances served by one fake editor, with a guard that knows the
// machine's name and the cloud host.
struct Agent : remote::AgentInstancesPort, remote::AgentNetworkPort
{
    FakeEditor editor;
    QList<AgentInstance> instances;
    bool failNextListing = false; // as when routing itself fails
    // Declared last, so it is destroyed first, while the editor and the instance list it was given
    // through `this` still exist.
    std::unique_ptr<WorkspaceAgentService> service;

    // `adjust` runs after the defaults are set and before the service is built, so a test can
    // override or add an option but cannot reach a running service through it. The server is
    // listening when the constructor returns.
    explicit Agent(std::function<void(WorkspaceAgentService::Options &)> adjust = {})
    {
        // Both instances carry the port of the same live editor. When "api" is refused, that is
        // due to its stopped state and not to a port where nobody listens.
        instances = {instance(QStringLiteral("web"), editor.port(), true),
                     instance(QStringLiteral("api"), editor.port(), false)};
        WorkspaceAgentService::Options options;
        // Port 0 lets the operating system pick a free port, so test runs do not collide. The
        // chosen port is read back from service->port().
        options.port = 0;
        options.instances = this;
        options.network = this;
        if (adjust)
            adjust(options);
        service = std::make_unique<WorkspaceAgentService>(options);
        // With false no heartbeat is sent; lifeCycle checks the count stays 0 until
        // startServer(true).
        service->startServer(false);
    }

    QList<AgentInstance> listInstances() override
    {
        // The exchange lowers the flag before the throw, so one raised flag fails one listing and
        // the next listing answers normally.
        if (std::exchange(failNextListing, false))
            throw platform::AppError(QStringLiteral("Projekt kaputt"));
        return instances;
    }
    QCoro::Task<void> stopAllInstances() override { co_return; }
    QHostAddress serverBindAddress() override { return QHostAddress(QHostAddress::LocalHost); }
    QString bindAddress() override { return QStringLiteral("127.0.0.1"); }
    remote::AgentRequestGuard requestGuard() override
    {
        remote::AgentRequestGuard guard;
        // Names beyond IP literals and localhost that a Host field may carry. hostAndOriginChecks
        // relies on both of them.
        guard.hostNames = {QStringLiteral("devbox"), QStringLiteral("cloud.example")};
        // An origin is scheme and host together, so this entry is separate from the bare host name
        // above.
        guard.origins = {QStringLiteral("https://cloud.example")};
        return guard;
    }

    ClientResponse send(QByteArray method, QByteArray target, Headers headers = {}, QByteArray body = {})
    {
        // A Host given by the test is left as the single one. Adding a second would turn the
        // answer into the 403 that twoHostFieldsAreRefused expects.
        if (!headers.contains("host"))
            headers.append("Host", "127.0.0.1:" + QByteArray::number(service->port()));
        // Blocks the test until the answer is complete, so the editor's record can be examined
        // right after the call.
        return awaitTask(platform::http::exchange(QHostAddress::LocalHost, service->port(),
                                                  ClientRequest{method, target, headers, body}));
    }
};

// The Docker runner as the controller sees it: containers "start" at once and are recorded.
class RecordedContainers : public remote::CodeServerContainers
{
public:
    QString containerName(const QString &, const QString &projectSlug) const override
    {
        // The first argument does not enter the name: slug "web" gives cv-code-server-web, the
        // name the start and stop tests look for.
        return QStringLiteral("cv-code-server-") + projectSlug;
    }
    QCoro::Task<QString> startDetached(QString, QString containerName, QString, int hostPort, QString,
                                       QString projectFolder) override
    {
        // Nothing is launched here. What answers on the host port is the test's FakeEditor,
        // because the test sends that editor's port as upstreamPort.
        calls.append(QStringLiteral("start %1 %2 %3").arg(containerName).arg(hostPort).arg(projectFolder));
        co_return QStringLiteral("0123456789ab");
    }
    QCoro::Task<void> stopAndRemoveContainer(QString containerName) override
    {
        // Recorded under the container's name, which lets switchingOffStopsTheControllersInstances
        // see that the stop got as far as the runner.
        calls.append(QStringLiteral("remove ") + containerName);
        co_return;
    }
    QCoro::Task<bool> isCodeServerAvailable() override { co_return true; }

    QStringList calls;
};

// The agent on a real controller (with the runner above) and a real network-access
// configuration, on a private app folder; the status reports are recorded.
struct WiredAgent : QuietReports
{
    // The members from here to `service` are ordered by dependency: the store uses the folder, the
    // configuration uses the store, and the controller uses the configuration. Construction runs
    // down this list and destruction runs back up, so a user goes before what it points to.
    // Reordering them would leave pointers to unbuilt or dead objects.
    TestEnvironment env;
    FakeEditor editor;
    platform::KeyValueStore store{platform::joinPath(env.appData(), QStringLiteral("preferences.json"))};
    // The lambda is called on the spot, only to fill in the options. It may take the address of
    // `store` because that member is already built.
    remote::RemoteDevelopmentConfigService config{[this] {
        remote::RemoteDevelopmentConfigService::Options o;
        o.keyValueStore = &store;
        o.networkAccess = remote::RemoteDevelopmentNetworkAccess::localhost;
        // A fixed name makes "devbox" an accepted host whatever the machine running the test is
        // called.
        o.hostName = [] { return QStringLiteral("devbox"); };
        return o;
    }()};
    // Shared with the controller, so the test can still read the recorded calls while the
    // controller uses the runner.
    std::shared_ptr<RecordedContainers> containers = std::make_shared<RecordedContainers>();
    remote::CodeServerControllerService controller{[this] {
        remote::CodeServerControllerService::Options o;
        o.config = &config;
        o.containers = containers;
        o.configDirectory = platform::joinPath(env.appData(), QStringLiteral("application-corvane"));
        o.freePortsAfterStop = false;
        // A short poll interval keeps the start requests in these tests from waiting long between
        // readiness checks.
        o.readinessPollInterval = std::chrono::milliseconds(20);
        return o;
    }()};
    QStringList reports;
    std::unique_ptr<WorkspaceAgentService> service;

    // No instances, network or tunnel port is given. The service then takes its instances from the
    // controller and its hosts and origins from the configuration, which is what the tests on this
    // fixture rely on.
    WiredAgent()
    {
        WorkspaceAgentService::Options options;
        options.port = 0;
        options.controller = &controller;
        options.config = &config;
        options.reports = this;
        service = std::make_unique<WorkspaceAgentService>(options);
        service->startServer(false);
    }

    QCoro::Task<void> reportProjectStatus(QString projectId, QString status) override
    {
        // One entry per report, such as "p1 running", so a single list comparison checks both the
        // number of reports and their order.
        reports.append(projectId + u' ' + status);
        co_return;
    }

    // Id and slug are separate arguments so that a test can make them disagree with the slug in a
    // request path. The name is just the slug again.
    core::WorkspaceProject project(const QString &id, const QString &slug)
    {
        core::WorkspaceProject p;
        p.id = id;
        p.slug = slug;
        p.name = slug;
        // For slug "web" this is projects/web under the private root, so no folder of the user is
        // touched.
        p.localPath = platform::joinPath(env.root(), QStringLiteral("projects"), slug);
        // The folder is created for real, so the project's path exists by the time a start request
        // uses it.
        QDir().mkpath(p.localPath);
        return p;
    }

    // The body comes before the headers here, the reverse of Agent::send. A test that only needs
    // headers passes {} for the body first.
    ClientResponse send(QByteArray method, QByteArray target, QByteArray body = {}, Headers headers = {})
    {
        if (!headers.contains("host"))
            headers.append("Host", "127.0.0.1:" + QByteArray::number(service->port()));
        return awaitTask(platform::http::exchange(QHostAddress::LocalHost, service->port(),
                                                  ClientRequest{method, target, headers, body}));
    }
};

// The agent with every step of switching remote development on and off recorded in order,
// listening for real (port 0 unless a test gives one) on the address `bindTo` names.
struct Switched : QuietReports, remote::AgentTunnelPort, remote::AgentInstancesPort, remote::AgentNetworkPort
{
    // Read when the service asks for its context, not when the fixture is built. startIfNeeded
    // uses this to change the mode between two calls.
    core::WorkspaceContext context;
    // Read through serverBindAddress whenever the service asks, so assigning it and then
    // restarting moves the listener.
    QHostAddress bindTo{QHostAddress::LocalHost};
    QStringList steps;
    int heartbeats = 0;
    // Set by the test alone. Recording the "tunnel" step does not raise it, so a second
    // startIfNeeded still sees a tunnel that is not connected.
    bool tunnelConnected = false;
    QString failingStep; // this step throws
    std::unique_ptr<WorkspaceAgentService> service;

    // Builds the service without starting it, because starting is what the tests on this fixture
    // examine. A given port is used to provoke a failing bind.
    explicit Switched(bool workspace, quint16 port = 0)
    {
        context.mode = workspace ? core::WorkspaceRuntimeMode::workspace : core::WorkspaceRuntimeMode::local;
        WorkspaceAgentService::Options options;
        options.port = port;
        options.loadContext = [this]() -> QCoro::Task<core::WorkspaceContext> { co_return context; };
        options.network = this;
        options.reports = this;
        options.tunnel = this;
        options.instances = this;
        options.stopComputerHeartbeat = [this] { steps.append(QStringLiteral("stop computer heartbeat")); };
        service = std::make_unique<WorkspaceAgentService>(options);
    }

    // The common body of the recorded port calls. The name is taken by value, so the coroutine
    // keeps its own copy however long its task lives.
    QCoro::Task<void> step(QString name)
    {
        // Recorded before the possible throw, so a failing step still shows up in the list and the
        // order of the following steps can be checked.
        steps.append(name);
        if (failingStep == name)
            throw platform::AppError(name + QStringLiteral(" failed"));
        co_return;
    }

    // Counted apart from `steps`, so a beat of the timer cannot disturb the comparisons of step
    // order.
    void startHeartbeat() override { ++heartbeats; }
    QCoro::Task<void> syncGatewayConfig() override { return step(QStringLiteral("sync")); }
    QCoro::Task<void> ensureTunnel() override { return step(QStringLiteral("tunnel")); }
    QCoro::Task<void> stopTunnel() override { return step(QStringLiteral("stop tunnel")); }
    bool isConnected() override { return tunnelConnected; }
    QList<AgentInstance> listInstances() override { return {}; }
    QCoro::Task<void> stopAllInstances() override { return step(QStringLiteral("stop instances")); }
    QHostAddress serverBindAddress() override { return bindTo; }
    QString bindAddress() override { return bindTo.toString(); }
    // An empty guard is enough here: `health` sends an IP literal as Host, and such a host is
    // accepted without being listed.
    remote::AgentRequestGuard requestGuard() override { return {}; }

    // Only the root is filled in. Its value serves as a marker, such as /w for the first snapshot
    // and /v for a later one, that shows which snapshot the service holds.
    static core::DeveloperWorkspaceSnapshot snapshot(const QString &root)
    {
        core::DeveloperWorkspaceSnapshot s;
        s.workspaceRoot = root;
        return s;
    }

    // The status of GET /health on the agent's address and port; 0 when nothing answers there.
    int health(QHostAddress address = QHostAddress(), quint16 port = 0)
    {
        // A null address and port 0 mean the service's current ones. After a stop or a restart, a
        // test passes the endpoint it saved beforehand to ask whether the old listener is gone.
        if (address.isNull())
            address = service->address();
        if (port == 0)
            port = service->port();
        // A pool of its own for each probe, so the answer cannot come over a connection kept open
        // from before a stop or restart.
        platform::http::ClientConnectionPool pool;
        const Headers headers{{"Host", address.toString().toUtf8() + ':' + QByteArray::number(port)}};
        try {
            // Awaited inside the try, so a failed exchange becomes 0. An exception of an unrelated
            // type is not caught and still fails the test.
            return awaitTask(pool.exchange(address, port, ClientRequest{"GET", "/health", headers, {}})).status;
        } catch (const platform::http::HttpExchangeError &) {
            return 0;
        }
    }
};
} // namespace

// Qt Test runs the private slots as test functions. One with a matching _data slot runs once for
// each row of its table. Fixtures are locals, so a row starts with a fresh service and an empty
// record and does not depend on the rows before it.
class WorkspaceAgentServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty location means that no Location header is expected. The rows sit in pairs that
    // differ in one property, so a changed route shows which condition moved.
    void routeTable_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("referer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("upstream"); // what reached the editor, empty for nothing
        const QByteArray none;
        // A known language code as the whole path goes to the root, with or without a final slash.
        // Two letters alone do not suffice, as "xx" shows, and neither does a known code with a
        // letter added, as "deu" shows.
        QTest::newRow("de") << QByteArray("GET") << QByteArray("/de") << none << 301 << QByteArray("/") << none;
        QTest::newRow("en/") << QByteArray("GET") << QByteArray("/en/") << none << 301 << QByteArray("/") << none;
        QTest::newRow("pl") << QByteArray("GET") << QByteArray("/pl") << none << 301 << QByteArray("/") << none;
        QTest::newRow("xx") << QByteArray("GET") << QByteArray("/xx") << none << 404 << none << none;
        QTest::newRow("deu") << QByteArray("GET") << QByteArray("/deu") << none << 404 << none << none;
        // The same path as the 404 row above, but the Referer lies under /project/web/. The
        // request then goes to that project's editor, with its path unchanged.
        QTest::newRow("xx by referer") << QByteArray("GET") << QByteArray("/xx") << QByteArray("http://h/project/web/")
                                       << 200 << none << QByteArray("/xx");
        QTest::newRow("overview") << QByteArray("GET") << QByteArray("/") << none << 200 << none << none;
        QTest::newRow("post root") << QByteArray("POST") << QByteArray("/") << none << 404 << none << none;
        // The redirect only adds the slash after the slug, and a query stays behind it:
        // /project/web?folder=/x becomes /project/web/?folder=/x.
        QTest::newRow("project redirect")
            << QByteArray("GET") << QByteArray("/project/web") << none << 301 << QByteArray("/project/web/") << none;
        QTest::newRow("project redirect query") << QByteArray("GET") << QByteArray("/project/web?folder=/x") << none
                                                << 301 << QByteArray("/project/web/?folder=/x") << none;
        // No instance is called "nope" and the method is DELETE, yet the redirect comes. It
        // depends neither on the instance list nor on the method.
        QTest::newRow("project redirect stopped") << QByteArray("DELETE") << QByteArray("/project/nope") << none << 301
                                                  << QByteArray("/project/nope/") << none;
        // The /project/web prefix is removed on the way, so the editor sees /static/x.js.
        QTest::newRow("proxied stripped") << QByteArray("GET") << QByteArray("/project/web/static/x.js") << none << 200
                                          << none << QByteArray("/static/x.js");
        // The editor behind "api" is listening, so this 404 shows that the stopped state alone
        // keeps the request from being passed on.
        QTest::newRow("stopped instance")
            << QByteArray("GET") << QByteArray("/project/api/static/x.js") << none << 404 << none << none;
        // Without a project in the path or a Referer, the request goes to "web", the one running
        // instance, and keeps its whole path.
        QTest::newRow("stable") << QByteArray("GET") << QByteArray("/stable-abc/x") << none << 200 << none
                                << QByteArray("/stable-abc/x");
        // 409 is the furthest a start gets in this fixture: the request is accepted and routed,
        // but the service was given no project to start. The /api/agent form below leads to the
        // same answer.
        QTest::newRow("start") << QByteArray("POST") << QByteArray("/projects/web/start") << none << 409 << none
                               << none;
        QTest::newRow("agent start") << QByteArray("POST") << QByteArray("/api/agent/projects/web/start") << none << 409
                                     << none << none;
        QTest::newRow("get start") << QByteArray("GET") << QByteArray("/projects/web/start") << none << 404 << none
                                   << none;
        // %2e%2e decodes to ".." and %2F in the next row to a slash. The 400 instead of 409 shows
        // that the decoded slug is checked before a project is looked for.
        QTest::newRow("dot slug") << QByteArray("POST") << QByteArray("/projects/%2e%2e/start") << none << 400 << none
                                  << none;
        QTest::newRow("separator slug") << QByteArray("POST") << QByteArray("/api/agent/projects/a%2Fb/stop") << none
                                        << 400 << none << none;
        QTest::newRow("nothing") << QByteArray("GET") << QByteArray("/nothing") << none << 404 << none << none;
    }
    void routeTable()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, referer);
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, upstream);
        // A new agent for each row, so the first entry in the editor's record can only stem from
        // this row's request.
        Agent agent;
        Headers headers;
        if (!referer.isEmpty())
            headers.append("Referer", referer);
        const ClientResponse answer = agent.send(method, target, headers);
        QCOMPARE(answer.status, status);
        // A missing header is compared as empty, so rows without a location also check that no
        // redirect is sent.
        QCOMPARE(answer.headers.value("location").value_or(QByteArray()), location);
        QCOMPARE(agent.editor.requests.isEmpty() ? QByteArray() : agent.editor.requests.first().target, upstream);
        // Checked for every row: without this header a browser does not let a page of another
        // origin read the answer.
        QVERIFY(!answer.headers.contains("access-control-allow-origin"));
        if (status == 409)
            QCOMPARE(QString::fromUtf8(answer.body), remote::agent_texts::agentLocalProjectMissing);
    }

    // Compares whole bodies, so the order of keys and the absence of spaces are part of what is
    // checked.
    void jsonAnswers()
    {
        Agent agent;
        ClientResponse health = agent.send("GET", "/health");
        QCOMPARE(health.headers.value("content-type").value_or(""), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(health.body, QByteArray(R"({"ok":true})"));
        // The stopped instance is listed too. Its state matters for routing, not for whether it
        // appears here.
        QCOMPARE(agent.send("GET", "/status").body,
                 QByteArray(R"({"instances":[{"projectSlug":"web","status":"running"},)"
                            R"({"projectSlug":"api","status":"stopped"}]})"));
        // No projects port was given to this agent, so the overview is an empty list and not an
        // error.
        QCOMPARE(agent.send("GET", "/api/overview/projects").body, QByteArray(R"({"projects":[]})"));
    }

    void stableNeedsExactlyOneRunningInstance()
    {
        Agent agent;
        // Now "web" and "api" are both running, so the path alone no longer tells which editor is
        // meant.
        agent.instances[1] = instance(QStringLiteral("api"), agent.editor.port(), true);
        QCOMPARE(agent.send("GET", "/stable-abc/x").status, 404);
        // The Referer's path names "api", which settles the choice. The query behind the slug does
        // not get in the way.
        QCOMPARE(agent.send("GET", "/stable-abc/x", {{"Referer", "http://h/project/api/?folder=1"}}).status, 200);
    }

    void failingRequestIsAnswered500AndServingGoesOn_data()
    {
        QTest::addColumn<bool>("whileRouting"); // the failure comes before any task runs
        QTest::newRow("the route's task fails") << false;
        QTest::newRow("routing fails") << true;
    }
    void failingRequestIsAnswered500AndServingGoesOn()
    {
        QFETCH(bool, whileRouting);
        // Created before the agent so that it is already capturing when the request fails.
        LogCapture logs;
        // Projects whose start fails.
        struct FailingProjects : remote::AgentProjectsPort
        {
            QCoro::Task<OrderedJson> loadOverviewProjectsJson() override { co_return OrderedJson::array(); }
            QCoro::Task<Response> startProject(QString, Request) override
            {
                throw platform::AppError(QStringLiteral("Projekt kaputt"));
                // Not reached, but the co_return makes this function a coroutine. The exception is
                // therefore kept in the returned task and surfaces when it is awaited. Without it
                // the throw would leave the call itself, and this row would no longer test a
                // failing task.
                co_return Response::empty(200);
            }
            QCoro::Task<Response> stopProject(QString, Request) override { co_return Response::empty(200); }
        } projects;
        // `projects` is declared before the agent and so outlives the service that holds its
        // address.
        Agent agent([&projects](WorkspaceAgentService::Options &o) { o.projects = &projects; });
        // Raised after construction, so the failure hits the request below. The listing throws the
        // same text as the failing start, which lets both rows share the assertions.
        agent.failNextListing = whileRouting;
        const ClientResponse failed = agent.send("POST", "/projects/web/start");
        QCOMPARE(failed.status, 500);
        QCOMPARE(QString::fromUtf8(failed.body), QStringLiteral("Projekt kaputt"));
        QCOMPARE(failed.headers.value("content-type").value_or(""), QByteArray("text/plain; charset=utf-8"));
        QVERIFY(logs.contains(QStringLiteral("[WorkspaceAgent] request failed")));
        // The failure was answered on its own and the server still takes requests.
        QCOMPARE(agent.send("GET", "/health").status, 200);
    }

    void lifeCycle()
    {
        LogCapture logs;
        // The counter has to be declared before the agent, since the service's timer calls into it
        // until the service is gone.
        struct : QuietReports
        {
            int count = 0;
            void startHeartbeat() override { ++count; }
        } reports;
        const int &heartbeats = reports.count;
        Agent agent([&](WorkspaceAgentService::Options &o) {
            o.reports = &reports;
            // A period of 20 ms lets the test see repeated beats without waiting long.
            o.heartbeatPeriod = std::chrono::milliseconds(20);
        });
        QVERIFY(agent.service->isRunning());
        QVERIFY(logs.contains(QStringLiteral("[WorkspaceAgent] listening on 127.0.0.1:%1").arg(agent.service->port())));
        QCOMPARE(heartbeats, 0);
        agent.service->dispose();
        QVERIFY(!agent.service->isRunning());
        // A disposed service can be started again; dispose ends the listening, not the object's
        // use.
        agent.service->startServer(true);
        QCOMPARE(heartbeats, 1); // one at once
        // Three beats are the one at the start plus at least two from the timer, which proves that
        // it repeats.
        QVERIFY(QTest::qWaitFor([&] { return heartbeats >= 3; }, 5000));
        const quint16 port = agent.service->port();
        agent.service->startServer(true); // already listening: no second server, no second timer
        QCOMPARE(agent.service->port(), port);
        agent.service->dispose();
        const int after = heartbeats;
        // 100 ms cover five periods of 20 ms, so a timer that survived dispose would have raised
        // the count.
        QTest::qWait(100);
        QCOMPARE(heartbeats, after);
    }

    // startServer itself throws when the port is taken. startIfNeeded and
    // startLocalRemoteDevelopment return the failure as text instead.
    void bindFailureLeavesTheServerUnset()
    {
        QTcpServer occupied;
        QVERIFY(occupied.listen(QHostAddress::LocalHost, 0));
        WorkspaceAgentService::Options options;
        // The other socket stays open for the whole test, so the bind cannot succeed.
        options.port = occupied.serverPort();
        WorkspaceAgentService service(options);
        QVERIFY_THROWS_EXCEPTION(platform::http::HttpServerError, service.startServer(false));
        QVERIFY(!service.isRunning());
    }

    // A GET that passes gets 200 from /health. A POST that passes gets 409, since the agent knows
    // no project to start. 403 means that the guard refused the request.
    void hostAndOriginChecks_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<int>("status");
        const QByteArray none;
        // The address is neither the one the agent listens on nor listed in the guard: an IP
        // literal passes by its form. The port in the field is not held against the real one
        // either.
        QTest::newRow("ip literal") << QByteArray("GET") << QByteArray("192.168.1.20:9400") << none << 200;
        QTest::newRow("ipv6 literal") << QByteArray("GET") << QByteArray("[::1]:9400") << none << 200;
        // Host names are compared without regard to case.
        QTest::newRow("localhost") << QByteArray("GET") << QByteArray("LOCALHOST:9400") << none << 200;
        QTest::newRow("machine name") << QByteArray("GET") << QByteArray("devbox:9400") << none << 200;
        QTest::newRow("cloud host") << QByteArray("GET") << QByteArray("cloud.example") << none << 200;
        QTest::newRow("rebinding name") << QByteArray("GET") << QByteArray("evil.example:9400") << none << 403;
        // The whole name has to match. Beginning with "localhost" is not enough.
        QTest::newRow("localhost suffix") << QByteArray("GET") << QByteArray("localhost.evil.example") << none << 403;
        // One final dot is dropped before the address is read, so this counts as 127.0.0.1.
        QTest::newRow("literal with final dot") << QByteArray("GET") << QByteArray("127.0.0.1.:9400") << none << 200;
        // 256 is above 255, so this is not an IPv4 literal. It is treated as a name, and no such
        // name is known. The five-part row below fails for the same reason.
        QTest::newRow("quad out of range") << QByteArray("GET") << QByteArray("256.0.0.1:9400") << none << 403;
        QTest::newRow("five parts") << QByteArray("GET") << QByteArray("127.0.0.1.2") << none << 403;
        QTest::newRow("two ports") << QByteArray("GET") << QByteArray("127.0.0.1:9400:1") << none << 403;
        // A missing Origin is accepted, so clients that are not browsers can send a POST.
        QTest::newRow("post without origin") << QByteArray("POST") << QByteArray("127.0.0.1:9400") << none << 409;
        QTest::newRow("post own origin") << QByteArray("POST") << QByteArray("127.0.0.1:9400")
                                         << QByteArray("http://127.0.0.1:9400") << 409;
        // What the tunnel replays: its own Host, the browser's Origin at the cloud.
        QTest::newRow("post cloud origin")
            << QByteArray("POST") << QByteArray("127.0.0.1:9400") << QByteArray("https://cloud.example") << 409;
        QTest::newRow("post foreign origin")
            << QByteArray("POST") << QByteArray("127.0.0.1:9400") << QByteArray("http://evil.example") << 403;
        QTest::newRow("post other port") << QByteArray("POST") << QByteArray("127.0.0.1:9400")
                                         << QByteArray("http://127.0.0.1:8080") << 403;
        // Browsers send the word null for an origin they do not disclose. It counts as foreign,
        // unlike a missing field.
        QTest::newRow("post null origin")
            << QByteArray("POST") << QByteArray("127.0.0.1:9400") << QByteArray("null") << 403;
        // The origin check does not apply to a plain GET. A WebSocket upgrade is also a GET but is
        // checked, as webSocketUpgradeNeedsAnAllowedOrigin shows.
        QTest::newRow("get foreign origin")
            << QByteArray("GET") << QByteArray("127.0.0.1:9400") << QByteArray("http://evil.example") << 200;
    }
    void hostAndOriginChecks()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, origin);
        QFETCH(int, status);
        Agent agent;
        Headers headers{{"Host", host}};
        if (!origin.isEmpty())
            headers.append("Origin", origin);
        // The method picks a target whose answer, once past the guard, is known: 200 for /health
        // and 409 for the start.
        const QByteArray target = method == "GET" ? "/health" : "/projects/web/start";
        QCOMPARE(agent.send(method, target, headers).status, status);
    }

    // A front end may read the first Host field and this server the last, or the other way
    // round: a request with two is refused whichever of them is trusted.
    void twoHostFieldsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("trusted, then foreign") << QByteArray("127.0.0.1:9400") << QByteArray("evil.example");
        QTest::newRow("foreign, then trusted") << QByteArray("evil.example") << QByteArray("127.0.0.1:9400");
        // Two fields are refused even when each would be accepted alone, so the count decides and
        // not the values.
        QTest::newRow("trusted twice") << QByteArray("127.0.0.1:9400") << QByteArray("localhost:9400");
    }
    void twoHostFieldsAreRefused()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        Agent agent;
        // The second field is spelled in lower case, so recognising the duplicate must not depend
        // on the spelling.
        QCOMPARE(agent.send("GET", "/health", Headers{{"Host", first}, {"host", second}}).status, 403);
        // The control with a single field: the accepted value gives 200 and the foreign one does
        // not, so the 403 above comes from the doubling.
        QCOMPARE(agent.send("GET", "/health", Headers{{"Host", first}}).status == 200, !first.startsWith("evil"));
    }

    void webSocketUpgradeNeedsAnAllowedOrigin()
    {
        Agent agent;
        // The path lies under the running project, so an accepted upgrade is passed on to the fake
        // editor.
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(agent.service->port()));
        // The constructor's argument becomes the Origin header of the handshake.
        QWebSocket foreign(QStringLiteral("http://evil.example"));
        foreign.open(url);
        QVERIFY(QTest::qWaitFor([&] { return foreign.state() == QAbstractSocket::UnconnectedState; }, 5000));
        // The refusal came from the agent itself, before the editor saw a handshake.
        QVERIFY(agent.editor.handshakes.isEmpty());

        QWebSocket own(QStringLiteral("http://127.0.0.1:%1").arg(agent.service->port()));
        // The same URL as before, so the origin is the one thing that differs between the refused
        // and the accepted attempt.
        own.open(url);
        QVERIFY(QTest::qWaitFor([&] { return own.state() == QAbstractSocket::ConnectedState; }, 5000));
        QCOMPARE(agent.editor.handshakes.size(), 1);
    }

    void badInputEndsOnlyItsOwnConnection_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02hello") << QByteArray("HTTP/1.1 400");
        // The length is given because the text holds a NUL. Without it the array would end after
        // "GET /", five bytes instead of 19.
        QTest::newRow("nul in head") << QByteArray("GET /\0 HTTP/1.1\r\n\r\n", 19) << QByteArray("HTTP/1.1 400");
        // Refused before it is routed: the running editor of "web" would be sent it otherwise.
        QTest::newRow("byte above ascii in an editor's path")
            << QByteArray("GET /project/web/c27\xffx HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            << QByteArray("HTTP/1.1 400");
        // 4096 bytes in one header value exceed the head limit of 2048 set in the test.
        QTest::newRow("head too large") << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + QByteArray(4096, 'a') +
                "\r\n\r\n" << QByteArray("HTTP/1.1 431");
        // The declared 5000 bytes exceed the body limit of 1024. No body follows, so the refusal
        // rests on the Content-Length alone.
        QTest::newRow("body too large") << QByteArray(
                                               "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n")
                                        << QByteArray("HTTP/1.1 413");
        // The two headers put the end of the body in different places. By length it is the three
        // bytes "0\r\n"; by chunks it ends after "0\r\n\r\n" and a second request for /health
        // follows. The request is refused instead of choosing one reading.
        QTest::newRow("length and chunked")
            << QByteArray(
                   "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "0\r\n\r\nGET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            << QByteArray("HTTP/1.1 400");
        // 3 and 30 contradict each other. The three bytes sent would complete the body under the
        // first and leave the server waiting under the second.
        QTest::newRow("two lengths")
            << QByteArray("POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc")
            << QByteArray("HTTP/1.1 400");
    }
    void badInputEndsOnlyItsOwnConnection()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, statusLine);
        Agent agent([](WorkspaceAgentService::Options &o) {
            // Small limits let short inputs exceed them. They apply to the whole server of this
            // test, so the valid requests below have to stay within them too.
            o.server.limits.maxHeadBytes = 2048;
            o.server.limits.maxBodyBytes = 1024;
        });
        LoopbackClient slow(agent.service->port());
        QVERIFY(slow.connected());
        // Stops in the middle of the Host value, which leaves this connection unfinished while the
        // bad one is refused.
        slow.socket.write("GET /health HTTP/1.1\r\nHost: 127"); // and nothing more for now
        LoopbackClient bad(agent.service->port());
        QVERIFY(bad.connected());
        bad.socket.write(input);
        // The server has to close the connection itself. After a malformed request it cannot tell
        // where the next one would begin.
        QVERIFY(bad.closedByServer(5000));
        QVERIFY2(bad.received.startsWith(statusLine), bad.received.constData());
        QVERIFY(!bad.received.contains("\"ok\"")); // nothing smuggled behind the refused request
        QCOMPARE(agent.send("GET", "/health").status, 200);
        slow.socket.write(".0.0.1\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return slow.received.contains("{\"ok\":true}"); }, 5000));
    }

    // A request the agent refuses is refused on its head: a page of another site gets its 403
    // (and an oversized start its 413) without the agent waiting for, or holding, its body.
    void refusedOnItsHeadWithoutItsBody_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("statusLine");
        // 60,000,000 bytes are announced and none are sent. A server that waited for the body
        // would not answer within the test's five seconds.
        const QByteArray large = "Content-Length: 60000000\r\n\r\n";
        QTest::newRow("foreign host, own route")
            << "POST /projects/web/start HTTP/1.1\r\nHost: evil.example\r\n" + large << QByteArray("HTTP/1.1 403");
        QTest::newRow("foreign host, editor")
            << "POST /project/web/upload HTTP/1.1\r\nHost: evil.example:9400\r\n" + large << QByteArray("HTTP/1.1 403");
        // The host is acceptable here, so the refusal rests on the origin alone.
        QTest::newRow("cross-site origin, editor")
            << "POST /project/web/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n" + large
            << QByteArray("HTTP/1.1 403");
        // This client asks for leave before it sends its body. The final answer has to come in
        // place of that leave.
        QTest::newRow("foreign host, waiting to continue")
            << "PUT /project/web/upload HTTP/1.1\r\nHost: evil.example\r\nExpect: 100-continue\r\n" + large
            << QByteArray("HTTP/1.1 403");
        // 65537 is 64 KiB plus one byte. Host and origin are in order, so the size is the only
        // reason for the refusal, and the status is 413 instead of 403.
        QTest::newRow("own route over its bound")
            << QByteArray("POST /projects/web/start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 65537\r\n\r\n")
            << QByteArray("HTTP/1.1 413");
    }
    void refusedOnItsHeadWithoutItsBody()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, statusLine);
        Agent agent;
        LoopbackClient client(agent.service->port());
        QVERIFY(client.connected());
        client.socket.write(head);
        QVERIFY(client.closedByServer(5000));
        QVERIFY2(client.received.startsWith(statusLine), client.received.constData());
        // An interim answer would invite the client to send the body of a request that is already
        // refused.
        QVERIFY(!client.received.contains("100 Continue"));
        QVERIFY(agent.editor.requests.isEmpty());
    }

    // A client that waits for leave to send its body gets it, for the agent's own routes and for
    // an editor's, and an editor's request may bring more than the own routes' bound.
    void waitingClientIsToldToContinue_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        // The body is valid JSON that names no project, so the answer ends with the text for a
        // missing project.
        QTest::newRow("own route") << QByteArray("/projects/web/start") << QByteArray("{}")
                                   << remote::agent_texts::agentLocalProjectMissing.toUtf8();
        // 100000 bytes are more than the 65537 that an own route refuses, so this passes only if
        // the smaller bound does not apply to editors.
        QTest::newRow("editor") << QByteArray("/project/web/upload") << QByteArray(100000, 'u') << QByteArray("ok");
    }
    void waitingClientIsToldToContinue()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        Agent agent;
        LoopbackClient client(agent.service->port());
        QVERIFY(client.connected());
        // Only the head is sent for now. The body's length is announced so that the server knows
        // what is still to come.
        client.socket.write("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n" +
                            "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return client.received.endsWith("\r\n\r\n"); }, 5000));
        // An exact comparison: nothing but the interim answer may arrive before the body has been
        // sent.
        QCOMPARE(client.received, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        client.socket.write(body);
        // The final answer is appended to the same buffer, so its body is looked for at the end.
        QVERIFY(QTest::qWaitFor([&] { return client.received.endsWith(answer); }, 5000));
        // The slash matters: /project/web/upload matches, while the own route /projects/web/start
        // does not.
        if (target.startsWith("/project/")) {
            QCOMPARE(agent.editor.requests.size(), 1);
            // The body reaches the editor complete, all 100000 bytes.
            QCOMPARE(agent.editor.requests.first().body, body);
        }
    }

    // Editors that keep every request waiting cannot take the agent's last connection: proxied
    // requests have a cap of their own below the server's, and /health still answers.
    void ownRoutesAnswerWhileEditorsKeepRequestsWaiting()
    {
        Agent agent([](WorkspaceAgentService::Options &o) {
            // Four connections with three proxied requests leave one that editors cannot hold on
            // to. With both numbers at four, the clients below could occupy the whole server.
            o.server.maxConnections = 4;
            o.proxy.maxRequestsInFlight = 3;
            // The refused client's connection, idle after its answer, makes room at once.
            o.server.evictIdleAfter = std::chrono::milliseconds(0);
        });
        // The editor now keeps its requests unanswered until release() is called.
        agent.editor.hold = true;
        std::vector<std::unique_ptr<LoopbackClient>> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<LoopbackClient>(agent.service->port()));
            QVERIFY(clients.back()->connected());
            clients.back()->socket.write("GET /project/web/poll HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        QTRY_COMPARE(agent.editor.held.size(), 3);
        // Which of the four clients is refused depends on the order of arrival, so the refusals
        // are counted and not tied to an index.
        const auto refused = [&] {
            return std::count_if(clients.begin(), clients.end(),
                                 [](const auto &c) { return c->received.startsWith("HTTP/1.1 503"); });
        };
        QTRY_COMPARE(refused(), 1);

        // All four connections are taken when this fifth one arrives. It gets in because the
        // refused client's idle connection may be evicted at once.
        QCOMPARE(agent.send("GET", "/health").status, 200);
        // The three held requests are still intact and finish with the editor's "ok" once it lets
        // go.
        agent.editor.release();
        for (const auto &c : clients) {
            if (!c->received.startsWith("HTTP/1.1 503"))
                QVERIFY(QTest::qWaitFor([&] { return c->received.endsWith("ok"); }, 5000));
        }
    }

    void startAndStopRunTheProjectsEditor()
    {
        WiredAgent agent;
        core::DeveloperWorkspaceSnapshot snapshot;
        snapshot.workspaceRoot = agent.env.root();
        snapshot.projects = {agent.project(QStringLiteral("p1"), QStringLiteral("other-slug"))};
        // Without a snapshot the service knows no project, and the start below would end in a 409.
        agent.service->updateLocalSnapshot(snapshot);
        // The fake editor's port goes into the request as upstreamPort, so the instance that the
        // controller starts is answered by that editor.
        const QByteArray port = QByteArray::number(agent.editor.port());

        // The body's project id finds the project even though its slug differs from the path.
        const ClientResponse started =
            agent.send("POST", "/projects/web/start", R"({"projectId":"p1","upstreamPort":)" + port + "}");
        QCOMPARE(started.status, 200);
        QCOMPARE(started.headers.value("content-type").value_or(""), QByteArray("application/json; charset=utf-8"));
        const OrderedJson instance = OrderedJson::parse(started.body).value();
        QCOMPARE(instance.value(QStringLiteral("projectId")).toString(), QStringLiteral("p1"));
        // The instance carries the slug from the path, "web", and not the project's own
        // "other-slug". Container name and routing follow it as well.
        QCOMPARE(instance.value(QStringLiteral("projectSlug")).toString(), QStringLiteral("web"));
        QCOMPARE(instance.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
        const QStringList starts = agent.containers->calls.filter(QStringLiteral("start "));
        QCOMPARE(starts.size(), 1);
        // Only the container name and the port are compared. The project folder that follows them
        // in the entry is left open.
        QVERIFY2(starts.first().startsWith(QStringLiteral("start cv-code-server-web ") + port),
                 qPrintable(starts.first()));
        // Reported under the project's id, not the slug, and once only.
        QCOMPARE(agent.reports, QStringList{QStringLiteral("p1 running")});

        // The status route and the routing read the controller.
        const OrderedJson status = OrderedJson::parse(agent.send("GET", "/status").body).value();
        QCOMPARE(status.value(QStringLiteral("instances")).size(), 1);
        QCOMPARE(agent.send("GET", "/project/web/static/a.js").status, 200);
        QCOMPARE(agent.editor.requests.last().target, QByteArray("/static/a.js"));

        // The stop goes through the /api/agent form of the route and ends the instance that was
        // started through the short form.
        const ClientResponse stopped = agent.send("POST", "/api/agent/projects/web/stop", R"({"projectId":"p1"})");
        QCOMPARE(stopped.status, 200);
        QCOMPARE(OrderedJson::parse(stopped.body).value().value(QStringLiteral("status")).toString(),
                 QStringLiteral("stopped"));
        QCOMPARE(agent.reports, (QStringList{QStringLiteral("p1 running"), QStringLiteral("p1 stopped")}));
        // The same request succeeded before the stop, so routing follows the controller's current
        // state.
        QCOMPARE(agent.send("GET", "/project/web/static/a.js").status, 404);
    }

    void startThatCannotGoAhead_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // An empty body is allowed and counts as one without fields. The request gets as far as
        // the search for the project and fails there with 409, whereas an unusable body gives 500.
        QTest::newRow("unknown project") << QByteArray() << 409 << remote::agent_texts::agentLocalProjectMissing;
        QTest::newRow("no json") << QByteArray("{nope") << 500 << remote::agent_texts::agentBodyNotJson;
        // The error text ends with the field's name, so the expected text is put together from the
        // fixed part and "projectId".
        QTest::newRow("id of the wrong type") << QByteArray(R"({"projectId":7})") << 500
                                              << remote::agent_texts::agentBodyWrongType + QStringLiteral("projectId");
    }
    void startThatCannotGoAhead()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, text);
        WiredAgent agent;
        // The one known project has id p2 and slug "api", so a request for "web" finds it neither
        // by id nor by slug.
        agent.service->updateLocalProjects({agent.project(QStringLiteral("p2"), QStringLiteral("api"))});
        const ClientResponse answer = agent.send("POST", "/projects/web/start", body);
        QCOMPARE(answer.status, status);
        // Only the beginning is compared, since further detail may follow the fixed text.
        QVERIFY2(QString::fromUtf8(answer.body).startsWith(text), answer.body.constData());
        // A refused start leaves no trace: no container was touched and no status was reported.
        QVERIFY(agent.containers->calls.isEmpty());
        QVERIFY(agent.reports.isEmpty());
    }

    // The request in this test goes to a path without a route, so 404 means that the guard let it
    // through and 403 that it did not.
    void hostsAndOriginsComeFromTheNetworkAccess_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<int>("status");
        QTest::newRow("machine name") << QByteArray("devbox:9400") << QByteArray() << 404;
        QTest::newRow("cloud host") << QByteArray("ws-1.cloud.example") << QByteArray() << 404;
        QTest::newRow("overview host") << QByteArray("overview.example") << QByteArray() << 404;
        QTest::newRow("other name") << QByteArray("evil.example") << QByteArray() << 403;
        QTest::newRow("cloud origin") << QByteArray("127.0.0.1:9400") << QByteArray("https://ws-1.cloud.example")
                                      << 404;
        QTest::newRow("overview origin") << QByteArray("127.0.0.1:9400") << QByteArray("https://overview.example:8443")
                                         << 404;
        QTest::newRow("other origin") << QByteArray("127.0.0.1:9400") << QByteArray("https://evil.example") << 403;
    }
    void hostsAndOriginsComeFromTheNetworkAccess()
    {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, origin);
        QFETCH(int, status);
        WiredAgent agent;
        // Both values are set after the server has started and still apply, so the guard has to be
        // asked for at the request and not once at the start.
        awaitTask(agent.config.setCloudPublicHostname(QStringLiteral("ws-1.cloud.example")));
        awaitTask(agent.config.setCloudOverviewUrl(QStringLiteral("https://overview.example:8443/")));
        Headers headers{{"Host", host}};
        if (!origin.isEmpty())
            headers.append("Origin", origin);
        // A stop of a project without an instance: 404 once past the guard.
        QCOMPARE(agent.send("DELETE", "/nothing", {}, headers).status, status);
    }

    void startIfNeeded()
    {
        Switched agent(false);

        // Local mode starts nothing.
        QVERIFY(!awaitTask(agent.service->startIfNeeded(std::nullopt)));
        QVERIFY(!agent.service->isRunning());
        QVERIFY(agent.steps.isEmpty());
        QCOMPARE(agent.heartbeats, 0);

        // The same service is used on purpose: the earlier call in local mode must not have
        // settled the mode for good.
        agent.context.mode = core::WorkspaceRuntimeMode::workspace;
        QVERIFY(!awaitTask(agent.service->startIfNeeded(Switched::snapshot(QStringLiteral("/w")))));
        QVERIFY(agent.service->isRunning());
        QVERIFY(agent.service->isAgentStarted() && agent.service->isLocalRemoteDevelopmentActive());
        QCOMPARE(agent.service->localSnapshot()->workspaceRoot, QStringLiteral("/w"));
        QCOMPARE(agent.heartbeats, 1);
        // The configuration is synced before the tunnel is opened, and the list comparison fixes
        // that order.
        QCOMPARE(agent.steps, (QStringList{QStringLiteral("sync"), QStringLiteral("tunnel")}));
        const quint16 port = agent.service->port();

        // Again while the tunnel is connected: nothing.
        agent.steps.clear();
        agent.tunnelConnected = true;
        awaitTask(agent.service->startIfNeeded(std::nullopt));
        QVERIFY(agent.steps.isEmpty());
        // While it is not: sync and tunnel again, without rebinding or a second heartbeat.
        agent.tunnelConnected = false;
        awaitTask(agent.service->startIfNeeded(std::nullopt));
        QCOMPARE(agent.steps, (QStringList{QStringLiteral("sync"), QStringLiteral("tunnel")}));
        // The port was picked by the system, so an unchanged number shows that the listener was
        // not opened anew.
        QCOMPARE(agent.service->port(), port);
        QCOMPARE(agent.heartbeats, 1);
    }

    void startIfNeededReportsABindFailure()
    {
        LogCapture logs;
        QTcpServer occupied;
        QVERIFY(occupied.listen(QHostAddress::LocalHost, 0));
        // The service is given the port that the socket above already holds, so its bind has to
        // fail.
        Switched agent(true, occupied.serverPort());
        const std::optional<QString> failure = awaitTask(agent.service->startIfNeeded(std::nullopt));
        // The failure comes back as text and not as an exception, so the caller has to look at the
        // result.
        QVERIFY(failure && !failure->isEmpty());
        QVERIFY(logs.contains(remote::agent_texts::agentStartFailedLog));
        QVERIFY(!agent.service->isRunning());
        QVERIFY(!agent.service->isAgentStarted() && !agent.service->isLocalRemoteDevelopmentActive());
        QVERIFY(agent.steps.isEmpty()); // neither the sync nor the tunnel
    }

    void switchingOnStartsWhatTheModeNeeds_data()
    {
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("heartbeats");
        // In local mode the tunnel is opened, but there is neither a sync nor a heartbeat.
        QTest::newRow("local") << false << QStringList{QStringLiteral("tunnel")} << 0;
        QTest::newRow("workspace") << true << QStringList{QStringLiteral("sync"), QStringLiteral("tunnel")} << 1;
    }

    void switchingOnStartsWhatTheModeNeeds()
    {
        QFETCH(bool, workspace);
        LogCapture logs;
        Switched agent(workspace);
        QVERIFY_NO_FAILURE(agent.service->startLocalRemoteDevelopment(Switched::snapshot(QStringLiteral("/w"))));
        QVERIFY(agent.service->isRunning());
        QCOMPARE(agent.health(), 200);
        QVERIFY(logs.contains(QStringLiteral("[WorkspaceAgent] listening on 127.0.0.1:%1").arg(agent.service->port())));
        // QTEST compares with the column of that name in the current row, so the expected value is
        // not fetched separately.
        QTEST(agent.steps, "steps");
        QTEST(agent.heartbeats, "heartbeats");
        QVERIFY(agent.service->isLocalRemoteDevelopmentActive());
        QVERIFY(!agent.service->isAgentStarted()); // only startIfNeeded brings the workspace agent up
        QCOMPARE(agent.service->localSnapshot()->workspaceRoot, QStringLiteral("/w"));
    }

    void switchingOffStopsEverythingInOrderAndOnAgainBindsAnew()
    {
        Switched agent(true);
        QVERIFY_NO_FAILURE(agent.service->startLocalRemoteDevelopment(Switched::snapshot(QStringLiteral("/w"))));
        // Saved now because the old endpoint has to be probed after the service has given it up.
        const quint16 firstPort = agent.service->port();
        // Drops the steps of switching on, so the list below holds those of switching off alone.
        agent.steps.clear();

        QVERIFY_NO_FAILURE(agent.service->stopLocalRemoteDevelopment());
        // The tunnel goes first, then the instances behind it, and the computer heartbeat last.
        QCOMPARE(agent.steps,
                 (QStringList{QStringLiteral("stop tunnel"), QStringLiteral("stop instances"),
                              QStringLiteral("stop computer heartbeat")}));
        QVERIFY(!agent.service->isRunning());
        // Probes the saved port directly: besides isRunning being false, nothing may answer there
        // any more.
        QCOMPARE(agent.health(QHostAddress(QHostAddress::LocalHost), firstPort), 0);
        QVERIFY(!agent.service->isLocalRemoteDevelopmentActive() && !agent.service->isAgentStarted());
        QCOMPARE(agent.service->localSnapshot()->workspaceRoot, QStringLiteral("/w")); // survives the stop

        QVERIFY_NO_FAILURE(agent.service->startLocalRemoteDevelopment(Switched::snapshot(QStringLiteral("/v"))));
        QCOMPARE(agent.health(), 200);
        QCOMPARE(agent.heartbeats, 2); // a new timer with its heartbeat at once
    }

    void aFailingStopStepDoesNotKeepTheServerUp_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("tunnel") << QStringLiteral("stop tunnel");
        QTest::newRow("instances") << QStringLiteral("stop instances");
    }

    void aFailingStopStepDoesNotKeepTheServerUp()
    {
        QFETCH(QString, failing);
        Switched agent(false);
        QVERIFY_NO_FAILURE(agent.service->startLocalRemoteDevelopment(Switched::snapshot(QStringLiteral("/w"))));
        // Set after the successful start, so that only the stop is affected.
        agent.failingStep = failing;
        agent.steps.clear();
        // The first failing step's message is still returned, although the stop carries on past
        // it.
        QCOMPARE(awaitTask(agent.service->stopLocalRemoteDevelopment()).value_or(QString()),
                 failing + QStringLiteral(" failed"));
        // The same three steps as in a smooth stop: a failure in one does not skip the ones after
        // it.
        QCOMPARE(agent.steps,
                 (QStringList{QStringLiteral("stop tunnel"), QStringLiteral("stop instances"),
                              QStringLiteral("stop computer heartbeat")}));
        QVERIFY(!agent.service->isRunning());
        QVERIFY(!agent.service->isLocalRemoteDevelopmentActive());
    }

    void switchingOffStopsTheControllersInstances()
    {
        WiredAgent agent;
        core::DeveloperWorkspaceSnapshot snapshot;
        snapshot.workspaceRoot = agent.env.root();
        snapshot.projects = {agent.project(QStringLiteral("p1"), QStringLiteral("web"))};
        agent.service->updateLocalSnapshot(snapshot);
        const QByteArray port = QByteArray::number(agent.editor.port());
        // No projectId this time, so the project is found by the slug in the path.
        QCOMPARE(agent.send("POST", "/projects/web/start", R"({"upstreamPort":)" + port + "}").status, 200);
        // This fixture has no instances port, so the stop has to reach the controller's own
        // instances.
        QVERIFY_NO_FAILURE(agent.service->stopLocalRemoteDevelopment());
        QVERIFY(agent.containers->calls.contains(QStringLiteral("remove cv-code-server-web")));
        QCOMPARE(agent.controller.listInstances().value(0).isRunning(), false);
        QVERIFY(!agent.service->isRunning());
    }

    void aFailedBindIsRetriedByTheNextRestart()
    {
        // Held by pointer so that the test can free the port in the middle by destroying the
        // socket.
        auto occupied = std::make_unique<QTcpServer>();
        QVERIFY(occupied->listen(QHostAddress::LocalHost, 0));
        const quint16 port = occupied->serverPort();
        Switched agent(false, port);
        const std::optional<QString> failure =
            awaitTask(agent.service->startLocalRemoteDevelopment(Switched::snapshot(QStringLiteral("/w"))));
        QVERIFY(failure && !failure->isEmpty());
        QVERIFY(!agent.service->isRunning());
        // Switched on stays switched on although the bind failed. The restart below depends on it,
        // since a service that is not active is not opened again.
        QVERIFY(agent.service->isLocalRemoteDevelopmentActive());
        QVERIFY(agent.steps.isEmpty()); // no tunnel for a server that is not there

        occupied.reset();
        // With the port free again, the restart does what the first start could not: it binds the
        // same port and opens the tunnel.
        QVERIFY_NO_FAILURE(agent.service->restartForNetworkAccessChange(Switched::snapshot(QStringLiteral("/v"))));
        QVERIFY(agent.service->isRunning());
        QCOMPARE(agent.service->port(), port);
        QCOMPARE(agent.health(), 200);
        QCOMPARE(agent.steps, QStringList{QStringLiteral("tunnel")});
    }

    void restartListensOnTheNewAddress_data()
    {
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<int>("heartbeats");
        QTest::newRow("local") << false << 0;
        // One beat from the start and one from the restart, each sent at once when its timer
        // begins.
        QTest::newRow("workspace") << true << 2; // the cached context decides
    }

    void restartListensOnTheNewAddress()
    {
        QFETCH(bool, workspace);
        LogCapture logs;
        Switched agent(workspace);
        QVERIFY_NO_FAILURE(agent.service->startLocalRemoteDevelopment(Switched::snapshot(QStringLiteral("/w"))));
        // The restart may pick a new port as well, so the old one is kept for the probe further
        // down.
        const quint16 oldPort = agent.service->port();
        agent.steps.clear();
        // Another loopback address stands in for "every interface", which tests do not bind.
        agent.bindTo = QHostAddress(QStringLiteral("127.0.0.2"));
        QVERIFY_NO_FAILURE(agent.service->restartForNetworkAccessChange(Switched::snapshot(QStringLiteral("/v"))));
        QCOMPARE(agent.service->address(), QHostAddress(QStringLiteral("127.0.0.2")));
        QCOMPARE(agent.health(), 200);
        // The old address has to be closed, not merely joined by the new one.
        QCOMPARE(agent.health(QHostAddress(QHostAddress::LocalHost), oldPort), 0);
        QVERIFY(logs.contains(QStringLiteral("[WorkspaceAgent] listening on 127.0.0.2:%1").arg(agent.service->port())));
        // The restart does not sync the configuration again, not even in workspace mode, where the
        // start does.
        QCOMPARE(agent.steps, QStringList{QStringLiteral("tunnel")});
        QTEST(agent.heartbeats, "heartbeats");
        // The snapshot handed to the restart replaces the one from the start.
        QCOMPARE(agent.service->localSnapshot()->workspaceRoot, QStringLiteral("/v"));
    }

    void restartWhileSwitchedOff()
    {
        // Neither active nor listening: nothing, not even the snapshot.
        Switched off(false);
        QVERIFY_NO_FAILURE(off.service->restartForNetworkAccessChange(Switched::snapshot(QStringLiteral("/v"))));
        QVERIFY(!off.service->isRunning());
        QVERIFY(!off.service->localSnapshot());
        QVERIFY(off.steps.isEmpty());

        // Listening without remote development switched on: closed, and not opened again.
        Switched listening(false);
        // Called directly, so the service listens without remote development being marked active.
        listening.service->startServer(false);
        const quint16 port = listening.service->port();
        QVERIFY_NO_FAILURE(listening.service->restartForNetworkAccessChange(Switched::snapshot(QStringLiteral("/v"))));
        QVERIFY(!listening.service->isRunning());
        QCOMPARE(listening.health(QHostAddress(QHostAddress::LocalHost), port), 0);
        // Unlike in the first case the snapshot is taken over, because there was a listener to
        // close.
        QCOMPARE(listening.service->localSnapshot()->workspaceRoot, QStringLiteral("/v"));
        QVERIFY(listening.steps.isEmpty());
    }

    void clientThatNeverFinishesItsHeadIsDropped()
    {
        // The limit of 200 ms replaces the default, so the drop happens within the test's time.
        Agent agent([](WorkspaceAgentService::Options &o) { o.server.idleTimeout = std::chrono::milliseconds(200); });
        LoopbackClient slow(agent.service->port());
        QVERIFY(slow.connected());
        slow.socket.write("GET /health HTTP/1.1\r\n");
        // The waits add up to 180 ms, so the pieces are sent before the 200 ms have run out. No
        // blank line follows, so the head stays unfinished.
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(60);
            slow.socket.write("X-A: b\r\n"); // trickling bytes does not extend the wait
        }
        QVERIFY(slow.closedByServer(5000));
        QCOMPARE(agent.send("GET", "/health").status, 200);
    }
};

// The class with Q_OBJECT is declared in this source and not in a header, so its moc file has to
// be included at the end here or the build fails at linking.
QTEST_MAIN(WorkspaceAgentServiceTest)
#include "tst_workspace_agent_service.moc"
