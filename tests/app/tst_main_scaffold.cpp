/*
 * Runs the main window inside a UiRig and checks where it leads: pane states, tool check, sidebar
 * width, search, project links, tray requests and deep links. Most tests open the home route, wait
 * for the first snapshot, act through the scaffold, a button or an injected signal, and then read
 * back the selected section or the session's organization. The tests share process-wide state: the
 * di container, the persisted section, the URL opener's handler and the build settings. The
 * section is reset before each test, while the handler and the settings are put back by the tests
 * that replace them. Work that ends later is awaited or polled with the event loop running.
 */
#include "core/deeplink/corvane_deep_link_service.h"
#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "core/settings/build_settings.h"
#include "core/tray/tray_icon_service.h"
#include "platform/url_opener.h"
#include "remote/agent/workspace_agent_service.h"
#include "support/await_task.h"
#include "support/ui_rig/ui_rig.h"
#include "tooling/developer_workspace_service.h"
#include "ui/kit/popup_menu.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/main_scaffold/search/search_dialog.h"
#include "ui/main_scaffold/shell/app_sidebar.h"
#include "ui/main_scaffold/workspace_pane.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/shell/route_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using core::di;
using ui::DesktopSection;
using ui::MainScaffold;
using ui::WorkspacePaneState;

// QTest keeps data columns by meta type, so these declarations let the _data slots use the types
// as columns. The macro specialises a global Qt template and therefore has to stand outside any
// namespace.
Q_DECLARE_METATYPE(ui::WorkspacePaneInputs)
Q_DECLARE_METATYPE(ui::WorkspacePaneState)
Q_DECLARE_METATYPE(ui::DesktopSection)
Q_DECLARE_METATYPE(core::TrayNavigationTarget)

namespace {

// Polls for the main window, because the route may build it after open() has returned. Gives null
// after 200 rounds without one, so callers check the result before using it.
MainScaffold *scaffoldOf(ui::CorvaneApp &app)
{
    MainScaffold *scaffold = nullptr;
    // The lookup comes before the wait, so a window that is already there costs no delay.
    for (int i = 0; i < 200 && !scaffold; ++i) {
        scaffold = app.findChild<MainScaffold *>();
        if (!scaffold)
            UiRig::settle(10);
    }
    return scaffold;
}

// Opens the main window signed in and waits for the first snapshot.
MainScaffold *openLoaded(UiRig &rig, QSize size = {1280, 720})
{
    // The language is fixed to English because tests compare visible titles such as "Projects" and
    // "Dev setup".
    ui::CorvaneApp &app = rig.open(ui::AppRoutes::home, ui::Brightness::light, QStringLiteral("en"), size);
    MainScaffold *scaffold = scaffoldOf(app);
    if (scaffold) {
        // Waits for at most 500 rounds. The window is returned even if no snapshot has come by
        // then, so a non-null result promises a window and not a loaded one.
        for (int i = 0; i < 500 && !scaffold->snapshotHolder().snapshot(); ++i)
            UiRig::settle(10);
    }
    return scaffold;
}

// Opens the search by its shortcut and not by a call, so the key binding is part of what is
// tested. Null means that no dialog appeared within 100 rounds.
ui::SearchDialog *openSearchDialog(ui::CorvaneApp &app, MainScaffold &scaffold)
{
    // The key goes to the scaffold itself, whichever widget has the focus.
    QTest::keyClick(&scaffold, Qt::Key_K, Qt::ControlModifier);
    for (int i = 0; i < 100; ++i) {
        if (auto *dialog = app.findChild<ui::SearchDialog *>())
            return dialog;
        UiRig::settle(10);
    }
    return nullptr;
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the slot of the
// same name. Apart from paneStates, every test builds its own UiRig as a local, so the window and
// its session end with that test or row.
class TestMainScaffold : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before each test function and each data row. The section is kept outside the
    // window, so without the reset theSectionOutlivesTheWindow would leave the settings selected
    // for the tests after it.
    void init() { ui::setPersistedMainScaffoldSection(DesktopSection::projects); }

    // As the row names show, the flags after the section are, in order: snapshot present, initial
    // load, reload running, reload is quiet, error stored. A row that sets the third and fourth is
    // thus a quiet reload.
    void paneStates_data()
    {
        QTest::addColumn<ui::WorkspacePaneInputs>("inputs");
        QTest::addColumn<WorkspacePaneState>("state");
        QTest::addColumn<bool>("bar");
        using I = ui::WorkspacePaneInputs;
        const auto S = DesktopSection::projects;
        const auto R = DesktopSection::remoteDevelopment;
        QTest::newRow("initial load, projects")
            << I{S, false, true, false, false, false} << WorkspacePaneState::skeleton << false;
        // Differs from the row above in the section alone: projects load behind a skeleton, remote
        // development behind a spinner.
        QTest::newRow("initial load, remote")
            << I{R, false, true, false, false, false} << WorkspacePaneState::spinner << false;
        QTest::newRow("visible reload, nothing yet")
            << I{S, false, false, true, false, false} << WorkspacePaneState::skeleton << false;
        // The failed panel needs a stored error with neither a snapshot nor a running load.
        QTest::newRow("failed") << I{S, false, false, false, false, true} << WorkspacePaneState::loadFailed << false;
        // A quiet retry over a stored error shows a spinner, not the failed panel.
        QTest::newRow("failed, quiet retry")
            << I{S, false, false, true, true, true} << WorkspacePaneState::spinner << false;
        // With no snapshot, no load and no error the pane still waits with a spinner and does not
        // claim a failure.
        QTest::newRow("nothing at all") << I{S, false, false, false, false, false} << WorkspacePaneState::spinner
                                        << false;
        QTest::newRow("snapshot") << I{S, true, false, false, false, false} << WorkspacePaneState::content << false;
        // The one row with a reload bar: it takes both a snapshot to keep on screen and a reload
        // that is not quiet.
        QTest::newRow("snapshot, visible reload")
            << I{S, true, false, true, false, false} << WorkspacePaneState::content << true;
        QTest::newRow("snapshot, quiet reload")
            << I{S, true, false, true, true, false} << WorkspacePaneState::content << false;
        // A snapshot outranks an error, so content that has been loaded stays on screen after a
        // later failure.
        QTest::newRow("snapshot with an old error")
            << I{S, true, false, false, false, true} << WorkspacePaneState::content << false;
        // Both the initial load and the error are set here, to show that the settings ignore the
        // state of the snapshot altogether.
        QTest::newRow("settings needs no snapshot")
            << I{DesktopSection::settings, false, true, false, false, true} << WorkspacePaneState::settings << false;
    }

    // Both functions under test depend on the inputs alone, so no rig or window is needed.
    void paneStates()
    {
        QFETCH(ui::WorkspacePaneInputs, inputs);
        QFETCH(WorkspacePaneState, state);
        QFETCH(bool, bar);
        QCOMPARE(ui::workspacePaneState(inputs), state);
        QCOMPARE(ui::showsReloadBar(inputs), bar);
    }

    void theLoadFailedPanelOffersReloadAndLogin()
    {
        UiRig rig;
        QVERIFY(rig.isReady());
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        // The real pane serves just to find the parent under which a second pane is built.
        auto *pane = scaffold->findChild<ui::WorkspacePane *>();
        int reloads = 0;
        int logins = 0;
        ui::WorkspacePane::Actions actions;
        // The callbacks count into locals of this test, so the pane must not call them after it
        // returns.
        actions.reload = [&reloads] { ++reloads; };
        actions.goToLogin = [&logins] { ++logins; };
        // A separate pane can be put into the failed state directly, without a backend that fails.
        // Its parent owns it, so the test does not delete it.
        auto *failed = new ui::WorkspacePane(actions, {.reducedMotion = true}, pane->parentWidget());
        // The German text in an English window shows that the message is displayed as it was
        // passed in and not translated.
        failed->show({.hasError = true}, std::nullopt, QStringLiteral("Backend nicht erreichbar"));
        QCOMPARE(failed->state(), WorkspacePaneState::loadFailed);
        auto *error = failed->findChild<QWidget *>(QStringLiteral("workspace-load-failed-error"));
        // isVisibleTo asks about the box relative to the pane, so the answer does not depend on
        // whether the pane itself is on screen.
        QVERIFY(error && error->isVisibleTo(failed));
        QCOMPARE(error->findChild<QLabel *>()->text(), QStringLiteral("Backend nicht erreichbar"));
        // click() runs the connected handlers before it returns, so the counters can be compared
        // without waiting.
        failed->findChild<QPushButton *>(QStringLiteral("workspace-load-failed-reload"))->click();
        failed->findChild<QPushButton *>(QStringLiteral("workspace-load-failed-login"))->click();
        QCOMPARE(reloads, 1);
        QCOMPARE(logins, 1);
        // Without a text there is no empty box.
        failed->show({.hasError = true}, std::nullopt, QStringLiteral("  "));
        // Two spaces count as no text. The pointer from the first show() is used again, so the box
        // has to stay the same widget and merely be hidden.
        QVERIFY(!error->isVisibleTo(failed));
    }

    // Covers the start on a computer where no earlier tool check has left a result: the check
    // fills the window first and the shell follows by itself.
    void withoutACacheOnlyTheToolCheckShows()
    {
        UiRig::Options options;
        // The options are read when the rig is built, so this has to be set before the constructor
        // runs.
        options.seedToolCache = false;
        UiRig rig(options);
        QVERIFY(rig.isReady());
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::home);
        // openLoaded() would wait for a snapshot and could come back after the check has ended, so
        // the window is fetched without that wait.
        MainScaffold *scaffold = scaffoldOf(app);
        QVERIFY(scaffold);
        QCOMPARE(scaffold->currentView(), MainScaffold::View::toolCheck);
        // The sidebar already exists during the check and is just kept hidden.
        QVERIFY(!scaffold->findChild<ui::AppSidebar *>()->isVisibleTo(scaffold));
        QVERIFY(scaffold->findChild<QWidget *>(QStringLiteral("workspace_tool_check")));
        // The check's end (the scripted runner finds no program) leads to the shell.
        QTRY_COMPARE_WITH_TIMEOUT(scaffold->currentView(), MainScaffold::View::shell, 20000);
        // The shell may show before its data is there, so the snapshot gets a wait of its own
        // before the next line dereferences it.
        QTRY_VERIFY_WITH_TIMEOUT(scaffold->snapshotHolder().snapshot().has_value(), 20000);
        // The list has entries even though no program was found: missing tools are listed as well.
        QVERIFY(!scaffold->snapshotHolder().snapshot()->tools.isEmpty());
    }

    // The two widths lie close to the limit on either side, 900 above and 870 below 880, so a
    // limit that moves by more than a few pixels fails here.
    void theSidebarTurnsCompactBelow880()
    {
        UiRig rig;
        MainScaffold *scaffold = openLoaded(rig, {900, 700});
        QVERIFY(scaffold);
        auto *sidebar = scaffold->findChild<ui::AppSidebar *>();
        QVERIFY(!scaffold->isSidebarCompact());
        QCOMPARE(sidebar->width(), 272);
        // The app window is resized and not the scaffold, so the new width arrives through the
        // layout, which the settle below lets run.
        rig.app()->resize(870, 700);
        UiRig::settle();
        QVERIFY(scaffold->isSidebarCompact());
        QCOMPARE(sidebar->width(), 72);
    }

    // Logs out and signs in again within one rig, so that a second main window has to pick up the
    // section the first one left.
    void theSectionOutlivesTheWindow()
    {
        UiRig rig;
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        QCOMPARE(scaffold->selectedSection(), DesktopSection::projects);
        scaffold->selectDesktopSection(DesktopSection::settings);
        QCOMPARE(scaffold->paneState(), WorkspacePaneState::settings);
        // Logout from the settings' user menu.
        scaffold->findChild<ui::MenuButton *>(QStringLiteral("local-settings-user-menu"))->click();
        // The menu entry is searched for from the app, since a popup need not be a child of the
        // scaffold. It may appear a moment after the click, hence the retry.
        QTRY_VERIFY(rig.app()->findChild<QPushButton *>(QStringLiteral("local-settings-logout")));
        rig.app()->findChild<QPushButton *>(QStringLiteral("local-settings-logout"))->click();
        // Reaching the sign-in route shows that the logout is through. The old scaffold pointer is
        // not used after this.
        QTRY_COMPARE(rig.app()->routeHost().currentRouteName(), ui::AppRoutes::signIn);

        // Signs in without the sign-in screen. The token and the session type have to be stored
        // first, because restoreSession() builds the session from what it finds there. The token
        // runs for another 3600 seconds, so it has not expired when it is read.
        awaitTask(rig.secrets.write(QStringLiteral("corvane_access_token"), FakeBackend::jwtExpiringIn(3600)));
        rig.keyValues.setValue(QStringLiteral("corvane_session_type"), QStringLiteral("oidc"));
        awaitTask(di.get<core::AuthSessionService>().restoreSession());
        MainScaffold *again = openLoaded(rig);
        QVERIFY(again);
        // init() had set projects, so the settings can have come only from the choice made in the
        // first window.
        QCOMPARE(again->selectedSection(), DesktopSection::settings);
    }

    // Fixes the order of the targets, on which the indexes in choosingASearchTargetGoesThere_data
    // rely.
    void controlKOpensTheSearchOverEveryTarget()
    {
        UiRig rig;
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        const QList<ui::SearchTarget> targets = scaffold->searchTargets();
        QStringList titles;
        for (const ui::SearchTarget &target : targets)
            titles << target.title;
        // Five fixed targets, the snapshot's projects, then the organizations, each in order.
        QCOMPARE(
            titles.mid(0, 5),
            (QStringList{QStringLiteral("Projects"), QStringLiteral("Remote development"), QStringLiteral("Dev setup"),
                         QStringLiteral("Settings"), QStringLiteral("Documentation")}));
        // The documentation entry is marked by a flag of its own, and
        // theDocumentationTargetAsksBeforeOpening reaches it by the same index 4.
        QVERIFY(targets.at(4).documentation);
        const QList<core::WorkspaceProject> &projects = scaffold->snapshotHolder().snapshot()->projects;
        // With three projects after the five fixed targets, the organizations start at index 5 + 3
        // = 8.
        QCOMPARE(projects.size(), 3);
        for (int i = 0; i < projects.size(); ++i) {
            QCOMPARE(targets.at(5 + i).title, projects.at(i).name);
            QCOMPARE(targets.at(5 + i).subtitle, projects.at(i).localPath);
            QCOMPARE(targets.at(5 + i).projectId, std::optional(projects.at(i).id));
        }
        // mid(8) runs to the end of the list, so this also shows that nothing follows the four
        // organizations.
        QCOMPARE(titles.mid(8),
                 (QStringList{QStringLiteral("Acme Software GmbH"), QStringLiteral("Northwind Labs"),
                              QStringLiteral("Globex Corporation International Holdings"), QStringLiteral("Initech")}));
        QCOMPARE(targets.at(8).organizationId, std::optional<QString>(QStringLiteral("o1")));

        ui::SearchDialog *dialog = openSearchDialog(*rig.app(), *scaffold);
        QVERIFY(dialog);
        // Held down, the key does not stack a second search over the first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        // A second dialog would need a moment to appear. Without this wait the count below could
        // be taken too early and pass.
        UiRig::settle();
        QCOMPARE(rig.app()->findChildren<ui::SearchDialog *>().size(), 1);
    }

    // The index is a place in searchTargets(): 0 to 4 are fixed, 5 to 7 projects and 8 to 11
    // organizations. So 6 is the second project and 9 the second organization. Documentation, at
    // 4, leaves the section alone and has its own test.
    void choosingASearchTargetGoesThere_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<DesktopSection>("section");
        QTest::addColumn<bool>("expands");
        QTest::addColumn<QString>("organization");
        QTest::newRow("remote development") << 1 << DesktopSection::remoteDevelopment << false << "o1";
        QTest::newRow("dev setup") << 2 << DesktopSection::devSetup << false << "o1";
        QTest::newRow("settings") << 3 << DesktopSection::settings << false << "o1";
        QTest::newRow("a project") << 6 << DesktopSection::projects << true << "o1";
        QTest::newRow("another organization") << 9 << DesktopSection::settings << false << "o2";
        // The selected one is patched again, and the settings show.
        QTest::newRow("the selected organization") << 8 << DesktopSection::settings << false << "o1";
    }

    void choosingASearchTargetGoesThere()
    {
        QFETCH(int, index);
        QFETCH(DesktopSection, section);
        QFETCH(bool, expands);
        QFETCH(QString, organization);
        UiRig rig;
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        // The test starts in a section other than the expected one, so a target that does nothing
        // cannot pass. The row that expects remote development starts from the settings instead.
        scaffold->selectDesktopSection(DesktopSection::remoteDevelopment);
        if (section == DesktopSection::remoteDevelopment)
            scaffold->selectDesktopSection(DesktopSection::settings);
        // Taken before the action, as the check below compares against it.
        const int revision = scaffold->expandedProjectsRevision();
        // A copy, because the action may replace the snapshot the targets are made from, and the
        // target is still read afterwards.
        const ui::SearchTarget target = scaffold->searchTargets().at(index);
        // Waits for the whole action, including a change of organization, so the checks below need
        // no retries.
        awaitTask(scaffold->actOnSearchTarget(target));
        QCOMPARE(scaffold->selectedSection(), section);
        // o1 is the organization selected at the start, so the rows that expect it also check that
        // the action left it alone.
        QCOMPARE(di.get<core::AuthSessionService>().selectedOrganizationId(), std::optional(organization));
        if (expands) {
            QVERIFY(target.projectId);
            QVERIFY(scaffold->expandedProjectIds().contains(*target.projectId));
            // The id being in the set is not enough: the revision has to grow as well, so that the
            // request counts as a new one.
            QVERIFY(scaffold->expandedProjectsRevision() > revision);
        }
        // From index 8 on the targets are organizations, as controlKOpensTheSearchOverEveryTarget
        // lays down.
        if (index >= 8) {
            // An organization target empties the expanded projects and re-reads the snapshot.
            QVERIFY(scaffold->expandedProjectIds().isEmpty());
            QStringList ids;
            for (const core::WorkspaceProject &project : scaffold->snapshotHolder().snapshot()->projects)
                ids << project.id;
            // Sorted, so that the comparison is about which projects are there and not about their
            // order.
            ids.sort();
            // Row 9 switches to o2, whose one project is p4. Row 8 chooses the organization
            // already selected and must end with the same p1, p2 and p3.
            QCOMPARE(ids,
                     organization == QStringLiteral("o2")
                         ? QStringList{QStringLiteral("p4")}
                         : (QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}));
        }
    }

    void theDocumentationTargetAsksBeforeOpening()
    {
        UiRig rig;
        QList<QUrl> opened;
        // Records the address in place of opening it, so no browser starts. Returning true reports
        // the address as opened.
        platform::UrlOpener::setHandler([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        // The action finishes while the dialog is still unanswered, so awaiting it does not block
        // the click that follows.
        awaitTask(scaffold->actOnSearchTarget(scaffold->searchTargets().at(4)));
        auto *confirm = rig.app()->findChild<QPushButton *>(QStringLiteral("local-open-page-dialog-confirm"));
        QTRY_VERIFY(confirm);
        confirm->click();
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(opened.first().toString().contains(QStringLiteral("doc")));
        // The handler refers to the local list, so it is taken out before the list goes.
        platform::UrlOpener::setHandler({});
    }

    // The projects tab in the window: a link built from outside data (here the web front end's
    // address) opens only as a web page, through the one opener; any other scheme is refused
    // with the snack bar and never reaches the system.
    void projectLinksOpenOnlyAsWebPages_data()
    {
        // All three values are well-formed addresses, so the two refusals come from the scheme and
        // not from a parsing error.
        QTest::addColumn<QString>("frontend");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://app.corvane.test" << true;
        QTest::newRow("file") << "file:///srv/app" << false;
        QTest::newRow("custom scheme") << "corvane-evil://app" << false;
    }
    void projectLinksOpenOnlyAsWebPages()
    {
        QFETCH(QString, frontend);
        QFETCH(bool, opens);
        UiRig rig;
        // Set before the window opens, so whatever reads the address during or after start-up gets
        // this row's value.
        core::BuildSettings::overrideForTests({{QStringLiteral("FRONTEND_URL"), frontend}});
        // Undone however the test ends, so no later test sees them.
        const std::shared_ptr<void> restore(nullptr, [](void *) {
            // A shared_ptr runs its deleter even over a null pointer, so this also happens on the
            // early return of a failing QVERIFY.
            platform::UrlOpener::setHandler({});
            core::BuildSettings::resetForTests();
        });
        QList<QUrl> opened;
        platform::UrlOpener::setHandler([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        QPushButton *more = nullptr;
        // The lookup stands inside the macro so that it is repeated on every retry. The same form
        // is used for the menu entry below.
        QTRY_VERIFY((more = rig.app()->findChild<QPushButton *>(QStringLiteral("local-project-shop-api-details"))));
        more->click();
        QWidget *webFrontend = nullptr;
        QTRY_VERIFY((webFrontend =
                         rig.app()->findChild<QWidget *>(QStringLiteral("local-action-open-in-application-corvane"))));
        QTest::mouseClick(webFrontend, Qt::LeftButton);
        // A refused link gives no event to wait for, so a fixed pause comes before the list is
        // checked.
        UiRig::settle(50);
        QCOMPARE(opened, opens ? QList<QUrl>{QUrl(frontend + QStringLiteral("/projects/p1"))} : QList<QUrl>{});
        if (!opens) {
            // The expected message is put together from the same text table the window uses, with
            // the action's own label filled in.
            const QString failed = ui::AppLocalizations::of(scaffold).local_snackbar_open_failed(
                ui::AppLocalizations::of(scaffold).local_action_open_in_application_corvane());
            bool shown = false;
            // Any label in the app with exactly this text counts, so the check does not depend on
            // how the snack bar is built.
            for (QLabel *label : rig.app()->findChildren<QLabel *>())
                shown = shown || label->text() == failed;
            QVERIFY(shown);
        }
    }

    void trayRequestsReachTheSections_data()
    {
        QTest::addColumn<core::TrayNavigationTarget>("target");
        QTest::addColumn<DesktopSection>("section");
        QTest::newRow("settings") << core::TrayNavigationTarget::settings << DesktopSection::settings;
        QTest::newRow("dev setup") << core::TrayNavigationTarget::devSetup << DesktopSection::devSetup;
        QTest::newRow("projects") << core::TrayNavigationTarget::projects << DesktopSection::projects;
        // Showing the window must not change the section, so this row expects the one the test
        // selects beforehand.
        QTest::newRow("show") << core::TrayNavigationTarget::show << DesktopSection::remoteDevelopment;
    }

    void trayRequestsReachTheSections()
    {
        QFETCH(core::TrayNavigationTarget, target);
        QFETCH(DesktopSection, section);
        UiRig rig;
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        scaffold->selectDesktopSection(DesktopSection::remoteDevelopment);
        core::TrayNavigationNotifier &navigation = di.get<core::TrayIconService>().navigationTarget();
        // Setting the notifier's value is how a tray request reaches the window, so no real tray
        // icon is needed.
        navigation.setValue(target);
        QTRY_COMPARE(scaffold->selectedSection(), section);
        // The window takes the request and leaves the notifier empty. For the show row this is the
        // real proof, since its section was right from the start.
        QCOMPARE(navigation.value(), std::nullopt);
        QCOMPARE(rig.app()->routeHost().currentRouteName(), ui::AppRoutes::home);
    }

    // An unknown slug leaves the organization at o1, yet the project id still becomes the filter.
    // No snapshot here contains p9, so the link is not checked against the loaded projects.
    void anOpenProjectLinkFiltersTheDeveloperSetup_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("project");
        QTest::newRow("another organization") << "northwind"
                                              << "o2"
                                              << "p4";
        QTest::newRow("the selected one") << "acme"
                                          << "o1"
                                          << "p2";
        QTest::newRow("an unknown slug") << "nobody"
                                         << "o1"
                                         << "p9";
    }

    void anOpenProjectLinkFiltersTheDeveloperSetup()
    {
        QFETCH(QString, slug);
        QFETCH(QString, organization);
        QFETCH(QString, project);
        UiRig rig;
        // The service has to be initialised before the link is emitted, or nothing would be
        // listening for it.
        awaitTask(di.get<core::CorvaneDeepLinkService>().initialize());
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        // Emits the signal a link from the system would cause. The first argument fills %1 and the
        // second %2, so the project comes before the slug.
        Q_EMIT rig.deepLinks.linkReceived(
            QStringLiteral("application-corvane://open-project?projectId=%1&organizationSlug=%2").arg(project, slug));
        QTRY_COMPARE(scaffold->selectedSection(), DesktopSection::devSetup);
        QCOMPARE(scaffold->devSetupProjectFilter(), std::optional(project));
        QVERIFY(scaffold->expandedProjectIds().contains(project));
        QCOMPARE(di.get<core::AuthSessionService>().selectedOrganizationId(), std::optional(organization));
        // The link counts as handled once it is no longer pending. That may come after the section
        // changes, hence the retry.
        QTRY_COMPARE(di.get<core::CorvaneDeepLinkService>().pendingOpenProject(), std::nullopt);
        // A change of organization loads another snapshot. value(0) gives an empty project while
        // the list is still empty, so the retries never read past its end.
        if (organization == QStringLiteral("o2"))
            QTRY_COMPARE(scaffold->snapshotHolder().snapshot()->projects.value(0).id, QStringLiteral("p4"));
    }

    // A link that comes while no main window is there (the sign-in screen shows) waits, and the
    // next main window takes it after its first frame.
    // The remote-development section in the window: without Docker's code-server image the
    // start shows what is missing, and its developer-setup choice opens that tab unfiltered.
    void theRemoteSectionsMissingToolsLeadToTheDeveloperSetup()
    {
        UiRig rig;
        MainScaffold *scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        scaffold->selectDesktopSection(DesktopSection::remoteDevelopment);
        QPushButton *start = nullptr;
        // More than one start button can carry this name, so the search goes on until a visible
        // one turns up. Hidden ones leave the pointer as it was.
        for (int i = 0; i < 200 && !start; ++i) {
            for (QPushButton *button :
                 scaffold->findChildren<QPushButton *>(QStringLiteral("local-remote-dev-activate")))
                start = button->isVisible() ? button : start;
            if (!start)
                UiRig::settle(10);
        }
        QVERIFY(start);
        QTest::mouseClick(start, Qt::LeftButton);
        ui::CorvaneApp *app = rig.app();
        QPushButton *openDevSetup = nullptr;
        // The missing-tools dialog appears only after the start has done its checks, so it is
        // polled for. It is searched for from the app, as dialogs are not looked for inside the
        // scaffold.
        for (int i = 0; i < 500 && !openDevSetup; ++i) {
            openDevSetup = app->findChild<QPushButton *>(QStringLiteral("local-missing-tools-open-dev-setup"));
            if (!openDevSetup)
                UiRig::settle(10);
        }
        QVERIFY(openDevSetup);
        QTest::mouseClick(openDevSetup, Qt::LeftButton);
        QTRY_COMPARE(scaffold->selectedSection(), DesktopSection::devSetup);
        // The remote section names no project, unlike a deep link, so the developer setup must
        // open without a filter.
        QCOMPARE(scaffold->devSetupProjectFilter(), std::nullopt);
        // The loading dialog went with the operation; nothing was started.
        QTRY_COMPARE(app->navigator().dialogHost()->openDialogCount(), 0);
        QVERIFY(!di.get<remote::WorkspaceAgentService>().isRunning());
    }

    void aLinkWithoutAWindowWaitsForTheNextOne()
    {
        UiRig::Options options;
        // Starts without a session, so the sign-in screen shows and no main window exists to take
        // the link.
        options.signedIn = false;
        UiRig rig(options);
        QVERIFY(rig.isReady());
        awaitTask(di.get<core::CorvaneDeepLinkService>().initialize());
        rig.open(ui::AppRoutes::signIn);
        Q_EMIT rig.deepLinks.linkReceived(
            QStringLiteral("application-corvane://open-project?projectId=p4&organizationSlug=northwind"));
        UiRig::settle();
        // The link has to be kept, because nothing has acted on it yet.
        QVERIFY(di.get<core::CorvaneDeepLinkService>().pendingOpenProject());

        // The same sign-in by stored values as in theSectionOutlivesTheWindow, again with both
        // values written before the restore.
        awaitTask(rig.secrets.write(QStringLiteral("corvane_access_token"), FakeBackend::jwtExpiringIn(3600)));
        rig.keyValues.setValue(QStringLiteral("corvane_session_type"), QStringLiteral("oidc"));
        awaitTask(di.get<core::AuthSessionService>().restoreSession());
        // The restored session may bring up the main window by itself. It is opened by hand only
        // if none has appeared.
        MainScaffold *scaffold = scaffoldOf(*rig.app());
        if (!scaffold)
            scaffold = openLoaded(rig);
        QVERIFY(scaffold);
        QTRY_COMPARE(scaffold->selectedSection(), DesktopSection::devSetup);
        QCOMPARE(scaffold->devSetupProjectFilter(), std::optional(QStringLiteral("p4")));
        // The organization comes from the slug: northwind is o2, while a fresh session would stand
        // at o1.
        QCOMPARE(di.get<core::AuthSessionService>().selectedOrganizationId(), std::optional(QStringLiteral("o2")));
        QCOMPARE(di.get<core::CorvaneDeepLinkService>().pendingOpenProject(), std::nullopt);
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated code has to be included
// below for the test to link.
QTEST_MAIN(TestMainScaffold)
#include "tst_main_scaffold.moc"
