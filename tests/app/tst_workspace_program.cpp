// The real program, started as the developer's computer starts it, against the test kit's fake
// backend: its own home, app folder, runtime folder, D-Bus session and keyring, a free agent
// port and a Docker that never answers.

#include "app/program_run.h"
#include "support/fake_backend.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

QByteArray contextFile(const FakeBackend &backend)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("workspaceCorvaneId"), QStringLiteral(" ws-1 ")},
                                     {QStringLiteral("backendUrl"), backend.url()}})
        .toJson();
}

QByteArray tokenAnswer()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), FakeBackend::jwtExpiringIn(3600)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestWorkspaceProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theBootstrapTokenSignsTheWorkspaceInBeforeTheAgentAnswers()
    {
        FakeBackend backend;
        backend.serveAccount();
        backend.server.setResponse("GET", QStringLiteral("/my/workspaces"),
                                   FakeHttpResponse::json(R"([{"id":"ws-1","organizationId":"o2","name":"W"}])"));
        backend.server.enqueue("POST", kExchangePath, FakeHttpResponse::json(tokenAnswer()));

        ProgramRun run;
        run.writePreferences({{QStringLiteral("remote_development_network_access"), QStringLiteral("localhost")}});
        run.writeAppFile(QStringLiteral("workspace-context.json"), contextFile(backend));
        const QString tokenFile = run.appFile(QStringLiteral("workspace-bootstrap.token"));
        run.writeAppFile(QStringLiteral("workspace-bootstrap.token"), "\xEF\xBB\xBF boot-1\n");
        // Spending the token before the backend took it would lose it on a failed exchange.
        int exchangesWhileTheFileExisted = 0;
        // The sign-in comes right after the registrations. Had they waited for the clean-up of
        // old containers, every Docker call would have ended (the probe's limit) by then.
        bool dockerStillAnsweringAtTheExchange = false;
        connect(&backend.server, &FakeHttpServer::requestReceived, this, [&](const FakeHttpRequest &request) {
            if (request.path != kExchangePath)
                return;
            if (QFileInfo::exists(tokenFile))
                ++exchangesWhileTheFileExisted;
            const QList<FakeCall> docker = run.fakes().calls(QStringLiteral("docker"));
            dockerStillAnsweringAtTheExchange = docker.isEmpty();
            for (const FakeCall &call : docker)
                dockerStillAnsweringAtTheExchange = dockerStillAnsweringAtTheExchange || processIsAlive(call.processId);
        });

        run.start();
        QVERIFY(waitForAgent(run));

        const QList<FakeHttpRequest> exchanges = backend.requests("POST", kExchangePath);
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchangesWhileTheFileExisted, 1);
        const QByteArray deviceId = (QHostInfo::localHostName() + QStringLiteral("-tester-local-client")).toUtf8();
        QCOMPARE(exchanges.first().body, R"({"bootstrapToken":"boot-1","deviceId":")" + deviceId + R"("})");
        // The sign-in, the account, then the workspace's organization and its projects, and the
        // agent's snapshot of that organization (the session's GitLab, its one project's
        // repositories).
        const QStringList expected{QStringLiteral("POST /auth/workspace-bootstrap/exchange"),
                                   QStringLiteral("GET /auth/me"),
                                   QStringLiteral("GET /my/organizations"),
                                   QStringLiteral("GET /my/organizations/o1/projects"),
                                   QStringLiteral("GET /my/workspaces"),
                                   QStringLiteral("GET /my/organizations/o2/projects"),
                                   QStringLiteral("GET /auth/gitlab/config"),
                                   QStringLiteral("GET /my/local-app/projects/p3/clone-repositories")};
        QCOMPARE(backend.trail().mid(0, expected.size()), expected);
        QVERIFY(!QFileInfo::exists(tokenFile));

        // A workspace: cloud access whatever was stored, and the editors' trust settings.
        QCOMPARE(run.preference(QStringLiteral("remote_development_network_access")), QStringLiteral("cloud"));
        QVERIFY(QFileInfo::exists(run.editorSettings()));
        // The clean-up asked a Docker that never answers, and the start went on without it.
        QVERIFY(run.fakes().callCount(QStringLiteral("docker")) >= 1);
        QVERIFY(dockerStillAnsweringAtTheExchange);
    }

    void aTokenThatIsNotSpentStays_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("exchangeStatus");
        QTest::addColumn<QStringList>("expectedTrail");
        QTest::newRow("blank") << QByteArray(" \r\n\t ") << 200 << QStringList();
        QTest::newRow("refused") << QByteArray("boot-2") << 401
                                 << QStringList{QStringLiteral("POST /auth/workspace-bootstrap/exchange")};
    }

    void aTokenThatIsNotSpentStays()
    {
        QFETCH(QByteArray, token);
        QFETCH(int, exchangeStatus);
        QFETCH(QStringList, expectedTrail);
        FakeBackend backend;
        backend.server.setResponse("POST", kExchangePath,
                                   exchangeStatus == 200 ? FakeHttpResponse::json(tokenAnswer())
                                                         : FakeHttpResponse::json(R"({"message":"abgelaufen"})", 401));
        ProgramRun run;
        run.writePreferences({});
        run.writeAppFile(QStringLiteral("workspace-context.json"), contextFile(backend));
        run.writeAppFile(QStringLiteral("workspace-bootstrap.token"), token);

        run.start();
        // Nobody is signed in; the agent starts all the same.
        QVERIFY(waitForAgent(run));
        // The start-up screen tries the same token once more; the backend hears nothing else.
        QStringList trail = backend.trail();
        trail.removeDuplicates();
        QCOMPARE(trail, expectedTrail);
        QVERIFY(QFileInfo::exists(run.appFile(QStringLiteral("workspace-bootstrap.token"))));
    }

    void localModeSendsNothingAndWritesNoEditorSettings()
    {
        FakeBackend backend;
        backend.serveAccount();
        ProgramRun run;
        run.writePreferences({{QStringLiteral("remote_development_network_access"), QStringLiteral("localhost")}});
        // Not an object: no workspace, so its backend and its token are not used.
        run.writeAppFile(QStringLiteral("workspace-context.json"), "[" + contextFile(backend) + "]");
        run.writeAppFile(QStringLiteral("workspace-bootstrap.token"), "boot-3");

        run.start();
        // The clean-up of old containers is the last step that reaches outside; the editor
        // settings and the network access come before it.
        QVERIFY(run.fakes().waitForCalls(QStringLiteral("docker"), 1, 45000));
        // What is left of the start (the agent's construction, the tray, the first route)
        // reaches nothing outside; a moment for anything it would send all the same.
        QTest::qWait(1500);
        QVERIFY(run.running());
        QCOMPARE(backend.trail(), QStringList());
        QVERIFY(!QFileInfo::exists(run.editorSettings()));
        QCOMPARE(run.preference(QStringLiteral("remote_development_network_access")), QStringLiteral("localhost"));
        QVERIFY(QFileInfo::exists(run.appFile(QStringLiteral("workspace-bootstrap.token"))));
        // No agent in local mode.
        QCOMPARE(askAgent(run.agentPort(), QStringLiteral("/health")).status, 0);
    }
};

QTEST_MAIN(TestWorkspaceProgram)
#include "tst_workspace_program.moc"
