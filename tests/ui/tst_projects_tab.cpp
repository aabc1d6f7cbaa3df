// The projects tab and its dialogs: the grid rule, a card per project state, the grid's
// repaints, the details dialog's groups, the missing-tools and membership dialogs.
#include "app_shell_host.h"
#include "support/await_task.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/pill.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/projects/missing_dev_tools_dialog.h"
#include "ui/projects/project_actions.h"
#include "ui/projects/project_details_dialog.h"
#include "ui/projects/project_membership_dialog.h"
#include "ui/projects/projects_tab.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ui;
using core::WorkspaceHealth;

// Drives the projects tab and its dialogs through real widgets: it feeds them made-up projects,
// clicks buttons found by object name, and compares geometry, events, pixels and recorded calls.
// The tab tests build a TabFixture whose callbacks note what was asked for; layout can still be
// pending after setInputs, so sizes are first read through retrying checks. The dialog tests start
// a coroutine that stays pending while its dialog is open, inspect the card, press one way out and
// then await the answer. Columns fetched by name must match the names and types in the _data
// function beside each test.
Q_DECLARE_METATYPE(core::WorkspaceHealth)
Q_DECLARE_METATYPE(std::optional<ui::MissingDevToolsDialogResult>)

namespace {

// Top-level window and source of texts in one object. The locale is fixed to English, so that the
// texts compared do not depend on the language of the machine that runs the tests.
class Scope : public QWidget, public l10n::LocalizationScope
{
public:
    Scope()
        : m_table(lookupAppLocalizations(QLocale(QStringLiteral("en"))))
    {
        // Wide enough for three columns of cards, and taller than the tab placed in it (900
        // against 800), so the two heights can be told apart.
        resize(1100, 900);
    }
    const AppLocalizations &localizations() const override { return *m_table; }
    // Shared ownership keeps the table alive for as long as the scope hands out references to it.
    // localizations() dereferences it unchecked, so the lookup must have found a table.
    std::shared_ptr<const AppLocalizations> m_table;
};

// The expected texts for comparisons. The table is looked up on the first call and then held until
// the program ends, so references to it stay valid across tests.
const AppLocalizations &english()
{
    static const std::shared_ptr<const AppLocalizations> table = lookupAppLocalizations(QLocale(QStringLiteral("en")));
    return *table;
}

// Builds a complete project from its slug: "shop" gets the id "id-shop", the name "Shop" and the
// path "/work/acme/shop". Tests rely on these patterns when they look up cards by id, so a change
// here reaches many of them.
core::WorkspaceProject project(const QString &slug, WorkspaceHealth health = WorkspaceHealth::ready,
                               const QString &description = {})
{
    core::WorkspaceProject p;
    p.id = QStringLiteral("id-") + slug;
    p.name = slug.left(1).toUpper() + slug.mid(1);
    p.slug = slug;
    p.description = description;
    p.health = health;
    p.accessLevel = QStringLiteral("developer");
    p.gitlabGroupPath = QStringLiteral("acme/") + slug;
    p.localPath = QStringLiteral("/work/acme/") + slug;
    // One repository is a git clone and the other is not, so by default a project is half cloned,
    // whatever its health says.
    p.repositories << core::WorkspaceRepository{QStringLiteral("app"), p.localPath + QStringLiteral("/app"), true}
                   << core::WorkspaceRepository{QStringLiteral("api"), p.localPath + QStringLiteral("/api"), false};
    return p;
}

// A tab in a shown window, with every callback recorded. The callbacks capture this, so a fixture
// must stay where it was built and must not be copied or moved.
struct TabFixture
{
    Scope scope;
    // Ids in the order of the calls, one entry per call, so a button that fires twice shows up as
    // a second entry.
    QList<QString> opened;
    QList<QString> details;
    int creates = 0;
    ProjectsTab *tab;

    TabFixture()
    {
        ProjectsTabActions actions;
        actions.open = [this](const core::WorkspaceProject &p) { opened << p.id; };
        actions.details = [this](const core::WorkspaceProject &p) { details << p.id; };
        actions.createProject = [this] { ++creates; };
        // The actions are handed over at construction, so all three callbacks must be set before
        // this line.
        tab = new ProjectsTab(actions, true, &scope);
        // 1100 px lies above the 1000 px limit for three columns; tests that need another column
        // count resize the tab themselves.
        tab->resize(1100, 800);
        scope.show();
    }

    // Inputs with an organization and a default tool whose icon exists. Pass false for
    // organization to get the state without one, even when projects are given.
    ProjectsTabInputs inputs(const QList<core::WorkspaceProject> &projects, bool organization = true)
    {
        ProjectsTabInputs in;
        in.hasOrganization = organization;
        in.snapshot.projects = projects;
        in.defaultTool = core::ProjectLaunchToolOption{QStringLiteral("Cursor"), QStringLiteral("cursor"),
                                                       QStringLiteral("assets/tech-icons/cursor.png")};
        return in;
    }

    // False both for a widget that was never built and for one that is hidden, so a negated check
    // accepts either. Visibility is asked relative to the scope and so does not depend on whether
    // the window itself is on screen.
    bool shown(const QString &name) const
    {
        QWidget *widget = tab->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(&scope);
    }
};

// Searches all levels below root and returns null when nothing matches. It matches the type too: a
// QToolButton of the same name is not found.
QPushButton *button(QWidget *root, const QString &name)
{
    return root->findChild<QPushButton *>(name);
}

} // namespace

class TestProjectsTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the data functions, so the optional answer type is registered by the time a
    // column of that type is filled.
    void initTestCase() { qRegisterMetaType<std::optional<MissingDevToolsDialogResult>>(); }

    // Rows sit on both sides of each limit: 639 and 640 for the second column, 999 and 1000 for
    // the third.
    void gridMetrics_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        QTest::newRow("639") << 639.0 << 1 << 639.0;
        // Two columns share what one 12 px gap leaves: (640 - 12) / 2 = 314.
        QTest::newRow("640") << 640.0 << 2 << 314.0;
        QTest::newRow("999") << 999.0 << 2 << 493.5;
        // Three columns have two gaps, hence 24: (1000 - 24) / 3 is about 325.33. The width is not
        // rounded to whole pixels, and QCOMPARE compares doubles with a tolerance.
        QTest::newRow("1000") << 1000.0 << 3 << (1000.0 - 24) / 3;
    }
    void gridMetrics()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, cardWidth);
        const ProjectGridMetrics metrics = ProjectGridMetrics::forWidth(width);
        QCOMPARE(metrics.columns, columns);
        QCOMPARE(metrics.cardWidth, cardWidth);
        // The box does not grow evenly with the height: from 400 to 700 it gains 200, from 700 to
        // 1000 only 80.
        QCOMPARE(emptyProjectsBoxHeight(400), 280);
        QCOMPARE(emptyProjectsBoxHeight(700), 480);
        QCOMPARE(emptyProjectsBoxHeight(1000), 560);
    }

    // A card per project state: whether Open clones first, its two buttons, and that it looks
    // the same whatever the state or the clone state of its repositories: the card shows the
    // icon, the name and the description only.
    void cardPerHealth_data()
    {
        QTest::addColumn<WorkspaceHealth>("health");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("clonesFirst");
        QTest::newRow("ready") << WorkspaceHealth::ready << true << false;
        // Health alone does not decide: a project reported as ready still has to be cloned when
        // its folder is not on disk.
        QTest::newRow("ready, folder gone") << WorkspaceHealth::ready << false << true;
        QTest::newRow("needs clone") << WorkspaceHealth::needsClone << false << true;
        QTest::newRow("needs bootstrap") << WorkspaceHealth::needsBootstrap << true << false;
    }
    void cardPerHealth()
    {
        QFETCH(WorkspaceHealth, health);
        QFETCH(bool, folderExists);
        QFETCH(bool, clonesFirst);
        QTemporaryDir root;
        // The blanks around the description are there for the check at the end, which expects them
        // trimmed.
        core::WorkspaceProject p = project(QStringLiteral("shop"), health, QStringLiteral("  The shop  "));
        // Moved into the temporary folder so that the test decides whether the path exists. The
        // "shop" folder is missing until mkpath creates it.
        p.localPath = root.path() + QStringLiteral("/shop");
        if (folderExists)
            QDir().mkpath(p.localPath);
        // The same project, ready and with every repository cloned, in a second tab.
        core::WorkspaceProject plain = p;
        // Health and clone flags are the only differences from p. The id stays the same, so p.id
        // finds the card in both tabs.
        plain.health = WorkspaceHealth::ready;
        for (core::WorkspaceRepository &repository : plain.repositories)
            repository.isGitRepository = true;
        TabFixture fx;
        TabFixture reference;
        fx.tab->setInputs(fx.inputs({p}));
        reference.tab->setInputs(reference.inputs({plain}));
        ProjectOverviewCard *card = fx.tab->cardFor(p.id);
        ProjectOverviewCard *plainCard = reference.tab->cardFor(p.id);
        QVERIFY(card && plainCard);
        QCOMPARE(card->objectName(), QStringLiteral("local-project-shop"));
        // Asks the rule itself and not the card, since the card must not show the difference.
        QCOMPARE(ProjectActions::projectNeedsClone(p), clonesFirst);
        // The height the card asks for is compared first; it does not depend on the layout having
        // run.
        QCOMPARE(card->heightForWidth(340), plainCard->heightForWidth(340));
        // Waits for the grid to place the card. Three columns in 1100 px give (1100 - 24) / 3,
        // about 358 px, so a width above 300 means the card has its real size.
        QTRY_VERIFY(card->width() > 300);
        QCOMPARE(card->size(), plainCard->size());
        // Compares every pixel, so any badge, colour or text that depends on the state fails here.
        // The sizes must match first, as images of different sizes are never equal.
        QCOMPARE(card->grab().toImage(), plainCard->grab().toImage());

        QPushButton *more = button(card, QStringLiteral("local-project-shop-details"));
        // The cast yields null for a button of another class as well as for a missing one; the
        // check below covers both.
        auto *open = qobject_cast<ProjectOpenButton *>(button(card, QStringLiteral("local-project-shop-open")));
        QVERIFY(more && open);
        QCOMPARE(more->text(), english().corvane_sidebar_section_more());
        QCOMPARE(open->text(), english().local_action_open());
        // The two buttons share the card's width equally.
        QTRY_VERIFY(qAbs(more->width() - open->width()) <= 1);
        QTest::mouseClick(open, Qt::LeftButton);
        QTest::mouseClick(more, Qt::LeftButton);
        // Each list holds exactly one id, which shows that the clicks reached their own callback
        // once and did not also trigger the other.
        QCOMPARE(fx.opened, QStringList{p.id});
        QCOMPARE(fx.details, QStringList{p.id});
        // The trimmed description.
        QCOMPARE(card->shownName(), QStringLiteral("Shop"));
        // The description comes back as the lines the card draws. This one is short enough for a
        // single line.
        QCOMPARE(card->shownDescription(), QStringList{"The shop"});
    }

    // Whether the button shows the tool's own picture depends on whether its asset can be loaded.
    // Without one it must still have a picture, so it is never left blank.
    void openShowsTheDefaultToolOrAPlayIcon()
    {
        TabFixture fx;
        ProjectsTabInputs in = fx.inputs({project(QStringLiteral("shop"))});
        fx.tab->setInputs(in);
        auto *open = fx.tab->findChild<ProjectOpenButton *>(QStringLiteral("local-project-shop-open"));
        QVERIFY(open->showsToolPicture());
        // The project stays the same and only the icon path changes. The button pointer from
        // before is used again afterwards, which works because the tab keeps the card of a known
        // id.
        in.defaultTool.iconAssetPath = QStringLiteral("assets/tech-icons/none-such.png");
        fx.tab->setInputs(in);
        QVERIFY(!open->showsToolPicture());
        QVERIFY(!open->picture().isNull());
    }

    // One tab goes through the states in turn: no organization, no projects, projects. Each step
    // therefore also checks that the panel of the step before has gone.
    void tabStates()
    {
        TabFixture fx;
        // No organization: its panel, even with projects in the snapshot.
        fx.tab->setInputs(fx.inputs({project(QStringLiteral("shop"))}, false));
        // The missing organization wins over the projects: the snapshot holds "shop", yet no card
        // is shown.
        QVERIFY(fx.shown(QStringLiteral("local-projects-no-organization")));
        QVERIFY(!fx.shown(QStringLiteral("local-projects-grid")));
        // The tab has no field of its own: the cards are all of the snapshot's projects.
        QVERIFY(fx.tab->findChildren<QLineEdit *>().isEmpty());
        QVERIFY(fx.tab->shownProjectIds().isEmpty());

        fx.tab->setInputs(fx.inputs({}));
        QVERIFY(!fx.shown(QStringLiteral("local-projects-no-organization")));
        QVERIFY(fx.shown(QStringLiteral("local-projects-empty")));
        // The box takes its height from the window (900) and not from the tab (800); the rule
        // given the tab's height could lead to another result.
        QCOMPARE(fx.tab->findChild<QWidget *>(QStringLiteral("local-projects-empty"))->height(),
                 emptyProjectsBoxHeight(fx.scope.height()));
        QTest::mouseClick(button(fx.tab, QStringLiteral("local-projects-create")), Qt::LeftButton);
        QCOMPARE(fx.creates, 1);

        fx.tab->setInputs(fx.inputs({project(QStringLiteral("b")), project(QStringLiteral("a"))}));
        QVERIFY(!fx.shown(QStringLiteral("local-projects-empty")));
        // "b" comes before "a" on purpose: the tab keeps the snapshot's order and does not sort.
        QCOMPARE(fx.tab->shownProjectIds(), QStringList({"id-b", "id-a"}));
    }

    // Cards are kept by project id and refilled; gone projects lose theirs; the grid lays them
    // out in the columns of its width.
    void rebuildKeepsCardsAndLaysOutTheGrid()
    {
        TabFixture fx;
        QList<core::WorkspaceProject> projects;
        for (const char *slug : {"a", "b", "c", "d"})
            projects << project(QString::fromLatin1(slug));
        // The first card with a description: its row is taller than the cards beside it need.
        projects[0].description = QStringLiteral("The first project of the organization, with a description "
                                                 "long enough for two lines beside its icon");
        fx.tab->setInputs(fx.inputs(projects));
        ProjectOverviewCard *b = fx.tab->cardFor(QStringLiteral("id-b"));
        ProjectOverviewCard *d = fx.tab->cardFor(QStringLiteral("id-d"));
        // Filling a card with what it already holds must return false, the sign that nothing
        // changed.
        QVERIFY(!b->setInputs({projects[1], std::nullopt, fx.tab->inputs().defaultTool}));
        // Confirms that the first card really asks for more height than its neighbour; without
        // that the button check further down would prove nothing.
        QVERIFY(fx.tab->cardFor(QStringLiteral("id-a"))->heightForWidth(360) > b->heightForWidth(360));

        // The geometry below is valid only after the grid has taken the full width of the tab, so
        // this wait has to come first.
        QTRY_COMPARE(fx.tab->grid()->width(), 1100);
        QCOMPARE(fx.tab->grid()->metrics().columns, 3);
        const QRect first = fx.tab->cardFor(QStringLiteral("id-a"))->geometry();
        // QRect::right() is the last pixel inside the card, so + 1 gives the first one beyond it,
        // and the gap starts there. The same holds for bottom() on the next line.
        QCOMPARE(b->geometry().left(), first.right() + 1 + ProjectGridMetrics::kSpacing);
        // With three columns the fourth card, "d", opens the second row, so its top follows from
        // the height of the first row.
        QCOMPARE(d->geometry().top(), first.bottom() + 1 + ProjectGridMetrics::kSpacing);
        // A card in a row with a taller one keeps its buttons at its bottom.
        QCOMPARE(b->findChild<QPushButton *>(QStringLiteral("local-project-b-open"))->geometry().bottom(),
                 b->height() - 1 - 16);

        // QPointer turns null when the widget is deleted, so the test can see the deletion without
        // touching a dead pointer.
        const QPointer<ProjectOverviewCard> gone(fx.tab->cardFor(QStringLiteral("id-c")));
        projects.removeAt(2);
        // With "c" removed, index 1 is still "b". Its name changes while its id does not, so the
        // same card must be refilled and not replaced.
        projects[1].name = QStringLiteral("Bee");
        fx.tab->setInputs(fx.inputs(projects));
        QCOMPARE(fx.tab->cardFor(QStringLiteral("id-b")), b);
        QCOMPARE(b->shownName(), QStringLiteral("Bee"));
        // Retried, because the deletion may not happen until the event loop runs.
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(fx.tab->shownProjectIds(), QStringList({"id-a", "id-b", "id-d"}));
        // One column below 640 px.
        fx.tab->resize(600, 800);
        QTRY_COMPARE(fx.tab->grid()->metrics().columns, 1);
        QCOMPARE(d->geometry().left(), 0);
        QCOMPARE(d->geometry().width(), fx.tab->grid()->width());
    }

    // A rebuild touches only the cards it shows or hides: a card that keeps its place is
    // neither moved nor shown again, and when the set stays as it was nothing is repainted.
    // A card's hover repaints only around that card.
    void rebuildTouchesOnlyWhatChanges()
    {
        // Seven cards in three columns make rows of three, three and one. The last, "golf", is
        // alone in its row, so it can leave and return without moving any other card.
        TabFixture fx;
        QList<core::WorkspaceProject> projects;
        for (const char *slug : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"})
            projects << project(QString::fromLatin1(slug), WorkspaceHealth::ready,
                                QStringLiteral("Service of the shop"));
        projects.last().description = QStringLiteral("Shop blog");
        fx.tab->setInputs(fx.inputs(projects));
        // A window that is not yet exposed gets no paint events, and the checks for missing
        // repaints would then pass without proving anything.
        QVERIFY(QTest::qWaitForWindowExposed(&fx.scope));
        QTRY_COMPARE(fx.tab->grid()->metrics().columns, 3);

        // Notes the paint, move, resize, show and hide events of each watched card, in order of
        // arrival.
        struct Tally : QObject
        {
            QHash<QObject *, QList<QEvent::Type>> events;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                const QEvent::Type type = event->type();
                if (type == QEvent::Paint || type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                    type == QEvent::Hide)
                    events[watched] << type;
                // False lets the event travel on to the card; the filter listens and must not
                // change what it measures.
                return false;
            }
        };
        Tally tally;
        QHash<QString, ProjectOverviewCard *> cards;
        for (const core::WorkspaceProject &p : projects) {
            cards.insert(p.slug, fx.tab->cardFor(p.id));
            cards[p.slug]->installEventFilter(&tally);
        }
        // Gives posted layout requests and repaints time to arrive. Without it the tally would be
        // read too early and "nothing happened" would hold by accident.
        const auto settle = [] {
            QTest::qWait(20);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };
        const auto eventsOf = [&](const char *slug) {
            // value() gives an empty list for a card without events and adds no entry, which the
            // check on the tally's size needs. The card is looked up at each call, so a card
            // replaced in the map is followed.
            return tally.events.value(cards.value(QString::fromLatin1(slug)));
        };
        // Paint is left out on purpose: when the set of cards changes, a card that stays in place
        // may still be repainted.
        const auto placedAgain = [&](const char *slug) {
            const QList<QEvent::Type> events = eventsOf(slug);
            return events.contains(QEvent::Move) || events.contains(QEvent::Resize) || events.contains(QEvent::Show) ||
                events.contains(QEvent::Hide);
        };
        // The first layout and painting must be over and forgotten before counting starts.
        settle();
        tally.events.clear();

        // The same projects again: no card is touched or repainted.
        fx.tab->setInputs(fx.inputs(projects));
        settle();
        QCOMPARE(fx.tab->shownProjectIds().size(), 7);
        // Even one paint event on one card would create an entry, so zero rules out repaints as
        // well as moves.
        QCOMPARE(tally.events.size(), 0);

        // The last row leaves: only its card is hidden.
        fx.tab->setInputs(fx.inputs(projects.mid(0, 6)));
        settle();
        QCOMPARE(fx.tab->shownProjectIds().size(), 6);
        // The comparison is exact: one hide and nothing else. The card may already be deleted
        // here; its pointer serves just as a key and is not dereferenced.
        QCOMPARE(eventsOf("golf"), QList<QEvent::Type>{QEvent::Hide});
        for (const char *slug : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"})
            QVERIFY2(!placedAgain(slug), slug);
        // Cleared so that the old hide is not counted in the next step, where a new card might
        // even get the address of the deleted one.
        tally.events.clear();

        // It comes back (a new card) and is painted; the others stay where they are.
        fx.tab->setInputs(fx.inputs(projects));
        // The map must point to the new card before eventsOf("golf") is asked again. The filter
        // goes on after setInputs, so events sent during that call are missed; hence the checks
        // for visibility and a later paint, not for a show event.
        cards[QStringLiteral("golf")] = fx.tab->cardFor(QStringLiteral("id-golf"));
        cards[QStringLiteral("golf")]->installEventFilter(&tally);
        settle();
        QVERIFY(cards[QStringLiteral("golf")]->isVisible());
        QVERIFY(eventsOf("golf").contains(QEvent::Paint));
        for (const char *slug : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"})
            QVERIFY2(!placedAgain(slug), slug);
        tally.events.clear();

        // The pointer over a card of the first row: it and its shadow are repainted, the card
        // two rows down is not. (Not the first card: the pointer may rest in its corner.)
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // Sent straight to the card, so the real pointer does not move and no position on the
        // screen matters.
        QCoreApplication::sendEvent(cards[QStringLiteral("bravo")], &enter);
        QVERIFY(cards[QStringLiteral("bravo")]->isHovered());
        settle();
        QVERIFY(eventsOf("bravo").contains(QEvent::Paint));
        QVERIFY(eventsOf("golf").isEmpty());
    }

    // A card repainted a strip at a time (a neighbour's shadow, a dialog over it) paints the
    // same pixels as in one go: no text that reaches into a strip is left out of it.
    void cardPaintsTheSameInStrips()
    {
        TabFixture fx;
        // Four repeats make the description fill two lines, so that the strips below cut through
        // text. The check on its size makes sure of it.
        ProjectsTabInputs in =
            fx.inputs({project(QStringLiteral("shop"), WorkspaceHealth::needsClone,
                               QString(QStringLiteral("The web shop for our customers. ")).repeated(4))});
        fx.tab->setInputs(in);
        ProjectOverviewCard *card = fx.tab->cardFor(QStringLiteral("id-shop"));
        QTRY_VERIFY(card->width() > 300);
        QVERIFY(card->shownDescription().size() == 2);
        // Every image starts fully transparent. A new QImage holds undefined pixels, and spots
        // that the card leaves unpainted would otherwise differ at random.
        const auto blank = [card] {
            QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        };
        QImage whole = blank();
        card->render(&whole);
        QImage strips = blank();
        // render() puts the upper left corner of the region at the given offset, so both use the
        // same top: the strip at 10 covers rows 10 to 14 and lands there. With a fixed offset all
        // strips would pile up at the top. The last strip may reach past the card's edge.
        for (int top = 0; top < card->height(); top += 5)
            card->render(&strips, QPoint(0, top), QRegion(0, top, card->width(), 5));
        QImage columns = blank();
        // The same across the width: strips of 7 px cut through single letters and not just
        // through lines.
        for (int left = 0; left < card->width(); left += 7)
            card->render(&columns, QPoint(left, 0), QRegion(left, 0, 7, card->height()));
        QCOMPARE(strips, whole);
        QCOMPARE(columns, whole);
    }

    // The details dialog: its groups in order, disabled links without a GitLab group, no web
    // front-end entry without one, and a button closes the dialog before its action runs.
    void detailsDialog_data()
    {
        QTest::addColumn<QString>("groupPath");
        QTest::addColumn<bool>("webFrontend");
        QTest::newRow("with GitLab group and front end") << "acme/shop" << true;
        // Two blanks instead of an empty path: a group made of spaces must count as none, as the
        // trimmed test below has it.
        QTest::newRow("blank group, no front end") << "  " << false;
    }
    void detailsDialog()
    {
        QFETCH(QString, groupPath);
        QFETCH(bool, webFrontend);
        kit_test::AppShellHost shell;
        core::WorkspaceProject p = project(QStringLiteral("shop"));
        p.gitlabGroupPath = groupPath;
        const bool hasGroup = !groupPath.trimmed().isEmpty();
        QStringList ran;
        // The callbacks hold references to locals of this test, so the dialog must be finished
        // before the test returns; awaiting the task near the end sees to that.
        ProjectDetailsActions actions;
        actions.clone = [&] { ran << QStringLiteral("clone"); };
        actions.copyPath = [&] { ran << QStringLiteral("copy"); };
        actions.openInFileManager = [&] { ran << QStringLiteral("explorer"); };
        actions.openInTerminal = [&] { ran << QStringLiteral("terminal"); };
        actions.launch = [&](const ProjectToolState &tool) { ran << tool.launchId; };
        // Without a group both GitLab callbacks stay unset, and the dialog must then keep their
        // buttons but disable them. An unset web front-end callback removes its entry altogether.
        if (hasGroup) {
            actions.openGitlab = [&] { ran << QStringLiteral("gitlab"); };
            actions.openRepository = [&](const QString &name) { ran << name; };
        }
        if (webFrontend)
            actions.openInWebFrontend = [&] { ran << QStringLiteral("web"); };
        // A QCoro task runs at once up to its first suspension, so the dialog is already up when
        // the call returns. The task must be kept, as it is awaited later.
        QCoro::Task<void> showing = showProjectDetailsDialog(p, std::nullopt, projectToolsInDialogOrder(), actions,
                                                             shell.app->navigator().dialogHost());
        QWidget *card = shell.find(QStringLiteral("local-project-details-dialog"));
        QVERIFY(card);
        // At most 640 px wide, plus the card's 1 px outline on either side.
        QVERIFY2(card->width() <= 642, qPrintable(QString::number(card->width())));

        // findChildren follows the order in which children were added, so this reads the order of
        // construction, not positions on the screen.
        QStringList order;
        for (auto *b : card->findChild<QWidget *>(QStringLiteral("local-project-details-open-with"))
                           ->findChildren<MiniActionButton *>())
            order << b->text();
        QCOMPARE(order,
                 QStringList({"IntelliJ IDEA Ultimate Edition", "VS Code", "Claude Code Desktop", "ChatGPT Desktop",
                              "Cursor", "Antigravity", "Claude Code CLI", "Codex CLI"}));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("local-project-details-open-with-title"))->text(),
                 QStringLiteral("Öffnen mit"));
        // "app" is the name of the first repository that project() builds; the button's object
        // name ends with it.
        QCOMPARE(card->findChild<MiniActionButton *>(QStringLiteral("local-action-open-repository-app"))->isEnabled(),
                 hasGroup);
        QCOMPARE(card->findChild<MiniActionButton *>(QStringLiteral("local-action-open-gitlab"))->isEnabled(),
                 hasGroup);
        QCOMPARE(card->findChild<MiniActionButton *>(QStringLiteral("local-action-open-in-application-corvane")) !=
                     nullptr,
                 webFrontend);

        QTest::mouseClick(card->findChild<MiniActionButton *>(QStringLiteral("local-action-open-with-code")),
                          Qt::LeftButton);
        // Exactly one entry, so the click launched the chosen tool and ran none of the other
        // actions.
        QCOMPARE(ran, QStringList{"code"});
        // Returns once the dialog's coroutine has ended. The open dialogs are counted only after
        // that, when closing is complete.
        awaitTask(std::move(showing));
        QCOMPARE(shell.openDialogs(), 0);
    }

    // The combinations of the missing-tools dialog and the answer of each way out.
    void missingToolsDialog_data()
    {
        QTest::addColumn<bool>("forClone");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("allowProceed");
        QTest::addColumn<bool>("withTools");
        QTest::addColumn<bool>("launchLabel");
        QTest::addColumn<QString>("press");
        // An empty answer and "dismissed" are different results: the close button gives
        // "dismissed", a click outside gives no value.
        QTest::addColumn<std::optional<MissingDevToolsDialogResult>>("answer");
        using R = MissingDevToolsDialogResult;
        QTest::newRow("open, proceed") << false << false << true << true << true << "local-missing-tools-proceed"
                                       << std::optional<R>(R::proceedAnyway);
        QTest::newRow("clone with name, setup")
            << true << true << true << true << false << "local-missing-tools-open-dev-setup"
            << std::optional<R>(R::openDevSetup);
        QTest::newRow("clone without name, close")
            << true << false << true << true << false << "local-missing-tools-close" << std::optional<R>(R::dismissed);
        // The sparsest case: no tools, so the one row comes from the launch label.
        QTest::newRow("no proceed, only the launch row, outside")
            << false << false << false << false << true << "outside" << std::optional<R>();
        // A project name without the clone flag must not bring up the clone text; the body needs
        // both.
        QTest::newRow("name without clone flag")
            << false << true << false << true << false << "local-missing-tools-open-dev-setup"
            << std::optional<R>(R::openDevSetup);
    }
    void missingToolsDialog()
    {
        QFETCH(bool, forClone);
        QFETCH(bool, named);
        QFETCH(bool, allowProceed);
        QFETCH(bool, withTools);
        QFETCH(bool, launchLabel);
        QFETCH(QString, press);
        QFETCH(std::optional<MissingDevToolsDialogResult>, answer);
        const AppLocalizations &t = english();
        kit_test::AppShellHost shell;
        MissingDevToolsDialogInputs inputs;
        if (withTools) {
            core::DeveloperToolStatus fvm;
            fvm.executable = QStringLiteral("fvm");
            fvm.name = QStringLiteral("Flutter (fvm)");
            fvm.installHint = QStringLiteral("Flutter-Versionen pro Projekt");
            fvm.infoText = QStringLiteral("Nur über die Kommandozeile");
            // A copy, so both tools carry an install hint as well as an information text, and the
            // row has to choose between them by installEnabled.
            core::DeveloperToolStatus locked = fvm;
            locked.executable = QStringLiteral("idea");
            locked.name = QStringLiteral("IntelliJ");
            locked.installEnabled = false;
            // The order counts: the text checks below read tools[0] as "fvm" and tools[1] as
            // "idea".
            inputs.tools << fvm << locked;
        }
        if (launchLabel)
            inputs.launchToolLabel = QStringLiteral("VS Code");
        if (named)
            inputs.projectName = QStringLiteral("Shop");
        inputs.forClone = forClone;
        inputs.allowProceedAnyway = allowProceed;
        QCoro::Task<std::optional<MissingDevToolsDialogResult>> showing =
            showMissingDevToolsDialog(inputs, shell.app->navigator().dialogHost());
        QWidget *card = shell.find(QStringLiteral("local-missing-tools-dialog"));
        QVERIFY(card);
        // At most 480 px wide, plus the card's 1 px outline on either side.
        QVERIFY2(card->width() <= 482, qPrintable(QString::number(card->width())));

        const QString body = card->findChild<QLabel *>(QStringLiteral("local-missing-tools-body"))->text();
        QCOMPARE(body, forClone && named ? t.local_missing_tools_clone_body("Shop") : t.local_missing_tools_body());
        // One row per tool plus one for the launch label: 2 + 1 = 3 in the first case, 0 + 1 = 1
        // in the one without tools.
        QCOMPARE(card->findChildren<MissingDevToolRow *>().size(), (withTools ? 2 : 0) + (launchLabel ? 1 : 0));
        if (withTools) {
            // An installable tool shows its install hint, one that is not its information text.
            const auto text = [&](const QString &id) {
                // Rows are named after the tool's executable, not its display name. Neither lookup
                // is checked for null, so a renamed row ends in a crash and not in a failed
                // comparison.
                return card->findChild<QWidget *>(QStringLiteral("local-missing-tool-") + id)
                    ->findChild<QLabel *>(QStringLiteral("local-missing-tool-text"))
                    ->text();
            };
            QCOMPARE(text("fvm"), LocalClientMessages::localizedToolInstallHint(t, inputs.tools[0]));
            QCOMPARE(text("idea"), LocalClientMessages::localizedToolInfoText(t, inputs.tools[1]));
            // Without this, both comparisons could pass on one shared text and say nothing about
            // the choice.
            QVERIFY(text("fvm") != text("idea"));
        }
        if (launchLabel)
            QCOMPARE(card->findChild<QWidget *>(QStringLiteral("local-missing-tool-launch"))
                         ->findChild<QLabel *>(QStringLiteral("local-missing-tool-text"))
                         ->text(),
                     t.local_missing_tools_launch_tool_hint("VS Code"));
        QPushButton *proceed = button(card, QStringLiteral("local-missing-tools-proceed"));
        QPushButton *setup = button(card, QStringLiteral("local-missing-tools-open-dev-setup"));
        QCOMPARE(proceed != nullptr, allowProceed);
        // Only the setup button and, where allowed, the proceed button may be QPushButtons. The
        // close button must be of another class, or the count would be off by one.
        QCOMPARE(card->findChildren<QPushButton *>().size(), allowProceed ? 2 : 1);
        if (proceed)
            QCOMPARE(proceed->text(),
                     forClone ? t.local_missing_tools_clone_anyway() : t.local_missing_tools_open_anyway());
        QCOMPARE(setup->text(),
                 forClone ? t.local_missing_tools_install_action() : t.local_missing_tools_open_dev_setup());

        // "outside" is not an object name but stands for a click on the widget behind the card,
        // near its upper left corner, where the card must not reach.
        if (press == QLatin1String("outside"))
            QTest::mouseClick(card->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(card->findChild<QAbstractButton *>(press), Qt::LeftButton);
        // The task is moved away here and cannot be awaited again, so each row presses one way out
        // only.
        QCOMPARE(awaitTask(std::move(showing)), answer);
        QCOMPARE(shell.openDialogs(), 0);
    }

    void membershipDialog_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<std::optional<bool>>("answer");
        // Three outcomes: true for managing users, false for cancel and the close icon, no value
        // for a click outside. Callers can thus tell a refusal from a click beside the dialog.
        QTest::newRow("manage users") << "local-clone-membership-required-cta" << std::optional<bool>(true);
        QTest::newRow("cancel") << "local-clone-membership-required-cancel" << std::optional<bool>(false);
        QTest::newRow("close icon") << "local-clone-membership-required-close" << std::optional<bool>(false);
        QTest::newRow("outside") << "outside" << std::optional<bool>();
    }
    void membershipDialog()
    {
        QFETCH(QString, press);
        QFETCH(std::optional<bool>, answer);
        kit_test::AppShellHost shell;
        QCoro::Task<std::optional<bool>> showing =
            showProjectMembershipDialog(QStringLiteral("Shop"), shell.app->navigator().dialogHost());
        QWidget *card = shell.find(QStringLiteral("local-clone-membership-required-dialog"));
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("local-clone-membership-required-body"))->text(),
                 english().local_clone_membership_required_body("Shop"));
        // The close icon says Cancel, as it answers like Cancel.
        QCOMPARE(card->findChild<QToolButton *>(QStringLiteral("local-clone-membership-required-close"))->toolTip(),
                 english().corvane_action_cancel());
        if (press == QLatin1String("outside"))
            QTest::mouseClick(card->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(card->findChild<QAbstractButton *>(press), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(showing)), answer);
    }

    // Pins order, launch id and icon of each launcher as one list. The order is the one in which
    // the details dialog shows its buttons: the second row, "code", is its "VS Code".
    void launcherTable()
    {
        QStringList rows;
        // A launcher without an icon would read "id|-", so a lost asset shows up in the comparison
        // instead of throwing.
        for (const ProjectToolState &tool : projectToolsInDialogOrder())
            rows << tool.launchId + u'|' + tool.assetPath.value_or(QStringLiteral("-"));
        QCOMPARE(rows,
                 QStringList({"idea|assets/tech-icons/intellij-idea.png", "code|assets/tech-icons/vscode.png",
                              "claude-desktop|assets/tech-icons/claude-code.png",
                              "codex-desktop|assets/tech-icons/codex.png", "cursor|assets/tech-icons/cursor.png",
                              "antigravity|assets/tech-icons/antigravity.png",
                              "claude|assets/tech-icons/claude-code.png", "codex|assets/tech-icons/codex.png"}));
        // A tool that is not in the launcher table has no icon path at all; the answer is an empty
        // optional, not an empty string.
        QCOMPARE(launcherAssetPath(QStringLiteral("git")), std::nullopt);
    }
};

QTEST_MAIN(TestProjectsTab)
#include "tst_projects_tab.moc"
