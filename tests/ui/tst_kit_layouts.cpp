/*
 * Checks where the kit's layouts put their items, and how a scroll position passes from one scroll
 * area to the next under the same key. Most layout tests ask for heightForWidth or set the
 * geometry by hand, so they need no window. The others show one and wait until it is exposed
 * before they read sizes or scroll bars. Each test builds its own widgets and store, so the tests
 * can run in any order.
 */
#include "ui/kit/centered_column.h"
#include "ui/kit/dialog_card_layout.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/scroll_offsets.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace ui;

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it runs
// before its namesake and supplies the rows that QFETCH reads there, so column names and types
// must agree in both.
class TestKitLayouts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The width is the outer width less 64, held between 0 and 400. Left is half of what the width
    // leaves over: (1280 - 400) / 2 = 440.
    void centredColumn_data()
    {
        QTest::addColumn<int>("outerWidth");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        // 400 wide at most, 32 at the sides.
        QTest::newRow("wide") << 1280 << 440 << 400;
        QTest::newRow("exactly fits") << 464 << 32 << 400;
        QTest::newRow("narrow keeps margins") << 300 << 32 << 236;
        // 65 pixels are left over. Half of that rounds down to 32, so the odd pixel ends up on the
        // right.
        QTest::newRow("odd leftover") << 465 << 32 << 400;
        // 50 - 64 is negative, so the width stops at 0 and the empty column sits in the middle at
        // 25, not at the margin of 32.
        QTest::newRow("narrower than margins") << 50 << 25 << 0;
    }
    void centredColumn()
    {
        QFETCH(int, outerWidth);
        QFETCH(int, left);
        QFETCH(int, width);
        auto *content = new QWidget;
        content->setMinimumSize(0, 0);
        CenteredColumn column(content, 400, QMargins(32, 24, 32, 24));
        column.resize(outerWidth, 300);
        // A hidden widget gets its resize event only when it is shown, so the layout is handed its
        // rectangle directly.
        column.layout()->setGeometry(column.rect());
        QCOMPARE(content->geometry(), QRect(left, 24, width, 300 - 48));
    }

    // In a scrolling area the column is as tall as its wrapped content at the column's width.
    void centredColumnHeightFollowsContent()
    {
        auto *content = new QWidget;
        auto *inner = new QVBoxLayout(content);
        // The style's default margins would narrow the label and add to its height, and the exact
        // sum below would no longer hold.
        inner->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(QString(QStringLiteral("word ")).repeated(200));
        label->setWordWrap(true);
        inner->addWidget(label);
        auto *column = new CenteredColumn(content, 400, QMargins(32, 24, 32, 24));
        QVERIFY(column->layout()->hasHeightForWidth());
        const int atMax = column->layout()->heightForWidth(1280);
        // Both widths give the content its full 400 (464 - 64 = 400), so the text wraps alike.
        QCOMPARE(atMax, column->layout()->heightForWidth(464));
        // 48 is the top and bottom margin of 24 each.
        QCOMPARE(atMax, label->heightForWidth(400) + 48);
        // Narrower than the maximum: more lines.
        QVERIFY(column->layout()->heightForWidth(300) > atMax);

        QScrollArea area;
        // Makes the area fit the column to its viewport; otherwise the column would keep a size of
        // its own and the width check would say nothing about centring.
        area.setWidgetResizable(true);
        area.setWidget(column);
        area.resize(800, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The viewport stays well above 464 even with a scroll bar beside it, so the content
        // reaches its maximum.
        QCOMPARE(content->width(), 400);
        QVERIFY(area.verticalScrollBar()->maximum() > 0);
    }

    // An item stays on the row while its right edge is within the width. Three items need 100 + 12
    // + 100 + 12 + 100 = 324, and n rows are 30n + 12(n - 1) high, so two rows give 72.
    void flowLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("itemWidths");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        // Items 30 high, 12 apart both ways.
        QTest::newRow("one row") << 400 << QList<int>{100, 100, 100} << QList<QPoint>{{0, 0}, {112, 0}, {224, 0}} << 30;
        QTest::newRow("exactly fits") << 324 << QList<int>{100, 100, 100} << QList<QPoint>{{0, 0}, {112, 0}, {224, 0}}
                                      << 30;
        // One pixel short of 324, so only the third item moves down, to y = 30 + 12 = 42.
        QTest::newRow("wraps") << 323 << QList<int>{100, 100, 100} << QList<QPoint>{{0, 0}, {112, 0}, {0, 42}} << 72;
        QTest::newRow("one per row") << 150 << QList<int>{100, 100, 100} << QList<QPoint>{{0, 0}, {0, 42}, {0, 84}}
                                     << 114;
        // An item that is too wide still takes the first row, with no empty row above it. The next
        // one wraps because 100 + 12 is already past 80.
        QTest::newRow("wider than the row") << 80 << QList<int>{100, 40} << QList<QPoint>{{0, 0}, {0, 42}} << 72;
        QTest::newRow("empty") << 300 << QList<int>{} << QList<QPoint>{} << 0;
    }
    void flowLayout()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, itemWidths);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);
        QWidget host;
        auto *flow = new FlowLayout(12, 12, &host);
        QList<QWidget *> items;
        for (const int itemWidth : itemWidths) {
            auto *item = new QWidget;
            item->setFixedSize(itemWidth, 30);
            flow->addWidget(item);
            items << item;
        }
        QCOMPARE(flow->heightForWidth(width), height);
        // The empty row expects a height of 0; the host is kept at least one pixel high.
        host.resize(width, qMax(height, 1));
        flow->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i)->geometry().topLeft(), positions.at(i));
    }

    // A wrapped row in a scrolling column grows the column: its height follows the width.
    void flowLayoutInAColumn()
    {
        auto *content = new QWidget;
        auto *flow = new FlowLayout(12, 12, content);
        for (int i = 0; i < 4; ++i) {
            auto *item = new QWidget;
            item->setFixedSize(200, 50);
            flow->addWidget(item);
        }
        CenteredColumn column(content, 1000);
        // Four items need 4 * 200 + 3 * 12 = 836, which fits in 1000.
        QCOMPARE(column.layout()->heightForWidth(1000), 50);
        // Two items need 412 and three need 624, so 500 holds two per row.
        QCOMPARE(column.layout()->heightForWidth(500), 50 + 12 + 50);
        // Two items no longer fit in 300, so each has its own row: 200 + 36 = 236.
        QCOMPARE(column.layout()->heightForWidth(300), 4 * 50 + 3 * 12);
    }

    // A dialog's content: the title between its picture and its close icon, the body and any
    // further content below with their gaps, the buttons at the bottom right.
    void dialogCardLayout()
    {
        QWidget dialog;
        DialogCardLayout card(&dialog, 480);
        auto *picture = new QWidget;
        picture->setFixedSize(24, 24);
        auto *close = new QWidget;
        close->setFixedSize(36, 36);
        QLabel *title = card.addHeader({.title = QStringLiteral("Membership required"),
                                        .titleIdentifier = QStringLiteral("x-title"),
                                        .leading = picture,
                                        .close = close,
                                        .spacing = 10});
        QLabel *body = card.addBody(QString(QStringLiteral("A body long enough to wrap. ")).repeated(8), {}, 12);
        auto *rows = new QVBoxLayout;
        auto *extra = new QWidget;
        extra->setFixedHeight(40);
        rows->addWidget(extra);
        card.addLayout(rows, 14);
        FlowLayout *buttons = card.addButtons(20);
        auto *button = new QWidget;
        button->setFixedSize(100, 36);
        buttons->addWidget(button);
        dialog.resize(dialog.sizeHint());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // The card's padding leaves 432 of its 480.
        QCOMPARE(dialog.width(), 480 - 2 * DialogCardLayout::kCardPadding);
        QCOMPARE(title->objectName(), QStringLiteral("x-title"));
        QCOMPARE(title->font().pixelSize(), 18);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(body->textFormat(), Qt::PlainText);
        QVERIFY(body->objectName().isEmpty());
        // Brings every widget into the dialog's coordinates, since geometry() is relative to the
        // direct parent.
        const auto inDialog = [&](QWidget *w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
        QCOMPARE(inDialog(picture).topLeft(), QPoint(0, 0));
        QCOMPARE(inDialog(title).left(), 24 + 10);
        QCOMPARE(inDialog(close).topRight(), QPoint(dialog.width() - 1, 0));
        // QRect::right() is the last pixel inside, so + 1 gives the edge from which the gap of 10
        // is measured. The checks with bottom() below do the same.
        QCOMPARE(inDialog(title).right() + 1 + 10, inDialog(close).left());
        // The header is as tall as the taller of the close icon and the title; the body's gap of
        // 12 follows.
        QCOMPARE(inDialog(body).top(), std::max(36, title->height()) + 12);
        QVERIFY(body->height() > body->fontMetrics().lineSpacing());
        QCOMPARE(inDialog(extra).top(), inDialog(body).bottom() + 1 + 14);
        QCOMPARE(inDialog(button).top(), inDialog(extra).bottom() + 1 + 20);
        QCOMPARE(inDialog(button).right(), dialog.width() - 1);
        QCOMPARE(inDialog(button).bottom(), dialog.height() - 1);
    }

    // A rebuild puts a new scroll area under the same key: it comes back where the old one
    // stood once its content is large enough, and a different key starts at the top.
    void scrollOffsetsSurviveARebuild()
    {
        // Declared before the window, so it outlives the window and the areas the window owns.
        ScrollOffsetStore store;
        QWidget window;
        window.resize(300, 200);
        const auto build = [&](const QString &key, int contentHeight) {
            auto *area = new QScrollArea(&window);
            area->setGeometry(0, 0, 300, 200);
            auto *content = new QWidget;
            content->setFixedSize(280, contentHeight);
            area->setWidget(content);
            store.keep(area, key);
            area->show();
            return area;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollArea *first = build(QStringLiteral("workspace_main_scroll"), 2000);
        first->verticalScrollBar()->setValue(700);
        QCOMPARE(store.offset(QStringLiteral("workspace_main_scroll")).y(), 700);

        // The old area's content goes first (its range shrinks), then the area.
        first->widget()->setFixedSize(280, 100);
        // Content 100 high fits in the area of 200, so the scroll range falls to 0 and the bar
        // with it. That forced move must not replace the stored 700.
        QCoreApplication::processEvents();
        delete first;
        QCOMPARE(store.offset(QStringLiteral("workspace_main_scroll")).y(), 700);

        QScrollArea *second = build(QStringLiteral("workspace_main_scroll"), 150);
        QCoreApplication::processEvents();
        // Content 150 high leaves nothing to scroll, so the bar stays at 0 while the stored offset
        // waits.
        QCOMPARE(second->verticalScrollBar()->value(), 0);
        // The content grows as it is laid out; the offset follows as soon as it fits.
        second->widget()->setFixedSize(280, 2000);
        QTRY_COMPARE(second->verticalScrollBar()->value(), 700);

        // The user scrolls: that is the new offset.
        second->verticalScrollBar()->setValue(120);
        QCOMPARE(store.offset(QStringLiteral("workspace_main_scroll")).y(), 120);

        QScrollArea *other = build(QStringLiteral("workspace_settings_scroll"), 2000);
        QCoreApplication::processEvents();
        QCOMPARE(other->verticalScrollBar()->value(), 0);
        QCOMPARE(second->verticalScrollBar()->value(), 120);
    }

    // While a newer area holds the key, the older one (still alive during the rebuild) does not
    // write over the offset.
    void olderAreaDoesNotWrite()
    {
        ScrollOffsetStore store;
        QScrollArea older;
        older.resize(300, 200);
        auto *olderContent = new QWidget;
        olderContent->setFixedSize(280, 2000);
        older.setWidget(olderContent);
        store.keep(&older, QStringLiteral("k"));
        older.verticalScrollBar()->setValue(500);
        QScrollArea newer;
        newer.resize(300, 200);
        auto *newerContent = new QWidget;
        newerContent->setFixedSize(280, 2000);
        newer.setWidget(newerContent);
        store.keep(&newer, QStringLiteral("k"));
        // No events are processed after keep(), so the offset must already be applied when it
        // returns.
        QCOMPARE(newer.verticalScrollBar()->value(), 500);
        // The older area's bar does move to 0; only the store ignores it.
        older.verticalScrollBar()->setValue(0);
        QCOMPARE(store.offset(QStringLiteral("k")).y(), 500);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestKitLayouts)
#include "tst_kit_layouts.moc"
