/*
 * Runs sign-in, token refresh, workspace bootstrap and logout of the session service against a
 * fake backend that also plays the identity provider. A fake browser takes the authorization
 * address and calls the loopback callback, which lets startSignIn() go on to the token request and
 * the account load. Tests queue or replace backend answers before the call, then check requests,
 * messages, both stores, the log and the opened addresses. The last tests feed the JWT and PKCE
 * helpers directly, without a backend.
 */
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/session/session_jwt.h"
#include "platform/protected_store.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/loopback_client.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

using namespace std::chrono_literals;
using namespace core;

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Keeps the parameters as a list of decoded pairs, so their order and any repeated names stay
// visible to the tests.
QList<QPair<QString, QString>> queryOf(const QUrl &url)
{
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

// A form body has the same syntax as a URL query, so the same parser reads it. Latin-1 is enough
// because a percent-encoded body is plain ASCII.
QUrlQuery formOf(const QByteArray &body)
{
    return QUrlQuery(QString::fromLatin1(body));
}

// Gives the first value for the key, or an empty string when the key is missing, so a missing
// parameter fails the comparison instead of stopping the test.
QString decoded(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

// The page shows this text after a refused callback as well as after a good one; the outcome
// itself is reported by the application.
const QString kCompletionText =
    QStringLiteral("Die Anmeldung wurde abgeschlossen. Dieses Fenster kann jetzt geschlossen werden.");

} // namespace

class TestAuthSessionSignIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signInRunsTheCodeFlowWithPkce()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        // Valid for an hour, so the account load does not refresh it. With less than five minutes
        // left, a second POST to the token endpoint would appear in the trail below.
        const QString idToken = FakeBackend::jwtExpiringIn(3600);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), idToken},
                                              {QStringLiteral("access_token"), QStringLiteral("opaque-access")},
                                              {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")}});
        // Must exist before startSignIn(), since it is what receives the authorization address and
        // answers the callback.
        FakeBrowser browser;
        LogCapture log;
        QList<bool> busyAtChange;
        // Notes the busy state at the moment of each change. The first must be true and the last
        // false, so a screen that listens only to this signal shows and hides its progress
        // correctly.
        QObject::connect(rig.session.get(), &AuthSessionService::changed,
                         [&] { busyAtChange.append(rig.session->isBusy()); });

        QVERIFY(awaitTask(rig.session->startSignIn()));

        QCOMPARE(rig.backend.trail(),
                 (QStringList{QStringLiteral("GET /auth/oidc/config"), QStringLiteral("POST /idp/token"),
                              QStringLiteral("GET /auth/me"), QStringLiteral("GET /my/organizations"),
                              QStringLiteral("GET /my/organizations/o1/projects")}));
        const FakeHttpRequest config = rig.backend.server.requests().at(0);
        // The raw target is compared because the path in the trail leaves the query out. There is
        // no session yet, hence no Authorization header either.
        QCOMPARE(config.rawTarget, QStringLiteral("/auth/oidc/config?native=1"));
        QVERIFY(!config.hasHeader("Authorization"));

        // The authorization URL: exactly these parameters, in this order.
        QCOMPARE(browser.opened.size(), 1);
        const QUrl authorize = browser.opened.first();
        QCOMPARE(authorize.adjusted(QUrl::RemoveQuery), rig.backend.server.url(QStringLiteral("/idp/authorize")));
        const auto params = queryOf(authorize);
        QStringList names;
        for (const auto &p : params)
            names.append(p.first);
        QCOMPARE(
            names,
            (QStringList{QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("response_type"),
                         QStringLiteral("scope"), QStringLiteral("code_challenge"),
                         QStringLiteral("code_challenge_method"), QStringLiteral("state")}));
        const QUrlQuery query(authorize);
        QCOMPARE(decoded(query, QStringLiteral("client_id")), QStringLiteral("corvane-app"));
        const QUrl redirect(decoded(query, QStringLiteral("redirect_uri")));
        QCOMPARE(redirect.scheme(), QStringLiteral("http"));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(redirect.path(), QStringLiteral("/auth/callback"));
        // The callback port is picked at run time, so only its presence can be checked here. The
        // same port is tried again at the end.
        QVERIFY(redirect.port() > 0);
        QCOMPARE(decoded(query, QStringLiteral("response_type")), QStringLiteral("code"));
        QCOMPARE(decoded(query, QStringLiteral("scope")), QStringLiteral("openid profile email offline_access"));
        QCOMPARE(decoded(query, QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        const QString state = decoded(query, QStringLiteral("state"));
        // 32 characters from the set that needs no escaping in a URL, so the provider can hand the
        // state back unchanged.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~-]{32}$")).match(state).hasMatch());

        // The code goes back with the verifier that belongs to the challenge.
        const FakeHttpRequest token = rig.backend.requests("POST", QStringLiteral("/idp/token")).first();
        QCOMPARE(token.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!token.hasHeader("Authorization"));
        const QUrlQuery form = formOf(token.body);
        const auto fields = form.queryItems(QUrl::FullyDecoded);
        // The count catches extra fields, which the checks by position would miss.
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields.at(0), qMakePair(QStringLiteral("grant_type"), QStringLiteral("authorization_code")));
        QCOMPARE(fields.at(1), qMakePair(QStringLiteral("client_id"), QStringLiteral("corvane-app")));
        QCOMPARE(fields.at(2), qMakePair(QStringLiteral("code"), QStringLiteral("the-code")));
        // OAuth asks for the same redirect address here as in the authorization request. A
        // different port or path would make a real provider refuse the code.
        QCOMPARE(fields.at(3), qMakePair(QStringLiteral("redirect_uri"), redirect.toString()));
        QCOMPARE(fields.at(4).first, QStringLiteral("code_verifier"));
        const QString verifier = fields.at(4).second;
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~-]{64}$")).match(verifier).hasMatch());
        // The challenge is the SHA-256 of the verifier in base64url. Computing it again from the
        // verifier that was sent ties the two requests together.
        QCOMPARE(BrowserSignIn::codeChallenge(verifier), decoded(query, QStringLiteral("code_challenge")));

        // The ID token is the session JWT; the account is loaded with it.
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(idToken));
        QCOMPARE(rig.backend.requests("GET", QStringLiteral("/auth/me")).first().header("Authorization"),
                 "Bearer " + idToken.toUtf8());
        QVERIFY(rig.session->isAuthenticated());
        QCOMPARE(rig.session->user()->email, QStringLiteral("dev@example.test"));
        QCOMPARE(rig.session->selectedOrganizationId(), std::optional<QString>(QStringLiteral("o1")));
        QCOMPARE(rig.session->projects().size(), 2);
        QVERIFY(!rig.session->isBusy());
        QVERIFY(!rig.session->errorMessage());
        QCOMPARE(busyAtChange.first(), true);
        QCOMPARE(busyAtChange.last(), false);

        // Tokens in the protected store, only the session type in the key-value file.
        const auto secrets = rig.secrets.entries();
        // Both names hold the ID token, because that is the JWT the session uses. The access token
        // from the answer, "opaque-access", is not stored in its place.
        QCOMPARE(secrets.value(kStoredAccessToken), idToken);
        QCOMPARE(secrets.value(kStoredIdToken), idToken);
        QCOMPARE(secrets.value(kStoredRefreshToken), QStringLiteral("refresh-1"));
        QCOMPARE(rig.keyValues.value(kStoredSessionType), std::optional<QString>(QStringLiteral("oidc")));
        const QString file = rig.keyValueFileText();
        QVERIFY(!file.contains(idToken) && !file.contains(QStringLiteral("refresh-1")));

        // The browser got the completion page and the callback server is gone.
        QTRY_VERIFY(browser.callbackAnswered);
        QCOMPARE(browser.callbackStatus, 200);
        QVERIFY(QString::fromUtf8(browser.callbackBody).contains(kCompletionText));
        QVERIFY(browser.callbackBody.contains("<h2>Application Corvane</h2>"));
        // A callback server left open would still accept connections on this port after the
        // sign-in.
        QVERIFY(!loopbackAccepts(quint16(redirect.port())));

        // Nothing secret reached the log.
        const QString logged = log.allText();
        for (const QString &secret :
             {idToken, QStringLiteral("refresh-1"), QStringLiteral("the-code"), verifier, state})
            QVERIFY2(!logged.contains(secret), qPrintable(secret));
    }

    void callbackThatIsNotConfirmedEndsTheSignIn_data()
    {
        // Passed as int so that the enum needs no registration as a meta type.
        QTest::addColumn<int>("behaviour");
        QTest::newRow("state differs in one character") << int(FakeBrowser::Behaviour::wrongState);
        QTest::newRow("no code") << int(FakeBrowser::Behaviour::withoutCode);
        // A state that only begins like the right one, or is only the beginning of it, must fail
        // too. These two rows would catch a comparison that stops at the shorter length.
        QTest::newRow("state one character longer") << int(FakeBrowser::Behaviour::longerState);
        QTest::newRow("state one character shorter") << int(FakeBrowser::Behaviour::shorterState);
        // With two states it is unclear which one counts, so the callback is refused.
        QTest::newRow("state given twice") << int(FakeBrowser::Behaviour::repeatedState);
    }

    void callbackThatIsNotConfirmedEndsTheSignIn()
    {
        QFETCH(int, behaviour);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        FakeBrowser browser{FakeBrowser::Behaviour(behaviour)};
        LogCapture log;

        QVERIFY(!awaitTask(rig.session->startSignIn()));
        QCOMPARE(rig.session->errorMessage(),
                 std::optional<QString>(QStringLiteral("Der Authentik-Login wurde nicht bestaetigt.")));
        // Only the configuration was fetched. A code that came with a wrong state must never be
        // sent to the token endpoint.
        QCOMPARE(rig.backend.trail(), QStringList{QStringLiteral("GET /auth/oidc/config")});
        QVERIFY(!rig.session->isBusy());
        QVERIFY(!rig.session->accessToken());
        QTRY_VERIFY(browser.callbackAnswered);
        QVERIFY(QString::fromUtf8(browser.callbackBody).contains(kCompletionText));
        // The state belongs to a failed attempt, yet it still must not be written to the log.
        const QString state = QUrlQuery(browser.opened.first()).queryItemValue(QStringLiteral("state"));
        QVERIFY(!log.allText().contains(state));
    }

    void blankCodeIsNotAConfirmation()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        // Three spaces are not an empty string, but nothing is left once they are trimmed, so this
        // ends like a callback without a code.
        FakeBrowser browser(FakeBrowser::Behaviour::returnCode, QStringLiteral("   "));
        QVERIFY(!awaitTask(rig.session->startSignIn()));
        QCOMPARE(rig.session->errorMessage(),
                 std::optional<QString>(QStringLiteral("Der Authentik-Login wurde nicht bestaetigt.")));
        QVERIFY(rig.backend.requests("POST", QStringLiteral("/idp/token")).isEmpty());
    }

    void browserThatNeverComesBack()
    {
        // Only the wait for the browser is shortened; the configuration request keeps its normal
        // limit.
        SessionRig rig([](AuthSessionService::Options &o) { o.signInTimeout = 300ms; });
        rig.backend.serveOidcConfig();
        FakeBrowser browser(FakeBrowser::Behaviour::neverReturn);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(rig.session->startSignIn()));
        QVERIFY(clock.elapsed() < 5000);
        // Giving up on the browser is reported with the general connection message, which includes
        // the backend's address and so has to be put together here.
        QCOMPARE(rig.session->errorMessage(),
                 std::optional<QString>(QStringLiteral("Die Verbindung zum Backend unter ") + rig.backend.url() +
                                        QStringLiteral(" konnte nicht hergestellt werden.")));
        QVERIFY(!rig.session->isBusy());
        const QUrl redirect(
            QUrlQuery(browser.opened.first()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The time-out has to close the callback server as well, not just end the wait.
        QVERIFY(!loopbackAccepts(quint16(redirect.port())));
    }

    void browserCannotBeOpened_data()
    {
        QTest::addColumn<QString>("authorizeUrl");
        QTest::addColumn<bool>("handedToTheOpener");
        // The null string means that the default configuration is served. The opener is reached in
        // this row and then fails.
        QTest::newRow("opener fails") << QString() << true;
        QTest::newRow("not a web address") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("another program's scheme") << QStringLiteral("ms-settings:privacy") << false;
        QTest::newRow("no address at all") << QStringLiteral(" ") << false;
    }

    void browserCannotBeOpened()
    {
        QFETCH(QString, authorizeUrl);
        QFETCH(bool, handedToTheOpener);
        SessionRig rig;
        // Tests for null, not for empty: QString() takes the default configuration, while the " "
        // of the last row is a real value and is served as the authorize address.
        if (authorizeUrl.isNull())
            rig.backend.serveOidcConfig();
        else
            rig.backend.serveOidcConfig(QStringLiteral("corvane-app"), QString(), authorizeUrl);
        FakeBrowser browser(FakeBrowser::Behaviour::failToOpen);
        QVERIFY(!awaitTask(rig.session->startSignIn()));
        QCOMPARE(
            rig.session->errorMessage(),
            std::optional<QString>(QStringLiteral("Der Authentik-Login konnte nicht im Browser geoeffnet werden.")));
        // The fake browser notes an address even when it then fails to open it. A count of 0
        // therefore means that the scheme was turned down before the system opener saw it.
        QCOMPARE(browser.opened.size(), handedToTheOpener ? 1 : 0);
    }

    void failingConfigurationOrTokenEndpoint_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: the connection message
        // The text in "message" is shown to the user as it came. The token row with only an
        // "error" field gets the general text with the status number instead.
        QTest::newRow("config answers an error") << QStringLiteral("/auth/oidc/config") << 503
                                                 << QByteArray(R"({"message":"Wartung"})") << QStringLiteral("Wartung");
        QTest::newRow("config answers html")
            << QStringLiteral("/auth/oidc/config") << 502 << QByteArray("<html>bad gateway</html>") << QString();
        // A 200 whose clientId is a number is no usable configuration, so it ends with the
        // connection message just like the HTML answer.
        QTest::newRow("config with a wrong type")
            << QStringLiteral("/auth/oidc/config") << 200 << QByteArray(R"({"clientId":1})") << QString();
        QTest::newRow("token endpoint refuses")
            << QStringLiteral("/idp/token") << 400 << QByteArray(R"({"error":"invalid_grant"})")
            << QStringLiteral("Backend request failed with status 400.");
        // The value "x" under accessToken is not taken up when access_token is an empty string. A
        // null access_token does fall back, as tokenAnswerDecidesJwtAndSessionType() shows.
        QTest::newRow("token answer without jwt")
            << QStringLiteral("/idp/token") << 200 << QByteArray(R"({"access_token":"","accessToken":"x"})")
            << QStringLiteral("OIDC-Tokenantwort ohne JWT.");
        QTest::newRow("token answer not an object") << QStringLiteral("/idp/token") << 200 << QByteArray("[1]")
                                                    << QStringLiteral("Unexpected backend response.");
    }

    void failingConfigurationOrTokenEndpoint()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        FakeBrowser browser;
        // Replaces one of the good answers set above, so it has to come after them. The token
        // endpoint is reached by POST, the configuration by GET.
        rig.backend.server.setResponse(path == QLatin1String("/idp/token") ? "POST" : "GET", path,
                                       FakeHttpResponse::json(body, status));
        QVERIFY(!awaitTask(rig.session->startSignIn()));
        QCOMPARE(rig.session->errorMessage(),
                 std::optional<QString>(message.isEmpty() ? rig.session->connectionFailedMessage() : message));
        QVERIFY(!rig.session->accessToken());
        QVERIFY(rig.secrets.entries().isEmpty());
        QVERIFY(!rig.session->isBusy());
    }

    // Tokens are stored before the account is loaded. A 403 from the organizations makes the
    // sign-in return false, but the tokens stay in memory and in the store.
    void accountFailureAfterTokensKeepsThem()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations"),
                                       FakeHttpResponse::json(R"({"message":"Keine Organisation"})", 403));
        const QString idToken = FakeBackend::jwtExpiringIn(3600);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), idToken}});
        FakeBrowser browser;
        QVERIFY(!awaitTask(rig.session->startSignIn()));
        QCOMPARE(rig.session->errorMessage(), std::optional<QString>(QStringLiteral("Keine Organisation")));
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(idToken));
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), idToken);
    }

    void tokenAnswerDecidesJwtAndSessionType_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("jwt");
        QTest::addColumn<QString>("type");
        const QString plain = FakeBackend::jwtExpiringIn(3600);
        const QString service = FakeBackend::jwtExpiringIn(3600, QJsonObject{{QStringLiteral("corvaneSession"), true}});
        // The same claim as the text "true". Only the JSON boolean makes a service session, so
        // this one has to count as oidc.
        const QString textClaim =
            FakeBackend::jwtExpiringIn(3600, QJsonObject{{QStringLiteral("corvaneSession"), QStringLiteral("true")}});
        // The ID token wins although the access token carries the service claim, so the type is
        // oidc. The spaces around it test that the value is trimmed before use.
        QTest::newRow("id token wins") << QJsonObject{{QStringLiteral("id_token"),
                                                       QStringLiteral(" ") + plain + QStringLiteral(" ")},
                                                      {QStringLiteral("access_token"), service}}
                                       << plain << QStringLiteral("oidc");
        QTest::newRow("empty id token, plain access token")
            << QJsonObject{{QStringLiteral("id_token"), QString()}, {QStringLiteral("access_token"), plain}} << plain
            << QStringLiteral("oidc");
        // Here the access token is the only JWT, so its claim decides the type.
        QTest::newRow("access token with the service claim")
            << QJsonObject{{QStringLiteral("access_token"), service}} << service << QStringLiteral("corvane");
        QTest::newRow("claim as text is no service session")
            << QJsonObject{{QStringLiteral("access_token"), textClaim}} << textClaim << QStringLiteral("oidc");
        QTest::newRow("null access_token falls back to accessToken")
            << QJsonObject{{QStringLiteral("access_token"), QJsonValue::Null}, {QStringLiteral("accessToken"), plain}}
            << plain << QStringLiteral("oidc");
    }

    void tokenAnswerDecidesJwtAndSessionType()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, jwt);
        QFETCH(QString, type);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.backend.enqueueTokens(answer);
        FakeBrowser browser;
        QVERIFY(awaitTask(rig.session->startSignIn()));
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(jwt));
        QCOMPARE(rig.keyValues.value(kStoredSessionType), std::optional<QString>(type));
        // The ID token is stored only when it was the chosen JWT. In the first row the trimmed
        // id_token equals jwt, so the entry must exist; in the second it is empty and differs from
        // jwt, so there must be none.
        QCOMPARE(rig.secrets.entries().contains(kStoredIdToken),
                 answer.value(QStringLiteral("id_token")).toString().trimmed() == jwt);
    }

    void refreshKeepsWhatTheAnswerLeavesOut()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        // 100 seconds are less than the 300 of the refresh window, so the first use of this token
        // triggers a refresh.
        const QString expiring = FakeBackend::jwtExpiringIn(100);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), expiring},
                                              {QStringLiteral("refresh_token"), QStringLiteral("r1")}});
        FakeBrowser browser;
        // The sign-in's own account load refreshes at once (the token expires within 5 minutes).
        const QString fresh = FakeBackend::jwtExpiringIn(3600);
        // Queued answers are used up in order: the first serves the code exchange, this one the
        // refresh that follows. It has neither a refresh token nor an ID token.
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("access_token"), fresh}});
        QVERIFY(awaitTask(rig.session->startSignIn()));
        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), 2);
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(fresh));
        // The refresh replaces only the access token. Without keeping "r1" the session could not
        // be refreshed a second time, and without the old ID token the logout would lose its hint.
        QCOMPARE(rig.session->refreshToken(), std::optional<QString>(QStringLiteral("r1")));
        const auto secrets = rig.secrets.entries();
        QCOMPARE(secrets.value(kStoredRefreshToken), QStringLiteral("r1"));
        QCOMPARE(secrets.value(kStoredIdToken), expiring);
        QCOMPARE(secrets.value(kStoredAccessToken), fresh);
    }

    void bootstrapExchange_data()
    {
        QTest::addColumn<bool>("withClaim");
        QTest::newRow("JWT with the service claim") << true;
        // The caller says what the session is; the token need not say it again.
        QTest::newRow("JWT without the service claim") << false;
    }

    void bootstrapExchange()
    {
        QFETCH(bool, withClaim);
        SessionRig rig;
        rig.backend.serveAccount();
        // With 60 seconds left an oidc session would be refreshed at once. That makes the missing
        // token requests below a real proof that a service session is left alone.
        const QString serviceJwt = FakeBackend::jwtExpiringIn(
            60, withClaim ? QJsonObject{{QStringLiteral("corvaneSession"), true}} : QJsonObject{});
        rig.backend.server.enqueue(
            "POST", QStringLiteral("/auth/workspace-bootstrap/exchange"),
            FakeHttpResponse::json(json(QJsonObject{{QStringLiteral("accessToken"), serviceJwt}})));
        QVERIFY(awaitTask(rig.session->restoreWorkspaceBootstrapSession(QStringLiteral("boot-1"),
                                                                        QStringLiteral("host-user-local-client"))));
        const FakeHttpRequest exchange = rig.backend.server.requests().first();
        QCOMPARE(exchange.path, QStringLiteral("/auth/workspace-bootstrap/exchange"));
        // Compared byte for byte, so the body must be compact JSON with the two fields in this
        // order.
        QCOMPARE(exchange.body, QByteArray(R"({"bootstrapToken":"boot-1","deviceId":"host-user-local-client"})"));
        QCOMPARE(exchange.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!exchange.hasHeader("Authorization"));
        QVERIFY(rig.session->isAuthenticated());
        QVERIFY(rig.session->isRestored());
        QCOMPARE(rig.keyValues.value(kStoredSessionType), std::optional<QString>(QStringLiteral("corvane")));
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), serviceJwt);
        // A service session is never refreshed, even close to its expiry.
        QVERIFY(rig.backend.requests("GET", QStringLiteral("/auth/oidc/config")).isEmpty());
        rig.backend.server.setResponse("GET", QStringLiteral("/my/local-app/projects/p1/clone-repositories"),
                                       FakeHttpResponse::json(R"({"repositories":[]})"));
        // Another authorized request after the load gives the service a second chance to refresh,
        // which it must not take.
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        QVERIFY(rig.backend.requests("GET", QStringLiteral("/auth/oidc/config")).isEmpty());
        QVERIFY(rig.backend.requests("POST", QStringLiteral("/idp/token")).isEmpty());
    }

    void bootstrapExchangeThatFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A text instead of a bool, because there are three ways to end: true, false or an
        // exception.
        QTest::addColumn<QString>("outcome");
        QTest::newRow("401") << 401 << QByteArray(R"({"message":"abgelaufen"})") << QStringLiteral("false");
        QTest::newRow("500 html") << 500 << QByteArray("<html/>") << QStringLiteral("false");
        // A list or an empty body with status 200 counts as a failed exchange and gives false.
        // Text that is not JSON, or an object with a blank token, throws instead.
        QTest::newRow("list") << 200 << QByteArray("[]") << QStringLiteral("false");
        QTest::newRow("empty body") << 200 << QByteArray() << QStringLiteral("false");
        QTest::newRow("not json") << 200 << QByteArray("hello") << QStringLiteral("throws");
        QTest::newRow("no jwt") << 200 << QByteArray(R"({"accessToken":" "})") << QStringLiteral("throws");
    }

    void bootstrapExchangeThatFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        SessionRig rig;
        rig.backend.server.setResponse("POST", QStringLiteral("/auth/workspace-bootstrap/exchange"),
                                       FakeHttpResponse::json(body, status));
        QString result;
        // Any exception counts, whatever its type, because the table only tells a throw from a
        // plain false.
        try {
            result = awaitTask(rig.session->restoreWorkspaceBootstrapSession(QStringLiteral("b"), QStringLiteral("d")))
                ? QStringLiteral("true")
                : QStringLiteral("false");
        } catch (...) {
            result = QStringLiteral("throws");
        }
        QCOMPARE(result, outcome);
        QVERIFY(!rig.session->accessToken());
        // A failed exchange leaves the service as it was: not restored, nothing stored and no
        // change announced.
        QVERIFY(!rig.session->isRestored());
        QVERIFY(rig.secrets.entries().isEmpty());
        QCOMPARE(rig.changes, 0);
    }

    void logoutOpensTheProviderSignOut_data()
    {
        QTest::addColumn<QString>("logoutUrl");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("storedIdToken");
        QTest::addColumn<QString>("expectedQuery"); // empty: nothing opened
        QTest::newRow("keeps parameters, adds client and hint")
            << QStringLiteral("https://idp.example/logout?post_logout_redirect_uri=app%3A%2F%2Fdone&client_id=old")
            << QStringLiteral("corvane-app") << true
            << QStringLiteral("post_logout_redirect_uri=app://done|client_id=corvane-app|id_token_hint=stored-id");
        // With no stored ID token the session's access token serves as the hint.
        QTest::newRow("hint from the access token")
            << QStringLiteral("https://idp.example/logout") << QStringLiteral("c") << false
            << QStringLiteral("client_id=c|id_token_hint=session-jwt");
        QTest::newRow("not a web address")
            << QStringLiteral("javascript:alert(1)") << QStringLiteral("c") << true << QString();
        // An http or https scheme is not enough. This address has no host, so the browser must not
        // be asked to open it.
        QTest::newRow("web scheme without a host")
            << QStringLiteral("https:end-session") << QStringLiteral("c") << true << QString();
        QTest::newRow("empty host") << QStringLiteral("http:///end-session") << QStringLiteral("c") << true
                                    << QString();
    }

    void logoutOpensTheProviderSignOut()
    {
        QFETCH(QString, logoutUrl);
        QFETCH(QString, clientId);
        QFETCH(bool, storedIdToken);
        QFETCH(QString, expectedQuery);
        SessionRig rig;
        rig.backend.serveOidcConfig(clientId, logoutUrl);
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("session-jwt"), QStringLiteral("r"), QStringLiteral("oidc"),
                         storedIdToken ? std::optional<QString>(QStringLiteral("stored-id")) : std::nullopt);
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isAuthenticated());
        FakeBrowser browser;
        // The restore has already announced changes of its own, so only the difference made by the
        // logout is compared.
        const int changesBefore = rig.changes;

        awaitTask(rig.session->logout());

        QVERIFY(!rig.session->isAuthenticated());
        QVERIFY(!rig.session->accessToken() && !rig.session->refreshToken() && !rig.session->selectedOrganizationId());
        QVERIFY(rig.session->organizations().isEmpty() && rig.session->projects().isEmpty());
        // A signed-out session still counts as restored; otherwise the application would look as
        // if it were still starting.
        QVERIFY(rig.session->isRestored());
        QVERIFY(rig.secrets.entries().isEmpty());
        QVERIFY(!rig.keyValues.contains(kStoredSessionType));
        QCOMPARE(rig.changes, changesBefore + 1);
        if (expectedQuery.isEmpty()) {
            QVERIFY(browser.opened.isEmpty());
            // The local sign-out was fully checked above. An unusable provider address only means
            // that there is no page to inspect.
            return;
        }
        QCOMPARE(browser.opened.size(), 1);
        QStringList pairs;
        // Turns the query into one line such as client_id=c|id_token_hint=session-jwt, so order,
        // names and values are compared in one go.
        for (const auto &[k, v] : queryOf(browser.opened.first()))
            pairs.append(k + QLatin1Char('=') + v);
        QCOMPARE(pairs.join(QLatin1Char('|')), expectedQuery);
        QCOMPARE(browser.opened.first().adjusted(QUrl::RemoveQuery), QUrl(logoutUrl).adjusted(QUrl::RemoveQuery));
    }

    void logoutWithoutClientIdOrTokenKeepsOnlyTheProviderParameters()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig(QString(), QStringLiteral("https://idp.example/end?x=1"));
        FakeBrowser browser;
        // No restore and no sign-in came before, so there is no token for a hint, and the
        // configuration has no client id. Nothing may be added to x=1, not even an empty
        // parameter.
        awaitTask(rig.session->logout());
        QCOMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened.first().toString(), QStringLiteral("https://idp.example/end?x=1"));
    }

    void logoutSignsOutEvenWhenTheBackendIsSilent()
    {
        SessionRig rig([](AuthSessionService::Options &o) { o.requestTimeout = 300ms; });
        // The session is only stored, not restored. The logout has to clear the stores even when
        // memory never held the tokens.
        rig.storeSession(QStringLiteral("jwt"), QStringLiteral("r"));
        rig.backend.server.setNeverAnswer(true);
        FakeBrowser browser;
        QElapsedTimer clock;
        clock.start();
        awaitTask(rig.session->logout());
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(rig.secrets.entries().isEmpty());
        // The address of the sign-out page comes from the configuration, which never arrives here,
        // so there is nothing to open.
        QVERIFY(browser.opened.isEmpty());
    }

    void logoutWithoutBrowserAsksNothing()
    {
        SessionRig rig;
        rig.storeSession(QStringLiteral("jwt"), QStringLiteral("r"));
        FakeBrowser browser;
        // With false no sign-out page is wanted, so the configuration is not fetched and the
        // logout works without the network.
        awaitTask(rig.session->logout(false));
        QCOMPARE(rig.backend.server.requestCount(), 0);
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(rig.secrets.entries().isEmpty());
    }

    void keyringThatFailsKeepsTheSignInInMemoryOnly()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        const QString idToken = FakeBackend::jwtExpiringIn(3600);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), idToken},
                                              {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")}});
        // Failing from before the sign-in starts, so no token can reach the store at any point.
        rig.secrets.setFailing(true);
        FakeBrowser browser;
        QVERIFY(awaitTask(rig.session->startSignIn()));
        QVERIFY(rig.session->isAuthenticated());
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(idToken));
        // Switched back before the entries are read, so that the check sees what is really stored.
        rig.secrets.setFailing(false);
        QVERIFY(rig.secrets.entries().isEmpty());
        const QString file = rig.keyValueFileText();
        // A keyring that fails must not lead to the tokens being written in clear text instead.
        // They last only as long as the service does.
        QVERIFY(!file.contains(idToken));
        QVERIFY(!file.contains(QStringLiteral("refresh-1")));
        QVERIFY(!rig.keyValues.contains(kStoredAccessToken));
    }

    void keyringThatDoesNotAnswerHoldsTheSignInOnlyBriefly()
    {
        // Must outlive the rig, whose service points to it, so it is declared first.
        StallingProtectedStore keyring;
        SessionRig rig([&keyring](AuthSessionService::Options &o) {
            o.protectedStore = &keyring;
            o.keyringTimeout = 200ms;
        });
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        const QString idToken = FakeBackend::jwtExpiringIn(3600);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), idToken},
                                              {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")}});
        FakeBrowser browser;
        // Without the bound this would wait for a keyring that never answers.
        QVERIFY(awaitTask(rig.session->startSignIn(), 20s));
        QVERIFY(rig.session->isAuthenticated());
        // The three tokens were written together, not one after the other.
        QCOMPARE(keyring.writes.size(), 3);
        QVERIFY(!rig.keyValueFileText().contains(idToken));
    }

    void signInFailureLogsNoAnswerText()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        // A token endpoint that echoes what it was sent.
        rig.backend.server.setResponse("POST", QStringLiteral("/idp/token"),
                                       FakeHttpResponse::json(R"({"message":"invalid_grant for code the-code"})", 400));
        FakeBrowser browser;
        LogCapture log;
        QVERIFY(!awaitTask(rig.session->startSignIn()));
        const QString logged = log.allText();
        // The log has to stay useful without the answer: it names the failed step and the status
        // 400, but none of the text the endpoint sent back.
        QVERIFY2(logged.contains(QStringLiteral("[AuthSession] sign-in failed: ")), qPrintable(logged));
        QVERIFY2(logged.contains(QStringLiteral("400")), qPrintable(logged));
        QVERIFY2(!logged.contains(QStringLiteral("the-code")), qPrintable(logged));
        QVERIFY2(!logged.contains(QStringLiteral("invalid_grant")), qPrintable(logged));
    }

    // Spells the names out instead of using the constants. A changed constant would pass the other
    // tests, yet sessions already stored under the old name would no longer be found.
    void storedValuesHaveTheirNames()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), FakeBackend::jwtExpiringIn(3600)},
                                              {QStringLiteral("refresh_token"), QStringLiteral("r")}});
        FakeBrowser browser;
        QVERIFY(awaitTask(rig.session->startSignIn()));
        QStringList secretNames = rig.secrets.entries().keys();
        secretNames.sort();
        QCOMPARE(secretNames,
                 (QStringList{QStringLiteral("corvane_access_token"), QStringLiteral("corvane_oidc_id_token"),
                              QStringLiteral("corvane_refresh_token")}));
        // The session type is the only key left after a sign-in; in particular there is no
        // sign-out mark.
        QCOMPARE(rig.keyValues.keys(), QStringList{QStringLiteral("corvane_session_type")});
    }

    // Guards the default limits, which the other tests shorten: three minutes for the browser and
    // 30 seconds for a request. The classes below the service carry their own defaults, so they
    // are compared here to keep them from drifting apart.
    void designedDefaults()
    {
        const AuthSessionService::Options options;
        QCOMPARE(options.signInTimeout, std::chrono::milliseconds(180000));
        QCOMPARE(options.requestTimeout, std::chrono::milliseconds(30000));
        // A range instead of one value: long enough for a slow keyring, short enough not to hold
        // up a start.
        QVERIFY(options.keyringTimeout >= 1s && options.keyringTimeout <= 10s);
        QCOMPARE(BrowserSignIn::Options{}.signInTimeout, std::chrono::milliseconds(180000));
        QCOMPARE(BackendHttpClient().timeout(), std::chrono::milliseconds(30000));
        QCOMPARE(BackendSession::Options{}.requestTimeout, std::chrono::milliseconds(30000));
        QCOMPARE(BackendSession::Options{}.keyringTimeout, options.keyringTimeout);
    }

    void logoutRemovesClearTextCopiesOfEarlierVersions()
    {
        SessionRig rig;
        rig.storeSession(QStringLiteral("jwt"), QStringLiteral("r"));
        rig.keyValues.setValue(kStoredAccessToken, QStringLiteral("legacy-jwt"));
        rig.keyValues.setValue(kStoredRefreshToken, QStringLiteral("legacy-refresh"));
        rig.keyValues.setValue(kStoredIdToken, QStringLiteral("legacy-id"));
        // No restore runs first, so the clear-text copies are still in the key-value store when
        // the logout begins.
        awaitTask(rig.session->logout(false));
        // Completely empty, so no sign-out mark stays behind either once all tokens could be
        // removed.
        QVERIFY(rig.keyValues.keys().isEmpty());
        QVERIFY(!rig.keyValueFileText().contains(QStringLiteral("legacy")));
        QVERIFY(rig.secrets.entries().isEmpty());
    }

    void signOutThatCannotRemoveEverythingSticks()
    {
        SessionRig rig;
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("jwt"), QStringLiteral("r"), QStringLiteral("oidc"), QStringLiteral("id"));
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isAuthenticated());
        rig.secrets.setFailing(true);
        // The failure is reported to the caller, but only after memory has been cleared, as the
        // next check shows.
        QVERIFY_THROWS_EXCEPTION(platform::ProtectedStoreError, awaitTask(rig.session->logout(false)));
        QVERIFY(!rig.session->isAuthenticated());
        rig.secrets.setFailing(false);
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), QStringLiteral("jwt"));

        // The next start finds the tokens still stored, but stays signed out and removes them.
        const int before = rig.backend.server.requestCount();
        // A new service over the same stores, the way a restart of the program would find them.
        std::unique_ptr<AuthSessionService> next = rig.nextStart();
        awaitTask(next->restoreSession());
        QVERIFY(next->isRestored());
        QVERIFY(!next->accessToken());
        // The leftover "jwt" would still work at the fake backend. An unchanged count shows that
        // it was not even tried.
        QCOMPARE(rig.backend.server.requestCount(), before);
        QVERIFY(rig.secrets.entries().isEmpty());
        // The mark goes once the tokens are gone. If it stayed, the session stored next would be
        // thrown away as well.
        QVERIFY(rig.keyValues.keys().isEmpty());

        // Once everything is gone, a stored session is taken up again as usual.
        rig.storeSession(QStringLiteral("jwt-2"), std::nullopt);
        std::unique_ptr<AuthSessionService> later = rig.nextStart();
        awaitTask(later->restoreSession());
        QVERIFY(later->isAuthenticated());
    }

    // Follows the sign-out mark over three services: the first cannot remove the tokens, the
    // second meets the same failing store, and the third can finally delete them. The mark may go
    // only after a removal that worked, or the third would sign in again with "jwt".
    void signOutStaysMarkedWhileTheKeyringFailsAtStart()
    {
        SessionRig rig;
        rig.storeSession(QStringLiteral("jwt"), QStringLiteral("r"));
        rig.secrets.setFailing(true);
        QVERIFY_THROWS_EXCEPTION(platform::ProtectedStoreError, awaitTask(rig.session->logout(false)));
        std::unique_ptr<AuthSessionService> next = rig.nextStart();
        // This start can neither read nor remove anything. It must not throw and must not count
        // the removal as done.
        awaitTask(next->restoreSession());
        QVERIFY(!next->accessToken());
        rig.secrets.setFailing(false);
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), QStringLiteral("jwt"));
        std::unique_ptr<AuthSessionService> third = rig.nextStart();
        awaitTask(third->restoreSession());
        QVERIFY(!third->accessToken());
        QVERIFY(rig.secrets.entries().isEmpty());
    }

    void keyringThatDoesNotAnswerHoldsTheSignOutOnlyBriefly()
    {
        StallingProtectedStore keyring;
        SessionRig rig([&keyring](AuthSessionService::Options &o) {
            o.protectedStore = &keyring;
            o.keyringTimeout = 200ms;
        });
        rig.backend.serveOidcConfig(QStringLiteral("c"), QStringLiteral("https://idp.example/end"));
        FakeBrowser browser;
        QList<int> removalsStartedAtChange;
        // Counts the removals already begun at each announcement. The expected list {0} means one
        // change, sent before the first removal, so screens do not wait for the keyring.
        QObject::connect(rig.session.get(), &AuthSessionService::changed,
                         [&] { removalsStartedAtChange.append(int(keyring.removes.size())); });

        // Without the bound this would wait for a keyring that never answers.
        QVERIFY_THROWS_EXCEPTION(platform::AppError, awaitTask(rig.session->logout(), 20s));

        // Screens heard of it before any removal and the removals ran together. (The hint for
        // the sign-out page could not be read either, so no page was built.)
        QCOMPARE(removalsStartedAtChange, QList<int>{0});
        QCOMPARE(keyring.removes.size(), 3);
        // Only the ID token is asked for, as the hint for the sign-out page; the other tokens are
        // not needed to sign out.
        QCOMPARE(keyring.reads, QStringList{QStringLiteral("corvane_oidc_id_token")});
        QVERIFY(browser.opened.isEmpty());
        // No removal was confirmed, so the mark has to stay and keep the next start signed out.
        QVERIFY(rig.keyValues.contains(QStringLiteral("corvane_signed_out")));
    }

    void jwtExpiry_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expiry"); // -1: none
        // Builds a token in the usual three parts, with the payload in base64url without padding.
        // Header and signature are dummies, because only the payload is read for the expiry.
        auto withPayload = [](const QByteArray &payload) {
            return QStringLiteral("h.") +
                QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                QStringLiteral(".s");
        };
        QTest::newRow("integer") << withPayload(R"({"exp":1700000000})") << qint64(1700000000);
        // Cutting the last two characters removes ".s", which leaves "h.<payload>". Two parts are
        // enough to read the expiry.
        QTest::newRow("no signature part") << withPayload(R"({"exp":5})").chopped(2) << qint64(5);
        QTest::newRow("fraction") << withPayload(R"({"exp":1700000000.5})") << qint64(-1);
        // Equal to a whole number by value, but refused because of how it is written. The expiry
        // must be an integer in the JSON text itself.
        QTest::newRow("written with a fraction") << withPayload(R"({"exp":1700000000.0})") << qint64(-1);
        QTest::newRow("text") << withPayload(R"({"exp":"1700000000"})") << qint64(-1);
        QTest::newRow("missing") << withPayload(R"({"sub":"x"})") << qint64(-1);
        // The largest qint64. As a number of seconds it would overflow once turned into
        // milliseconds, so it counts as no expiry.
        QTest::newRow("huge") << withPayload(R"({"exp":9223372036854775807})") << qint64(-1);
        QTest::newRow("payload not an object") << withPayload("[1]") << qint64(-1);
        QTest::newRow("payload not base64") << QStringLiteral("h.!!!.s") << qint64(-1);
        QTest::newRow("one part") << QStringLiteral("opaque") << qint64(-1);
    }

    void jwtExpiry()
    {
        QFETCH(QString, token);
        QFETCH(qint64, expiry);
        const std::optional<QDateTime> exp = SessionJwt::expiry(token);
        // -1 stands for an empty optional, so that both cases fit into one column.
        QCOMPARE(exp ? exp->toSecsSinceEpoch() : qint64(-1), expiry);
        // Without a readable expiry no refresh is due. That is why other tests can use plain text
        // such as "stored-jwt" as a token without a token request.
        if (expiry < 0)
            QVERIFY(!SessionJwt::shouldRefresh(token));
    }

    void refreshWindowIsFiveMinutes()
    {
        // A fixed time is passed in, so the edge can be tested to the second without depending on
        // the clock.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        auto token = [](qint64 exp) { return FakeBackend::jwt(QJsonObject{{QStringLiteral("exp"), exp}}); };
        QVERIFY(SessionJwt::shouldRefresh(token(1'700'000'000 + 299), now));
        // Exactly 300 seconds left is not yet inside the window; the refresh starts at 299.
        QVERIFY(!SessionJwt::shouldRefresh(token(1'700'000'000 + 300), now));
        QVERIFY(!SessionJwt::shouldRefresh(token(1'700'000'000 + 301), now));
    }

    void pkceValues()
    {
        // Computed independently (SHA-256, base64url without padding).
        QCOMPARE(BrowserSignIn::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mJ92K9qaZm5sG4mNRCyHvd1Ku-gDT0")),
                 QStringLiteral("agq7yxBeQ2i_Eth-e0wIfdjDBCtkR4yEHsLNQKW1ims"));
        QSet<QChar> seen;
        QSet<QString> distinct;
        for (int i = 0; i < 200; ++i) {
            const QString s = BrowserSignIn::generateRandomString(64);
            // The length asked for is the number of characters, not of random bytes.
            QCOMPARE(s.size(), 64);
            distinct.insert(s);
            for (QChar c : s)
                seen.insert(c);
        }
        QCOMPARE(distinct.size(), 200);
        // 26 small and 26 capital letters, 10 digits and 4 signs make 66. In 200 × 64 = 12800
        // characters each should turn up about 194 times, so a missing one points to a generator
        // that cannot produce it, not to bad luck.
        QCOMPARE(seen.size(), 66);
        // Together with the count of 66 this shows that the generator uses exactly this set, which
        // PKCE allows for a verifier.
        for (QChar c : seen)
            QVERIFY(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~").contains(c));
    }
};

QTEST_GUILESS_MAIN(TestAuthSessionSignIn)
#include "tst_auth_session_sign_in.moc"
