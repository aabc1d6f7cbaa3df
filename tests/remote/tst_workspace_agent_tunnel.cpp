/*
 * Checks when a workspace agent opens its tunnel to a backend, with which identity, and that
 * repeated ensure and stop calls behave. Each tunnel test starts a local WebSocket server,
 * describes one configuration in a Setup, and has wire() turn it into the callbacks the agent
 * queries. The test then awaits the agent's private ensure or stop step and judges the outcome
 * from the handshakes the server recorded and the tunnel's own state. Wiring has to come last in
 * the preparation, because the callbacks keep copies of the Setup values.
 */
#include "core/logger.h"
#include "remote/agent/agent_texts.h"
#include "remote/agent/workspace_agent_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

using core::DeveloperComputerRegistration;
using core::WorkspaceContext;
using remote::RemoteDevelopmentNetworkAccess;
using remote::RemoteDevelopmentTunnelConnectionState;
using remote::RemoteDevelopmentTunnelService;
using remote::WorkspaceAgentService;

namespace {

// The backend's end of the tunnel: it records each handshake it accepts.
class Backend : public QObject
{
public:
    // No Q_OBJECT is needed here: the class adds no signals or slots, and its connections go to
    // lambdas with this object as context.
    Backend()
        : server(QStringLiteral("backend"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, so baseUrl() has to read the real one back from
        // the server.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several queued connections, so the loop runs until the
            // queue returns null.
            while (QWebSocket *client = server.nextPendingConnection()) {
                // The request is copied when the client connects, so its query and headers can
                // still be compared after the socket has closed.
                handshakes.append(client->request());
                connect(client, &QWebSocket::disconnected, this, [this] { ++disconnects; });
            }
        });
    }
    // The address carries the http scheme although the listener speaks WebSocket; deriving a
    // socket address from it is left to the code under test.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QWebSocketServer server;
    QList<QNetworkRequest> handshakes;
    int disconnects = 0;
};

RemoteDevelopmentTunnelService::Options tunnelOptions()
{
    RemoteDevelopmentTunnelService::Options options;
    // Scales reconnect waits to a fiftieth, so the 100 ms pause in stopEndsTheTunnel covers 5 s of
    // unscaled back-off.
    options.reconnectTimeScale = 0.02;
    return options;
}

} // namespace

namespace remote {

// Reaches the agent's private tunnel steps the way its life-cycle operations call them.
class TestWorkspaceAgentTunnel : public QObject
{
    Q_OBJECT

    struct Setup
    {
        // The defaults describe cloud access with no backend address and no registration, so a
        // test fills in just the parts its case needs.
        RemoteDevelopmentNetworkAccess access = RemoteDevelopmentNetworkAccess::cloud;
        WorkspaceContext context;
        QString sessionBackendUrl;
        std::optional<DeveloperComputerRegistration> registration;
    };

    QTemporaryDir m_dir;
    // Qt Test runs all rows on one object, so this count carries over from row to row until it is
    // reset.
    int m_registrationLoads = 0;

    // Every call rewrites the same file, so only the latest content exists at a time. A write
    // failure aborts through qFatal because the QVERIFY macros return without a value and cannot
    // be used in a function returning QString.
    QString tokenFile(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("agent.token"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write the token file");
        // The QFile is closed when it goes out of scope here, which flushes the token to disk
        // before the agent can read it.
        return path;
    }

    // The agent gets a plain pointer to the tunnel, so the tunnel must outlive the agent's use of
    // it; the tests declare the tunnel first, which destroys it after the agent.
    void wire(WorkspaceAgentService &agent, RemoteDevelopmentTunnelService &tunnel, const Setup &setup)
    {
        WorkspaceAgentService::TunnelOptions options;
        options.tunnel = &tunnel;
        options.networkAccess = [access = setup.access] { return access; };
        // A coroutine lambda reads its captures through the closure object. This is sound here
        // because QCoro tasks start at once and these bodies never suspend, so the value is read
        // before the call returns.
        options.context = [context = setup.context]() -> QCoro::Task<WorkspaceContext> { co_return context; };
        options.backendUrl = [url = setup.sessionBackendUrl]() -> QCoro::Task<QString> { co_return url; };
        options.loadRegistration =
            [this, registration = setup.registration]() -> QCoro::Task<std::optional<DeveloperComputerRegistration>> {
            ++m_registrationLoads;
            co_return registration;
        };
        agent.setTunnelOptions(options);
    }

    static WorkspaceAgentService::Options agentOptions()
    {
        WorkspaceAgentService::Options options;
        options.port = 0;
        return options;
    }

    WorkspaceContext workspaceContext(const QString &tokenPath)
    {
        WorkspaceContext context;
        context.mode = core::WorkspaceRuntimeMode::workspace;
        // The padding is deliberate: the rows expect workspaceId=ws-42, so an id sent without
        // trimming fails the comparison.
        context.workspaceCorvaneId = QStringLiteral(" ws-42 ");
        context.agentTokenPath = tokenPath;
        return context;
    }

    // The id and token reappear as literals in the expected query, the header check and
    // stopEndsTheTunnel, so they must be changed together.
    static DeveloperComputerRegistration computer()
    {
        DeveloperComputerRegistration registration;
        registration.id = QStringLiteral("comp-7");
        registration.agentToken = QStringLiteral("computer-token");
        return registration;
    }

private Q_SLOTS:
    void ensureStartsTheTunnelTheConfigurationAsksFor_data();
    void ensureStartsTheTunnelTheConfigurationAsksFor();
    void ensureStartsNoSecondTunnel_data();
    void ensureStartsNoSecondTunnel();
    void stopEndsTheTunnel();
    void withoutTunnelNothingHappens();
};

void TestWorkspaceAgentTunnel::ensureStartsTheTunnelTheConfigurationAsksFor_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("backendFrom"); // session, context or none
    // This column also selects the branch of checks: a non-empty query demands exactly one
    // handshake, an empty one demands none.
    QTest::addColumn<QString>("query"); // of the handshake; empty when no tunnel starts
    QTest::addColumn<QString>("log"); // the error logged, if any

    const QString none;
    QTest::newRow("computer over cloud") << "cloud"
                                         << "computer"
                                         << "session"
                                         << "computerId=comp-7" << none;
    QTest::newRow("workspace over cloud") << "cloud"
                                          << "workspace"
                                          << "session"
                                          << "workspaceId=ws-42" << none;
    QTest::newRow("workspace, context's backend") << "cloud"
                                                  << "workspace"
                                                  << "context"
                                                  << "workspaceId=ws-42" << none;
    // Registration and backend are both usable in this row, so the access mode alone has to keep
    // the tunnel down, and without a skip message.
    QTest::newRow("localhost access") << "localhost"
                                      << "computer"
                                      << "session" << none << none;
    QTest::newRow("all interfaces") << "allInterfaces"
                                    << "workspace"
                                    << "session" << none << none;
    // The mode "unregistered" matches no branch in the test, so Setup keeps its empty
    // registration. Unlike an incomplete workspace, this case must stay silent.
    QTest::newRow("computer without registration") << "cloud"
                                                   << "unregistered"
                                                   << "session" << none << none;
    QTest::newRow("workspace without token file")
        << "cloud"
        << "workspace, no token"
        << "session" << none << QString(agent_texts::agentTunnelSkippedMissingIdentityLog);
    QTest::newRow("workspace with an empty token file")
        << "cloud"
        << "workspace, empty token"
        << "session" << none << QString(agent_texts::agentTunnelSkippedMissingIdentityLog);
    QTest::newRow("workspace without id")
        << "cloud"
        << "workspace, no id"
        << "session" << none << QString(agent_texts::agentTunnelSkippedMissingIdentityLog);
    QTest::newRow("no backend URL") << "cloud"
                                    << "workspace"
                                    << "none" << none << QString(agent_texts::agentTunnelSkippedEmptyBackendLog);
}

void TestWorkspaceAgentTunnel::ensureStartsTheTunnelTheConfigurationAsksFor()
{
    QFETCH(QString, access);
    QFETCH(QString, mode);
    QFETCH(QString, backendFrom);
    QFETCH(QString, query);
    QFETCH(QString, log);
    LogCapture capture;
    Backend backend;
    RemoteDevelopmentTunnelService tunnel(tunnelOptions());
    WorkspaceAgentService agent(agentOptions());

    Setup setup;
    setup.access = networkAccessFromName(access);
    // Converting back to the name catches a misspelt row, which could otherwise run under some
    // other access mode unnoticed.
    QCOMPARE(networkAccessName(setup.access), access);
    if (mode.startsWith(QLatin1String("workspace"))) {
        // The suffix of the mode picks the token file: one never created, one holding only
        // whitespace, or a padded valid token. "workspace, no id" matches neither suffix, so it
        // gets the valid token and loses only its id below.
        setup.context =
            workspaceContext(mode.endsWith(QLatin1String("no token"))          ? m_dir.filePath("missing")
                                 : mode.endsWith(QLatin1String("empty token")) ? tokenFile(" \n")
                                                                               : tokenFile("  workspace-token\n"));
        if (mode.endsWith(QLatin1String("no id")))
            setup.context.workspaceCorvaneId.reset();
    } else if (mode == QLatin1String("computer")) {
        setup.registration = computer();
    }
    if (backendFrom == QLatin1String("session"))
        setup.sessionBackendUrl = QStringLiteral(" ") + backend.baseUrl() + QStringLiteral(" ");
    else if (backendFrom == QLatin1String("context"))
        setup.context.backendUrl = backend.baseUrl();
    wire(agent, tunnel, setup);

    awaitTask(agent._ensureTunnel());
    if (query.isEmpty()) {
        // There is no event to wait for when nothing should happen, so the event loop runs for 50
        // ms to let an unwanted handshake arrive.
        QTest::qWait(50);
        QCOMPARE(backend.handshakes.size(), 0);
        QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
    } else {
        QTRY_COMPARE(backend.handshakes.size(), 1);
        QCOMPARE(backend.handshakes.first().url().query(), query);
        QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
        // The expected header follows from the query: "workspaceId=ws-42" calls for the workspace
        // header with "workspace-token", stripped of the spaces and newline written to the file.
        const bool workspace = query.startsWith(QLatin1String("workspace"));
        QCOMPARE(backend.handshakes.first().rawHeader(workspace ? "X-Workspace-Agent-Token" : "X-Computer-Agent-Token"),
                 workspace ? QByteArray("workspace-token") : QByteArray("computer-token"));
    }
    if (log.isEmpty()) {
        QVERIFY(!capture.contains(QStringLiteral("tunnel skipped")));
    } else {
        QVERIFY(capture.contains(log));
        // Looks at the last record, so the skip message must be severe and nothing may be logged
        // after it.
        QCOMPARE(capture.records().back().level, core::LogRecord::Level::severe);
    }
    // A computer without cloud access is not even looked up.
    if (access != QLatin1String("cloud"))
        QCOMPARE(m_registrationLoads, 0);
    // Without the reset, lookups made by a cloud row would be counted against a later row that
    // expects zero.
    m_registrationLoads = 0;
    awaitTask(tunnel.stop());
}

void TestWorkspaceAgentTunnel::ensureStartsNoSecondTunnel_data()
{
    QTest::addColumn<bool>("workspace");
    QTest::newRow("computer") << false;
    QTest::newRow("workspace") << true;
}

void TestWorkspaceAgentTunnel::ensureStartsNoSecondTunnel()
{
    QFETCH(bool, workspace);
    Backend backend;
    RemoteDevelopmentTunnelService tunnel(tunnelOptions());
    WorkspaceAgentService agent(agentOptions());
    Setup setup;
    setup.sessionBackendUrl = backend.baseUrl();
    if (workspace)
        setup.context = workspaceContext(tokenFile("workspace-token"));
    else
        setup.registration = computer();
    wire(agent, tunnel, setup);

    awaitTask(agent._ensureTunnel());
    // Waits for the first connection to arrive, so the repeated calls meet a tunnel that has
    // already reached the backend.
    QTRY_COMPARE(backend.handshakes.size(), 1);
    awaitTask(agent._ensureTunnel());
    awaitTask(agent._ensureTunnel());
    QTest::qWait(50);
    QCOMPARE(backend.handshakes.size(), 1);
    // The handshake count rules out a second or replacement connection; this rules out the first
    // having been dropped.
    QCOMPARE(backend.disconnects, 0);
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    awaitTask(tunnel.stop());
}

void TestWorkspaceAgentTunnel::stopEndsTheTunnel()
{
    Backend backend;
    RemoteDevelopmentTunnelService tunnel(tunnelOptions());
    WorkspaceAgentService agent(agentOptions());
    Setup setup;
    setup.sessionBackendUrl = backend.baseUrl();
    setup.registration = computer();
    wire(agent, tunnel, setup);
    awaitTask(agent._ensureTunnel());
    QTRY_COMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);

    awaitTask(agent._stopTunnel());
    // Compared without retrying: the tunnel must already be down when the stop task completes. The
    // backend learns of the close through the event loop, hence the retry for its counter.
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
    QVERIFY(!tunnel.isRunningForComputer(QStringLiteral("comp-7")));
    QTRY_COMPARE(backend.disconnects, 1);
    QTest::qWait(100); // several back-off periods at this scale: a stopped tunnel stays down
    QCOMPARE(backend.handshakes.size(), 1);

    // The next ensure brings it back.
    awaitTask(agent._ensureTunnel());
    // The count is cumulative: one handshake from before the stop and one from the restart.
    QTRY_COMPARE(backend.handshakes.size(), 2);
    awaitTask(agent._stopTunnel());
}

// wire() is not called, so both steps must complete with no tunnel configured, and neither may
// start the agent itself.
void TestWorkspaceAgentTunnel::withoutTunnelNothingHappens()
{
    WorkspaceAgentService agent(agentOptions());
    awaitTask(agent._ensureTunnel());
    awaitTask(agent._stopTunnel());
    QVERIFY(!agent.isRunning());
}

} // namespace remote

// Supplies main() with an application object, whose event loop the sockets and timed waits depend
// on.
QTEST_MAIN(remote::TestWorkspaceAgentTunnel)
#include "tst_workspace_agent_tunnel.moc"
