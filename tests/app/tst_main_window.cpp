#include "app/corvane_app.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

using namespace app;

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Closing the only window must end the event loop with exit code 0.
    void closingTheWindowEndsTheApp()
    {
        auto window = createMainWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Corvane App"));
        QCOMPARE(window->geometry().size(), QSize(1280, 720));
        window->show();
        QTimer::singleShot(0, window.get(), [&] { window->close(); });
        QTimer::singleShot(5000, qApp, [] { QApplication::exit(99); }); // a hang fails, not blocks
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
