/*
 * Checks that a search query filters a list of targets and that the search dialog hands back the
 * target the user taps. The matching function and the dialog are compared on the same rows, so the
 * two must agree. The other tests open the dialog in an application shell, find its widgets by
 * object name, send them keys and clicks, and then await the pending task, which yields the chosen
 * target or nothing. Object names and tile numbers are thus part of what is tested.
 */
#include "app_shell_host.h"
#include "support/await_task.h"
#include "support/ui_rig/fixed_brightness.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/search/search_dialog.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

using namespace ui;

namespace {

// Leaves the documentation flag and the ids at their defaults; callers set what makes a target
// special.
SearchTarget target(const QString &title, const QString &subtitle, DesktopSection section = DesktopSection::projects)
{
    SearchTarget value;
    value.title = title;
    value.subtitle = subtitle;
    value.section = section;
    return value;
}

// A section, the documentation, a project (subtitle: its local path) and an organization.
QList<SearchTarget> sampleTargets()
{
    SearchTarget docs =
        target(QStringLiteral("Documentation"), QStringLiteral("Opens in your browser."), DesktopSection::settings);
    docs.documentation = true;
    // The path holds "acme" in lower case and the organization below has "Acme" in its title, so
    // one query can hit the first by subtitle and the second by title.
    SearchTarget project =
        target(QStringLiteral("Shop Frontend"), QStringLiteral("C:\\Users\\Dev\\Documents\\Corvane\\acme\\shop-web"));
    project.projectId = QStringLiteral("p1");
    SearchTarget organization =
        target(QStringLiteral("Acme GmbH"), QStringLiteral("Organization"), DesktopSection::settings);
    organization.organizationId = QStringLiteral("o1");
    // The order matters: the tests expect filtered titles in this order and take the organization
    // by index 3.
    return {target(QStringLiteral("Projects"), QStringLiteral("Switch to the projects section")), docs, project,
            organization};
}

QStringList titlesOf(const QList<SearchTarget> &targets)
{
    QStringList titles;
    for (const SearchTarget &t : targets)
        titles << t.title;
    return titles;
}

// Looks widgets up anew on each call instead of keeping pointers, because the dialog and its tiles
// come and go during a test.
struct Shell : kit_test::AppShellHost
{
    SearchDialog *dialog() const { return app->findChild<SearchDialog *>(); }
    // Gives null both for a tile that does not exist and for one that is hidden, so a test can use
    // the result as "result n is in view".
    QAbstractButton *tile(int n) const
    {
        auto *tile = app->findChild<QAbstractButton *>(QStringLiteral("local-search-result-") + QString::number(n));
        return tile && tile->isVisible() ? tile : nullptr;
    }
    // Tiles that exist and are shown: the list keeps only those in view.
    int visibleTiles() const
    {
        // Adding the bool counts one per match; the name prefix leaves out buttons that are not
        // result tiles.
        int count = 0;
        for (const QAbstractButton *button : app->findChildren<QAbstractButton *>())
            count += button->objectName().startsWith(QLatin1String("local-search-result-")) && button->isVisible();
        return count;
    }
    // Without a position QTest would click the centre of the barrier; this point lies near its top
    // left corner.
    void tapOutside() const
    {
        QTest::mouseClick(app->findChild<QWidget *>(QStringLiteral("corvaneDialogBarrier")), Qt::LeftButton, {},
                          QPoint(3, 3));
    }
};

} // namespace

class TestSearchDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the test of the same name without "_data" and runs that test once
    // per row. The column names must match those given to QFETCH.
    void aQueryMatchesTitlesAndSubtitlesInListOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        const QStringList all{"Projects", "Documentation", "Shop Frontend", "Acme GmbH"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("spaces only") << "   " << all;
        // Surrounding spaces are dropped and case is ignored: "  ACME " finds the project through
        // its path and the organization through its title.
        QTest::newRow("capitals, title and path in any case") << "  ACME " << QStringList{"Shop Frontend", "Acme GmbH"};
        QTest::newRow("project by its name") << "shop front" << QStringList{"Shop Frontend"};
        QTest::newRow("project by its local path") << "acme\\shop" << QStringList{"Shop Frontend"};
        QTest::newRow("inside a word") << "rgani" << QStringList{"Acme GmbH"};
        // The organization's title has no "o"; it matches through the capital in its subtitle
        // "Organization".
        QTest::newRow("several in order") << "o" << all;
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void aQueryMatchesTitlesAndSubtitlesInListOrder()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        QCOMPARE(titlesOf(matchSearchTargets(sampleTargets(), query)), titles);

        // The dialog shows the same as the function.
        Shell shell;
        // Built directly, without showSearchDialog, since this test compares only the filtered
        // content and awaits no choice.
        auto *dialog = new SearchDialog(sampleTargets(), shell.app.get());
        dialog->searchField()->setText(query);
        QCOMPARE(dialog->shownTitles(), titles);
        QCOMPARE(dialog->showsNoResults(), titles.isEmpty());
    }

    void typingFiltersAndATapChoosesThatTarget()
    {
        Shell shell;
        auto pending = showSearchDialog(QPointer<QWidget>(shell.app.get()), sampleTargets());
        QTRY_VERIFY(shell.dialog());
        SearchDialog *dialog = shell.dialog();
        QVERIFY(shell.app->findChild<QWidget *>(QStringLiteral("local-search-dialog")));
        QCOMPARE(dialog->searchField()->objectName(), QStringLiteral("local-search-field"));
        // The field must take focus by itself, so that the user can type at once.
        QTRY_VERIFY(dialog->searchField()->hasFocus());
        QCOMPARE(dialog->searchField()->placeholderText(), shell.app->localizations().local_search_hint());
        QCOMPARE(shell.visibleTiles(), 4);

        QTest::keyClicks(dialog->searchField(), QStringLiteral("zzz"));
        auto *noResults = shell.app->findChild<QWidget *>(QStringLiteral("local-search-no-results"));
        QVERIFY(noResults->isVisible());
        QCOMPARE(shell.app->findChild<QLabel *>(QStringLiteral("local-search-no-results-text"))->text(),
                 shell.app->localizations().local_search_no_results());
        // Checked without waiting: tiles that no longer match have to vanish with the keystroke,
        // whereas growing back needs a new layout.
        QCOMPARE(shell.visibleTiles(), 0);

        dialog->searchField()->clear();
        QVERIFY(!noResults->isVisible());
        QCOMPARE(dialog->shownTitles(), titlesOf(sampleTargets()));
        // The list grows back once the card is laid out again.
        QTRY_VERIFY(shell.tile(3));
        QCOMPARE(shell.tile(3)->accessibleName(), QStringLiteral("Acme GmbH"));
        // QLabel's default format guesses whether a text is markup. Plain text shows names and
        // paths literally, whatever characters they hold.
        for (const QLabel *label : shell.app->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);

        // Tile numbers follow the results shown: the only match is tile 0.
        QTest::keyClicks(dialog->searchField(), QStringLiteral("gmbh"));
        QCOMPARE(shell.visibleTiles(), 1);
        QTest::mouseClick(shell.tile(0), Qt::LeftButton);
        // Awaiting consumes the task, so pending must not be used after this line.
        const std::optional<SearchTarget> chosen = awaitTask(std::move(pending));
        QVERIFY(chosen);
        QCOMPARE(*chosen, sampleTargets().at(3));
        QTRY_COMPARE(shell.openDialogs(), 0);
    }

    void enterChoosesNothingAndATapOutsideGivesNoResult()
    {
        Shell shell;
        auto pending = showSearchDialog(QPointer<QWidget>(shell.app.get()), sampleTargets());
        QTRY_VERIFY(shell.dialog());
        QLineEdit *field = shell.dialog()->searchField();
        QTest::keyClicks(field, QStringLiteral("shop"));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        // Lets the event loop run, so that a choice wrongly made by either Enter key would have
        // arrived before the next check.
        QTest::qWait(20);
        QVERIFY(!pending.isReady());
        QCOMPARE(shell.openDialogs(), 1);

        shell.tapOutside();
        // Dismissing still completes the task, with an empty optional, so a caller that awaits it
        // is not left hanging.
        QCOMPARE(awaitTask(std::move(pending)), std::nullopt);
        QTRY_COMPARE(shell.openDialogs(), 0);
    }

    // With 1000 targets a tile for each would be costly. The test checks that only a few exist as
    // shown widgets at either end of the list, and that tile numbers still equal result indexes
    // after scrolling.
    void aLongListKeepsOnlyTheTilesInViewAndScrollsToTheEnd()
    {
        QList<SearchTarget> targets;
        for (int i = 0; i < 1000; ++i)
            targets << target(QStringLiteral("Project %1").arg(i), QStringLiteral("C:\\work\\project-%1").arg(i));
        Shell shell;
        auto pending = showSearchDialog(QPointer<QWidget>(shell.app.get()), targets);
        QTRY_VERIFY(shell.dialog());
        auto *list = shell.app->findChild<QAbstractScrollArea *>(QStringLiteral("local-search-results"));
        QVERIFY(list->height() <= 320);
        QVERIFY(shell.visibleTiles() > 0);
        QVERIFY(shell.visibleTiles() <= 8);

        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // Read right after the scroll bar moves, with no wait: the tiles must be swapped within
        // that call.
        QVERIFY(shell.tile(999));
        QVERIFY(!shell.tile(0));
        QVERIFY(shell.visibleTiles() <= 8);
        // The last tile ends at the list's bottom edge, not below it.
        QCOMPARE(shell.tile(999)->geometry().bottom(), list->viewport()->height() - 1);

        QTest::keyClicks(shell.dialog()->searchField(), QStringLiteral("project-99"));
        // Only the subtitles contain the hyphen. "project-99" matches number 99 and the ten from
        // 990 to 999, which makes 11, so tile 0 is Project 99 and tile 1 is Project 990.
        QCOMPARE(shell.dialog()->shownTitles().size(), 11);
        QTRY_VERIFY(shell.tile(1));
        QCOMPARE(shell.tile(0)->accessibleName(), QStringLiteral("Project 99"));
        QTest::mouseClick(shell.tile(1), Qt::LeftButton);
        const std::optional<SearchTarget> chosen = awaitTask(std::move(pending));
        QVERIFY(chosen);
        QCOMPARE(chosen->title, QStringLiteral("Project 990"));
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestSearchDialog)
#include "tst_search_dialog.moc"
