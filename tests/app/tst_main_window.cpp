#include "app/corvane_app.h"
#include "app/startup/launch_placeholder.h"
#include "ui/brand/local_client_shell.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/route_host.h"
#include "ui/theme/app_colors.h"

#include <QApplication>
#include <QImage>
#include <QSet>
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

    // The host shows the window after its first frame, long before the start-up sequence has
    // a route for it: that frame is the placeholder, never an empty window.
    void theFirstFrameIsTheLaunchPlaceholder()
    {
        auto window = createLaunchWindow();
        auto *root = static_cast<ui::CorvaneApp *>(window.get());
        QCOMPARE(root->routeHost().currentRouteName(), kLaunchPlaceholderRoute);
        auto *placeholder = root->findChild<LaunchPlaceholder *>(QStringLiteral("launch-placeholder"));
        QVERIFY(placeholder);
        // The launch view the start-up screen continues with, already saying what happens.
        QVERIFY(!placeholder->body()->status().isEmpty());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QImage frame = window->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < frame.height(); y += 2) {
            for (int x = 0; x < frame.width(); x += 2)
                colours.insert(frame.pixel(x, y) & 0xffffff);
        }
        const ui::AppColorPalette &palette = ui::AppColors::of(placeholder);
        // The brand's background around a spinner in the primary colour.
        QVERIFY(colours.contains(palette.background.rgb() & 0xffffff));
        QVERIFY(colours.contains(palette.primary.rgb() & 0xffffff));
        QCOMPARE(frame.pixel(frame.width() / 4, frame.height() / 4) & 0xffffff, palette.background.rgb() & 0xffffff);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
