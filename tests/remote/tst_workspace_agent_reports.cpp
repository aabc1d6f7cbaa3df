/*
 * Tests what the agent sends to its backend: the heartbeat, the project status, and the request
 * for the workspace configuration with the storing of its values. A Rig joins the reports object
 * to a fake HTTP server, a scripted process runner and callbacks that count or record. A report
 * first checks mode, token, workspace id and backend address; the heartbeat then probes for a
 * tailscale address before its request leaves. The sync fetches the configuration, stores it and
 * tries again while no overview URL is known. The last test drives the heartbeat through the agent
 * service and its timer.
 */
#include "core/logger.h"
#include "platform/key_value_store.h"
#include "platform/process_runner.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/agent_reports/agent_reports_texts.h"
#include "remote/agent_reports/workspace_agent_reports.h"
#include "remote/config/remote_development_config_service.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/scripted_process_runner.h"
#include "support/test_environment.h"

#include <QtTest>

using platform::OrderedJson;
using remote::WorkspaceAgentReports;

namespace {

// One agent's reports against a fake backend, in workspace mode with a token file.
struct Rig
{
    // The order of the members matters: keyValues takes its path from env, and the options and the
    // reports refer to members above them, so reports is built last and destroyed first.
    TestEnvironment env;
    FakeHttpServer backend;
    platform::KeyValueStore keyValues{env.root() + QStringLiteral("/kv.json")};
    std::unique_ptr<remote::RemoteDevelopmentConfigService> config;
    std::shared_ptr<ScriptedProcessRunner> runner = std::make_shared<ScriptedProcessRunner>();
    core::WorkspaceContext context;
    QString backendUrl;
    QStringList selected;
    int refreshes = 0;
    WorkspaceAgentReports::Options options;
    std::unique_ptr<WorkspaceAgentReports> reports;

    // The callbacks below capture this, so a Rig has to stay where it was built.
    explicit Rig(std::function<void(Rig &)> adjust = {})
    {
        remote::RemoteDevelopmentConfigService::Options configOptions;
        configOptions.keyValueStore = &keyValues;
        configOptions.hostName = [] { return QStringLiteral("devbox"); };
        config = std::make_unique<remote::RemoteDevelopmentConfigService>(configOptions);
        context.mode = core::WorkspaceRuntimeMode::workspace;
        // The blanks are deliberate: the requests are expected under ws-1, so the id has to be
        // trimmed. The line end in the token file below is checked the same way.
        context.workspaceCorvaneId = QStringLiteral(" ws-1 ");
        context.agentTokenPath = env.writeFile(QStringLiteral("workspace-agent.token"), "agent-secret\n");
        backendUrl = backend.baseUrl().toString();
        runner->answer(QStringLiteral("tailscale"), ScriptedProcessRunner::failedToStart());
        // Catch-all for programs without an answer of their own: by default no tailscale can be
        // started, and no real process runs.
        runner->on([](const platform::ProcessRequest &) { return ScriptedProcessRunner::failedToStart(); });
        // The captures of a coroutine lambda live in the closure and not in the coroutine frame,
        // so the stored function has to outlive the running task. Context and backend URL are read
        // at the time of the call.
        options.loadContext = [this]() -> QCoro::Task<core::WorkspaceContext> {
            co_return core::WorkspaceContext(context);
        };
        options.backendUrl = [this]() -> QCoro::Task<QString> { co_return QString(backendUrl); };
        options.config = config.get();
        options.processRunner = runner;
        options.selectOrganization = [this](QString id) -> QCoro::Task<void> {
            selected.append(id);
            co_return;
        };
        options.refreshLocalProjects = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        // Short enough for the retry test to finish quickly. The configuration time-out below is
        // the limit that the "too slow" row exceeds.
        options.syncRetryDelay = std::chrono::milliseconds(20);
        options.configTimeout = std::chrono::milliseconds(300);
        // Runs after the defaults are set and before the reports object receives the options, so a
        // test can still replace the runner, the candidates or the time-outs.
        if (adjust)
            adjust(*this);
        reports = std::make_unique<WorkspaceAgentReports>(options);
    }
};

} // namespace

class TestWorkspaceAgentReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heartbeatCarriesTheTokenInItsBody()
    {
        Rig rig;
        // Registered after the catch-all and still preferred to it, for this path with these
        // arguments.
        rig.runner->answer(QStringLiteral("/usr/local/bin/tailscale"), {QStringLiteral("ip"), QStringLiteral("-4")},
                           ScriptedProcessRunner::exited(0, "100.101.102.103\nfd7a:115c::1\n"));
        rig.backend.setResponse("POST", "/workspace-agent/ws-1/heartbeat", FakeHttpResponse::json("{}"));
        awaitTask(rig.reports->reportHeartbeat());
        const QList<FakeHttpRequest> sent = rig.backend.requests("POST", "/workspace-agent/ws-1/heartbeat");
        QCOMPARE(sent.size(), 1);
        // An exact comparison, so the order of the keys counts too. Of the two output lines just
        // the IPv4 address is sent, and the token has lost its line end.
        QCOMPARE(
            sent.first().body,
            QByteArray(R"({"agentToken":"agent-secret","version":"local-client","tailscaleIp":"100.101.102.103"})"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        // The heartbeat differs here from the status report and the configuration request, which
        // carry the token in this header.
        QVERIFY(!sent.first().hasHeader("X-Workspace-Agent-Token"));
        // The candidates in their order, each with a time-out.
        const QList<platform::ProcessRequest> calls = rig.runner->calls();
        // The first candidate fails to start and the second answers, which ends the search; when
        // none answers, three are tried.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).program, QStringLiteral("/opt/homebrew/bin/tailscale"));
        QCOMPARE(calls.at(1).program, QStringLiteral("/usr/local/bin/tailscale"));
        QVERIFY(calls.at(1).timeout > std::chrono::milliseconds(0));
    }

    void tailscaleOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ipv4 then ipv6") << QByteArray("100.101.102.103\nfd7a::1\n") << "100.101.102.103";
        QTest::newRow("ipv6 only") << QByteArray("fd7a:115c:a1e0::1\n") << "";
        QTest::newRow("empty") << QByteArray("  \n") << "";
        QTest::newRow("too long a part") << QByteArray("1000.1.1.1") << "";
    }
    void tailscaleOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, expected);
        // No address turns into a null QString here, which compares equal to the empty text in the
        // rows.
        QCOMPARE(WorkspaceAgentReports::ipv4FromTailscaleOutput(output).value_or(QString()), expected);
    }

    void withoutTailscaleTheHeartbeatHasNoAddress()
    {
        Rig rig;
        rig.backend.setResponse("POST", "/workspace-agent/ws-1/heartbeat", FakeHttpResponse::json("{}"));
        awaitTask(rig.reports->reportHeartbeat());
        const QList<FakeHttpRequest> sent = rig.backend.requests("POST", "/workspace-agent/ws-1/heartbeat");
        QCOMPARE(sent.size(), 1);
        // The key is left out and not sent empty, and the heartbeat still goes out after the third
        // failed probe.
        QVERIFY(!sent.first().body.contains("tailscaleIp"));
        QCOMPARE(rig.runner->calls().size(), 3);
    }

    void aHangingProbeIsEndedWithItsTree()
    {
        FakeExecutables fakes;
        FakeResponse hang = FakeResponse::hang();
        // The fake starts a child of its own, so ending just the process that was launched would
        // leave one running.
        hang.spawnChild = true;
        fakes.define(QStringLiteral("tailscale"), hang);
        Rig rig([&](Rig &r) {
            // The scripted runner starts nothing, so ending a process tree needs the real one. A
            // single candidate keeps the number of calls at one.
            r.options.processRunner = std::make_shared<platform::SystemProcessRunner>();
            r.options.tailscaleCandidates = {fakes.binDir() + QStringLiteral("/tailscale")};
            // Long enough for the fake to start and record its call on a busy machine.
            r.options.tailscaleTimeout = std::chrono::milliseconds(2000);
        });
        rig.backend.setResponse("POST", "/workspace-agent/ws-1/heartbeat", FakeHttpResponse::json("{}"));
        // The limit lies well above the probe's 2 seconds, so the wait does not give up before the
        // probe has timed out and the request has been answered.
        awaitTask(rig.reports->reportHeartbeat(), std::chrono::seconds(20));
        // A probe that timed out costs the address and not the heartbeat.
        QCOMPARE(rig.backend.requests("POST", "/workspace-agent/ws-1/heartbeat").size(), 1);
        const QList<FakeCall> calls = fakes.calls(QStringLiteral("tailscale"));
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.first().childProcessId != 0);
        // The child may take a moment to disappear after the kill, hence the polling for up to 5
        // seconds.
        QVERIFY(QTest::qWaitFor([&] { return !processIsAlive(calls.first().childProcessId); }, 5000));
        QVERIFY(!processIsAlive(calls.first().processId));
    }

    void preconditionsSkipSilently_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("local mode") << 0;
        QTest::newRow("no token file") << 1;
        QTest::newRow("blank workspace id") << 2;
        QTest::newRow("empty backend url") << 3;
        // Percent-encoding leaves dots as they are, so this id would remain a dot segment in the
        // path. It is refused, whereas an id with slashes is encoded.
        QTest::newRow("dot segment id") << 4;
    }
    void preconditionsSkipSilently()
    {
        QFETCH(int, which);
        Rig rig([which](Rig &r) {
            if (which == 0)
                r.context.mode = core::WorkspaceRuntimeMode::local;
            if (which == 1)
                r.context.agentTokenPath = r.env.root() + QStringLiteral("/missing.token");
            if (which == 2)
                r.context.workspaceCorvaneId = QStringLiteral("  ");
            if (which == 3)
                r.backendUrl = QStringLiteral(" ");
            if (which == 4)
                r.context.workspaceCorvaneId = QStringLiteral("..");
        });
        // The three calls share the same preconditions and return normally when one is not met;
        // the configuration comes back empty.
        awaitTask(rig.reports->reportHeartbeat());
        QCOMPARE(awaitTask(rig.reports->fetchWorkspaceConfig()), std::nullopt);
        awaitTask(rig.reports->reportProjectStatus(QStringLiteral("p1"), QStringLiteral("running")));
        QCOMPARE(rig.backend.requestCount(), 0);
        // The probe must not run either, so the checks come before the search for an address.
        QCOMPARE(rig.runner->calls().size(), 0);
    }

    void workspaceIdIsOnePathSegment()
    {
        // Slash, question mark and hash would each change the target if sent raw. Encoded as %2F,
        // %3F and %23 they stay inside one segment, and the dots between encoded slashes no longer
        // lead upwards.
        Rig rig([](Rig &r) { r.context.workspaceCorvaneId = QStringLiteral("a/../b?x#y"); });
        rig.backend.setDefaultResponse(FakeHttpResponse::json("{}"));
        awaitTask(rig.reports->reportProjectStatus(QStringLiteral("p1"), QStringLiteral("running")));
        const QList<FakeHttpRequest> sent = rig.backend.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().rawTarget, QStringLiteral("/workspace-agent/a%2F..%2Fb%3Fx%23y/code-server-status"));
    }

    void statusReportCarriesTheTokenInItsHeader()
    {
        Rig rig;
        // The backend answers 500, yet the call ends normally and the single request shows that a
        // status report is not repeated.
        rig.backend.setResponse("POST", "/workspace-agent/ws-1/code-server-status", FakeHttpResponse::empty(500));
        awaitTask(rig.reports->reportProjectStatus(QStringLiteral("p1"), QStringLiteral("stopped")));
        const QList<FakeHttpRequest> sent = rig.backend.requests("POST", "/workspace-agent/ws-1/code-server-status");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, QByteArray(R"({"projectId":"p1","status":"stopped"})"));
        QCOMPARE(sent.first().header("X-Workspace-Agent-Token"), QByteArray("agent-secret"));
    }

    void configAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("expected");
        QTest::newRow("object") << 200 << QByteArray(R"({"hostname":"h"})") << 0 << true;
        QTest::newRow("204") << 204 << QByteArray() << 0 << false;
        QTest::newRow("array") << 200 << QByteArray("[1]") << 0 << false;
        QTest::newRow("not json") << 200 << QByteArray("nope") << 0 << false;
        // The body would be acceptable, but 1500 ms is beyond the 300 ms set in the Rig, so the
        // time-out alone makes the result empty.
        QTest::newRow("too slow") << 200 << QByteArray("{}") << 1500 << false;
    }
    void configAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(bool, expected);
        Rig rig;
        rig.backend.setResponse("GET", "/workspace-agent/ws-1/config",
                                FakeHttpResponse::json(body, status).withDelay(delayMs));
        const std::optional<OrderedJson> config = awaitTask(rig.reports->fetchWorkspaceConfig());
        // A value comes back for a JSON object alone. The 204, the array, the broken text and the
        // late answer all end as an empty optional and not as an error.
        QCOMPARE(config.has_value(), expected);
        QCOMPARE(rig.backend.requests().first().header("X-Workspace-Agent-Token"), QByteArray("agent-secret"));
    }

    void syncStoresTheGatewayAndSelectsTheOrganization()
    {
        Rig rig;
        // URL and organization id are padded with blanks; the stored and selected values below are
        // expected without them.
        rig.backend.setResponse(
            "GET", "/workspace-agent/ws-1/config",
            FakeHttpResponse::json(
                "{\"workspaceStartUrl\":\" https://ws.example/start \",\"publicHostname\":\"ws.example\","
                "\"organizationId\":\" o1 \"}"));
        // An empty result means no failure. The overview URL is known after the first round, so
        // one request and one refresh are enough.
        QCOMPARE(awaitTask(rig.reports->syncWorkspaceGatewayConfigWithRetry()), std::nullopt);
        QCOMPARE(rig.config->cloudOverviewUrl().value_or(QString()), QStringLiteral("https://ws.example/start"));
        QCOMPARE(rig.config->cloudPublicHostname().value_or(QString()), QStringLiteral("ws.example"));
        QCOMPARE(rig.selected, QStringList{QStringLiteral("o1")});
        QCOMPARE(rig.refreshes, 1);
        QCOMPARE(rig.backend.requests("GET", "/workspace-agent/ws-1/config").size(), 1);
    }

    void syncRetriesWhileTheOverviewIsStillLocal()
    {
        Rig rig;
        // An empty start URL is present, so the base URL is not consulted.
        rig.backend.setResponse(
            "GET", "/workspace-agent/ws-1/config",
            FakeHttpResponse::json(
                "{\"workspaceStartUrl\":\"\",\"remoteDevelopmentBaseUrl\":\"https://base.example\"}"));
        // Has to exist before the sync runs, because the records of that run are read from it
        // afterwards.
        LogCapture log;
        QCOMPARE(awaitTask(rig.reports->syncWorkspaceGatewayConfigWithRetry()), std::nullopt);
        QStringList errors;
        for (const core::LogRecord &record : log.records())
            if (record.level == core::LogRecord::Level::severe)
                errors.append(record.message);
        // Three rounds, then the sync gives up. It still returns no failure; the one severe
        // record, written once and not per round, is the sign that the overview stayed local.
        QCOMPARE(rig.backend.requests("GET", "/workspace-agent/ws-1/config").size(), 3);
        QVERIFY(!rig.config->cloudOverviewUrl());
        QCOMPARE(errors,
                 QStringList{remote::agent_reports_texts::agentOverviewNotSyncedLog +
                             QStringLiteral("http://127.0.0.1:9400/)")});
        // The refresh belongs to the round and not to its success, so it happens three times as
        // well.
        QCOMPARE(rig.refreshes, 3);
    }

    void syncStopsOnAValueOfTheWrongType()
    {
        Rig rig;
        // A number where text is expected does not improve by asking again, so the sync ends after
        // one request, names the key in its message and skips the refresh.
        rig.backend.setResponse("GET", "/workspace-agent/ws-1/config",
                                FakeHttpResponse::json(R"({"publicHostname":7})"));
        const std::optional<QString> failure = awaitTask(rig.reports->syncWorkspaceGatewayConfigWithRetry());
        QVERIFY(failure && failure->contains(QStringLiteral("publicHostname")));
        QCOMPARE(rig.backend.requests("GET", "/workspace-agent/ws-1/config").size(), 1);
        QCOMPARE(rig.refreshes, 0);
    }

    void heartbeatRightAfterBindAndThenPeriodically()
    {
        Rig rig;
        rig.backend.setResponse("POST", "/workspace-agent/ws-1/heartbeat", FakeHttpResponse::json("{}"));
        remote::WorkspaceAgentService::Options options;
        // Port 0 lets the system choose a free port, so the test does not clash with a running
        // agent.
        options.port = 0;
        options.heartbeatPeriod = std::chrono::milliseconds(150);
        options.reports = rig.reports.get();
        // Declared after the Rig and so destroyed before it, which keeps the pointer to the
        // reports valid for the agent's whole life.
        remote::WorkspaceAgentService agent(options);
        agent.startServer(true);
        // The first one leaves before the event loop runs the timer once.
        QVERIFY(rig.backend.waitForRequests(1, 2000));
        // The third heartbeat is due after about two periods, 300 ms; the 5 seconds are room for a
        // slow machine.
        QVERIFY(rig.backend.waitForRequests(3, 5000));
        agent.dispose();
        // A heartbeat already on its way at dispose may still arrive. It is let in before the
        // count is taken, or it would look like a new one.
        QTest::qWait(50);
        const int afterDispose = rig.backend.requestCount();
        // Longer than two periods of 150 ms, so a timer still running would show up in the count.
        QTest::qWait(400);
        QCOMPARE(rig.backend.requestCount(), afterDispose);
    }
};

QTEST_MAIN(TestWorkspaceAgentReports)
#include "tst_workspace_agent_reports.moc"
