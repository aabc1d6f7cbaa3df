/*
 * Re-runs its own executable as a child that calls std::terminate with crash reporting on, then
 * checks from the parent what the child left behind. main chooses the half from the first
 * argument: the child path sets up the bootstrap and dies, while the other path runs the
 * data-driven test. Each row starts a fake ingest, hands its endpoint to the child, waits for the
 * process to end, and compares the exit status, stderr and the single envelope received.
 */
#include "core/crash/sentry_bootstrap.h"
#include "platform/app_error.h"
#include "support/await_task.h"
#include "support/fake_ingest.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <exception>

using namespace std::chrono_literals;
using namespace core;

namespace {
// The child half: turns crash reporting on against the given endpoint and terminates.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SentryBootstrap::Options options;
    // Arguments are positional and must match the list given to child.start: 1 is the switch, 2
    // the endpoint, 3 the mode, 4 the bound in milliseconds. A missing one reads as an empty
    // string, or as 0 for the bound.
    options.endpoint = args.value(2);
    options.terminateBound = std::chrono::milliseconds(args.value(4).toInt());
    SentryBootstrap bootstrap(options);
    awaitTask(bootstrap.run([]() -> QCoro::Task<void> { co_return; }));
    if (args.value(3) == QLatin1String("exception")) {
        try {
            throw platform::AppError(QStringLiteral("fatal broke"));
        } catch (...) {
            // Called inside the catch block so that the AppError is still the current exception
            // when the terminate handler runs; after the block it would look like a bare
            // terminate.
            std::terminate();
        }
    }
    std::terminate();
}
} // namespace

// std::terminate reports synchronously within its bound and then ends the process as before.
class TestCrashTerminate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reportsThenEndsAsBefore_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("previousHandlerSays");
        // Matched as a substring of the child's stderr, so it shows that the handler installed
        // earlier still had its say after the report.
        QTest::newRow("bare terminate") << "bare" << true << "std::terminate"
                                        << "terminate called without an active exception"
                                        << QByteArray("terminate called without an active exception");
        QTest::newRow("while handling an error")
            << "exception" << true << "platform::AppError"
            << "fatal broke" << QByteArray("terminate called after throwing an instance of 'platform::AppError'");
        // The bound ends the wait: the process still ends, abnormally, with the report sent but unanswered.
        QTest::newRow("ingest never answers") << "exception" << false << "platform::AppError"
                                              << "fatal broke" << QByteArray("platform::AppError");
    }
    void reportsThenEndsAsBefore()
    {
        QFETCH(QString, mode);
        QFETCH(bool, answers);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QByteArray, previousHandlerSays);
        FakeIngest ingest;
        ingest.server.setNeverAnswer(!answers);

        QProcess child;
        // Created before start so that the finished signal cannot be missed. Its wait spins this
        // process's event loop while the child runs, which waitForFinished would not do.
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--terminate-child"), ingest.endpoint(), mode, QStringLiteral("500")});
        QVERIFY(child.waitForStarted());
        QVERIFY(finished.wait(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QByteArray stderrText = child.readAllStandardError();
        QVERIFY2(stderrText.contains(previousHandlerSays), stderrText.constData());

        const auto envelopes = ingest.envelopes();
        // Holds for the unanswered row too: the request counts as received although no response
        // goes back.
        QCOMPARE(envelopes.size(), 1);
        const IngestedEnvelope &envelope = envelopes.first();
        QCOMPARE(envelope.event.value(QStringLiteral("level")).toString(), QStringLiteral("fatal"));
        QVERIFY(!envelope.hasHint());
        const QJsonObject exception = envelope.exception();
        QCOMPARE(exception.value(QStringLiteral("type")).toString(), type);
        QCOMPARE(exception.value(QStringLiteral("value")).toString(), value);
        const QJsonObject mechanism = exception.value(QStringLiteral("mechanism")).toObject();
        QCOMPARE(mechanism.value(QStringLiteral("type")).toString(), QStringLiteral("terminate"));
        QCOMPARE(mechanism.value(QStringLiteral("handled")), QJsonValue(false));
        QVERIFY(!exception.value(QStringLiteral("stacktrace"))
                     .toObject()
                     .value(QStringLiteral("frames"))
                     .toArray()
                     .isEmpty());
        const FakeHttpRequest request = ingest.server.requests().first();
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-sentry-envelope"));
        QVERIFY(request.header("X-Sentry-Auth").contains(QByteArray("sentry_key=") + FakeIngest::key));
    }
};

int main(int argc, char **argv)
{
    // Tested before the application object is made, because runChild creates its own and a process
    // may have only one. It also keeps the switch away from qExec, which would reject it as an
    // unknown option.
    if (argc >= 2 && qstrcmp(argv[1], "--terminate-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrashTerminate test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_terminate.moc"
