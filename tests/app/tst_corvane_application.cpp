/*
 * Checks that an exception leaving a Qt event handler is caught by the application, logged and
 * reported once, while the event loop runs on. Each test queues a fault from inside the loop and
 * then a timer that ends the loop with code 7; a longer timer ends it with 99 if that never
 * happens. The first test covers the log and the error reporter for several kinds of delivery and
 * exception, the second the envelope sent to a fake ingest.
 */
#include "app/corvane_application.h"
#include "core/crash/sentry_bootstrap.h"
#include "core/logger.h"
#include "platform/app_error.h"
#include "support/await_task.h"
#include "support/fake_ingest.h"
#include "support/log_capture.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace core;
using namespace app;

namespace {

// Lies in the range Qt leaves to applications, from 1000 to 65535, so 1017 matches no built-in
// event.
const auto kFaultEvent = QEvent::Type(QEvent::User + 17);

// A widget whose event handlers fail the way the test tells them to.
class FaultyWidget : public QWidget
{
public:
    // Must be set before a fault is delivered: calling an empty std::function throws
    // std::bad_function_call, which would be taken for the fault under test.
    std::function<void()> fault;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == kFaultEvent) {
            fault();
            return true;
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent *) override { fault(); }
};

} // namespace

class TestCorvaneApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three deliveries times three kinds of exception give nine rows. An int carries no text, so
    // the fixed wording "unknown error" is expected for it.
    void anErrorEscapingAnEventHandlerIsReportedAndTheAppRunsOn_data()
    {
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedError");
        for (const char *delivery : {"posted event", "sent mouse press", "timer slot"}) {
            QTest::addRow("%s, std::exception", delivery)
                << QString::fromLatin1(delivery) << QStringLiteral("std") << QStringLiteral("Speicher voll");
            QTest::addRow("%s, AppError", delivery) << QString::fromLatin1(delivery) << QStringLiteral("AppError")
                                                    << QStringLiteral("Dienst nicht erreichbar");
            QTest::addRow("%s, not an exception class", delivery)
                << QString::fromLatin1(delivery) << QStringLiteral("int") << QStringLiteral("unknown error");
        }
    }

    void anErrorEscapingAnEventHandlerIsReportedAndTheAppRunsOn()
    {
        QFETCH(QString, delivery);
        QFETCH(QString, kind);
        QFETCH(QString, expectedError);
        LogCapture log;
        QStringList reported;
        BvLogger::setErrorReporter(
            [&reported](const LogRecord &record) { reported << record.error.value_or(QString()); });

        FaultyWidget widget;
        int faults = 0;
        widget.fault = [&faults, kind] {
            // Counted before the throw, so the count also shows a handler that was run twice.
            ++faults;
            if (kind == QLatin1String("std"))
                throw std::runtime_error("Speicher voll");
            if (kind == QLatin1String("AppError"))
                throw platform::AppError(QStringLiteral("Dienst nicht erreichbar"));
            throw 42;
        };
        widget.show();

        // Exit code 7 comes only from a loop that went on after the fault.
        const auto exitAfterwards = [] { QTimer::singleShot(0, qApp, [] { QApplication::exit(7); }); };
        QTimer::singleShot(0, &widget, [&] {
            if (delivery == QLatin1String("posted event")) {
                QCoreApplication::postEvent(&widget, new QEvent(kFaultEvent));
                exitAfterwards();
            } else if (delivery == QLatin1String("sent mouse press")) {
                // Queued before the fault here and in the timer case, so that the exit is already
                // pending whatever the throw interrupts.
                exitAfterwards();
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                // The exception must be caught inside sendEvent(), which then returns false;
                // otherwise it would leave this lambda and the check would not be reached.
                QVERIFY(!QCoreApplication::sendEvent(&widget, &press));
            } else {
                exitAfterwards();
                // Throws out of the timer's own lambda, so no statement after this one would run.
                widget.fault();
            }
        });
        QTimer::singleShot(5000, qApp, [] { QApplication::exit(99); }); // a hang fails, not blocks
        const int exitCode = QApplication::exec();
        // Removed before the checks, because a failing QCOMPARE returns at once and would leave
        // the logger holding a reference to the destroyed list.
        BvLogger::setErrorReporter({});

        QCOMPARE(exitCode, 7);
        QCOMPARE(faults, 1);
        int errors = 0;
        for (const LogRecord &record : log.records()) {
            if (record.level != LogRecord::Level::severe)
                continue;
            ++errors;
            QVERIFY2(record.message.startsWith(QStringLiteral("[main] Uncaught error in an event handler")),
                     qPrintable(record.message));
            QCOMPARE(record.error, std::optional<QString>(expectedError));
        }
        // The loop above passes on an empty log, so the count is what proves that the error was
        // logged, and only once.
        QCOMPARE(errors, 1);
        QCOMPARE(reported, QStringList{expectedError});
        QVERIFY(widget.isVisible());
    }

    // With crash reporting on, the same escape reaches the ingest once, as unhandled and from the
    // event loop, although it is also logged with its error object.
    void anEscapedErrorIsReportedOnceAsUnhandled()
    {
        FakeIngest ingest;
        SentryBootstrap::Options options;
        options.endpoint = ingest.endpoint();
        // Answers every lookup with nothing, so variables set on the test machine do not reach the
        // reporter.
        options.reporter.environment = [](const QString &) -> std::optional<QString> { return std::nullopt; };
        SentryBootstrap bootstrap(options);
        awaitTask(bootstrap.run([]() -> QCoro::Task<void> { co_return; }));
        QVERIFY(bootstrap.reporter());

        FaultyWidget widget;
        widget.fault = [] { throw platform::AppError(QStringLiteral("Zustand kaputt")); };
        QTimer::singleShot(0, &widget, [&widget] {
            QCoreApplication::postEvent(&widget, new QEvent(kFaultEvent));
            QTimer::singleShot(0, qApp, [] { QApplication::exit(7); });
        });
        QTimer::singleShot(5000, qApp, [] { QApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 7);

        QVERIFY(ingest.server.waitForRequests(1));
        // Waits until no report is under way before counting, so that a second envelope for the
        // same error would be noticed.
        QTRY_COMPARE(bootstrap.reporter()->inFlight(), 0);
        const auto envelopes = ingest.envelopes();
        QCOMPARE(envelopes.size(), 1);
        const QJsonObject exception = envelopes.first().exception();
        QCOMPARE(exception.value(QStringLiteral("value")).toString(), QStringLiteral("Zustand kaputt"));
        const QJsonObject mechanism = exception.value(QStringLiteral("mechanism")).toObject();
        QCOMPARE(mechanism.value(QStringLiteral("type")).toString(), QStringLiteral("qt.notify"));
        // Compared as a JSON value, since toBool() would give false for a missing key as well.
        QCOMPARE(mechanism.value(QStringLiteral("handled")), QJsonValue(false));
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, and the behaviour under test
// belongs to CorvaneApplication.
int main(int argc, char *argv[])
{
    CorvaneApplication app(argc, argv);
    TestCorvaneApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_corvane_application.moc"
