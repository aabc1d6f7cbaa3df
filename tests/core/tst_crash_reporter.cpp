#include "core/crash/global_handlers.h"
#include "core/crash/sentry_bootstrap.h"
#include "core/logger.h"
#include "platform/app_error.h"
#include "support/await_task.h"
#include "support/fake_ingest.h"

#include <QCoroTimer>
#include <QTcpServer>
#include <QtTest>
#include <memory>
#include <set>

using namespace std::chrono_literals;
using namespace core;

using EnvValues = QHash<QString, QString>;

namespace {
QCoro::Task<void> failingTask(QString message)
{
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    co_await tick;
    throw platform::AppError(message);
}

QCoro::Task<void> nothing()
{
    co_return;
}

std::exception_ptr appError(const QString &message)
{
    return std::make_exception_ptr(platform::AppError(message));
}

std::set<QString> keysOf(const QJsonObject &object)
{
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}
} // namespace

// Crash reporting end to end: BvLogger::error and the global handlers against a loopback ingest.
class TestCrashReporter : public QObject
{
    Q_OBJECT

    QHash<QString, QString> m_env;
    QDateTime m_now;

    SentryBootstrap::Options options(const QString &endpoint)
    {
        SentryBootstrap::Options o;
        o.endpoint = endpoint;
        o.reporter.environment = [this](const QString &name) -> std::optional<QString> {
            if (!m_env.contains(name))
                return std::nullopt;
            return m_env.value(name);
        };
        o.reporter.clock = [this] { return m_now; };
        o.reporter.sendTimeout = 1500ms;
        return o;
    }

    std::unique_ptr<SentryBootstrap> started(const QString &endpoint)
    {
        auto bootstrap = std::make_unique<SentryBootstrap>(options(endpoint));
        awaitTask(bootstrap->run(&nothing));
        return bootstrap;
    }

    static void settle(SentryBootstrap &bootstrap) { QTRY_COMPARE(bootstrap.reporter()->inFlight(), 0); }

private Q_SLOTS:
    void init()
    {
        m_env.clear();
        m_now = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    }

    void sendsOneEnvelopePerLoggedError_data()
    {
        QTest::addColumn<EnvValues>("env");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("release"); // "" for absent
        QTest::addColumn<QString>("dist");

        QTest::newRow("nothing set") << EnvValues{} << "production"
                                     << ""
                                     << "";
        QTest::newRow("all set") << EnvValues{{"SENTRY_ENVIRONMENT", "staging"},
                                              {"SENTRY_RELEASE", "corvane@1.4.0"},
                                              {"SENTRY_DIST", "17"}}
                                 << "staging"
                                 << "corvane@1.4.0"
                                 << "17";
        QTest::newRow("set empty") << EnvValues{{"SENTRY_ENVIRONMENT", ""}, {"SENTRY_RELEASE", ""}} << "production"
                                   << ""
                                   << "";
    }
    void sendsOneEnvelopePerLoggedError()
    {
        QFETCH(EnvValues, env);
        QFETCH(QString, environment);
        QFETCH(QString, release);
        QFETCH(QString, dist);
        m_env = env;
        FakeIngest ingest;
        auto bootstrap = started(ingest.endpoint());

        try {
            throw platform::AppError(QStringLiteral("Antwort ungültig"));
        } catch (...) {
            BvLogger::error(QStringLiteral("[session] refresh failed"), std::current_exception());
        }
        settle(*bootstrap);

        const auto requests = ingest.server.requests();
        QCOMPARE(requests.size(), 1);
        const FakeHttpRequest &request = requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        // The key goes in the header only, never into the URL.
        QCOMPARE(request.rawTarget, QStringLiteral("/api/42/envelope/"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-sentry-envelope"));
        const QByteArray auth = request.header("X-Sentry-Auth");
        QVERIFY(auth.contains("sentry_version=7"));
        QVERIFY(auth.contains("sentry_client=corvane-crash/"));
        QVERIFY(auth.contains(QByteArray("sentry_key=") + FakeIngest::key));
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("Cookie"));

        const IngestedEnvelope envelope = IngestedEnvelope::parse(request.body);
        QCOMPARE(envelope.lines.size(), 3);
        const QString id = envelope.event.value(QStringLiteral("event_id")).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
        QCOMPARE(envelope.header.value(QStringLiteral("event_id")).toString(), id);
        QCOMPARE(envelope.item.value(QStringLiteral("type")).toString(), QStringLiteral("event"));
        QCOMPARE(envelope.item.value(QStringLiteral("length")).toInt(), envelope.lines[2].size());

        // Nothing beyond the designed fields: no host name, user, request or device data.
        std::set<QString> expectedKeys{"event_id", "timestamp",   "level",     "logger",
                                       "platform", "environment", "exception", "extra"};
        if (!release.isEmpty())
            expectedKeys.insert(QStringLiteral("release"));
        if (!dist.isEmpty())
            expectedKeys.insert(QStringLiteral("dist"));
        QCOMPARE(keysOf(envelope.event), expectedKeys);
        QCOMPARE(keysOf(envelope.event.value(QStringLiteral("extra")).toObject()), std::set<QString>{"bv_hint"});

        const QJsonObject &event = envelope.event;
        QCOMPARE(event.value(QStringLiteral("timestamp")).toString(), QStringLiteral("2026-12-15T10:00:00.000Z"));
        QCOMPARE(event.value(QStringLiteral("level")).toString(), QStringLiteral("error"));
        QCOMPARE(event.value(QStringLiteral("logger")).toString(), QStringLiteral("LocalClient"));
        QCOMPARE(event.value(QStringLiteral("platform")).toString(), QStringLiteral("native"));
        QCOMPARE(event.value(QStringLiteral("environment")).toString(), environment);
        QCOMPARE(event.value(QStringLiteral("release")).toString(), release);
        QCOMPARE(event.value(QStringLiteral("dist")).toString(), dist);
        QCOMPARE(envelope.hint(), QStringLiteral("[session] refresh failed"));

        const QJsonObject exception = envelope.exception();
        QCOMPARE(exception.value(QStringLiteral("type")).toString(), QStringLiteral("platform::AppError"));
        QCOMPARE(exception.value(QStringLiteral("value")).toString(), QStringLiteral("Antwort ungültig"));
        const QJsonObject mechanism = exception.value(QStringLiteral("mechanism")).toObject();
        QCOMPARE(mechanism.value(QStringLiteral("handled")), QJsonValue(true));
        // Without a stack trace of its own, the error carries the stack where it was logged.
        const QJsonArray frames =
            exception.value(QStringLiteral("stacktrace")).toObject().value(QStringLiteral("frames")).toArray();
        QVERIFY(frames.size() > 2);
        QVERIFY(frames.last()
                    .toObject()
                    .value(QStringLiteral("instruction_addr"))
                    .toString()
                    .startsWith(QStringLiteral("0x")));
    }

    void hintFollowsTheMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasHint");
        QTest::addColumn<QString>("hint");
        QTest::newRow("message") << "[git] clone failed" << true << "[git] clone failed";
        QTest::newRow("empty message") << "" << false << "";
        // Queries may carry secrets.
        QTest::newRow("url with query") << "[auth] GET https://backend.example/api/token?refresh_token=r3fr3sh failed"
                                        << true << "[auth] GET https://backend.example/api/token failed";
    }
    void hintFollowsTheMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, hasHint);
        QFETCH(QString, hint);
        FakeIngest ingest;
        auto bootstrap = started(ingest.endpoint());
        BvLogger::error(message, appError(QStringLiteral("failed")));
        settle(*bootstrap);
        const auto envelopes = ingest.envelopes();
        QCOMPARE(envelopes.size(), 1);
        QCOMPARE(envelopes.first().hasHint(), hasHint);
        QCOMPARE(envelopes.first().event.contains(QStringLiteral("extra")), hasHint);
        QCOMPARE(envelopes.first().hint(), hint);
        QVERIFY(!ingest.server.requests().first().body.contains("r3fr3sh"));
    }

    void errorWithoutObjectSendsNothing()
    {
        FakeIngest ingest;
        auto bootstrap = started(ingest.endpoint());
        BvLogger::error(QStringLiteral("[t] without object"));
        BvLogger::info(QStringLiteral("[t] info"));
        BvLogger::error(QStringLiteral("[t] with object"), appError(QStringLiteral("x")));
        settle(*bootstrap);
        QCOMPARE(ingest.hints(), QStringList{QStringLiteral("[t] with object")});
    }

    void offEndpointsInstallNothing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("placeholder") << "not-configured";
        QTest::newRow("padded placeholder") << "  not-configured\t";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   \t ";
    }
    void offEndpointsInstallNothing()
    {
        QFETCH(QString, endpoint);
        int seenByPrevious = 0;
        BvLogger::setErrorReporter([&](const LogRecord &) { ++seenByPrevious; });
        const std::terminate_handler terminateBefore = std::get_terminate();

        SentryBootstrap bootstrap(options(endpoint));
        QVERIFY(!bootstrap.enabled());
        bool ran = false;
        awaitTask(bootstrap.run([&ran]() -> QCoro::Task<void> {
            ran = true;
            co_return;
        }));
        QVERIFY(ran);
        QVERIFY(!bootstrap.reporter());
        QVERIFY(std::get_terminate() == terminateBefore);
        // The logger's hook is still the one from before.
        BvLogger::error(QStringLiteral("[t] x"), appError(QStringLiteral("x")));
        QCOMPARE(seenByPrevious, 1);
        BvLogger::setErrorReporter({});
    }

    // With crash reporting off the start-up body's failure is not swallowed.
    void offRunPassesTheBodysErrorOn()
    {
        SentryBootstrap bootstrap(options(QStringLiteral("not-configured")));
        QVERIFY_THROWS_EXCEPTION(platform::AppError,
                                 awaitTask(bootstrap.run([] { return failingTask(QStringLiteral("body broke")); })));
    }

    void paddedEndpointIsUsedTrimmed()
    {
        FakeIngest ingest;
        auto bootstrap = started(QStringLiteral("  ") + ingest.endpoint() + QStringLiteral(" \n"));
        QVERIFY(bootstrap->enabled());
        QVERIFY(bootstrap->reporter());
        QCOMPARE(bootstrap->reporter()->endpoint().envelopeUrl(), ingest.server.url(FakeIngest::envelopePath()));
        BvLogger::error(QStringLiteral("[t] padded"), appError(QStringLiteral("x")));
        settle(*bootstrap);
        QCOMPARE(ingest.hints(), QStringList{QStringLiteral("[t] padded")});
    }

    // BvLogger::error returns while the send is still under way.
    void slowOrDeadIngestDoesNotDelayTheCaller_data()
    {
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("never answers") << false;
        QTest::newRow("unreachable") << true;
    }
    void slowOrDeadIngestDoesNotDelayTheCaller()
    {
        QFETCH(bool, unreachable);
        FakeIngest ingest;
        ingest.server.setNeverAnswer(true);
        QString endpoint = ingest.endpoint();
        if (unreachable) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            endpoint = QStringLiteral("http://abc@127.0.0.1:%1/42").arg(closed.serverPort());
            closed.close();
        }
        auto bootstrap = started(endpoint);
        BvLogger::error(QStringLiteral("[t] slow"), appError(QStringLiteral("x")));
        QCOMPARE(bootstrap->reporter()->inFlight(), 1);
        if (!unreachable) {
            QVERIFY(ingest.server.waitForRequests(1));
            QCOMPARE(bootstrap->reporter()->inFlight(), 1);
        }
        // The send ends on its own (refused connection, or the client's time-out).
        QTRY_COMPARE_WITH_TIMEOUT(bootstrap->reporter()->inFlight(), 0, 10000);
    }

    void honoursRetryAfter_data()
    {
        QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
        QTest::addColumn<int>("stillQuietAt");
        QTest::addColumn<int>("openAgainAt");
        QTest::newRow("seconds") << QByteArray("120") << 119 << 121;
        // Shorter than the default quiet time: the ingest's word counts, not the default.
        QTest::newRow("few seconds") << QByteArray("5") << 4 << 6;
        QTest::newRow("http date") << QByteArray("Tue, 15 Dec 2026 10:02:00 GMT") << 119 << 121;
        QTest::newRow("no header") << QByteArray() << 59 << 61;
    }
    void honoursRetryAfter()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, stillQuietAt);
        QFETCH(int, openAgainAt);
        FakeIngest ingest;
        FakeHttpResponse tooMany = FakeHttpResponse::empty(429);
        if (!retryAfter.isEmpty())
            tooMany.withHeader("Retry-After", retryAfter);
        ingest.server.enqueue("POST", FakeIngest::envelopePath(), tooMany);
        auto bootstrap = started(ingest.endpoint());
        const QDateTime start = m_now;

        BvLogger::error(QStringLiteral("[t] first"), appError(QStringLiteral("x")));
        settle(*bootstrap);
        m_now = start.addSecs(stillQuietAt);
        BvLogger::error(QStringLiteral("[t] quiet"), appError(QStringLiteral("x")));
        QCOMPARE(bootstrap->reporter()->inFlight(), 0);
        m_now = start.addSecs(openAgainAt);
        BvLogger::error(QStringLiteral("[t] again"), appError(QStringLiteral("x")));
        settle(*bootstrap);
        QCOMPARE(ingest.hints(), (QStringList{QStringLiteral("[t] first"), QStringLiteral("[t] again")}));
    }

    void dropsEventsBeyondTheInFlightCap()
    {
        FakeIngest ingest;
        ingest.server.setNeverAnswer(true);
        auto bootstrap = started(ingest.endpoint());
        for (int i = 0; i < 10; ++i)
            BvLogger::error(QStringLiteral("[t] burst %1").arg(i), appError(QStringLiteral("x")));
        QCOMPARE(bootstrap->reporter()->inFlight(), 4);
        QVERIFY(ingest.server.waitForRequests(4));
        // The held sends end by the client's time-out; then there is room again.
        QTRY_COMPARE_WITH_TIMEOUT(bootstrap->reporter()->inFlight(), 0, 10000);
        ingest.server.setNeverAnswer(false);
        BvLogger::error(QStringLiteral("[t] after"), appError(QStringLiteral("x")));
        settle(*bootstrap);
        QStringList hints = ingest.hints();
        QCOMPARE(hints.size(), 5);
        QCOMPARE(hints.takeLast(), QStringLiteral("[t] after"));
        hints.sort();
        QCOMPARE(hints, (QStringList{"[t] burst 0", "[t] burst 1", "[t] burst 2", "[t] burst 3"}));
    }

    // The endpoint's key is a secret: a redirect to another origin is not followed.
    void refusesRedirectToAnotherOrigin()
    {
        FakeIngest ingest;
        FakeHttpServer elsewhere;
        elsewhere.setDefaultResponse(FakeHttpResponse::json("{}"));
        ingest.server.setResponse(
            "POST", FakeIngest::envelopePath(),
            FakeHttpResponse::redirect(elsewhere.url(FakeIngest::envelopePath()).toString(), 307));
        auto bootstrap = started(ingest.endpoint());
        BvLogger::error(QStringLiteral("[t] redirected"), appError(QStringLiteral("x")));
        settle(*bootstrap);
        QCOMPARE(ingest.server.requestCount(), 1);
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    void reportsDetachedTaskEscapeOnce()
    {
        FakeIngest ingest;
        auto bootstrap = started(ingest.endpoint());
        crash::runDetached(failingTask(QStringLiteral("detached broke")));
        QVERIFY(ingest.server.waitForRequests(1));
        settle(*bootstrap);
        const auto envelopes = ingest.envelopes();
        QCOMPARE(envelopes.size(), 1);
        const QJsonObject exception = envelopes.first().exception();
        QCOMPARE(exception.value(QStringLiteral("value")).toString(), QStringLiteral("detached broke"));
        QCOMPARE(exception.value(QStringLiteral("mechanism")).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("task"));
        QCOMPARE(exception.value(QStringLiteral("mechanism")).toObject().value(QStringLiteral("handled")),
                 QJsonValue(true));
        QVERIFY(!envelopes.first().hasHint());
    }

    void reportsStartUpBodyEscapeOnce()
    {
        FakeIngest ingest;
        SentryBootstrap bootstrap(options(ingest.endpoint()));
        // Reported, not passed on.
        awaitTask(bootstrap.run([] { return failingTask(QStringLiteral("start-up broke")); }));
        QVERIFY(ingest.server.waitForRequests(1));
        settle(bootstrap);
        const auto envelopes = ingest.envelopes();
        QCOMPARE(envelopes.size(), 1);
        QCOMPARE(envelopes.first().exception().value(QStringLiteral("value")).toString(),
                 QStringLiteral("start-up broke"));
    }

    // A stack trace handed over as text becomes the frames, outermost first.
    void captureExceptionTakesTheGivenStack()
    {
        FakeIngest ingest;
        auto bootstrap = started(ingest.endpoint());
        awaitTask(bootstrap->captureException(appError(QStringLiteral("x")), QString(),
                                              QStringLiteral("#0 inner()\n#1 outer()\n")));
        const auto envelopes = ingest.envelopes();
        QCOMPARE(envelopes.size(), 1);
        QVERIFY(!envelopes.first().hasHint());
        const QJsonObject stack = envelopes.first().exception().value(QStringLiteral("stacktrace")).toObject();
        QStringList functions;
        for (const QJsonValue &frame : stack.value(QStringLiteral("frames")).toArray())
            functions << frame.toObject().value(QStringLiteral("function")).toString();
        QCOMPARE(functions, (QStringList{QStringLiteral("#1 outer()"), QStringLiteral("#0 inner()")}));
    }

    // A report names neither the user's folders nor secrets: not in the value, the hint or
    // the frames.
    void reportsLeaveWithoutFoldersOrSecrets()
    {
        m_env = {{"USERPROFILE", "C:\\Users\\alice.doe"}, {"TEMP", "C:\\Users\\alice.doe\\AppData\\Local\\Temp"}};
        FakeIngest ingest;
        auto bootstrap = started(ingest.endpoint());
        const QString jwt = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1MSIsImV4cCI6MTc2NjAwMDAwMH0.c2lnbmF0dXJl");
        awaitTask(bootstrap->captureException(
            appError(
                QStringLiteral("cannot create a download folder in C:/Users/alice.doe/AppData/Local/Temp: denied")),
            QStringLiteral("[AuthSession] bootstrap token Zx8kP2mQ9vL4tR7wY1nB5cD3 refused"),
            QStringLiteral("#0 request https://api.example/auth/") + jwt +
                QStringLiteral("/x\n#1 load C:\\Users\\alice.doe\\src\\a.cpp\n")));
        const auto envelopes = ingest.envelopes();
        QCOMPARE(envelopes.size(), 1);
        const QByteArray body = ingest.server.requests().last().body;
        QVERIFY(!body.contains("alice.doe"));
        QVERIFY(!body.contains("Zx8kP2mQ9vL4tR7wY1nB5cD3"));
        QVERIFY(!body.contains(jwt.left(20).toLatin1()));

        QCOMPARE(envelopes.first().exception().value(QStringLiteral("value")).toString(),
                 QStringLiteral("cannot create a download folder in %TEMP%: denied"));
        QCOMPARE(envelopes.first().hint(), QStringLiteral("[AuthSession] bootstrap token [Filtered] refused"));
        QStringList functions;
        const QJsonObject stack = envelopes.first().exception().value(QStringLiteral("stacktrace")).toObject();
        for (const QJsonValue &frame : stack.value(QStringLiteral("frames")).toArray())
            functions << frame.toObject().value(QStringLiteral("function")).toString();
        QCOMPARE(functions,
                 (QStringList{QStringLiteral("#1 load %USERPROFILE%\\src\\a.cpp"),
                              QStringLiteral("#0 request https://api.example/auth/[Filtered]/x")}));
    }

    void captureExceptionWhileOffDoesNothing()
    {
        SentryBootstrap bootstrap(options(QStringLiteral("not-configured")));
        awaitTask(bootstrap.captureException(appError(QStringLiteral("x")), QStringLiteral("[t] m")));
        QVERIFY(!bootstrap.reporter());
    }

    // The notify override may both log an escaped error and report it: it goes out once.
    void reportsOneErrorOnce_data()
    {
        QTest::addColumn<int>("paths");
        QTest::addColumn<QStringList>("mechanisms");
        QTest::newRow("unhandled only") << 0 << QStringList{"qt.notify"};
        QTest::newRow("logged as pointer, then unhandled") << 1 << QStringList{"logger"};
        QTest::newRow("logged as reference, then unhandled") << 2 << QStringList{"logger"};
        QTest::newRow("two different errors") << 3 << QStringList{"logger", "qt.notify"};
    }
    void reportsOneErrorOnce()
    {
        QFETCH(int, paths);
        QFETCH(QStringList, mechanisms);
        FakeIngest ingest;
        auto bootstrap = started(ingest.endpoint());
        try {
            throw platform::AppError(QStringLiteral("slot broke"));
        } catch (const std::exception &e) {
            if (paths == 1)
                BvLogger::error(QStringLiteral("[app] event handler failed"), std::current_exception());
            if (paths == 2)
                BvLogger::error(QStringLiteral("[app] event handler failed"), e);
            if (paths == 3)
                BvLogger::error(QStringLiteral("[app] other"), appError(QStringLiteral("other")));
            crash::reportUnhandled(std::current_exception());
        }
        settle(*bootstrap);
        QStringList seen;
        for (const auto &envelope : ingest.envelopes())
            seen << envelope.exception()
                        .value(QStringLiteral("mechanism"))
                        .toObject()
                        .value(QStringLiteral("type"))
                        .toString();
        seen.sort();
        QCOMPARE(seen, mechanisms);
        if (paths == 0) {
            const auto envelope = ingest.envelopes().first();
            QVERIFY(!envelope.hasHint());
            QCOMPARE(
                envelope.exception().value(QStringLiteral("mechanism")).toObject().value(QStringLiteral("handled")),
                QJsonValue(false));
            // An escaped error has no stack of its own: it carries the handler's.
            const QJsonObject stack = envelope.exception().value(QStringLiteral("stacktrace")).toObject();
            QVERIFY(!stack.value(QStringLiteral("frames")).toArray().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestCrashReporter)
#include "tst_crash_reporter.moc"
