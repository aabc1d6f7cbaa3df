#include "core/http/backend_errors.h"
#include "git_rig.h"
#include "tooling/git/git_texts.h"

#include <QtTest>

using namespace tooling;

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestGitlabAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedTokenIsReadForTheGitlabHost_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("token");
        QTest::newRow("other host only") << QByteArray("https://u:tok@other.example\n") << QString();
        QTest::newRow("lines without password skipped")
            << QByteArray("https://u@127.0.0.1\nhttps://u:@127.0.0.1\n\n  https://u:second@127.0.0.1  \n")
            << QStringLiteral("second");
        QTest::newRow("percent-decoded") << QByteArray("https://dev%40x.example:a%2Fb%2Bc%25@127.0.0.1\n")
                                         << QStringLiteral("a/b+c%");
    }
    void storedTokenIsReadForTheGitlabHost()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, token);
        GitRig rig;
        rig.rig.env.writeFile(QStringLiteral("profile/.config/application-corvane/workspace-git-credentials"), file);
        QCOMPARE(awaitTask(rig.service->loadLocalGitAccessToken()).value_or(QString()), token);
        QCOMPARE(awaitTask(rig.service->hasLocalGitAccessToken()), !token.isEmpty());
    }

    // A broken line names its number, never its content (it holds a token).
    void brokenCredentialsLineFailsWithoutItsText()
    {
        GitRig rig;
        rig.rig.env.writeFile(QStringLiteral("profile/.config/application-corvane/workspace-git-credentials"),
                              "https://u:secret-tok@[bad\n");
        try {
            awaitTask(rig.service->loadLocalGitAccessToken());
            QFAIL("no error");
        } catch (const platform::AppError &error) {
            QVERIFY(!error.message().contains(QStringLiteral("secret-tok")));
            QVERIFY(error.message().contains(QStringLiteral("1")));
        }
    }

    void configIsLoadedOnceAndFallsBack()
    {
        GitRig rig;
        const core::GitlabPublicConfig first = awaitTask(rig.service->ensureGitlabPublicConfigLoaded());
        QCOMPARE(first.webOrigin, rig.gitlab.baseUrl().toString());
        awaitTask(rig.service->ensureGitlabPublicConfigLoaded());
        QCOMPARE(rig.rig.backend.requests("GET", QStringLiteral("/auth/gitlab/config")).size(), 1);
        const core::GitlabPublicConfig cached = rig.service->gitlabPublicConfig();
        QCOMPARE(cached.apiBaseUrl, rig.gitlab.baseUrl().toString() + QStringLiteral("/api/v4"));

        GitRig broken;
        broken.rig.backend.server.setResponse(
            "GET", QStringLiteral("/auth/gitlab/config"),
            FakeHttpResponse::json(json({{QStringLiteral("webOrigin"), QStringLiteral("https://g.example")}})));
        QCOMPARE(broken.service->gitlabPublicConfig().webOrigin, QStringLiteral("https://git.build.example"));
        const core::GitlabPublicConfig fallback = awaitTask(broken.service->ensureGitlabPublicConfigLoaded());
        QCOMPARE(fallback.webOrigin, QStringLiteral("https://git.build.example"));
        QCOMPARE(fallback.apiBaseUrl, QStringLiteral("https://git.build.example/api/v4"));
    }

    void tokenRequest()
    {
        GitRig rig;
        rig.serveBackendToken(QStringLiteral("glpat-new"));
        const core::NativeAppGitTokenResult result = awaitTask(rig.service->ensureNativeAppGitToken());
        QCOMPARE(result.token, std::optional<QString>(QStringLiteral("glpat-new")));
        QCOMPARE(result.patName, QStringLiteral("corvane-dev-box"));
        QCOMPARE(result.action, QStringLiteral("created"));
        const QList<FakeHttpRequest> sent = rig.rig.backend.requests("POST", GitRig::kTokenPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer session-access-token"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.first().body, QByteArray(R"({"hostname":"dev-box","hasLocalToken":false})"));
    }

    void tokenRequestRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("reportedStatus");
        QTest::newRow("401 with message")
            << 401 << QByteArray(R"({"message":"Token abgelaufen"})") << QStringLiteral("Token abgelaufen") << 401;
        QTest::newRow("403 without message")
            << 403 << QByteArray(R"({"error":"x"})")
            << QStringLiteral("GitLab Token konnte nicht vorbereitet werden (HTTP 403).") << 403;
        QTest::newRow("500 blank message")
            << 500 << QByteArray(R"({"message":"  "})")
            << QStringLiteral("GitLab Token konnte nicht vorbereitet werden (HTTP 500).") << 500;
        QTest::newRow("200 list") << 200 << QByteArray("[]") << QStringLiteral("Unerwartete Backend-Antwort.") << -1;
    }
    void tokenRequestRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(int, reportedStatus);
        GitRig rig;
        rig.rig.backend.server.setResponse("POST", GitRig::kTokenPath, FakeHttpResponse::json(body, status));
        try {
            awaitTask(rig.service->ensureNativeAppGitToken());
            QFAIL("no error");
        } catch (const core::BackendRequestException &error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(error.statusCode().value_or(-1), reportedStatus);
        }
    }

    void notSignedInSendsNothing()
    {
        GitRig rig(false);
        try {
            awaitTask(rig.service->ensureNativeAppGitToken());
            QFAIL("no error");
        } catch (const core::BackendRequestException &error) {
            QCOMPARE(error.message(), QStringLiteral("Nicht angemeldet."));
            QVERIFY(!error.statusCode());
        }
        QCOMPARE(rig.rig.backend.requests("POST", GitRig::kTokenPath).size(), 0);
    }

    // The stored token first; else the backend's, which is then stored for Git (and read back),
    // and which never lands in the key-value file.
    void tokenResolutionOrder()
    {
        GitRig rig;
        rig.serveBackendToken(QStringLiteral("glpat-from-backend"));
        QCOMPARE(awaitTask(rig.service->resolveGitAccessTokenForOperations(QStringLiteral("dev@x.example"))),
                 std::optional<QString>(QStringLiteral("glpat-from-backend")));
        QCOMPARE(rig.rig.backend.requests("POST", GitRig::kTokenPath).size(), 1);
        QCOMPARE(awaitTask(rig.service->loadLocalGitAccessToken()),
                 std::optional<QString>(QStringLiteral("glpat-from-backend")));
        for (const QString &argument : rig.runner->allArguments())
            QVERIFY(!argument.contains(QStringLiteral("glpat-from-backend")));
        QVERIFY(!rig.rig.keyValueFileText().contains(QStringLiteral("glpat")));
        QCOMPARE(
            GitRig::git({QStringLiteral("config"), QStringLiteral("--file"), rig.workspaceConfigPath(),
                         QStringLiteral("credential.") + rig.gitlab.baseUrl().toString() + QStringLiteral(".username")},
                        rig.rig.env.root())
                .out,
            QStringLiteral("dev@x.example"));

        // Stored now: the backend is not asked again.
        QCOMPARE(awaitTask(rig.service->resolveGitAccessTokenForOperations(QStringLiteral("dev@x.example"))),
                 std::optional<QString>(QStringLiteral("glpat-from-backend")));
        QCOMPARE(rig.rig.backend.requests("POST", GitRig::kTokenPath).size(), 1);

        // Neither stored nor given by the backend: none.
        GitRig empty;
        empty.rig.backend.server.setResponse("POST", GitRig::kTokenPath, FakeHttpResponse::json(R"({"token":" "})"));
        QVERIFY(!awaitTask(empty.service->resolveGitAccessTokenForOperations(QStringLiteral("dev@x.example"))));
        QVERIFY(!QFileInfo::exists(empty.credentialsPath()));
    }

    void tokenCheck_data()
    {
        QTest::addColumn<int>("selfStatus");
        QTest::addColumn<QByteArray>("selfBody");
        QTest::addColumn<int>("userStatus");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasExpiry");
        QTest::newRow("30 hours") << 200 << QByteArray(R"({"expires_at":"EXP30H"})") << 0 << true
                                  << QStringLiteral("Der GitLab Token ist noch 1 Tag gültig.") << true;
        QTest::newRow("date only") << 200 << QByteArray(R"({"expires_at":"DATE"})") << 0 << true
                                   << QStringLiteral("Der GitLab Token ist noch 9 Tage gültig.") << true;
        QTest::newRow("no expiry") << 200 << QByteArray(R"({"expires_at":null})") << 0 << true
                                   << QStringLiteral("Der GitLab Token ist gültig.") << false;
        QTest::newRow("expiry passed")
            << 200 << QByteArray(R"({"expires_at":"PAST"})") << 0 << true
            << QStringLiteral("Der GitLab Token ist gültig, sein Ablaufdatum ist aber bereits erreicht.") << true;
        QTest::newRow("self refused, user accepted")
            << 403 << QByteArray("{}") << 200 << true
            << QStringLiteral("Der GitLab Token ist gültig. Ein Ablaufdatum wurde nicht übermittelt.") << false;
        QTest::newRow("refused") << 401 << QByteArray("{}") << 401 << false
                                 << QStringLiteral("Der GitLab Token aus deinem Account ist ungültig oder abgelaufen.")
                                 << false;
        QTest::newRow("answer not an object") << 200 << QByteArray("[1]") << 0 << false
                                              << QStringLiteral("GitLab konnte nicht geprüft werden: ") << false;
    }
    void tokenCheck()
    {
        QFETCH(int, selfStatus);
        QFETCH(QByteArray, selfBody);
        QFETCH(int, userStatus);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        QFETCH(bool, hasExpiry);
        GitRig rig;
        rig.now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        selfBody.replace("EXP30H", rig.now.addSecs(30 * 3600).toUTC().toString(Qt::ISODate).toUtf8());
        selfBody.replace("DATE", "2026-03-11");
        selfBody.replace("PAST", "2026-02-01T00:00:00Z");
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/personal_access_tokens/self"),
                               FakeHttpResponse::json(selfBody, selfStatus));
        if (userStatus)
            rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/user"), FakeHttpResponse::json("{}", userStatus));

        const GitConnectionStatus status = awaitTask(rig.service->inspectGitToken(QStringLiteral(" glpat-x ")));
        QCOMPARE(status.webOrigin, rig.gitlab.baseUrl().toString());
        QVERIFY(status.hasToken);
        QCOMPARE(status.valid, valid);
        QVERIFY2(status.message.startsWith(message), qPrintable(status.message));
        QCOMPARE(status.expiresAt.has_value(), hasExpiry);
        for (const FakeHttpRequest &request : rig.gitlab.requests()) {
            QCOMPARE(request.header("PRIVATE-TOKEN"), QByteArray("glpat-x"));
            QVERIFY(!request.hasHeader("Authorization"));
        }
    }

    void blankTokenIsNotSent()
    {
        GitRig rig;
        const GitConnectionStatus status = awaitTask(rig.service->inspectGitToken(QStringLiteral("  ")));
        QCOMPARE(status.message, QStringLiteral("Auf diesem Rechner ist noch kein Git Token hinterlegt."));
        QVERIFY(!status.hasToken && !status.valid);
        const GitlabCliConnectionStatus cli = awaitTask(rig.service->inspectGitlabCliConnection(QString()));
        QCOMPARE(cli.message, QStringLiteral("Auf diesem Rechner ist noch kein GitLab Token hinterlegt."));
        QVERIFY(!cli.hasToken && !cli.valid && !cli.usable);
        QCOMPARE(rig.gitlab.requestCount(), 0);
    }

    void cliConnection()
    {
        GitRig rig;
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/personal_access_tokens/self"),
                               FakeHttpResponse::json(R"({"expires_at":null})"));
        GitlabCliConnectionStatus cli = awaitTask(rig.service->inspectGitlabCliConnection(QStringLiteral("t")));
        QVERIFY(cli.hasToken && cli.valid && cli.usable);
        QCOMPARE(
            cli.message,
            QStringLiteral("Der GitLab Token ist gültig und kann für Git sowie den Projekt-Clone verwendet werden."));
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/personal_access_tokens/self"),
                               FakeHttpResponse::empty(401));
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/user"), FakeHttpResponse::empty(401));
        cli = awaitTask(rig.service->inspectGitlabCliConnection(QStringLiteral("t")));
        QVERIFY(cli.hasToken && !cli.valid && !cli.usable);
        QCOMPARE(cli.message, QStringLiteral("Der GitLab Token aus deinem Account ist ungültig oder abgelaufen."));
    }

    // The token never follows a redirect to another origin, and never goes out over plain http.
    void tokenStaysWithItsOrigin()
    {
        GitRig rig;
        FakeHttpServer elsewhere;
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/personal_access_tokens/self"),
                               FakeHttpResponse::redirect(elsewhere.url(QStringLiteral("/steal")).toString()));
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/user"),
                               FakeHttpResponse::redirect(elsewhere.url(QStringLiteral("/steal")).toString()));
        const GitConnectionStatus status = awaitTask(rig.service->inspectGitToken(QStringLiteral("glpat-x")));
        QVERIFY(!status.valid);
        QVERIFY(status.message.startsWith(QStringLiteral("GitLab konnte nicht geprüft werden: ")));
        QVERIFY(!status.message.contains(QStringLiteral("glpat-x")));
        QCOMPARE(elsewhere.requestCount(), 0);

        GitRig plain;
        plain.serveGitlabConfig(QStringLiteral("http://git.plain.example"));
        const GitConnectionStatus refused = awaitTask(plain.service->inspectGitToken(QStringLiteral("glpat-x")));
        QVERIFY(!refused.valid);
        QCOMPARE(refused.message,
                 QStringLiteral("GitLab konnte nicht geprüft werden: Die GitLab-API ist nicht über "
                                "HTTPS erreichbar."));
    }
};

QTEST_GUILESS_MAIN(TestGitlabAccess)
#include "tst_gitlab_access.moc"
