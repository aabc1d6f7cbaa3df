/*
 * Runs DeveloperComputerService against a scripted HTTP backend and checks what it sends, stores,
 * logs and shows as error text. A test that needs the backend builds its own Rig, which signs in
 * first and then creates the service on the session and stores it holds. The test scripts the
 * answers that matter, runs a service task to its end, and then looks at the recorded requests and
 * at both stores. The ordinary key-value store holds ids and host names, while the agent token
 * belongs in the protected one. Registering, switching remote development on or off, and
 * heartbeats are covered both alone and as one chain.
 */
#include "core/http/backend_errors.h"
#include "core/logger.h"
#include "remote/computer/developer_computer_service.h"
#include "support/await_failure.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

using core::BackendRequestException;
using core::DeveloperComputerRegistration;
using remote::DeveloperComputerService;

namespace {

// The stored names, written out: renaming one would make every computer register anew.
const QString kIdKey = QStringLiteral("developer_computer_id");
const QString kTokenKey = QStringLiteral("developer_computer_agent_token");
const QString kRandomKey = QStringLiteral("developer_computer_random_hostname");
const QString kPublicKey = QStringLiteral("developer_computer_public_hostname");
const QString kOverviewKey = QStringLiteral("developer_computer_overview_url");
const QString kDeviceKey = QStringLiteral("developer_computer_stable_device_id");

// The id c2 differs from the c1 of registration(), so a test can tell by the path and body of
// later requests which of the two the service uses. The answer carries no overview address; the
// tests expect one derived from publicHostname.
const QByteArray kRegistrationAnswer =
    R"({"agentToken":"agent-secret-2","computer":{"id":"c2","publicHostname":"c2.gw.example","randomHostname":"r2"}})";

// A signed-in session (organizations o1 and o2, o1 selected) and the service on its stores.
struct Rig : SessionRig
{
    // An empty array gives an account without organizations, so none is selected after the
    // sign-in.
    explicit Rig(const QJsonArray &organizations = FakeBackend::defaultOrganizations())
    {
        // The account routes and the stored token must be in place before restoreSession(), which
        // signs in from them.
        backend.serveAccount(organizations);
        storeSession(QStringLiteral("jwt"), std::nullopt);
        awaitTask(session->restoreSession());
        // A constructor cannot report a test failure to its caller, so the run ends here rather
        // than going on with a rig that is not signed in.
        if (!session->isAuthenticated())
            qFatal("could not sign in");
        // Any route a test does not script now answers with an empty JSON object, so tests script
        // only the answers they care about.
        backend.server.setDefaultResponse(FakeHttpResponse::json("{}"));
    }

    // Builds a new service and drops the one before it, so a reference from an earlier call is
    // dead after the next. Tests that want the same instance again go through the computers
    // member. With the default interval of 30 seconds no periodic beat falls into a short test.
    DeveloperComputerService &service(std::chrono::milliseconds interval = std::chrono::seconds(30),
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        DeveloperComputerService::Options options;
        options.session = session.get();
        options.keyValueStore = &keyValues;
        options.protectedStore = &secrets;
        options.appVersionLabel = QStringLiteral("1.4.0-77");
        // A fixed name, which ensureRegisteredStoresTheRegistration() expects as displayName when
        // the caller passes a blank one.
        options.hostName = [] { return QStringLiteral("dev-box"); };
        options.heartbeatInterval = interval;
        options.heartbeatTimeout = timeout;
        computers = std::make_unique<DeveloperComputerService>(options);
        return *computers;
    }

    // The id goes into the path as it stands, so this suits plain ids such as c1 and not those
    // that the service has to encode.
    QList<FakeHttpRequest> heartbeats(const QString &id) const
    {
        return backend.requests("POST", QStringLiteral("/computer-agent/%1/heartbeat").arg(id));
    }

    // Being a member of the derived struct, it is destroyed before the base's session and stores,
    // to which the service holds raw pointers.
    std::unique_ptr<DeveloperComputerService> computers;
};

// Sets just the id and the token, which is enough for the update and heartbeat routes; the other
// fields keep their defaults.
DeveloperComputerRegistration registration(const QString &id = QStringLiteral("c1"))
{
    DeveloperComputerRegistration r;
    r.id = id;
    r.agentToken = QStringLiteral("agent-secret-1");
    return r;
}

// Runs the task to its end and gives the text a user would read for its exception. A task that
// succeeds gives "<no failure>", so a comparison with an expected error text fails visibly.
template <typename T>
QString failureText(QCoro::Task<T> task)
{
    const std::exception_ptr failure = awaitFailure(std::move(task));
    return failure ? DeveloperComputerService::formatRemoteDevBackendError(failure) : QStringLiteral("<no failure>");
}

// The tests compare whole bodies byte by byte, so the member order and the missing spaces count.
// For agent-secret-1 and false the result is
// {"agentToken":"agent-secret-1","version":"1.4.0-77","remoteDevEnabled":false,"operatingSystem":"windows"}.
QByteArray heartbeatBody(const QString &token, bool enabled)
{
    return QStringLiteral(
               R"({"agentToken":"%1","version":"1.4.0-77","remoteDevEnabled":%2,"operatingSystem":"windows"})")
        .arg(token, enabled ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds a slot from the _data
// slot of the same name. No state passes from one test to the next.
class TestDeveloperComputer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A null QString in a token column means that nothing is written to that store, which is not
    // the same as writing an empty text.
    void loadRegistration_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("protectedToken");
        QTest::addColumn<QString>("legacyToken");
        QTest::addColumn<bool>("found");
        // The spaces must be trimmed from both values: " c1 " and " t1 " have to come back as c1
        // and t1.
        QTest::newRow("id and protected token") << " c1 "
                                                << " t1 " << QString() << true;
        QTest::newRow("id and legacy token") << "c1" << QString() << "t1" << true;
        QTest::newRow("id without token") << "c1" << QString() << QString() << false;
        // An id of blanks counts as no id, so the token beside it does not make a registration.
        QTest::newRow("token without id") << "  "
                                          << "t1" << QString() << false;
    }

    // Both an id and a token are needed for a result; the token may come from either store.
    void loadRegistration()
    {
        QFETCH(QString, id);
        QFETCH(QString, protectedToken);
        QFETCH(QString, legacyToken);
        QFETCH(bool, found);
        Rig rig;
        rig.keyValues.setValue(kIdKey, id);
        if (!protectedToken.isNull())
            awaitTask(rig.secrets.write(kTokenKey, protectedToken));
        if (!legacyToken.isNull())
            rig.keyValues.setValue(kTokenKey, legacyToken);
        const auto loaded = awaitTask(rig.service().loadRegistration());
        QCOMPARE(loaded.has_value(), found);
        if (found) {
            QCOMPARE(loaded->id, QStringLiteral("c1"));
            QCOMPARE(loaded->agentToken, QStringLiteral("t1"));
        }
    }

    // Walks through the move of a clear token in three loads: the protected store fails, it works
    // again, and a leftover copy turns up afterwards.
    void legacyTokenMovesToTheProtectedStore()
    {
        Rig rig;
        rig.keyValues.setValue(kIdKey, QStringLiteral("c1"));
        rig.keyValues.setValue(kTokenKey, QStringLiteral("legacy-token"));
        rig.keyValues.setValue(kPublicKey, QStringLiteral("c1.gw.example"));
        rig.keyValues.setValue(kOverviewKey, QString());

        // While the protected store is locked the token stays where it is, still usable.
        rig.secrets.setFailing(true);
        auto loaded = awaitTask(rig.service().loadRegistration());
        QVERIFY(loaded);
        QCOMPARE(loaded->agentToken, QStringLiteral("legacy-token"));
        // The clear copy may go only after the protected write has succeeded; otherwise a failed
        // write would lose the token.
        QVERIFY(rig.keyValues.contains(kTokenKey));

        rig.secrets.setFailing(false);
        // Uses the same service instance, so the move must be tried again on the next load and not
        // just after a restart.
        loaded = awaitTask(rig.computers->loadRegistration());
        QVERIFY(loaded);
        QCOMPARE(loaded->agentToken, QStringLiteral("legacy-token"));
        QCOMPARE(loaded->overviewUrl, QStringLiteral("https://c1.gw.example/"));
        QCOMPARE(rig.secrets.entries().value(kTokenKey), QStringLiteral("legacy-token"));
        QVERIFY(!rig.keyValues.contains(kTokenKey));
        // Looks at the text of the store's file as well, because a removed key alone would not
        // show that the token has left the file.
        QVERIFY(!rig.keyValueFileText().contains(QStringLiteral("legacy-token")));

        // A clear copy that an interrupted move left behind goes as well.
        rig.keyValues.setValue(kTokenKey, QStringLiteral("legacy-token"));
        QVERIFY(awaitTask(rig.computers->loadRegistration()));
        QVERIFY(!rig.keyValues.contains(kTokenKey));
    }

    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b. The suffix -local-client follows it.
    void deviceIdIsARandomUuidKeptAcrossCalls()
    {
        Rig rig;
        DeveloperComputerService &service = rig.service();
        const QString first = awaitTask(service.deviceId());
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-local-client$"))
                .match(first)
                .hasMatch(),
            qPrintable(first));
        QCOMPARE(awaitTask(service.deviceId()), first);
        QCOMPARE(rig.keyValues.value(kDeviceKey), first);
        // Two fresh ids differ, so the equal answers above come from the stored value and not from
        // a fixed computation.
        QVERIFY(DeveloperComputerService::newDeviceId() != DeveloperComputerService::newDeviceId());
    }

    // The blank display name must fall back to the host name, and " o2 " must be trimmed and win
    // over the selected organization o1.
    void ensureRegisteredStoresTheRegistration()
    {
        Rig rig;
        rig.backend.server.setResponse("POST", QStringLiteral("/my/organizations/o2/computers/register"),
                                       FakeHttpResponse::json(kRegistrationAnswer));
        // A clear token from an earlier registration, which the new one must remove as well as
        // replace.
        rig.keyValues.setValue(kTokenKey, QStringLiteral("old-clear-token"));
        const DeveloperComputerRegistration registered =
            awaitTask(rig.service().ensureRegistered(QStringLiteral("  "), QStringLiteral(" o2 ")));
        QCOMPARE(registered.id, QStringLiteral("c2"));

        const FakeHttpRequest request = rig.backend.requests("POST", "/my/organizations/o2/computers/register").first();
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value("displayName").toString(), QStringLiteral("dev-box"));
        QCOMPARE(body.value("corvaneAppVersion").toString(), QStringLiteral("1.4.0-77"));
        // The fallback "?" makes the comparison fail when no device id was stored, instead of
        // reading an empty optional.
        QCOMPARE(body.value("deviceId").toString(), rig.keyValues.value(kDeviceKey).value_or("?"));

        QCOMPARE(rig.keyValues.value(kIdKey), QStringLiteral("c2"));
        QCOMPARE(rig.keyValues.value(kRandomKey), QStringLiteral("r2"));
        QCOMPARE(rig.keyValues.value(kPublicKey), QStringLiteral("c2.gw.example"));
        QCOMPARE(rig.keyValues.value(kOverviewKey), QStringLiteral("https://c2.gw.example/"));
        // The agent token lives only in the protected store.
        QCOMPARE(rig.secrets.entries().value(kTokenKey), QStringLiteral("agent-secret-2"));
        QVERIFY(!rig.keyValueFileText().contains(QStringLiteral("agent-secret-2")));
        QVERIFY(!rig.keyValueFileText().contains(QStringLiteral("old-clear-token")));
        // Reads the registration back through the same service, to show that what was stored is
        // enough to load it.
        const auto loaded = awaitTask(rig.computers->loadRegistration());
        QVERIFY(loaded);
        QCOMPARE(loaded->agentToken, QStringLiteral("agent-secret-2"));
    }

    // Neither the blank argument nor the session names an organization, so the call must fail
    // before it sends anything.
    void ensureRegisteredWithoutOrganizationSendsNothing()
    {
        Rig rig{QJsonArray{}};
        QVERIFY(!rig.session->selectedOrganizationId());
        // The count is taken after the sign-in, which has sent requests of its own.
        const int before = rig.backend.server.requestCount();
        QCOMPARE(failureText(rig.service().ensureRegistered(QStringLiteral("pc"), QStringLiteral("  "))),
                 QStringLiteral("Keine Organisation ausgewählt."));
        QCOMPARE(rig.backend.server.requestCount(), before);
    }

    // An interval of 20 ms brings the periodic beats within moments of the first one.
    void enablingUpdatesThenBeats()
    {
        Rig rig;
        DeveloperComputerService &service = rig.service(std::chrono::milliseconds(20));
        awaitTask(service.markRemoteDevEnabled(true, std::nullopt, registration()));
        QVERIFY(service.isHeartbeatRunning());
        const QStringList trail = rig.backend.trail();
        // indexOf gives -1 when the update was not sent; the check after it keeps patch + 1 from
        // pointing at an unrelated first entry.
        const qsizetype patch = trail.indexOf(QStringLiteral("PATCH /my/computers/c1/update-computer"));
        QVERIFY(patch >= 0);
        // The beat must come straight after the update: the backend first learns that remote
        // development is on, and then hears from the agent.
        QCOMPARE(trail.at(patch + 1), QStringLiteral("POST /computer-agent/c1/heartbeat"));

        const FakeHttpRequest first = rig.heartbeats("c1").first();
        QCOMPARE(first.body, heartbeatBody("agent-secret-1", true));
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
        // The heartbeat identifies itself by the agent token in its body, so the user's session
        // token must not travel with it.
        QVERIFY(!first.hasHeader("Authorization"));

        // The periodic beat follows on its own, with the same body.
        QTRY_VERIFY_WITH_TIMEOUT(rig.heartbeats("c1").size() >= 3, 10000);
        QCOMPARE(rig.heartbeats("c1").last().body, heartbeatBody("agent-secret-1", true));
    }

    // With an interval of one hour no periodic beat can fall into the test. The single recorded
    // beat thus comes from switching off, and its body says false.
    void disablingStopsAndSendsOneLastBeat()
    {
        Rig rig;
        DeveloperComputerService &service = rig.service(std::chrono::hours(1));
        service.startPeriodicHeartbeat(registration());
        QVERIFY(service.isHeartbeatRunning());
        awaitTask(service.markRemoteDevEnabled(false, std::nullopt, registration()));
        QVERIFY(!service.isHeartbeatRunning());
        QCOMPARE(rig.heartbeats("c1").size(), 1);
        QCOMPARE(rig.heartbeats("c1").first().body, heartbeatBody("agent-secret-1", false));
        QCOMPARE(rig.backend.requests("PATCH", "/my/computers/c1/update-computer").first().body,
                 QByteArray(R"({"remoteDevEnabled":false})"));
    }

    // The first update gets a 404, so the service registers in the selected organization o1,
    // receives c2 and repeats the update with it. The queued 404 serves one request; the update of
    // c2 meets the default answer.
    void unknownComputerIsRegisteredAnewOnce()
    {
        Rig rig;
        rig.backend.server.enqueue("PATCH", QStringLiteral("/my/computers/c1/update-computer"),
                                   FakeHttpResponse::json(R"({"message":"nope"})", 404));
        rig.backend.server.setResponse("POST", QStringLiteral("/my/organizations/o1/computers/register"),
                                       FakeHttpResponse::json(kRegistrationAnswer));
        DeveloperComputerService &service = rig.service(std::chrono::hours(1));
        awaitTask(service.markRemoteDevEnabled(true, std::nullopt, registration()));
        QCOMPARE(rig.backend.requests("PATCH", "/my/computers/c2/update-computer").size(), 1);
        // The outdated id must not get a heartbeat, and the beat for c2 must carry the new token
        // agent-secret-2.
        QCOMPARE(rig.heartbeats("c1").size(), 0);
        QCOMPARE(rig.heartbeats("c2").first().body, heartbeatBody("agent-secret-2", true));
        QCOMPARE(rig.keyValues.value(kIdKey), QStringLiteral("c2"));
        QVERIFY(service.isHeartbeatRunning());
    }

    // A 400 whose message says that the computer was not found counts like a 404. With no
    // organization to register in, the user is asked to set up again and no heartbeat starts.
    void unknownComputerWithoutOrganizationFails()
    {
        Rig rig{QJsonArray{}};
        rig.backend.server.enqueue("PATCH", QStringLiteral("/my/computers/c1/update-computer"),
                                   FakeHttpResponse::json(R"({"message":"Computer nicht gefunden"})", 400));
        DeveloperComputerService &service = rig.service();
        QCOMPARE(failureText(service.markRemoteDevEnabled(true, QStringLiteral(" "), registration())),
                 QStringLiteral("Die lokale Computer-Registrierung ist veraltet. Bitte Remote-Entwicklung erneut "
                                "einrichten."));
        QVERIFY(!service.isHeartbeatRunning());
        QCOMPARE(rig.heartbeats("c1").size(), 0);
    }

    // A 500 does not mean that the computer is unknown, so the backend's own message comes through
    // and no new registration is made.
    void otherUpdateFailurePassesUnchanged()
    {
        Rig rig;
        rig.backend.server.enqueue("PATCH", QStringLiteral("/my/computers/c1/update-computer"),
                                   FakeHttpResponse::json(R"({"message":"Kaputt"})", 500));
        QCOMPARE(failureText(rig.service().markRemoteDevEnabled(true, std::nullopt, registration())),
                 QStringLiteral("Kaputt"));
        QCOMPARE(rig.backend.requests("POST", "/my/organizations/o1/computers/register").size(), 0);
    }

    // Reporting a beat must complete whatever becomes of the request. An error status is passed
    // over without a log line, while a beat that cannot be sent or gets no answer is logged.
    void heartbeatFailuresStayQuiet()
    {
        Rig rig;
        DeveloperComputerService &service = rig.service();
        LogCapture log;
        rig.backend.server.enqueue("POST", QStringLiteral("/computer-agent/c1/heartbeat"),
                                   FakeHttpResponse::json(R"({"message":"boom"})", 500));
        awaitTask(service.reportHeartbeat(registration(), true));
        QVERIFY(!log.contains(QStringLiteral("[DeveloperComputer]")));

        // The id from the backend stays one path segment.
        awaitTask(service.reportHeartbeat(registration(QStringLiteral("../my/x")), true));
        QCOMPARE(rig.backend.server.requests().last().rawTarget,
                 QStringLiteral("/computer-agent/..%2Fmy%2Fx/heartbeat"));
        // An id of ".." would be a step up in the path even without a slash, so the beat is
        // refused before sending: the request count stays the same and a line is logged.
        const int sent = rig.backend.server.requestCount();
        awaitTask(service.reportHeartbeat(registration(QStringLiteral("..")), true));
        QCOMPARE(rig.backend.server.requestCount(), sent);
        QVERIFY(log.contains(QStringLiteral("[DeveloperComputer] heartbeat failed")));
        // Empties the capture so that the next match proves a new line. The service made below
        // replaces the one that the reference above names, so that reference must not be used from
        // here on.
        log.clear();

        // An answer that never comes: logged, without the token.
        DeveloperComputerService &impatient = rig.service(std::chrono::hours(1), std::chrono::milliseconds(200));
        // The service gives up after its timeout of 200 ms, so the silent answer does not hold up
        // the test.
        rig.backend.server.enqueue("POST", QStringLiteral("/computer-agent/c1/heartbeat"), FakeHttpResponse::silence());
        awaitTask(impatient.reportHeartbeat(registration(), true));
        QVERIFY(log.contains(QStringLiteral("[DeveloperComputer] heartbeat failed")));
        QVERIFY(!log.allText().contains(QStringLiteral("agent-secret-1")));
    }

    // The number in a row picks the exception that the test builds, so it must match the switch
    // there.
    void formatRemoteDevBackendError_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("404")
            << 0 << "Die lokale Computer-Registrierung ist veraltet. Bitte Remote-Entwicklung erneut einrichten.";
        QTest::newRow("message 400")
            << 1 << "Die lokale Computer-Registrierung ist veraltet. Bitte Remote-Entwicklung erneut einrichten.";
        QTest::newRow("other backend") << 2 << "Verboten";
        QTest::newRow("other error") << 3 << "disk full";
    }

    void formatRemoteDevBackendError()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        std::exception_ptr error;
        switch (kind) {
        case 0:
            error = std::make_exception_ptr(BackendRequestException(QStringLiteral("x"), 404));
            break;
        // The message goes on after the known phrase, so a comparison with the phrase as the whole
        // message would miss this case.
        case 1:
            error =
                std::make_exception_ptr(BackendRequestException(QStringLiteral("Computer nicht gefunden: c1"), 400));
            break;
        // Another status with another message: the backend's text is shown as it is.
        case 2:
            error = std::make_exception_ptr(BackendRequestException(QStringLiteral("Verboten"), 403));
            break;
        // An exception that does not come from the backend shows its what() text.
        default:
            error = std::make_exception_ptr(std::runtime_error("disk full"));
        }
        QCOMPARE(DeveloperComputerService::formatRemoteDevBackendError(error), expected);
    }
};

// Needs no display, but still creates the application object whose event loop drives the sockets,
// timers and tasks.
QTEST_GUILESS_MAIN(TestDeveloperComputer)
#include "tst_developer_computer.moc"
