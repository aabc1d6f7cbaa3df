// The app's one exit: it ends the loop that runs the app with the exit code, even when it is
// asked before that loop runs, and goes through the engine's exit once that is installed.

#include "platform/app_exit.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

class TestAppExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { platform::installAppExit({}); }

    void withoutAnEngineQtsLoopEndsWithTheCode()
    {
        // Asked before the loop runs, as a second start asks from the entry point.
        platform::exitApp(7);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(10000);
        QCOMPARE(QCoreApplication::exec(), 7);
    }

    void theEnginesExitIsTheOneUsed()
    {
        QList<int> engineExits;
        platform::installAppExit([&engineExits](int exitCode) { engineExits << exitCode; });
        platform::exitApp(0);
        platform::exitApp(5);
        QCOMPARE(engineExits, (QList<int>{0, 5}));
        // Qt's loop is not ended behind the engine's back: only the later exit ends it.
        QTimer::singleShot(50, [] { QCoreApplication::exit(9); });
        QCOMPARE(QCoreApplication::exec(), 9);
    }
};

QTEST_GUILESS_MAIN(TestAppExit)
#include "tst_app_exit.moc"
