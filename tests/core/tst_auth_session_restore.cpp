/*
 * Drives restoreSession() of the session service against a fake HTTP backend, a secret store and a
 * key-value store, all bundled in a rig. A test first fills the stores and sets the backend's
 * answers, then awaits the restore, then compares the session's state, what is left in the stores
 * and the requests that were made. A refused session is wiped from the stores, while an outage or
 * a failing store keeps the stored values and leaves only memory empty. The order matters: stores
 * and answers must be in place before the restore starts.
 */
#include "core/core_texts.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;
using namespace core;

namespace {

// The values travel through the data table as int and are cast back in the test. refused has no
// case in the switch there, because it is produced by the service's options and not by a backend
// answer.
enum class Outage { refused, silent, status503, html502, typeError };

} // namespace

class TestAuthSessionRestore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingStored()
    {
        SessionRig rig;
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isRestored());
        QVERIFY(!rig.session->isAuthenticated());
        QCOMPARE(rig.backend.server.requestCount(), 0);
        // One change is expected even though nothing was found, so listeners learn that the
        // restore is over. Zero would leave them waiting, and two would make them update twice.
        QCOMPARE(rig.changes, 1);
    }

    void storedSessionIsTakenUp()
    {
        SessionRig rig;
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("stored-jwt"), QStringLiteral("stored-refresh"));
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isRestored());
        QVERIFY(rig.session->isAuthenticated());
        QCOMPARE(rig.session->refreshToken(), std::optional<QString>(QStringLiteral("stored-refresh")));
        // The order is part of the check: the id o1 in the third path has to be known before the
        // projects can be asked for.
        QCOMPARE(rig.backend.trail(),
                 (QStringList{QStringLiteral("GET /auth/me"), QStringLiteral("GET /my/organizations"),
                              QStringLiteral("GET /my/organizations/o1/projects")}));
        QCOMPARE(rig.backend.server.requests().first().header("Authorization"), QByteArray("Bearer stored-jwt"));
    }

    void rejectedSessionIsSignedOutQuietly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withRefreshToken");
        QTest::addColumn<int>("providerStatus");
        // Without a refresh token the provider status has no effect, since the token endpoint must
        // not be called at all; 400 only fills the column.
        QTest::newRow("401 without refresh token") << 401 << false << 400;
        QTest::newRow("403") << 403 << false << 400;
        QTest::newRow("401, provider refuses the refresh") << 401 << true << 400;
        // A 401 or 403 from the token endpoint ends the session just as a 400 does. The outage
        // rows further down (404, 408, 429, 502) must not.
        QTest::newRow("401, provider refuses the client") << 401 << true << 401;
        QTest::newRow("401, provider forbids the refresh") << 401 << true << 403;
    }

    void rejectedSessionIsSignedOutQuietly()
    {
        QFETCH(int, status);
        QFETCH(bool, withRefreshToken);
        QFETCH(int, providerStatus);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        // Set after serveAccount(), because the answer set last for a path is the one that counts.
        // The other way round /auth/me would succeed and no session would be rejected.
        rig.backend.server.setResponse("GET", QStringLiteral("/auth/me"),
                                       FakeHttpResponse::json(R"({"message":"nope"})", status));
        rig.backend.server.setResponse("POST", QStringLiteral("/idp/token"),
                                       FakeHttpResponse::json(R"({"error":"invalid_grant"})", providerStatus));
        rig.storeSession(QStringLiteral("dead-jwt"),
                         withRefreshToken ? std::optional<QString>(QStringLiteral("dead-refresh")) : std::nullopt,
                         QStringLiteral("oidc"), QStringLiteral("id"));
        FakeBrowser browser;

        awaitTask(rig.session->restoreSession());

        QVERIFY(rig.session->isRestored());
        QVERIFY(!rig.session->isAuthenticated());
        QVERIFY(!rig.session->accessToken());
        // Both stores must be empty of the session, the tokens in one and the session type in the
        // other. Otherwise the next start would try the dead tokens again.
        QVERIFY(rig.secrets.entries().isEmpty());
        QVERIFY(!rig.keyValues.contains(kStoredSessionType));
        QVERIFY(browser.opened.isEmpty());
        // With a refresh token there is exactly one attempt to refresh, so a refusal does not lead
        // to a loop. Without one the count is 0.
        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), withRefreshToken ? 1 : 0);
    }

    void outageKeepsTheStoredSession_data()
    {
        QTest::addColumn<int>("outage");
        QTest::newRow("connection refused") << int(Outage::refused);
        QTest::newRow("silent backend") << int(Outage::silent);
        QTest::newRow("503") << int(Outage::status503);
        QTest::newRow("html 502") << int(Outage::html502);
    }

    void outageKeepsTheStoredSession()
    {
        QFETCH(int, outage);
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            // Listening without a port number lets the system pick a free one. The inner scope
            // then destroys the server, so the number is known but nobody listens on it and
            // connections are refused at once.
            probe.listen(QHostAddress::LocalHost);
            closedPort = probe.serverPort();
        }
        SessionRig rig([&](AuthSessionService::Options &o) {
            // Each request of the silent row has to run into this limit, so 300 ms keeps that row
            // short.
            o.requestTimeout = 300ms;
            if (Outage(outage) == Outage::refused)
                o.compiledBackendUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
        });
        rig.backend.serveAccount();
        switch (Outage(outage)) {
        case Outage::silent:
            rig.backend.server.setNeverAnswer(true);
            break;
        case Outage::status503:
            // The failure sits on the second request, so /auth/me has already succeeded by then.
            // The check on user() below makes sure that no half-loaded account stays behind.
            rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations"),
                                           FakeHttpResponse::json(R"({"message":"later"})", 503));
            break;
        case Outage::html502:
            rig.backend.server.setResponse("GET", QStringLiteral("/auth/me"),
                                           FakeHttpResponse::text("<html>502</html>", 502));
            break;
        default:
            break;
        }
        rig.storeSession(QStringLiteral("good-jwt"), QStringLiteral("good-refresh"), QStringLiteral("oidc"),
                         QStringLiteral("good-id"));
        LogCapture log;

        QElapsedTimer clock;
        clock.start();
        awaitTask(rig.session->restoreSession());
        // A wide margin over the 300 ms limit: it shows that the restore ends by its own time-out
        // without failing on a slow machine.
        QVERIFY(clock.elapsed() < 5000);

        // Restored means that the attempt is over, not that it worked. Memory holds no token and
        // no user, while the stores still hold all four values for a later attempt.
        QVERIFY(rig.session->isRestored());
        QVERIFY(!rig.session->isAuthenticated());
        QVERIFY(!rig.session->accessToken());
        QVERIFY(!rig.session->user());
        const auto secrets = rig.secrets.entries();
        QCOMPARE(secrets.value(kStoredAccessToken), QStringLiteral("good-jwt"));
        QCOMPARE(secrets.value(kStoredRefreshToken), QStringLiteral("good-refresh"));
        QCOMPARE(secrets.value(kStoredIdToken), QStringLiteral("good-id"));
        QCOMPARE(rig.keyValues.value(kStoredSessionType), std::optional<QString>(QStringLiteral("oidc")));
        QVERIFY(!log.allText().contains(QStringLiteral("good-jwt")));

        // The next attempt, with the backend back, signs in from the same stored tokens.
        if (Outage(outage) != Outage::refused) {
            // The refused row is left out because its service was built with the address of the
            // closed port and cannot reach the fake backend. For the others the backend must
            // answer again first; then the connections left hanging are dropped and the good
            // account answers are put back over the failing ones.
            rig.backend.server.setNeverAnswer(false);
            rig.backend.server.closeAllConnections();
            rig.backend.serveAccount();
            awaitTask(rig.session->restoreSession());
            QVERIFY(rig.session->isAuthenticated());
        }
    }

    void providerOutageDuringRefreshKeepsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html 502") << 502 << QByteArray("<html>down</html>");
        // 429, 408 and 404 are client errors by number, yet they say nothing about the refresh
        // token itself. They are therefore handled like the 502 and keep the session.
        QTest::newRow("rate limited") << 429 << QByteArray(R"({"message":"slow down"})");
        QTest::newRow("request time-out") << 408 << QByteArray();
        QTest::newRow("endpoint not found") << 404 << QByteArray();
    }

    void providerOutageDuringRefreshKeepsTheSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        // The first byte picks the kind of answer: "<html>down</html>" goes out as text, while the
        // JSON body and the empty ones go out as JSON.
        FakeHttpResponse answer =
            body.startsWith('<') ? FakeHttpResponse::text(body, status) : FakeHttpResponse::json(body, status);
        rig.backend.server.setResponse("POST", QStringLiteral("/idp/token"), answer);
        // 30 seconds are left, which is inside the five-minute refresh window, so the restore has
        // to refresh before it uses the token.
        const QString expiring = FakeBackend::jwtExpiringIn(30);
        rig.storeSession(expiring, QStringLiteral("r"));
        awaitTask(rig.session->restoreSession());
        QVERIFY(!rig.session->isAuthenticated());
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), expiring);
        // No call to /auth/me shows that the failed refresh stopped the restore, and that the
        // expiring token was not tried in its place.
        QCOMPARE(rig.backend.requests("GET", QStringLiteral("/auth/me")).size(), 0);
    }

    void expiredSessionWithoutRefreshTokenEndsWithoutAnErrorReport()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        // The token ran out 60 seconds ago and there is nothing to refresh it with. The outcome is
        // known without the network, hence the request count of 0 below.
        rig.storeSession(FakeBackend::jwtExpiringIn(-60), std::nullopt, QStringLiteral("oidc"), QStringLiteral("id"));
        LogCapture log;
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isRestored());
        QVERIFY(!rig.session->isAuthenticated());
        QVERIFY(rig.secrets.entries().isEmpty());
        QCOMPARE(rig.backend.server.requestCount(), 0);
        // An ended session is the normal course of things, not a fault for crash reporting.
        for (const LogRecord &record : log.records())
            QVERIFY2(record.level != LogRecord::Level::severe, qPrintable(record.message));
    }

    void tokensInTheKeyValueFileMoveToTheProtectedStore()
    {
        SessionRig rig;
        rig.backend.serveAccount();
        // The same key names serve both stores, so a token can be planted in the key-value store
        // under the name it should later have in the protected one.
        rig.keyValues.setValue(kStoredAccessToken, QStringLiteral("legacy-jwt"));
        rig.keyValues.setValue(kStoredRefreshToken, QStringLiteral("legacy-refresh"));
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isAuthenticated());
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(QStringLiteral("legacy-jwt")));
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), QStringLiteral("legacy-jwt"));
        QCOMPARE(rig.secrets.entries().value(kStoredRefreshToken), QStringLiteral("legacy-refresh"));
        QVERIFY(!rig.keyValues.contains(kStoredAccessToken));
        QVERIFY(!rig.keyValues.contains(kStoredRefreshToken));
        // Looks at the file's text as well as the keys, so a removal that never reached the disk
        // would show up. Both planted tokens contain "legacy".
        QVERIFY(!rig.keyValueFileText().contains(QStringLiteral("legacy")));
        QCOMPARE(rig.keyValues.value(kStoredSessionType), std::optional<QString>(QStringLiteral("oidc")));
    }

    void protectedStoreThatFailsLosesNothing()
    {
        SessionRig rig;
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("kept-jwt"), QStringLiteral("kept-refresh"));
        rig.keyValues.setValue(kStoredIdToken, QStringLiteral("legacy-id"));
        // Switched on only after the session was stored, and off again before the entries are read
        // below, so the failure hits the restore alone.
        rig.secrets.setFailing(true);
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isRestored());
        QVERIFY(!rig.session->isAuthenticated());
        QCOMPARE(rig.backend.server.requestCount(), 0);
        rig.secrets.setFailing(false);
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), QStringLiteral("kept-jwt"));
        // The clear-text ID token must stay where it is: deleting it before its copy is known to
        // be stored would lose it for good.
        QCOMPARE(rig.keyValues.value(kStoredIdToken), std::optional<QString>(QStringLiteral("legacy-id")));
    }

    void keyringThatDoesNotAnswerHoldsTheRestoreOnlyBriefly()
    {
        // Declared before the rig so that it is destroyed after it; the service keeps a plain
        // pointer to this store.
        StallingProtectedStore keyring;
        SessionRig rig([&keyring](AuthSessionService::Options &o) {
            o.protectedStore = &keyring;
            o.keyringTimeout = 200ms;
        });
        rig.backend.serveAccount();
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        rig.keyValues.setValue(kStoredIdToken, QStringLiteral("legacy-id"));
        LogCapture log;

        // Without the bound this would wait for a keyring that never answers.
        awaitTask(rig.session->restoreSession(), 20s);

        QVERIFY(rig.session->isRestored());
        QVERIFY(!rig.session->accessToken());
        QCOMPARE(rig.changes, 1);
        QCOMPARE(rig.backend.server.requestCount(), 0);
        QVERIFY(log.contains(core_texts::logRestoreWithoutStore));
        // Both tokens were asked for together, and nothing stored was given up.
        QStringList reads = keyring.reads;
        // Sorted because the two reads run together and their order is not part of the contract.
        // The ID token is not among them.
        reads.sort();
        QCOMPARE(reads, (QStringList{kStoredAccessToken, kStoredRefreshToken}));
        QVERIFY(keyring.removes.isEmpty());
        QCOMPARE(rig.keyValues.value(kStoredSessionType), std::optional<QString>(QStringLiteral("oidc")));
        QCOMPARE(rig.keyValues.value(kStoredIdToken), std::optional<QString>(QStringLiteral("legacy-id")));
    }

    void storedValuesReplaceWhatTheSessionHeld()
    {
        SessionRig rig;
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("first"), QStringLiteral("r1"));
        awaitTask(rig.session->restoreSession());
        QCOMPARE(rig.session->refreshToken(), std::optional<QString>(QStringLiteral("r1")));
        // Takes the refresh token out of the store behind the session's back. The second restore
        // must then forget "r1" instead of mixing old memory with new stored values.
        awaitTask(rig.secrets.remove(kStoredRefreshToken));
        awaitTask(rig.session->restoreSession());
        QVERIFY(!rig.session->refreshToken());
        QVERIFY(rig.session->isAuthenticated());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAuthSessionRestore)
#include "tst_auth_session_restore.moc"
