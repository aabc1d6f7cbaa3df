/*
 * Exercises how the session service sends backend requests: which answer becomes a value and which
 * a typed error, when the access token is renewed, and where tokens may travel. A test builds its
 * own SessionRig, scripts answers on the fake HTTP server, runs the service's coroutine through
 * awaitTask or awaitFailure, and then checks both the outcome and the requests the server
 * recorded. Failures pass through describe(), so tables can hold the expected error as plain text.
 * Answers have to be scripted before the call that meets them, and concurrent calls are all
 * started before the first is awaited.
 */
#include "core/core_texts.h"
#include "core/models/json_errors.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_context_service.h"
#include "support/await_failure.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

using namespace std::chrono_literals;
using namespace core;

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Small answer that parses as a clone payload. Tests that care only about tokens or routing use it
// so that the call succeeds.
const QByteArray kClonePayload = R"({"gitlabGroupPath":"grp","repositories":[{"name":"api"}]})";

// The id goes in without percent-encoding, so this works only for plain ids such as "p1". Ids with
// special characters are compared through rawTarget in idsAreOnePathSegment instead.
QString clonePath(const QString &id)
{
    return QStringLiteral("/my/local-app/projects/%1/clone-repositories").arg(id);
}

// Restores a stored OIDC session whose token expires in a minute, without the restore itself
// refreshing it: the next request meets the expiring token.
void restoreExpiringSession(SessionRig &rig, platform::ProtectedStore &store, const QString &refreshToken)
{
    // 60 seconds lies inside the window in which a request renews the token first:
    // oneRefreshForManyRequestsNearExpiry expects a refresh at 240 seconds left and none at 360.
    awaitTask(store.write(kStoredAccessToken, FakeBackend::jwtExpiringIn(60)));
    awaitTask(store.write(kStoredRefreshToken, refreshToken));
    // A session of type "corvane" is not refreshed, so the restore keeps the expiring token as it
    // is.
    rig.keyValues.setValue(kStoredSessionType, QStringLiteral("corvane"));
    awaitTask(rig.session->restoreSession());
    // Switched back only after the restore has finished. The tests rely on the next request seeing
    // "oidc" and therefore refreshing; without this line it would send the expiring token.
    rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
}

// Turns a failure into one line of text that a table row can be compared with. The std::exception
// handler stands last so that it cannot take a typed error derived from it. Anything thrown that
// matches no handler leaves this function as an exception.
QString describe(std::exception_ptr e)
{
    // A null pointer means that the call succeeded. It has to be handled before the rethrow,
    // because std::rethrow_exception must not be given a null pointer.
    if (!e)
        return QStringLiteral("<no failure>");
    try {
        std::rethrow_exception(e);
    } catch (const BackendRequestException &b) {
        // "none" marks an error that carries no HTTP status, such as a 200 whose body has the
        // wrong shape. Both values go into one arg() call, so a "%2" inside the backend's message
        // is not taken for a placeholder.
        return QStringLiteral("BackendRequestException(%1, %2)")
            .arg(b.message(), b.statusCode() ? QString::number(*b.statusCode()) : QStringLiteral("none"));
    } catch (const JsonFormatError &) {
        return QStringLiteral("JsonFormatError");
    } catch (const JsonTypeError &) {
        return QStringLiteral("JsonTypeError");
    } catch (const BackendConnectionError &c) {
        // Only the number of the kind is shown, so expectations build the same text with
        // int(BackendConnectionError::Kind::...).
        return QStringLiteral("BackendConnectionError(%1)").arg(int(c.kind()));
    } catch (const std::exception &o) {
        return QStringLiteral("other: ") + QString::fromUtf8(o.what());
    }
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for a test from the slot of the same
// name ending in _data. Rigs are local to the slots, so no session, stored secret or recorded
// request passes from one row to the next.
class TestAuthSessionRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows fix the order of decisions. A body that is not JSON is a format error whatever the
    // status; outside 2xx the "message" field supplies the text, with a generic sentence holding
    // the status as fallback; within 2xx the body must be an object with fields of the right type.
    void answersBecomeValuesOrTheRightError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ok") << 200 << kClonePayload << QStringLiteral("<no failure>");
        // The status is expected as "none" although the backend answered 200: the complaint is
        // about the body, not about the status.
        QTest::newRow("ok without body") << 200 << QByteArray()
                                         << QStringLiteral(
                                                "BackendRequestException(Unexpected backend response., none)");
        QTest::newRow("ok with a list") << 200 << QByteArray("[]")
                                        << QStringLiteral(
                                               "BackendRequestException(Unexpected backend response., none)");
        QTest::newRow("message text") << 400 << QByteArray(R"({"message":"Projekt gesperrt"})")
                                      << QStringLiteral("BackendRequestException(Projekt gesperrt, 400)");
        // Only the first entry of a message list reaches the error text; "zweites" is dropped.
        QTest::newRow("message list") << 422 << QByteArray(R"({"message":["erstes","zweites"]})")
                                      << QStringLiteral("BackendRequestException(erstes, 422)");
        // A number inside a list is turned into text, so [7] gives "7". A bare number, as in the
        // "message number" row below, is ignored in favour of the generic sentence.
        QTest::newRow("message list of numbers")
            << 422 << QByteArray(R"({"message":[7]})") << QStringLiteral("BackendRequestException(7, 422)");
        // An empty list has no first entry, so the text falls back to the sentence with the
        // status.
        QTest::newRow("empty message list")
            << 409 << QByteArray(R"({"message":[]})")
            << QStringLiteral("BackendRequestException(Backend request failed with status 409., 409)");
        QTest::newRow("message number") << 500 << QByteArray(R"({"message":5})")
                                        << QStringLiteral(
                                               "BackendRequestException(Backend request failed with status 500., 500)");
        QTest::newRow("error without body")
            << 404 << QByteArray()
            << QStringLiteral("BackendRequestException(Backend request failed with status 404., 404)");
        // A 3xx that was not followed is an answer like any other outside 2xx.
        QTest::newRow("not modified") << 304 << QByteArray()
                                      << QStringLiteral(
                                             "BackendRequestException(Backend request failed with status 304., 304)");
        QTest::newRow("multiple choices")
            << 300 << QByteArray(R"({"message":"Welche?"})") << QStringLiteral("BackendRequestException(Welche?, 300)");
        QTest::newRow("redirect without a location")
            << 302 << QByteArray()
            << QStringLiteral("BackendRequestException(Backend request failed with status 302., 302)");
        // The unreadable body decides here, not the 502, so the status does not appear in the
        // expected error.
        QTest::newRow("html 502") << 502 << QByteArray("<html><body>Bad Gateway</body></html>")
                                  << QStringLiteral("JsonFormatError");
        QTest::newRow("html 200") << 200 << QByteArray("<html></html>") << QStringLiteral("JsonFormatError");
        // This body is well-formed JSON, so parsing succeeds and the failure comes from reading a
        // number where a string is required.
        QTest::newRow("wrong type") << 200 << QByteArray(R"({"gitlabGroupPath":5})") << QStringLiteral("JsonTypeError");
    }

    // The rig has no stored session, so the request goes out signed out. The mapping from answer
    // to error is thus tested without any token handling in between.
    void answersBecomeValuesOrTheRightError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        SessionRig rig;
        FakeHttpResponse response = FakeHttpResponse::json(body, status);
        // Rows whose body is markup are served as text/html, the way a proxy's error page would
        // arrive. The assignment replaces the whole header list, not just the content type.
        if (body.startsWith('<'))
            response.headers = {{"Content-Type", "text/html"}};
        rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p1")), response);
        QCOMPARE(describe(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")))), expected);
    }

    // One bad entry fails the whole list: nothing is skipped, and the valid entries before it do
    // not save the call.
    void listAnswersAreCheckedEntryByEntry_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("object instead of list")
            << QByteArray("{}") << QStringLiteral("BackendRequestException(Unexpected backend response., none)");
        // The first entry is complete, so the error can only come from the 3 that follows it.
        QTest::newRow("entry not an object")
            << QByteArray(R"([{"id":"o1","name":"n","slug":"s","role":"r"}, 3])") << QStringLiteral("JsonTypeError");
        QTest::newRow("entry missing a required string")
            << QByteArray(R"([{"id":"o1","name":"n","slug":"s"}])") << QStringLiteral("JsonTypeError");
        // 3.0 and, in the next row, 1e2 are whole numbers by value (3 and 100) but are still
        // refused: a count must be written as a plain integer.
        QTest::newRow("count written with a fraction")
            << QByteArray(R"([{"id":"o1","name":"n","slug":"s","role":"r","projectCount":3.0}])")
            << QStringLiteral("JsonTypeError");
        QTest::newRow("count written with an exponent")
            << QByteArray(R"([{"id":"o1","name":"n","slug":"s","role":"r","projectCount":1e2}])")
            << QStringLiteral("JsonTypeError");
    }

    void listAnswersAreCheckedEntryByEntry()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        SessionRig rig;
        // The token is plain text rather than a JWT, so it has no expiry to read, and with no
        // refresh token stored either, no refresh gets in the way.
        rig.storeSession(QStringLiteral("plain-token"), std::nullopt);
        rig.backend.serveAccount();
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isAuthenticated());
        // Set only after the restore, so the faulty list can reach nothing but the
        // refreshOrganizations call below.
        rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations"), FakeHttpResponse::json(body));
        QCOMPARE(describe(awaitFailure(rig.session->refreshOrganizations())), expected);
    }

    // Makes the same call twice, first signed out and then with a restored session, and compares
    // the headers the server received.
    void headersCarryTheTokenOnEveryAttempt()
    {
        SessionRig rig;
        rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p1")), FakeHttpResponse::json(kClonePayload));
        // Without a token nothing claims to be signed in.
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        // Copied out of the list, because the server records more requests before the test ends.
        FakeHttpRequest anonymous = rig.backend.server.requests().last();
        QCOMPARE(anonymous.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!anonymous.hasHeader("Authorization"));

        rig.storeSession(QStringLiteral("tok-1"), std::nullopt);
        rig.backend.serveAccount();
        awaitTask(rig.session->restoreSession());
        const auto payload = awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        QCOMPARE(payload.gitlabGroupPath, QStringLiteral("grp"));
        // mid(1) leaves out the anonymous request. The rest includes what the restore itself sent,
        // so those requests must carry the token as well.
        for (const FakeHttpRequest &r : rig.backend.server.requests().mid(1)) {
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        }
    }

    // 240 and 360 seconds lie on either side of the point from which a token is renewed ahead of
    // time. At -60 the token has already expired, and it too is replaced before any clone request
    // leaves.
    void oneRefreshForManyRequestsNearExpiry_data()
    {
        QTest::addColumn<int>("expiresInSeconds");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("expires in 4 minutes") << 240 << 1;
        QTest::newRow("expires in 6 minutes") << 360 << 0;
        QTest::newRow("already expired") << -60 << 1;
    }

    void oneRefreshForManyRequestsNearExpiry()
    {
        QFETCH(int, expiresInSeconds);
        QFETCH(int, refreshes);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        const QString old = FakeBackend::jwtExpiringIn(expiresInSeconds);
        rig.storeSession(old, QStringLiteral("refresh-1"));
        // Restore must run without a refresh so that the concurrent requests meet it first.
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("corvane"));
        awaitTask(rig.session->restoreSession());
        // From here on the session counts as refreshable, so the first of the calls below triggers
        // the refresh.
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        QVERIFY(rig.session->isAuthenticated());

        const QString fresh = FakeBackend::jwtExpiringIn(3600);
        // The second argument holds the answer back, so the other calls arrive while the refresh
        // is still pending. In the row without a refresh this answer stays in the queue unused.
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), fresh},
                                              {QStringLiteral("refresh_token"), QStringLiteral("refresh-2")}},
                                  200);
        for (int i = 0; i < 5; ++i)
            rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p%1").arg(i)),
                                           FakeHttpResponse::json(kClonePayload));
        // Marks where the restore's requests end, so that only what the five calls cause is
        // examined.
        const int before = rig.backend.server.requestCount();

        std::vector<QCoro::Task<ProjectCloneRepositoriesPayload>> calls;
        // A QCoro task starts running as soon as it is created, so all five calls are under way
        // before the first is awaited. Awaiting inside this loop would run them one after another
        // and test no sharing.
        for (int i = 0; i < 5; ++i)
            calls.push_back(rig.session->fetchProjectCloneRepositories(QStringLiteral("p%1").arg(i)));
        for (auto &call : calls)
            awaitTask(std::move(call));

        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), refreshes);
        const QList<FakeHttpRequest> after = rig.backend.server.requests().mid(before);
        // With a refresh, all five requests must carry the new token, including the four that only
        // waited for it; without one, all five carry the old.
        const QString expectedToken = refreshes ? fresh : old;
        int cloneCalls = 0;
        for (const FakeHttpRequest &r : after) {
            // Leaves out the provider's requests, which do not carry the session's bearer token.
            if (r.path.startsWith(QStringLiteral("/my/local-app/"))) {
                ++cloneCalls;
                QCOMPARE(r.header("Authorization"), "Bearer " + expectedToken.toUtf8());
            }
        }
        // Without this count the loop above would also pass if no clone request had been sent at
        // all.
        QCOMPARE(cloneCalls, 5);
        // These checks need a recorded refresh: first() must not be called on an empty list.
        if (refreshes) {
            const FakeHttpRequest refresh = rig.backend.requests("POST", QStringLiteral("/idp/token")).first();
            QCOMPARE(refresh.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
            // The refresh token travels in the form body only; the old access token is not sent
            // along.
            QVERIFY(!refresh.hasHeader("Authorization"));
            QCOMPARE(refresh.body,
                     QByteArray("grant_type=refresh_token&client_id=corvane-app&refresh_token=refresh-1"));
            // The provider replaced the refresh token as well. The new one has to take over in
            // memory and in the store, or a later start would present "refresh-1" again.
            QCOMPARE(rig.session->refreshToken(), std::optional<QString>(QStringLiteral("refresh-2")));
            QCOMPARE(rig.secrets.entries().value(kStoredRefreshToken), QStringLiteral("refresh-2"));
            QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), fresh);
        }
    }

    void retryAfter401_data()
    {
        QTest::addColumn<QString>("storedRefreshToken"); // null: none stored
        // 0 means that no second answer is queued, for rows in which no second request is
        // expected.
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<int>("expectedCalls");
        QTest::addColumn<int>("expectedRefreshes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no refresh token: not retried")
            << QString() << 0 << 1 << 0
            << QStringLiteral("BackendRequestException(Backend request failed with status 401., 401)");
        // Two spaces count as no refresh token, so the outcome equals that of the row above.
        QTest::newRow("blank refresh token: not retried")
            << QStringLiteral("  ") << 0 << 1 << 0
            << QStringLiteral("BackendRequestException(Backend request failed with status 401., 401)");
        QTest::newRow("retried once with the new token")
            << QStringLiteral("r1") << 200 << 2 << 1 << QStringLiteral("<no failure>");
        // The second 401 is final. It starts neither another refresh nor a third call, which keeps
        // a rejected session from looping.
        QTest::newRow("double 401: two calls, one refresh")
            << QStringLiteral("r1") << 401 << 2 << 1
            << QStringLiteral("BackendRequestException(Backend request failed with status 401., 401)");
    }

    // The stored token is not a JWT, so no expiry prompts a refresh in advance; the 401 alone
    // does. This covers the other trigger than oneRefreshForManyRequestsNearExpiry.
    void retryAfter401()
    {
        QFETCH(QString, storedRefreshToken);
        QFETCH(int, secondStatus);
        QFETCH(int, expectedCalls);
        QFETCH(int, expectedRefreshes);
        QFETCH(QString, expected);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        // isNull() and not isEmpty(): only the null row stores nothing, while the blank row really
        // puts its two spaces into the store.
        rig.storeSession(QStringLiteral("long-lived"),
                         storedRefreshToken.isNull() ? std::nullopt : std::optional<QString>(storedRefreshToken));
        awaitTask(rig.session->restoreSession());

        const QString fresh = FakeBackend::jwtExpiringIn(3600);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), fresh}});
        // Queued answers are used up before the one given to setResponse, so the first call gets
        // this 401 whatever is set below.
        rig.backend.server.enqueue("GET", clonePath(QStringLiteral("p1")), FakeHttpResponse::empty(401));
        if (secondStatus)
            rig.backend.server.enqueue("GET", clonePath(QStringLiteral("p1")),
                                       secondStatus == 200 ? FakeHttpResponse::json(kClonePayload)
                                                           : FakeHttpResponse::empty(secondStatus));
        // Catches any request beyond the queued ones. An unwanted retry would meet this 500 and
        // change the error text as well as the number of calls.
        rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p1")), FakeHttpResponse::empty(500));

        QCOMPARE(describe(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")))), expected);
        const QList<FakeHttpRequest> calls = rig.backend.requests("GET", clonePath(QStringLiteral("p1")));
        QCOMPARE(calls.size(), expectedCalls);
        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), expectedRefreshes);
        QCOMPARE(calls.first().header("Authorization"), QByteArray("Bearer long-lived"));
        // Holds for the double 401 too: the second attempt was made with the new token and was
        // still refused.
        if (expectedCalls == 2)
            QCOMPARE(calls.last().header("Authorization"), "Bearer " + fresh.toUtf8());
    }

    // Three requests are refused with the same token at about the same time. The first 401 starts
    // the refresh, and the others have to join it instead of spending the refresh token again.
    void concurrent401sShareOneRefresh()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("rejected"), QStringLiteral("r1"));
        awaitTask(rig.session->restoreSession());
        const QString fresh = FakeBackend::jwtExpiringIn(3600);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), fresh}}, 200);
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            // Each path has its own queue: the 401 for the first attempt, then the payload for the
            // retry.
            rig.backend.server.enqueue("GET", clonePath(id), FakeHttpResponse::empty(401));
            rig.backend.server.enqueue("GET", clonePath(id), FakeHttpResponse::json(kClonePayload));
        }
        auto a = rig.session->fetchProjectCloneRepositories(QStringLiteral("a"));
        auto b = rig.session->fetchProjectCloneRepositories(QStringLiteral("b"));
        auto c = rig.session->fetchProjectCloneRepositories(QStringLiteral("c"));
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        awaitTask(std::move(c));
        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), 1);
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(fresh));
    }

    // One refusal in JSON and one outage in HTML: the session has to survive both alike.
    void failedRefreshFailsTheRequestAndKeepsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("provider refuses") << 400 << QByteArray(R"({"error":"invalid_grant"})");
        QTest::newRow("provider broken") << 503 << QByteArray("<html>down</html>");
    }

    // A failed renewal costs the request but not the session, so the user can try again later.
    // Compare expiringSessionWithoutRefreshTokenSignsOut, where nothing is left to renew with and
    // the session is dropped.
    void failedRefreshFailsTheRequestAndKeepsTheSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        const QString expiring = FakeBackend::jwtExpiringIn(60);
        rig.storeSession(expiring, QStringLiteral("r1"), QStringLiteral("corvane"));
        awaitTask(rig.session->restoreSession());
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));

        rig.backend.server.setResponse("POST", QStringLiteral("/idp/token"), FakeHttpResponse::json(body, status));
        // Only the presence of a failure is checked, because the two bodies lead to different
        // errors.
        QVERIFY(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1"))));
        // The request is not sent with the expiring token as a substitute once the refresh has
        // failed.
        QVERIFY(rig.backend.requests("GET", clonePath(QStringLiteral("p1"))).isEmpty());
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(expiring));
        QCOMPARE(rig.session->refreshToken(), std::optional<QString>(QStringLiteral("r1")));
        QVERIFY(rig.session->isAuthenticated());
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), expiring);
    }

    // An expiring token with no refresh token cannot be renewed, so the service ends the session
    // by itself: the call fails, and memory, store and session type are cleared.
    void expiringSessionWithoutRefreshTokenSignsOut()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.storeSession(FakeBackend::jwtExpiringIn(60), std::nullopt, QStringLiteral("corvane"),
                         QStringLiteral("id-1"));
        awaitTask(rig.session->restoreSession());
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        // Present during the call so that an opened page would be recorded; the last check shows
        // that this sign-out opens none.
        FakeBrowser browser;
        const int before = rig.backend.server.requestCount();

        QCOMPARE(describe(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")))),
                 QStringLiteral("BackendRequestException(Die Authentik-Session ist abgelaufen., none)"));
        // The decision is made locally: neither the backend nor the provider is contacted.
        QCOMPARE(rig.backend.server.requestCount(), before);
        QVERIFY(!rig.session->isAuthenticated());
        QVERIFY(!rig.session->accessToken());
        // The whole store must be empty, so no secret of the session remains, whichever names were
        // used.
        QVERIFY(rig.secrets.entries().isEmpty());
        QVERIFY(!rig.keyValues.contains(kStoredSessionType));
        QVERIFY(browser.opened.isEmpty());
    }

    // The developer signs out while a refresh waits for the provider: its late answer signs
    // nobody in again, in memory, in the store or at the next start.
    void signOutDuringARefreshSticks_data()
    {
        QTest::addColumn<bool>("secretService");
        QTest::newRow("in-memory store") << false;
        QTest::newRow("Secret Service") << true;
    }

    void signOutDuringARefreshSticks()
    {
        QFETCH(bool, secretService);
        // The row needs a running Secret Service. QSKIP leaves the function here, before the
        // keyring object is created.
        if (secretService && !qEnvironmentVariableIsSet("CORVANE_SECRET_SERVICE_AVAILABLE"))
            QSKIP("no Secret Service in this run (the full suite provides one)");
        // A random name keeps test runs from sharing keyring entries. The number is padded to
        // eight hex digits, so 0x1a2b becomes "00001a2b".
        platform::KeychainProtectedStore keyring(
            QStringLiteral("application-corvane-test-%1")
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // The service keeps a pointer to the keyring, which is why the keyring is declared before
        // the rig: locals are destroyed in reverse order, so it outlives the service.
        SessionRig rig([&](AuthSessionService::Options &o) {
            if (secretService)
                o.protectedStore = &keyring;
        });
        // The cast gives both branches a common base type, so the reference binds to the real
        // store. The checks at the end then read the same store that the service wrote to.
        platform::ProtectedStore &store =
            secretService ? static_cast<platform::ProtectedStore &>(keyring) : rig.secrets;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        restoreExpiringSession(rig, store, QStringLiteral("refresh-1"));
        QVERIFY(rig.session->isAuthenticated());

        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), FakeBackend::jwtExpiringIn(3600)},
                                              {QStringLiteral("refresh_token"), QStringLiteral("refresh-2")}},
                                  300);
        // The first call starts the refresh and the second waits for it, so sign-out is tested for
        // both roles.
        QCoro::Task<ProjectCloneRepositoriesPayload> refreshing =
            rig.session->fetchProjectCloneRepositories(QStringLiteral("p1"));
        QCoro::Task<ProjectCloneRepositoriesPayload> waiting =
            rig.session->fetchProjectCloneRepositories(QStringLiteral("p2"));
        // Signing out only makes sense once the provider has the refresh request. Earlier, no
        // answer would be pending and the test would miss the case it is about.
        QTRY_COMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), 1);
        awaitTask(rig.session->logout(false));

        const QString signedOut = QStringLiteral("BackendRequestException(%1, none)").arg(core_texts::signedOut);
        // The waiting call must fail for the same reason as the one that started the refresh, and,
        // as checked below, neither may still send its clone request.
        QCOMPARE(describe(awaitFailure(std::move(waiting))), signedOut);
        QCOMPARE(describe(awaitFailure(std::move(refreshing))), signedOut);
        QVERIFY(!rig.session->accessToken());
        QVERIFY(!rig.session->refreshToken());
        QVERIFY(rig.backend.requests("GET", clonePath(QStringLiteral("p1"))).isEmpty());
        QVERIFY(rig.backend.requests("GET", clonePath(QStringLiteral("p2"))).isEmpty());
        // Read after both calls have ended, so a token written by either of them would show up
        // here.
        for (const QString &name : {kStoredAccessToken, kStoredRefreshToken, kStoredIdToken})
            QCOMPARE(awaitTask(store.read(name)), std::optional<QString>());
        QVERIFY(!rig.keyValues.contains(kStoredSessionType));

        std::unique_ptr<AuthSessionService> next = rig.nextStart();
        awaitTask(next->restoreSession());
        QVERIFY(!next->accessToken());
    }

    // A new session begun while the old one's refresh still waits refreshes on its own and is
    // not overwritten by the old answer.
    void theNextSessionIsNotHeldByTheOldRefresh()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        restoreExpiringSession(rig, rig.secrets, QStringLiteral("old-refresh"));
        // The "sub" claim makes the two tokens differ. With the same lifetime alone, old and new
        // could be identical text and the final comparison would prove nothing.
        const QString oldAnswer =
            FakeBackend::jwtExpiringIn(3600, QJsonObject{{QStringLiteral("sub"), QStringLiteral("old")}});
        // Long enough for the new session to need its refresh while this one still waits.
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), oldAnswer}}, 2000);
        QCoro::Task<ProjectCloneRepositoriesPayload> old =
            rig.session->fetchProjectCloneRepositories(QStringLiteral("p1"));
        // The old refresh must have taken its queued answer before the new one is queued below;
        // otherwise the answers could go to the wrong sessions.
        QTRY_COMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), 1);
        awaitTask(rig.session->logout(false));

        restoreExpiringSession(rig, rig.secrets, QStringLiteral("new-refresh"));
        QVERIFY(rig.session->isAuthenticated());
        const QString newAnswer =
            FakeBackend::jwtExpiringIn(3600, QJsonObject{{QStringLiteral("sub"), QStringLiteral("new")}});
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), newAnswer}});
        rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p3")), FakeHttpResponse::json(kClonePayload));
        // Succeeds only if the new session starts a refresh of its own instead of waiting for the
        // one still pending.
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p3")));
        // Awaited before the comparisons, so the old call has ended by the time the tokens in
        // memory and in the store are examined.
        QVERIFY(awaitFailure(std::move(old)));

        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).last().body,
                 QByteArray("grant_type=refresh_token&client_id=corvane-app&refresh_token=new-refresh"));
        QCOMPARE(rig.session->accessToken(), std::optional<QString>(newAnswer));
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), newAnswer);
    }

    // The token expires in 60 seconds and a refresh token is stored, yet no refresh takes place:
    // the session type stays "corvane" here, whereas the other tests switch it to "oidc" after the
    // restore.
    void serviceSessionIsNeverRefreshed()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        const QString expiring = FakeBackend::jwtExpiringIn(60, QJsonObject{{QStringLiteral("corvaneSession"), true}});
        rig.storeSession(expiring, QStringLiteral("r1"), QStringLiteral("corvane"));
        awaitTask(rig.session->restoreSession());
        rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p1")), FakeHttpResponse::json(kClonePayload));
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        QVERIFY(rig.backend.requests("POST", QStringLiteral("/idp/token")).isEmpty());
        QCOMPARE(rig.backend.requests("GET", clonePath(QStringLiteral("p1"))).first().header("Authorization"),
                 "Bearer " + expiring.toUtf8());
    }

    // Counterpart to the shared success: calls that joined a refresh also share its failure, each
    // with the provider's own message and status, and none of them starts a second attempt.
    void waitersOnARefreshThatFailsAllFail()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.storeSession(FakeBackend::jwtExpiringIn(60), QStringLiteral("r1"), QStringLiteral("corvane"));
        awaitTask(rig.session->restoreSession());
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        // The delay keeps the refresh open until all three calls have joined it.
        rig.backend.server.setResponse("POST", QStringLiteral("/idp/token"),
                                       FakeHttpResponse::json(R"({"message":"down"})", 503).withDelay(200));
        std::vector<QCoro::Task<ProjectCloneRepositoriesPayload>> calls;
        for (int i = 0; i < 3; ++i)
            calls.push_back(rig.session->fetchProjectCloneRepositories(QStringLiteral("p%1").arg(i)));
        for (auto &call : calls)
            QCOMPARE(describe(awaitFailure(std::move(call))), QStringLiteral("BackendRequestException(down, 503)"));
        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), 1);
        QVERIFY(rig.backend.requests("GET", clonePath(QStringLiteral("p0"))).isEmpty());
    }

    // A refresh that failed must not be remembered as the shared result, or each later call would
    // fail with it. The queue gives the provider's 503 to the first call and the tokens to the
    // second.
    void refreshIsTriedAgainAfterOneFailed()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.storeSession(FakeBackend::jwtExpiringIn(60), QStringLiteral("r1"), QStringLiteral("corvane"));
        awaitTask(rig.session->restoreSession());
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        rig.backend.server.enqueue("POST", QStringLiteral("/idp/token"),
                                   FakeHttpResponse::json(R"({"message":"busy"})", 503));
        const QString fresh = FakeBackend::jwtExpiringIn(3600);
        rig.backend.enqueueTokens(QJsonObject{{QStringLiteral("id_token"), fresh}});
        rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p1")), FakeHttpResponse::json(kClonePayload));

        QVERIFY(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1"))));
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        QCOMPARE(rig.backend.requests("POST", QStringLiteral("/idp/token")).size(), 2);
        // The first recorded clone request belongs to the second call, because the first call
        // failed before sending one.
        QCOMPARE(rig.backend.requests("GET", clonePath(QStringLiteral("p1"))).first().header("Authorization"),
                 "Bearer " + fresh.toUtf8());
    }

    void silentBackendTimesOut()
    {
        // Shortened so that the test waits 300 ms instead of the service's regular timeout.
        SessionRig rig([](AuthSessionService::Options &o) { o.requestTimeout = 300ms; });
        rig.backend.server.setNeverAnswer(true);
        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure =
            awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        // Ten times the configured timeout leaves room for a slow machine while still showing that
        // the option took effect.
        QVERIFY(clock.elapsed() < 3000);
        try {
            std::rethrow_exception(failure);
        } catch (const BackendConnectionError &e) {
            // Checks the kind itself, since a timeout and a failed connection share one exception
            // type.
            QCOMPARE(e.kind(), BackendConnectionError::Kind::timeout);
        } catch (...) {
            QFAIL(qPrintable(describe(failure)));
        }
    }

    void unreachableBackendIsAConnectionError()
    {
        // Finds a port that nobody listens on: the probe lets the system pick a free one, and its
        // destructor closes it at the end of the block, before the service connects.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            closedPort = probe.serverPort();
        }
        SessionRig rig([closedPort](AuthSessionService::Options &o) {
            o.compiledBackendUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
        });
        QCOMPARE(describe(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")))),
                 QStringLiteral("BackendConnectionError(%1)").arg(int(BackendConnectionError::Kind::connection)));
    }

    void answerCutShortIsAConnectionError()
    {
        SessionRig rig;
        // The body read so far is complete JSON; only the announced length shows it was cut.
        FakeHttpResponse cut = FakeHttpResponse::json(kClonePayload);
        // The payload is 57 bytes long, so the header announces 97 and the last 40 never come.
        cut.withHeader("Content-Length", QByteArray::number(kClonePayload.size() + 40));
        // Closing the connection ends the answer at once. Left open, the client would go on
        // waiting for the missing bytes, and the failure would be a timeout instead.
        cut.closeAfter = true;
        rig.backend.server.setResponse("GET", clonePath(QStringLiteral("p1")), cut);
        QCOMPARE(describe(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")))),
                 QStringLiteral("BackendConnectionError(%1)").arg(int(BackendConnectionError::Kind::connection)));
    }

    void tokenNeverFollowsARedirectToAnotherOrigin()
    {
        SessionRig rig;
        // A second server on its own port, and therefore another origin even on the same host. It
        // would answer with a valid payload, so a followed redirect would show up as a success.
        FakeHttpServer elsewhere;
        elsewhere.setDefaultResponse(FakeHttpResponse::json(kClonePayload));
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("secret-token"), std::nullopt);
        awaitTask(rig.session->restoreSession());
        rig.backend.server.setResponse(
            "GET", clonePath(QStringLiteral("p1")),
            FakeHttpResponse::redirect(elsewhere.url(QStringLiteral("/steal")).toString(), 307));
        // The same origin is fine.
        rig.backend.server.setResponse(
            "GET", clonePath(QStringLiteral("p2")),
            FakeHttpResponse::redirect(rig.backend.server.url(QStringLiteral("/moved")).toString(), 302));
        rig.backend.server.setResponse("GET", QStringLiteral("/moved"), FakeHttpResponse::json(kClonePayload));

        QCOMPARE(describe(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")))),
                 QStringLiteral("BackendConnectionError(%1)").arg(int(BackendConnectionError::Kind::redirectRefused)));
        // Gives a stray request time to arrive before the count is taken.
        QTest::qWait(50);
        QCOMPARE(elsewhere.requestCount(), 0);

        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p2")));
        // Within the same origin the redirect is followed and the token goes along, so the refusal
        // above concerns the origin and not redirects as such.
        QCOMPARE(rig.backend.requests("GET", QStringLiteral("/moved")).first().header("Authorization"),
                 QByteArray("Bearer secret-token"));
    }

    void secretPostsNeverFollowARedirectToAnotherOrigin_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("refresh token to the provider") << QStringLiteral("refresh");
        QTest::newRow("code and verifier to the provider") << QStringLiteral("code");
        QTest::newRow("bootstrap token to the backend") << QStringLiteral("bootstrap");
    }

    // Each row sends a different secret in a POST body: the refresh token, the authorization code
    // with its verifier, or the bootstrap token.
    void secretPostsNeverFollowARedirectToAnotherOrigin()
    {
        QFETCH(QString, which);
        SessionRig rig;
        FakeHttpServer elsewhere;
        // The other server would hand out a usable token, so following the redirect would end in a
        // sign-in and not in the failures expected below.
        elsewhere.setDefaultResponse(
            FakeHttpResponse::json(json(QJsonObject{{QStringLiteral("id_token"), FakeBackend::jwtExpiringIn(3600)}})));
        // 307 keeps method and body, so a client that followed it would repeat the POST with the
        // secret in it.
        const FakeHttpResponse away =
            FakeHttpResponse::redirect(elsewhere.url(QStringLiteral("/collect")).toString(), 307);
        rig.backend.serveOidcConfig();
        rig.backend.serveAccount();
        rig.backend.server.setResponse("POST", QStringLiteral("/idp/token"), away);
        rig.backend.server.setResponse("POST", QStringLiteral("/auth/workspace-bootstrap/exchange"), away);

        if (which == QLatin1String("refresh")) {
            // The type is not set to "corvane" here, so the restore itself refreshes the expiring
            // token. It does not throw on the refused redirect but ends signed out.
            rig.storeSession(FakeBackend::jwtExpiringIn(60), QStringLiteral("refresh-secret"));
            awaitTask(rig.session->restoreSession());
            QVERIFY(!rig.session->isAuthenticated());
        } else if (which == QLatin1String("code")) {
            // Has to exist while startSignIn runs, since it takes the place of the real browser
            // for the sign-in page.
            FakeBrowser browser;
            QVERIFY(!awaitTask(rig.session->startSignIn()));
            QCOMPARE(rig.session->errorMessage(), std::optional<QString>(rig.session->connectionFailedMessage()));
        } else {
            QCOMPARE(
                describe(awaitFailure(
                    rig.session->restoreWorkspaceBootstrapSession(QStringLiteral("boot-secret"), QStringLiteral("d")))),
                QStringLiteral("BackendConnectionError(%1)").arg(int(BackendConnectionError::Kind::redirectRefused)));
        }
        // Proves that the secret POST did reach the first server. Without this, the zero count
        // below would also hold if nothing had been sent.
        QCOMPARE(rig.backend.server.requests().last().path,
                 which == QLatin1String("bootstrap") ? QStringLiteral("/auth/workspace-bootstrap/exchange")
                                                     : QStringLiteral("/idp/token"));
        QTest::qWait(50);
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    // An id from outside must stay a single path segment. Outer spaces are trimmed and reserved
    // characters are encoded: "/" becomes %2F, "?" %3F, "=" %3D, "#" %23 and the inner space %20.
    // The dots between encoded slashes can stay, because they no longer form a segment of their
    // own.
    void idsAreOnePathSegment()
    {
        SessionRig rig;
        rig.backend.server.setDefaultResponse(FakeHttpResponse::json(kClonePayload));
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral(" a/../b?c=d#e f ")));
        const QList<FakeHttpRequest> requests = rig.backend.server.requests();
        // Compared with the target as it was sent; a decoded path would hide whether the slashes
        // had been encoded.
        QCOMPARE(requests.at(0).rawTarget,
                 QStringLiteral("/my/local-app/projects/a%2F..%2Fb%3Fc%3Dd%23e%20f/clone-repositories"));
        // A segment of dots would be folded away by URL handling: it is refused unsent, as an
        // id the backend does not know, not as a connection failure.
        QCOMPARE(describe(awaitFailure(rig.session->fetchProjectCloneRepositories(QStringLiteral("..")))),
                 QStringLiteral("BackendRequestException(Ungueltige ID: .., none)"));
        QCOMPARE(describe(awaitFailure(rig.session->updateDeveloperComputer(QStringLiteral("."), true))),
                 QStringLiteral("BackendRequestException(Ungueltige ID: ., none)"));
        QCOMPARE(describe(awaitFailure(rig.session->registerDeveloperComputer(QStringLiteral("d"), QString(),
                                                                              QStringLiteral(".."), QString()))),
                 QStringLiteral("BackendRequestException(Ungueltige ID: .., none)"));
        // Still the one request from the top: the three refused ids never reached the server.
        QCOMPARE(rig.backend.server.requestCount(), 1);
    }

    // Once a workspace context names a backend, the service uses that URL in place of the compiled
    // one. Both servers could answer the call, so the request counts show which one was chosen.
    void workspaceModeSendsEverythingToTheWorkspaceBackend()
    {
        SessionRig rig;
        FakeBackend workspaceBackend;
        workspaceBackend.server.setDefaultResponse(FakeHttpResponse::json(kClonePayload));
        rig.backend.server.setDefaultResponse(FakeHttpResponse::json(kClonePayload));
        // Written as localhost on purpose: the check further down expects the service to report
        // the same address with 127.0.0.1.
        const QString workspaceUrl =
            workspaceBackend.url().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        rig.env.writeFile(QStringLiteral("AppData/Roaming/application-corvane/workspace-context.json"),
                          json(QJsonObject{{QStringLiteral("workspaceCorvaneId"), QStringLiteral("ws-1")},
                                           {QStringLiteral("backendUrl"), workspaceUrl}}));

        // Writing the context file alone changes nothing; the URL switches when
        // configureWorkspaceBackendUrl is awaited.
        QCOMPARE(rig.session->backendUrl(), rig.backend.url());
        WorkspaceContextService context;
        awaitTask(rig.session->configureWorkspaceBackendUrl(&context));
        QCOMPARE(rig.session->backendUrl(), workspaceBackend.url());
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        QCOMPARE(workspaceBackend.server.requestCount(), 1);
        QCOMPARE(rig.backend.server.requestCount(), 0);
    }
};

// Starts the tests with a QCoreApplication, which gives the network code an event loop without
// needing a display. The moc include has to follow because the Q_OBJECT class is declared in a
// source file.
QTEST_GUILESS_MAIN(TestAuthSessionRequests)
#include "tst_auth_session_requests.moc"
