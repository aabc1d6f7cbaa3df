/*
 * Checks how BvLogger passes records on to its sinks and to the error reporter, and that a sink
 * that throws does no harm. Sinks and the reporter are state shared by the whole process, so a
 * test that installs one takes it out again before its last check.
 */
#include "core/logger.h"
#include "support/log_capture.h"

#include <QtTest>
#include <stdexcept>

using namespace core;

class TestLogger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsReachSinksOnly()
    {
        LogCapture capture;
        BvLogger::info(QStringLiteral("[main] hello"));
        BvLogger::error(QStringLiteral("[main] failed"), std::runtime_error("disk full"), QStringLiteral("frame 1"));
        QCOMPARE(capture.records().size(), size_t(2));
        QCOMPARE(capture.records()[0].level, LogRecord::Level::info);
        QCOMPARE(capture.records()[1].level, LogRecord::Level::severe);
        QCOMPARE(capture.records()[1].error.value_or(QString()), QStringLiteral("disk full"));
        QCOMPARE(capture.records()[1].stackTrace, QStringLiteral("frame 1"));
    }

    // Only an error that carries an error object goes to crash reporting, with the message as hint.
    void errorReporterSeesOnlyErrorsWithObjects()
    {
        QStringList reported;
        // The lambda holds a reference to the local list, so the reporter must be cleared before
        // this method returns.
        BvLogger::setErrorReporter(
            [&](const LogRecord &r) { reported << r.error.value_or(QString()) + QStringLiteral("|") + r.message; });
        BvLogger::error(QStringLiteral("[x] plain"));
        BvLogger::info(QStringLiteral("[x] info"));
        try {
            throw std::logic_error("boom");
        } catch (...) {
            BvLogger::error(QStringLiteral("[x] caught"), std::current_exception());
        }
        BvLogger::setErrorReporter({});
        QCOMPARE(reported, QStringList{QStringLiteral("boom|[x] caught")});
    }

    // A sink that throws must not break logging for the others.
    void throwingSinkIsContained()
    {
        LogCapture capture;
        const int id = BvLogger::addSink([](const LogRecord &) { throw std::runtime_error("sink broke"); });
        BvLogger::info(QStringLiteral("[main] still logged"));
        // Removed before the check below, because a failing QVERIFY returns at once and would
        // leave the throwing sink in place for later tests.
        BvLogger::removeSink(id);
        QVERIFY(capture.contains(QStringLiteral("still logged")));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
