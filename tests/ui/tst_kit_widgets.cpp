/*
 * Tests the kit's widgets by rendering them to images and counting pixels of a colour, and by
 * reading state such as phase, hover progress or laid-out lines. Durations are chosen per test:
 * tens of milliseconds where motion has to be seen, an hour where a picture must depend only on a
 * phase set by hand, and the reduced-motion flag where nothing may move. Enter and leave events
 * are sent straight to the widgets, so the real pointer plays no part. Where a test does wait for
 * an animation, it polls with the QTRY macros instead of sleeping.
 */
#include "kit_test_helpers.h"
#include "ui/kit/circular_spinner.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/hover_card.h"
#include "ui/kit/pill.h"
#include "ui/kit/reduced_motion.h"
#include "ui/kit/rounded_box.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/kit/shimmer.h"
#include "ui/theme/app_colors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QtTest>

using namespace ui;
using kit_test::countNear;
using kit_test::render;

namespace {

// The share of the middle row painted in the colour.
qreal filledShare(const QImage &image, const QColor &color)
{
    // A pixel counts when its red, green and blue differences add up to less than 40, so slightly
    // blended pixels still match. Alpha is not compared. The image must not be empty, because its
    // width is the divisor.
    int count = 0;
    // In the middle row the rounded ends of a bar take away the least width.
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (qAbs(pixel.red() - color.red()) + qAbs(pixel.green() - color.green()) + qAbs(pixel.blue() - color.blue()) <
            40)
            ++count;
    }
    // The cast comes before the division: as integers, 75 of 300 would give 0 instead of 0.25.
    return qreal(count) / image.width();
}

} // namespace

class TestKitWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reducedMotionOverride_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("1") << QByteArray("1") << true;
        // Spaces around the word and its case make no difference.
        QTest::newRow("TRUE") << QByteArray(" TRUE ") << true;
        QTest::newRow("on") << QByteArray("on") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("off") << QByteArray("off") << false;
        // Not a recognised word: the system decides, and this system has no setting.
        QTest::newRow("maybe") << QByteArray("maybe") << false;
        // A default-constructed QByteArray is null, which the test takes as "remove the variable"
        // and not as "set it to nothing".
        QTest::newRow("unset") << QByteArray() << false;
    }
    void reducedMotionOverride()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, reduced);
        // The options name the variable to read, so the test can drive the override through one of
        // its own.
        const ReducedMotionOptions options{QStringLiteral("CORVANE_TEST_REDUCED_MOTION")};
        if (value.isNull())
            qunsetenv("CORVANE_TEST_REDUCED_MOTION");
        else
            qputenv("CORVANE_TEST_REDUCED_MOTION", value);
        QCOMPARE(systemPrefersReducedMotion(options), reduced);
        // The environment belongs to the whole process, so the value would otherwise reach later
        // tests.
        qunsetenv("CORVANE_TEST_REDUCED_MOTION");
    }

    void spinnerRunsOnlyWhileShown()
    {
        // The options are the duration and whether motion is reduced.
        CircularSpinner spinner(24, Qt::red, CircularSpinner::Options{std::chrono::milliseconds(50), false});
        QVERIFY(!spinner.isAnimating());
        spinner.show();
        QVERIFY(spinner.isAnimating());
        // The arc moves on its own: the phase leaves where it started.
        const qreal first = spinner.phase();
        // Polls while the event loop runs, since the phase advances only when the animation gets
        // its ticks.
        QTRY_VERIFY(spinner.phase() != first);
        spinner.hide();
        QVERIFY(!spinner.isAnimating());
    }

    void spinnerStandsStillWithReducedMotion()
    {
        CircularSpinner spinner(24, Qt::red, CircularSpinner::Options{std::chrono::milliseconds(50), true});
        spinner.show();
        QVERIFY(!spinner.isAnimating());
        // Reduced motion stops the turning but not the drawing: the arc must still be visible.
        QVERIFY(countNear(render(spinner), Qt::red) > 0);
    }

    void spinnerDrawsItsColourAndTurns()
    {
        // The spinner is never shown and its duration is an hour, so the two pictures can differ
        // only through setPhase().
        CircularSpinner spinner(40, QColor(Qt::blue), CircularSpinner::Options{std::chrono::hours(1), false});
        spinner.setPhase(0.1);
        const QImage early = render(spinner);
        QVERIFY(countNear(early, Qt::blue) > 20);
        QCOMPARE(countNear(early, Qt::red), 0);
        spinner.setPhase(0.6);
        QVERIFY(render(spinner) != early);
        QCOMPARE(spinner.size(), QSize(40, 40));

        // Without a colour of its own it takes the primary colour of the theme it sits in.
        QWidget dark;
        // The brightness is set on the parent alone; the spinner has to find it there.
        dark.setProperty(kBrightnessProperty, int(Brightness::dark));
        auto *themed =
            new CircularSpinner(40, std::nullopt, CircularSpinner::Options{std::chrono::hours(1), true}, &dark);
        QCOMPARE(themed->color(), AppColorPalette::dark().primary);
    }

    // Values are held between 0 and 1, and the painted share must follow the held value: 3.5 fills
    // the bar and -1 leaves it empty.
    void progressBarValues_data()
    {
        QTest::addColumn<qreal>("value");
        QTest::addColumn<qreal>("share");
        QTest::newRow("empty") << 0.0 << 0.0;
        QTest::newRow("a quarter") << 0.25 << 0.25;
        QTest::newRow("two thirds") << 2.0 / 3.0 << 2.0 / 3.0;
        QTest::newRow("full") << 1.0 << 1.0;
        QTest::newRow("above one") << 3.5 << 1.0;
        QTest::newRow("below zero") << -1.0 << 0.0;
        // NaN compares false with every number, so a plain range check can let it through. It has
        // to end up as 0.
        QTest::newRow("not a number") << qQNaN() << 0.0;
    }
    void progressBarValues()
    {
        QFETCH(qreal, value);
        QFETCH(qreal, share);
        RoundedProgressBar bar(RoundedProgressBar::Options{6, std::chrono::hours(1), false});
        bar.setFillColor(QColor(Qt::blue));
        bar.setTrackColor(QColor(Qt::white));
        bar.resize(300, 6);
        QCOMPARE(bar.height(), 6);
        bar.setValue(value);
        // The value is optional; one that was set, even out of range, must not read back as "no
        // value", which means a running bar.
        QVERIFY(bar.value());
        QVERIFY(*bar.value() >= 0.0 && *bar.value() <= 1.0);
        const QImage image = render(bar);
        // 0.02 of 300 pixels is 6, which leaves room for the rounded ends: a quarter may come out
        // a few pixels off its 75.
        QVERIFY2(qAbs(filledShare(image, Qt::blue) - share) < 0.02,
                 qPrintable(QString::number(filledShare(image, Qt::blue))));
        // The ends are rounded: the corner pixel is not fully painted.
        QVERIFY(image.pixelColor(0, 0).alpha() < 200);
        QVERIFY(!bar.isAnimating());
    }

    void runningBarSweeps()
    {
        RoundedProgressBar bar(RoundedProgressBar::Options{4, std::chrono::milliseconds(50), false});
        bar.setFillColor(QColor(Qt::blue));
        bar.setTrackColor(QColor(Qt::white));
        bar.resize(300, 4);
        // Without a value the bar is a running one, but it animates only while it is shown.
        bar.setValue(std::nullopt);
        QVERIFY(!bar.isAnimating());
        bar.show();
        QVERIFY(bar.isAnimating());
        bar.hide();
        QVERIFY(!bar.isAnimating());
        // Set while the bar is hidden and its animation stopped, so no tick can replace the phase
        // before the picture is taken.
        bar.setPhase(0.3);
        const QImage early = render(bar);
        bar.setPhase(0.7);
        const QImage late = render(bar);
        QVERIFY(early != late);
        // The moving piece covers between a fifth and a half of the bar at this phase, so it is
        // neither missing nor filling the track.
        QVERIFY(filledShare(early, Qt::blue) > 0.2 && filledShare(early, Qt::blue) < 0.5);
        // A value ends the sweep.
        bar.show();
        // The bar is visible here, so it must be the value that stops the animation and not the
        // hiding.
        bar.setValue(0.5);
        QVERIFY(!bar.isAnimating());
    }

    void runningBarStandsStillWithReducedMotion()
    {
        RoundedProgressBar bar(RoundedProgressBar::Options{6, std::chrono::milliseconds(50), true});
        bar.resize(200, 6);
        bar.setValue(std::nullopt);
        bar.show();
        QVERIFY(!bar.isAnimating());
        bar.setPhase(0.1);
        const QImage first = render(bar);
        bar.setPhase(0.8);
        // The phase does change, from 0.1 to 0.8, but painting must ignore it under reduced
        // motion.
        QCOMPARE(render(bar), first);
    }

    void pillColours()
    {
        const PillColors tinted = PillColors::tinted(QColor(0xD9, 0x77, 0x06));
        QCOMPARE(tinted.text, QColor(0xD9, 0x77, 0x06));
        // QColor::rgb() reports full opacity whatever the alpha is, so this compares the hue
        // alone; the next check covers the alpha of 0.14.
        QCOMPARE(tinted.fill.rgb(), QColor(0xD9, 0x77, 0x06).rgb());
        QVERIFY(qAbs(tinted.fill.alphaF() - 0.14) < 0.01);
        QCOMPARE(PillColors::solid(Qt::blue).text, QColor(Qt::white));

        Pill pill(QStringLiteral("Queued"), PillColors{Qt::blue, Qt::transparent, Qt::white});
        pill.resize(pill.sizeHint());
        const QImage image = render(pill);
        // The text covers part of the fill, so more than half of the pixels is asked for and not
        // all of them.
        QVERIFY(countNear(image, Qt::blue) > image.width() * image.height() / 2);
        QVERIFY(countNear(image, Qt::white) > 0);
        // Fully rounded: the corners stay clear.
        QVERIFY(image.pixelColor(0, 0).alpha() < 100);
    }

    // The box is painted in pieces where pixels line up; it must come out exactly as the one
    // call it stands for, over a background that shows every blend of its edges.
    void roundedBoxMatchesTheSingleCall_data()
    {
        // The rows vary what decides whether edges fall on whole device pixels: radius, pixel
        // ratio and offset. Every box, moved by its offset, still lies inside the 400 by 260
        // canvas.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("card") << QSize(331, 172) << 14.0 << 1.0 << QPoint(17, 9);
        QTest::newRow("card, 2x") << QSize(331, 172) << 14.0 << 2.0 << QPoint(17, 9);
        QTest::newRow("button") << QSize(149, 38) << 6.0 << 1.0 << QPoint(0, 0);
        QTest::newRow("button, 2x") << QSize(149, 38) << 6.0 << 2.0 << QPoint(3, 40);
        QTest::newRow("fractional radius") << QSize(120, 60) << 10.5 << 1.0 << QPoint(5, 5);
        QTest::newRow("fractional ratio") << QSize(120, 60) << 6.0 << 1.5 << QPoint(5, 5);
        // Two corners of radius 14 need 28 pixels, more than the height of 20, so no straight
        // piece is left between them.
        QTest::newRow("too small for pieces") << QSize(30, 20) << 14.0 << 1.0 << QPoint(1, 1);
    }
    void roundedBoxMatchesTheSingleCall()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, ratio);
        QFETCH(QPoint, offset);
        const QColor fill(0xF7, 0xF9, 0xFC);
        const QColor outline(0xBF, 0xC7, 0xD9);
        const auto canvas = [&] {
            // The image is sized in device pixels while painting uses logical ones: at a ratio of
            // 1.5 it is 600 by 390 and still covers 400 by 260.
            QImage image(QSize(400, 260) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 400, 260);
            gradient.setColorAt(0, QColor(10, 200, 30));
            // The far end is translucent, so the edges are blended over both opaque and partly
            // clear pixels.
            gradient.setColorAt(1, QColor(250, 20, 140, 90));
            painter.fillRect(QRect(0, 0, 400, 260), gradient);
            return image;
        };
        QImage expected = canvas();
        QImage painted = canvas();
        const QRect box(QPoint(0, 0), size);
        {
            // The inner scope ends the painter before its image is compared.
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(offset);
            painter.setPen(QPen(outline, 1));
            painter.setBrush(fill);
            // The half-pixel inset puts the middle of the 1-wide pen on pixel centres at ratio 1,
            // so the outline fills the outermost pixels instead of straddling two rows.
            painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        {
            QPainter painter(&painted);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(offset);
            paintRoundedBox(painter, box, radius, fill, outline);
        }
        // There is no tolerance: a single differing pixel fails the row.
        QCOMPARE(painted, expected);
    }

    void pillText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short") << "main" << 180 << false;
        // A maximum of 0 means no limit, so even 200 characters stay whole.
        QTest::newRow("no limit") << QString(QStringLiteral("long name ")).repeated(20) << 0 << false;
        QTest::newRow("cut") << QString(QStringLiteral("long name ")).repeated(20) << 180 << true;
        QTest::newRow("markup stays text") << "<b>x</b>" << 0 << false;
        // The break is not kept in the shown text, and replacing it does not count as eliding.
        QTest::newRow("line break") << "a\nb" << 0 << false;
    }
    void pillText()
    {
        QFETCH(QString, text);
        QFETCH(int, maxWidth);
        QFETCH(bool, elided);
        Pill pill(text, PillColors::solid(Qt::blue));
        pill.setMaxTextWidth(maxWidth);
        QCOMPARE(pill.isElided(), elided);
        // The tool tip carries the full text only when some of it is cut off.
        QCOMPARE(pill.toolTip(), elided ? text : QString());
        QVERIFY(!pill.shownText().contains(QLatin1Char('\n')));
        if (elided) {
            QVERIFY(pill.shownText().endsWith(QChar(0x2026)));
            // The limit covers the text alone; the padding of 10 on each side comes on top, so 180
            // allows a pill of 200.
            QVERIFY(pill.sizeHint().width() <= maxWidth + 2 * 10);
        }
        if (text.contains(QLatin1Char('<')))
            QCOMPARE(pill.shownText(), text);
    }

    void elidingLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        const QString words = QString(QStringLiteral("several words ")).repeated(30).trimmed();
        QTest::newRow("fits") << "Shop API" << 2 << 1 << false;
        QTest::newRow("two of many") << words << 2 << 2 << true;
        QTest::newRow("one of many") << words << 1 << 1 << true;
        QTest::newRow("three allowed") << words << 3 << 3 << true;
        // There is no space to wrap at, so the word has to be broken inside to fill both lines.
        QTest::newRow("one long word") << QString(200, QLatin1Char('x')) << 2 << 2 << true;
        // Hard breaks past the last line join it with spaces: here all of it still fits.
        QTest::newRow("line breaks") << "first\nsecond\nthird" << 2 << 2 << false;
        QTest::newRow("line break that fits") << "a\nb" << 2 << 2 << false;
        QTest::newRow("empty") << "" << 2 << 0 << false;
    }
    void elidingLabel()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        ElidingLabel label(text, maxLines);
        // Gives the label the same width that is asked about below, so isElided() and the tool tip
        // describe the same lines as linesForWidth(200).
        label.resize(200, label.heightForWidth(200));
        const QStringList shown = label.linesForWidth(200);
        QCOMPARE(shown.size(), lines);
        QCOMPARE(label.isElided(), elided);
        QCOMPARE(label.toolTip(), elided ? text : QString());
        const QFontMetrics metrics(label.font());
        for (const QString &line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= 200, qPrintable(line));
        if (elided)
            QVERIFY(shown.constLast().endsWith(QChar(0x2026)));
        // Only the lines it shows take room.
        QCOMPARE(label.heightForWidth(200), qMax(1, lines) * metrics.lineSpacing() - metrics.leading());
        // A new text, line count or font is laid out anew at the same width.
        label.setMaxLines(1);
        // The row with empty text has no lines at all, hence at most one and not exactly one.
        QVERIFY(label.linesForWidth(200).size() <= 1);
        label.setText(QStringLiteral("x"));
        QCOMPARE(label.linesForWidth(200), QStringList{QStringLiteral("x")});
        label.setTextStyle(40, QFont::Bold);
        // Builds new metrics because the ones above still hold the old font. A layout kept from
        // before the change would give the old height here.
        QCOMPARE(label.heightForWidth(200), QFontMetrics(label.font()).height());
    }

    void elidingLabelNeverReadsMarkup()
    {
        ElidingLabel label(QStringLiteral("<b>bold</b> &amp;"), 2);
        // 400 is wide enough for one line, so tags and entity must come back character for
        // character.
        QCOMPARE(label.linesForWidth(400), QStringList{QStringLiteral("<b>bold</b> &amp;")});
    }

    void cardHover()
    {
        QWidget window;
        auto *card =
            new HoverCard(HoverCard::Options{16, std::chrono::milliseconds(30), false, {8, 4, 8, 14}}, &window);
        card->setGeometry(10, 10, 200, 120);
        window.resize(260, 180);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The margins are left, top, right and bottom: 200 - 8 - 8 = 184 wide and 120 - 4 - 14 =
        // 102 high.
        QCOMPARE(card->bodyRect(), QRect(8, 4, 184, 102));
        const QImage plain = render(*card);
        // The first point is in the card, the others in the window and on the screen; the card
        // sits at (10, 10), so 50 becomes 60.
        QEnterEvent enter(QPointF(50, 50), QPointF(60, 60), QPointF(60, 60));
        QApplication::sendEvent(card, &enter);
        QVERIFY(card->isHovered());
        QTRY_COMPARE(card->hoverProgress(), 1.0);
        const QImage hovered = render(*card);
        QVERIFY(hovered != plain);
        // The border takes the stronger colour.
        const AppColorPalette &colors = AppColors::of(card);
        // Counts are compared because the resting card may already have pixels close to this
        // colour.
        QVERIFY(countNear(hovered, colors.borderStrong, 6) > countNear(plain, colors.borderStrong, 6));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
        QVERIFY(!card->isHovered());
        QTRY_COMPARE(card->hoverProgress(), 0.0);

        QSignalSpy clicked(card, &HoverCard::clicked);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 50));
        QCOMPARE(clicked.size(), 1);
        // In the shadow's room, outside the body, a click is no click on the card.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 115));
        QCOMPARE(clicked.size(), 1);
    }

    // However small the room its margins leave, a card's shadow stays inside it: a shadow the
    // widget clips would end in a hard straight edge. It still shows below the body.
    void cardShadowStaysInsideItsRoom_data()
    {
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("kit's room") << QMargins(8, 4, 8, 14);
        QTest::newRow("remote project card's room") << QMargins(6, 2, 6, 10);
        QTest::newRow("ample room") << QMargins(14, 4, 14, 24);
    }
    void cardShadowStaysInsideItsRoom()
    {
        QFETCH(QMargins, margins);
        // Reduced motion lets the hover take its full effect at once, so the second pass needs no
        // waiting.
        HoverCard card(HoverCard::Options{16, std::chrono::milliseconds(0), true, margins});
        card.resize(220, 140);
        // The resting pass has to come first, since nothing ends the hover once the enter event is
        // sent.
        for (const bool hovered : {false, true}) {
            if (hovered) {
                QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
                QApplication::sendEvent(&card, &enter);
                QCOMPARE(card.hoverProgress(), 1.0);
            }
            QImage image(card.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            // DrawChildren without DrawWindowBackground leaves the widget's background out, so any
            // alpha in the image comes from the card's own painting.
            card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            for (int x = 0; x < image.width(); ++x) {
                // The outermost pixels on all four sides must be fully clear; any alpha there
                // would mean the shadow reaches the edge where the widget cuts it off.
                QCOMPARE(qAlpha(image.pixel(x, 0)), 0);
                QCOMPARE(qAlpha(image.pixel(x, image.height() - 1)), 0);
            }
            for (int y = 0; y < image.height(); ++y) {
                QCOMPARE(qAlpha(image.pixel(0, y)), 0);
                QCOMPARE(qAlpha(image.pixel(image.width() - 1, y)), 0);
            }
            const QRect body = card.bodyRect();
            // bottom() is the body's last row, so this samples the second row below it.
            QVERIFY(qAlpha(image.pixel(body.center().x(), body.bottom() + 2)) > 0);
        }
        // Pins the reach for ample margins, so that fitting a shadow into a small room does not
        // also shrink it where there is space.
        const HoverCard::ShadowReach ample = HoverCard::shadowReach(1.0, QMargins(14, 4, 14, 24));
        QCOMPARE(ample.offset, 10.0);
        QCOMPARE(ample.blur, 22.0);
    }

    // A dialog over the card takes the pointer without telling the card: the pointer arriving
    // in any other widget ends the hover, but not one in the card or around it.
    void cardLeavesItsHoverWhenThePointerIsElsewhere()
    {
        QWidget window;
        auto *card = new HoverCard(HoverCard::Options{16, std::chrono::milliseconds(0), true, {8, 4, 8, 14}}, &window);
        auto *inside = new QWidget(card);
        card->setGeometry(10, 10, 200, 120);
        // The overlay is a sibling of the card, neither inside it nor around it, as a dialog over
        // the card would be.
        auto *overlay = new QWidget(&window);
        overlay->setGeometry(window.rect());
        window.resize(260, 180);
        // Only the target gets an event and the card is sent no Leave, so it has to notice by
        // itself that the pointer has arrived elsewhere.
        const auto enter = [](QWidget *widget) {
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(widget, &event);
        };
        enter(card);
        QVERIFY(card->isHovered());
        // A child of the card and the window around it both leave the hover as it is.
        enter(inside);
        enter(&window);
        QVERIFY(card->isHovered());
        enter(overlay);
        QVERIFY(!card->isHovered());
        QCOMPARE(card->hoverProgress(), 0.0);
        // Losing the hover this way must not keep the card from taking it again.
        enter(card);
        QVERIFY(card->isHovered());
    }

    void cardHoverJumpsWithReducedMotion()
    {
        // With a duration of an hour, a running animation would still be close to its start, so
        // reaching exactly 1 and 0 at once shows that it is skipped.
        HoverCard card(HoverCard::Options{16, std::chrono::hours(1), true, {8, 4, 8, 14}});
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
        QApplication::sendEvent(&card, &enter);
        QCOMPARE(card.hoverProgress(), 1.0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&card, &leave);
        QCOMPARE(card.hoverProgress(), 0.0);
    }

    // One band runs across the whole scope: boxes side by side show it where it is, and with
    // reduced motion they keep their base colour.
    void shimmerSweepsAcrossBoxes()
    {
        ShimmerScope scope(ShimmerScope::Options{std::chrono::hours(1), false});
        auto *row = new QHBoxLayout(&scope);
        // Without margins and spacing the boxes meet at x = 200 and fill the scope exactly, which
        // the sample positions below rely on.
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *left = new ShimmerBox(200, 20, 0);
        auto *right = new ShimmerBox(200, 20, 0);
        row->addWidget(left);
        row->addWidget(right);
        scope.resize(400, 20);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QVERIFY(scope.isAnimating());
        const AppColorPalette &colors = AppColors::of(&scope);
        QCOMPARE(shimmerBaseColor(left), colors.surfaceMuted);

        // The band's light middle sits at the phase's share of the scope's width.
        scope.setPhase(0.25);
        QImage image = render(scope);
        // 0.25 * 400 = 100, so the sample from 90 to 109 in the left box surrounds the band's
        // middle. At 0.75 the middle is at 300, in the right box.
        QVERIFY(countNear(QImage(image.copy(90, 0, 20, 20)), colors.border, 8) > 0);
        // The other box must show nothing of the band; if each box ran a band of its own, both
        // would light up.
        QCOMPARE(countNear(QImage(image.copy(290, 0, 20, 20)), colors.border, 8), 0);
        scope.setPhase(0.75);
        image = render(scope);
        QCOMPARE(countNear(QImage(image.copy(90, 0, 20, 20)), colors.border, 8), 0);
        QVERIFY(countNear(QImage(image.copy(290, 0, 20, 20)), colors.border, 8) > 0);
        scope.hide();
        QVERIFY(!scope.isAnimating());

        ShimmerScope still(ShimmerScope::Options{std::chrono::milliseconds(50), true});
        auto *box = new ShimmerBox(100, 20, 0, std::nullopt, &still);
        still.resize(100, 20);
        still.show();
        QVERIFY(!still.isAnimating());
        // Would put the band's middle at x = 50, inside the box, if reduced motion did not
        // suppress it.
        still.setPhase(0.5);
        const QImage plain = render(*box);
        // All 2000 pixels keep the base colour, within a small tolerance.
        QCOMPARE(countNear(plain, colors.surfaceMuted, 2), 100 * 20);
    }
};

// Supplies main() with the application object that the widgets, fonts and events above depend on;
// the moc output follows the class because it needs the full declaration.
QTEST_MAIN(TestKitWidgets)
#include "tst_kit_widgets.moc"
