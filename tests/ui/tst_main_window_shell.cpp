/*
 * Checks the sidebar, the top bar, the organization entry and the loading skeleton as real widgets
 * inside a running app shell. Tests that need an account build a SessionRig, fill it through
 * signIn and only then create a Host, because the views take the session by reference and must be
 * destroyed before it. Views are added to the Host's page, found again by object name through
 * findButton, and driven with mouse clicks or keys. Callbacks given to the views count or record
 * what was pressed. HeldRefresh keeps the session busy for as long as a test needs that state.
 */
#include "kit_test_helpers.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/ui_rig/fixed_brightness.h"
#include "ui/brand/corvane_brand.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/pill.h"
#include "ui/kit/project_list_loading_skeleton.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/app_sidebar.h"
#include "ui/main_scaffold/shell/downloads_toolbar_button.h"
#include "ui/main_scaffold/shell/sidebar_organization_button.h"
#include "ui/main_scaffold/shell/top_bar.h"
#include "ui/shell/corvane_app.h"
#include "ui/theme/app_colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

using namespace ui;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ui::DesktopSection)

namespace {

// The app shell with an empty page on "/home" that the views under test are made in (they read
// the text table and the theme above them when they are made) and laid out by.
struct Host
{
    // The route builder captures `this` and fills `page` when the app builds the home route, so a
    // Host has to stay at its address, and add() works only once that route has been built.
    explicit Host(Brightness brightness = Brightness::light)
        : provider(brightness)
    {
        CorvaneApp::Options options;
        options.routes.insert(AppRoutes::home, [this](QWidget *parent) {
            page = new QWidget(parent);
            new QVBoxLayout(page);
            return page;
        });
        options.initialRoute = AppRoutes::home;
        options.localizations = lookupAppLocalizations(QLocale(QStringLiteral("en")));
        options.brightnessProvider = &provider;
        // This covers the app as a whole. The sidebar buttons have a switch of their own in
        // AppSidebar::Options, which is how the selection test still gets an animation inside this
        // Host.
        options.reducedMotion = true;
        app = std::make_unique<CorvaneApp>(std::move(options));
        app->resize(1280, 720);
        app->show();
    }

    // Returns the pointer it was given with its own type, so a test can construct, add and keep a
    // view in one expression. The layout makes the page the view's parent, so the page deletes it.
    // The explicit show() makes the view visible at once instead of on a later turn of the event
    // loop, and tests read isVisible() straight afterwards.
    template <typename View>
    View *add(View *view)
    {
        page->layout()->addWidget(view);
        view->show();
        return view;
    }

    const AppLocalizations &texts() const { return app->localizations(); }

    // The app is given this object's address. Members are destroyed in reverse order, so declaring
    // the provider before `app` keeps it alive until the app is gone.
    FixedBrightness provider;
    QWidget *page = nullptr;
    std::unique_ptr<CorvaneApp> app;
};

// Each organization gets an empty project list under its id, so a project request for it has an
// answer. The session is then restored from a stored token instead of through a login. A failing
// QVERIFY returns from this helper only: the test is marked as failed, but the calling function
// goes on.
void signIn(SessionRig &rig, const QJsonArray &organizations)
{
    QHash<QString, QJsonArray> projects;
    for (const QJsonValue &value : organizations)
        projects.insert(value[QStringLiteral("id")].toString(), QJsonArray());
    rig.backend.serveAccount(organizations, projects);
    rig.storeSession(FakeBackend::jwtExpiringIn(3600), std::nullopt);
    awaitTask(rig.session->restoreSession());
    QVERIFY(rig.session->isAuthenticated());
}

// Keeps the session busy with a refresh that the backend holds until release().
struct HeldRefresh
{
    // The server has to stop answering before the refresh starts, or the request could finish. The
    // coroutine runs as soon as it is called, up to its first wait, so the session is already busy
    // when the constructor returns.
    explicit HeldRefresh(SessionRig &rig)
        : rig(rig)
    {
        rig.backend.server.setNeverAnswer(true);
        task.emplace(rig.session->refreshSession());
    }
    // Ends the refresh in a fixed order: the server answers again for later requests, the waiting
    // connection is cut, and the task is awaited until it is over. Resetting `task` makes a second
    // call return at once, so the destructor can follow an explicit release().
    void release()
    {
        if (!task)
            return;
        rig.backend.server.setNeverAnswer(false);
        rig.backend.server.closeAllConnections();
        try {
            awaitTask(std::move(*task));
        } catch (...) {
            // A refresh cut off by the closed connection fails; only its end matters here.
        }
        task.reset();
    }
    // Also runs when a failed check leaves the test early, so the refresh ends while the rig it
    // refers to still exists. For that, a HeldRefresh must be declared after its rig.
    ~HeldRefresh() { release(); }

    SessionRig &rig;
    std::optional<QCoro::Task<void>> task;
};

// Searches all descendants of `root`. The result is null when no button has that object name, and
// the tests use this to prove absence as well as presence.
QAbstractButton *findButton(QWidget *root, const QString &identifier)
{
    return root->findChild<QAbstractButton *>(identifier);
}

// The order matters: the compact form test pairs these by index with its list of labels.
const QStringList kSectionIds{QStringLiteral("local-tab-projects"), QStringLiteral("local-tab-remote-development"),
                              QStringLiteral("local-tab-dev-setup"), QStringLiteral("local-tab-settings")};

} // namespace

class TestMainWindowShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test and each data row. The selection tests expect the
    // projects section to be selected in a new sidebar, so a section stored by an earlier test
    // must not carry over.
    void init() { setPersistedMainScaffoldSection(DesktopSection::projects); }

    // A running count wins over a failure: 2 running plus a failure shows "2" in the normal
    // colour. The "!" with the warning colour appears only when nothing runs. An empty text stands
    // for no badge.
    void downloadsBadge_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        QTest::newRow("three running") << 3 << false << "3" << false;
        QTest::newRow("none running, one failed") << 0 << true << "!" << true;
        QTest::newRow("nothing") << 0 << false << "" << false;
        QTest::newRow("running beats failed") << 2 << true << "2" << false;
        QTest::newRow("many") << 12 << false << "12" << false;
    }

    void downloadsBadge()
    {
        QFETCH(int, active);
        QFETCH(bool, failed);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        const std::optional<DownloadsBadge> expected =
            text.isEmpty() ? std::nullopt : std::optional(DownloadsBadge{text, warning});
        // Inside the class the test slot hides the free function of the same name, so the call
        // needs the `ui::` qualifier.
        QCOMPARE(ui::downloadsBadge(active, failed), expected);

        // The top bar shows it: the pill's text and colour, or no pill at all.
        Host host;
        int opened = 0;
        // The callbacks come in the order search, help, downloads. Only the last one matters here,
        // and the other two stay empty.
        auto *bar = host.add(new TopBar(
            {}, {}, [&] { ++opened; }, host.page));
        bar->setQueueState(active, failed);
        auto *button = qobject_cast<DownloadsToolbarButton *>(findButton(bar, QStringLiteral("nav-tool-download")));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), host.texts().local_install_queue_tooltip());
        Pill *pill = button->badgePill();
        // The pill is read in each row, even the one without a badge: the button keeps it and
        // hides it when there is nothing to show.
        QCOMPARE(pill->isVisible(), expected.has_value());
        if (expected) {
            QCOMPARE(pill->text(), text);
            const AppColorPalette &colors = AppColors::current();
            QCOMPARE(pill->colors().fill, warning ? colors.warning : colors.primary);
            QCOMPARE(pill->colors().text, QColor(Qt::white));
            // At the button's top right corner.
            QCOMPARE(pill->geometry().right(), button->width() - 1);
            QCOMPARE(pill->geometry().top(), 0);
        }
        // The click is made in the row without a badge too, so the button has to open the queue
        // whatever its state.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened, 1);
    }

    void theTopBarsControls()
    {
        Host host;
        int searches = 0;
        int helps = 0;
        auto *bar = host.add(new TopBar([&] { ++searches; }, [&] { ++helps; }, {}, host.page));
        QAbstractButton *search = findButton(bar, QStringLiteral("shell-search-trigger"));
        QAbstractButton *help = findButton(bar, QStringLiteral("shell-help-button"));
        // Both pointers are checked before the clicks, since a missing button would otherwise be
        // dereferenced further down.
        QVERIFY(search && help);
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(searches, 1);
        QCOMPARE(helps, 1);
        // The search takes the width the two buttons leave.
        QVERIFY(search->width() > bar->width() / 2);
    }

    // Each custom control of the sidebar and the top bar reached with Tab draws a ring in the
    // primary colour, and Return presses it as Space does. Assistive tools read its label.
    void keyboardFocusShowsARingAndReturnPresses_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("label");
        // No Host exists while the rows are built, so the English texts are looked up directly.
        // They come from the same lookup that the Host uses, which makes the accessible names
        // comparable.
        const std::shared_ptr<const AppLocalizations> t = lookupAppLocalizations(QLocale(QStringLiteral("en")));
        QTest::newRow("section") << "local-tab-dev-setup" << t->local_tab_dev_setup();
        // The empty label makes the test skip the name check for this row.
        QTest::newRow("organization") << "sidebar-organization-name" << QString();
        QTest::newRow("search") << "shell-search-trigger" << t->corvane_sidebar_search_hint();
        QTest::newRow("downloads") << "nav-tool-download" << t->local_install_queue_tooltip();
        QTest::newRow("help") << "shell-help-button" << t->corvane_nav_help();
    }
    // Both bars are built in each row, and each callback appends an identifier to `pressed`.
    // Comparing with a list of exactly one entry therefore shows that the key press reached the
    // intended control, that it fired once and that the other callbacks stayed silent.
    void keyboardFocusShowsARingAndReturnPresses()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, label);
        SessionRig rig;
        signIn(rig, FakeBackend::defaultOrganizations());
        Host host;
        QStringList pressed;
        host.add(new AppSidebar(
            *rig.session, [&](DesktopSection) { pressed << QStringLiteral("local-tab-dev-setup"); },
            [&] { pressed << QStringLiteral("sidebar-organization-name"); }, {}, host.page));
        host.add(new TopBar([&] { pressed << QStringLiteral("shell-search-trigger"); },
                            [&] { pressed << QStringLiteral("shell-help-button"); },
                            [&] { pressed << QStringLiteral("nav-tool-download"); }, host.page));
        // A widget has keyboard focus only in an active window, so without this wait hasFocus()
        // could stay false however often Tab is pressed.
        host.app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host.app.get()));
        QAbstractButton *control = findButton(host.page, identifier);
        QVERIFY(control);
        if (!label.isEmpty())
            QCOMPARE(control->accessibleName(), label);
        const QColor primary = AppColors::of(control).primary;
        // Measured before the control gets focus, because it may already draw something in the
        // primary colour. Only the increase counts as the ring.
        const int before = kit_test::countNear(kit_test::render(*control), primary, 12);
        // Reached with Tab, as the keyboard does; a click would show no ring.
        for (int i = 0; i < 60 && (i == 0 || !control->hasFocus()); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host.app.get(), Qt::Key_Tab);
        // The loop above presses Tab at least once, even if the control had focus already, and
        // gives up after 60 presses. A control that Tab can't reach fails here instead of looping
        // forever.
        QVERIFY(control->hasFocus());
        const int focused = kit_test::countNear(kit_test::render(*control), primary, 12);
        // Twice the sum of width and height is about the number of pixels in a one pixel outline.
        // A control of 40 by 40 must gain more than 160 pixels, so a small coloured detail would
        // not pass for a ring.
        QVERIFY2(focused > before + 2 * (control->width() + control->height()),
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(focused)));
        QTest::keyClick(control, Qt::Key_Return);
        QTRY_COMPARE(pressed, QStringList{identifier});
    }

    void compactBelow880_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("compact");
        QTest::newRow("900") << 900 << false;
        QTest::newRow("880") << 880 << false;
        QTest::newRow("879") << 879 << true;
        QTest::newRow("870") << 870 << true;
    }

    // The limit itself still counts as full: 880 gives the 272 px sidebar and 879 the 72 px one.
    void compactBelow880()
    {
        QFETCH(int, available);
        QFETCH(bool, compact);
        QCOMPARE(AppSidebar::compactForWidth(available), compact);
        QCOMPARE(AppSidebar::widthFor(compact), compact ? 72 : 272);
    }

    // Full: labels shown, no tooltips, the lockup. Compact: icons only with the labels as
    // tooltips, the logo mark. And back again.
    void theCompactFormShowsIconsAndTheMark()
    {
        SessionRig rig;
        signIn(rig, FakeBackend::defaultOrganizations());
        Host host;
        QList<DesktopSection> chosen;
        auto *sidebar = host.add(new AppSidebar(
            *rig.session, [&](DesktopSection section) { chosen.append(section); }, {}, {}, host.page));
        const AppLocalizations &t = host.texts();
        const QStringList labels{t.local_tab_projects(), t.local_tab_remote_development(), t.local_tab_dev_setup(),
                                 t.local_tab_settings()};
        // Checks one form completely. The caller sets the form with setCompact() first, since only
        // the width is set here, and fixing it stops the page's layout from stretching the
        // sidebar. A failed check returns from the lambda only, so the later steps of the test
        // still run.
        const auto verifyForm = [&](bool compact) {
            sidebar->setFixedWidth(AppSidebar::widthFor(compact));
            QTRY_COMPARE(sidebar->width(), AppSidebar::widthFor(compact));
            QCOMPARE(sidebar->isCompact(), compact);
            for (int i = 0; i < kSectionIds.size(); ++i) {
                auto *button = qobject_cast<SidebarNavButton *>(findButton(sidebar, kSectionIds[i]));
                QVERIFY2(button, qPrintable(kSectionIds[i]));
                // Found by its identifier as object name; assistive tools read the label.
                QCOMPARE(button->accessibleName(), labels[i]);
                auto *label = button->findChild<ElidingLabel *>();
                // The label keeps its text in the compact form and is only hidden, so the text is
                // compared in both forms.
                QCOMPARE(label->text(), labels[i]);
                QCOMPARE(label->isVisible(), !compact);
                QCOMPARE(button->toolTip(), compact ? labels[i] : QString());
                // The compact column has room for the icon only.
                QVERIFY(compact ? button->width() <= 48 : button->width() > 200);
            }
            // Counting shows that the other form's logo is gone and not merely hidden. The full
            // lockup contains a CorvaneLogoMark too, so the compact one is told apart by its
            // object name, and that name must not turn up in the full form.
            QCOMPARE(sidebar->findChildren<CorvaneLogoMark *>(QStringLiteral("sidebarLogoMark")).size(),
                     compact ? 1 : 0);
            QCOMPARE(sidebar->findChildren<CorvaneBrandLockup *>().size(), compact ? 0 : 1);
            // The full form's inline lockup is 32 px high, its logo as high; the compact mark 36.
            if (compact) {
                auto *mark = sidebar->findChild<CorvaneLogoMark *>(QStringLiteral("sidebarLogoMark"));
                QCOMPARE(mark->markSize(), 36.0);
                QCOMPARE(mark->sizeHint().height(), 36);
            } else {
                auto *lockup = sidebar->findChild<CorvaneBrandLockup *>();
                QCOMPARE(lockup->effectiveHeight(), 32.0);
                auto *logo = lockup->findChild<CorvaneLogoMark *>();
                QVERIFY(logo);
                QCOMPARE(logo->markSize(), 32.0);
                QCOMPARE(lockup->sizeHint().height(), 32);
            }
            QAbstractButton *organization = findButton(sidebar, QStringLiteral("sidebar-organization-name"));
            QVERIFY(organization);
            QCOMPARE(organization->toolTip(), t.corvane_tooltip_switch_org());
            // The full entry holds two labels, the caption and the organization's name. The
            // compact one has neither, yet its button keeps the same object name and tooltip.
            QCOMPARE(organization->findChildren<ElidingLabel *>().size(), compact ? 0 : 2);
        };
        // Going from full to compact and back on the same sidebar also catches widgets, tooltips
        // or hidden labels left over from the previous form.
        verifyForm(false);
        sidebar->setCompact(true);
        verifyForm(true);
        sidebar->setCompact(false);
        verifyForm(false);

        QTest::mouseClick(findButton(sidebar, QStringLiteral("local-tab-dev-setup")), Qt::LeftButton);
        QCOMPARE(chosen, QList<DesktopSection>{DesktopSection::devSetup});
        // The tap reports the section; what is selected is the main window's to say.
        QVERIFY(sidebar->navButton(DesktopSection::projects)->isSelected());
        QVERIFY(!sidebar->navButton(DesktopSection::devSetup)->isSelected());
    }

    void switchingSectionsAnimatesOnlyTheNewOne_data()
    {
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    // Moves the selection from projects to remote development and follows selectionValue(), which
    // goes from 0.0 for unselected to 1.0 for selected. Only the button being selected may take
    // time over it.
    void switchingSectionsAnimatesOnlyTheNewOne()
    {
        QFETCH(bool, reducedMotion);
        SessionRig rig;
        signIn(rig, FakeBackend::defaultOrganizations());
        Host host;
        AppSidebar::Options options;
        // Long enough that the value is still below 1.0 when it is read right after the change,
        // and short enough for QTRY_COMPARE to see the end.
        options.navButton.selectDuration = 300ms;
        options.navButton.reducedMotion = reducedMotion;
        auto *sidebar = host.add(new AppSidebar(*rig.session, {}, {}, options, host.page));
        SidebarNavButton *projects = sidebar->navButton(DesktopSection::projects);
        SidebarNavButton *remote = sidebar->navButton(DesktopSection::remoteDevelopment);
        // The section selected at the start has its full value at once, with no animation on
        // creation.
        QCOMPARE(projects->selectionValue(), 1.0);
        QCOMPARE(remote->selectionValue(), 0.0);

        QList<qreal> seen;
        auto *animation = remote->findChild<QVariantAnimation *>();
        // The animation object is expected in both rows, so reduced motion shows in the values and
        // not in a missing animation.
        QVERIFY(animation);
        connect(animation, &QVariantAnimation::valueChanged, [&] { seen.append(remote->selectionValue()); });
        sidebar->setSelectedSection(DesktopSection::remoteDevelopment);
        QVERIFY(remote->isSelected());
        QVERIFY(!projects->isSelected());
        QVERIFY(remote->isChecked());
        // The old one drops at once in either case.
        QCOMPARE(projects->selectionValue(), 0.0);
        // With reduced motion the value has to be final as soon as setSelectedSection() returns,
        // so it is compared without waiting. Otherwise it must start below 1.0 and get there while
        // the event loop runs.
        if (reducedMotion) {
            QCOMPARE(remote->selectionValue(), 1.0);
        } else {
            QVERIFY(remote->selectionValue() < 1.0);
            QTRY_COMPARE(remote->selectionValue(), 1.0);
            // It passed through values in between on its way.
            QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](qreal t) { return t > 0.0 && t < 1.0; }));
        }

        // Deselecting a button mid-animation also jumps.
        sidebar->setSelectedSection(DesktopSection::settings);
        // No events are processed between these two calls, so in the motion row the settings
        // button has only just started when it loses the selection again.
        sidebar->setSelectedSection(DesktopSection::projects);
        QCOMPARE(sidebar->navButton(DesktopSection::settings)->selectionValue(), 0.0);
        QCOMPARE(remote->selectionValue(), 0.0);
    }

    void withoutAnOrganizationTheEntryOpensTheSwitcherEvenWhileBusy_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }

    void withoutAnOrganizationTheEntryOpensTheSwitcherEvenWhileBusy()
    {
        QFETCH(bool, compact);
        SessionRig rig;
        // An account without organizations leaves nothing to select, and the entry then shows a
        // button under another object name. Exactly one of the two names may be found at a time.
        signIn(rig, QJsonArray());
        QVERIFY(!rig.session->selectedOrganization());
        Host host;
        int taps = 0;
        auto *entry = host.add(new SidebarOrganizationButton(
            *rig.session, compact, [&] { ++taps; }, host.page));
        QAbstractButton *button = findButton(entry, QStringLiteral("sidebar-no-org"));
        QVERIFY(button);
        QVERIFY(!findButton(entry, QStringLiteral("sidebar-organization-name")));
        const QString text = host.texts().corvane_sidebar_no_org_selected();
        QCOMPARE(button->accessibleName(), text);
        // The compact form has no room for the text, so it moves to the tooltip. The accessible
        // name is the same in both forms.
        if (compact)
            QCOMPARE(button->toolTip(), text);
        else
            QCOMPARE(button->findChild<ElidingLabel *>()->text(), text);

        HeldRefresh held(rig);
        QVERIFY(rig.session->isBusy());
        // The button is looked up again because the entry may have rebuilt its content when the
        // session became busy, which would leave the earlier pointer dangling.
        QTest::mouseClick(findButton(entry, QStringLiteral("sidebar-no-org")), Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // The counterpart of the previous test: with an organization selected, a click during a
    // refresh must do nothing, and the same click must work once the refresh has ended.
    void whileTheSessionIsBusyTheOrganizationDoesNotTap()
    {
        SessionRig rig;
        signIn(rig, FakeBackend::defaultOrganizations());
        Host host;
        int taps = 0;
        auto *entry = host.add(new SidebarOrganizationButton(
            *rig.session, false, [&] { ++taps; }, host.page));
        QAbstractButton *button = findButton(entry, QStringLiteral("sidebar-organization-name"));
        QVERIFY(button);
        QVERIFY(!findButton(entry, QStringLiteral("sidebar-no-org")));
        const QStringList texts{entry->findChild<ElidingLabel *>(QStringLiteral("sidebarOrganizationCaption"))->text(),
                                entry->findChild<ElidingLabel *>(QStringLiteral("sidebarOrganizationLabel"))->text()};
        QCOMPARE(texts,
                 (QStringList{host.texts().corvane_sidebar_active_org(), rig.session->selectedOrganization()->name}));

        {
            // The inner block sets the length of the busy phase: leaving it runs the destructor,
            // which ends the refresh before the checks below.
            HeldRefresh held(rig);
            QVERIFY(rig.session->isBusy());
            QTest::mouseClick(findButton(entry, QStringLiteral("sidebar-organization-name")), Qt::LeftButton);
            QCOMPARE(taps, 0);
        }
        // The refresh was cut off, not completed. The session must still leave its busy state and
        // keep the selected organization, or the button clicked next would not be found.
        QVERIFY(!rig.session->isBusy());
        QTest::mouseClick(findButton(entry, QStringLiteral("sidebar-organization-name")), Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void theSkeletonsColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cardWidth");
        QTest::newRow("639: one") << 639 << 1 << 639.0;
        QTest::newRow("640: two") << 640 << 2 << 314.0;
        // A card's width is what remains after the 12 px gaps, divided by the columns: (999 - 12)
        // / 2 = 493.5. Three columns have two gaps, hence the 24 in the next row.
        QTest::newRow("999: two") << 999 << 2 << 493.5;
        QTest::newRow("1000: three") << 1000 << 3 << (1000.0 - 24.0) / 3.0;
    }

    void theSkeletonsColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(qreal, cardWidth);
        QCOMPARE(ProjectListLoadingSkeleton::columnsForWidth(width), columns);
        QCOMPARE(ProjectListLoadingSkeleton::cardWidthFor(width), cardWidth);

        // Four cards laid out at that width: `columns` to a row, 12 px apart, the row filling
        // the width.
        Host host;
        auto *skeleton = new ProjectListLoadingSkeleton(4, ShimmerScope::Options{1h, true}, host.page);
        // The skeleton is placed by hand and not through Host::add(), because the page's layout
        // would give it a width of its own.
        skeleton->setGeometry(0, 0, width, 800);
        skeleton->show();
        QTRY_COMPARE(skeleton->width(), width);
        // Lets pending layout requests run, so the cards have their final places before their
        // geometry is read.
        QCoreApplication::processEvents();
        const QList<QWidget *> cards = skeleton->cards();
        QCOMPARE(cards.size(), 4);
        for (int i = 0; i < cards.size(); ++i) {
            const QRect card = cards[i]->geometry();
            QVERIFY2(qAbs(card.width() - cardWidth) <= 1.0, qPrintable(QString::number(card.width())));
            // Rounding the index down to a multiple of `columns` gives the first card of the row.
            // With 3 columns, card 2 is compared with card 0, and card 3 with itself as the start
            // of the second row.
            QCOMPARE(card.top(), cards[(i / columns) * columns]->geometry().top());
            // QRect::right() is the last column inside the rectangle, hence the extra 1. At 640 px
            // the first card ends at 313 and the second starts at 326: 326 - 313 - 1 = 12.
            if (i % columns > 0)
                QCOMPARE(card.left() - cards[i - 1]->geometry().right() - 1, 12);
            if (i >= columns)
                QCOMPARE(card.top() - cards[i - columns]->geometry().bottom() - 1, 12);
        }
        // The last card of the first row must end exactly at the edge, so pixels lost by rounding
        // a width such as 493.5 may not pile up as a margin.
        QCOMPARE(cards[columns - 1]->geometry().right(), width - 1);
    }
};

QTEST_MAIN(TestMainWindowShell)
#include "tst_main_window_shell.moc"
