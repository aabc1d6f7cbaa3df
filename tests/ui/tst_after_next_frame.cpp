#include "ui/shell/after_next_frame.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Counts the paint events a widget received, and what that count was when the step ran.
class Painted : public QWidget
{
public:
    int paints = 0;
    int paintsWhenRun = -1;
    qint64 ranAfterMs = -1;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class TestAfterNextFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The step runs once the widget was painted, without waiting out the longest wait, however
    // soon after the showing it is asked for; a widget shown off the display gets the longest
    // wait; one not shown at all runs on the next turn.
    void runsOnceTheWidgetWasOnTheDisplay_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("painted"); // Qt may paint a widget kept off the display as well
        QTest::addColumn<bool>("waitsTheLongest");
        QTest::newRow("asked right after showing") << "show" << true << false;
        QTest::newRow("asked once exposed") << "exposed" << true << false;
        QTest::newRow("shown off the display") << "off the display" << false << true;
        QTest::newRow("not shown") << "hidden" << false << false;
    }
    void runsOnceTheWidgetWasOnTheDisplay()
    {
        QFETCH(QString, how);
        QFETCH(bool, painted);
        QFETCH(bool, waitsTheLongest);
        Painted widget;
        widget.resize(200, 100);
        if (how == "off the display")
            widget.setAttribute(Qt::WA_DontShowOnScreen);
        if (how != "hidden")
            widget.show();
        if (how == "exposed")
            QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QElapsedTimer clock;
        clock.start();
        constexpr auto longest = 400ms;
        ui::afterNextFrame(
            &widget,
            [&] {
                widget.paintsWhenRun = widget.paints;
                widget.ranAfterMs = clock.elapsed();
            },
            longest);
        QTRY_VERIFY_WITH_TIMEOUT(widget.ranAfterMs >= 0, 5000);
        if (painted)
            QVERIFY(widget.paintsWhenRun > 0);
        // The longest wait's timer may fire a little early.
        QCOMPARE(widget.ranAfterMs >= longest.count() * 3 / 4, waitsTheLongest);
    }

    // Nothing runs for a widget that went before its frame.
    void nothingRunsOnceTheWidgetIsGone()
    {
        auto widget = std::make_unique<QWidget>();
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->show();
        bool ran = false;
        ui::afterNextFrame(
            widget.get(), [&] { ran = true; }, 50ms);
        widget.reset();
        QTest::qWait(200);
        QVERIFY(!ran);
    }
};

QTEST_MAIN(TestAfterNextFrame)
#include "tst_after_next_frame.moc"
