/*
 * Drives the settings screen through the real app and checks what a user action leaves behind in
 * the widgets, the services, the key-value store and the snack bar. Most tests build a UiRig, open
 * a route, wait for loaded SettingsContent, click by object name and then poll, because the work
 * behind a click runs in coroutines. Answers scripts the directory picker and the storing step;
 * optionsFor turns it into screen options, and screenWith or windowWith puts those behind a route.
 * Handlers, tool lookups and manifests have to be in place before the action that reads them.
 */
#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "platform/app_error.h"
#include "platform/url_opener.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/ui_rig/samples.h"
#include "support/ui_rig/ui_rig.h"
#include "tooling/developer_workspace_service.h"
#include "ui/kit/circular_spinner.h"
#include "ui/kit/popup_menu.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/organization/organization_switcher_dialog.h"
#include "ui/settings/default_tool_dialog.h"
#include "ui/settings/settings_content.h"
#include "ui/settings/settings_parts.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/route_host.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/version/version_check_result_dialog.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QtTest>

using core::di;
using ui::SettingsContent;

namespace {

// The tests read these keys straight from the rig's store, so they check what was persisted and
// not just what the screen shows. For the workspace root, no value means that no override is set.
const QString kWorkspaceRootKey = QStringLiteral("corvane_workspace_root");
const QString kDefaultToolKey = QStringLiteral("corvane_default_project_tool");

// Releases a pending store of the workspace root with a result or a failure.
class Gate : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // The argument uses the codes of Answers::store, and the waiting store goes on with it:
    // opened(2) ends in the throw, opened(0) would store the folder.
    void opened(int outcome);
};

// The lambdas of optionsFor hold this by reference, so a field changed after the screen is built
// still counts at the next call. The object therefore has to stay alive as long as those lambdas
// can run.
struct Answers
{
    // No value stands for a cancelled picker. A blank string is a different answer, and the screen
    // has to ignore that one as well.
    std::optional<QString> picked;
    // Raised before the picker answers, so a test can wait for the edit to get this far, or show
    // that a second edit did not ask at all.
    int pickerCalls = 0;
    // 0: the service stores it; 1: refused; 2: throws; 3: waits for the gate; 4: the service
    // takes the root, then its Git set-up throws.
    int store = 0;
    // A QObject cannot be copied, and so neither can Answers; it is handed around by reference.
    Gate gate;
};

// Replaces the picker and the storing step and leaves the other options at their defaults. The
// store outcome is looked up when the store runs, not when the options are built.
ui::SettingsContentOptions optionsFor(Answers &answers)
{
    ui::SettingsContentOptions options;
    options.shimmer.reducedMotion = true;
    options.pickDirectory = [&answers](QString, QString) -> QCoro::Task<std::optional<QString>> {
        ++answers.pickerCalls;
        co_return answers.picked;
    };
    // The folder is taken by value because the coroutine can suspend at the gate or in the
    // service, and a reference to the caller's string might be dead by the time it resumes.
    options.storeWorkspaceRoot = [&answers](QString folder) -> QCoro::Task<bool> {
        // Works on a copy, so the gate's outcome replaces the 3 for this call alone and
        // answers.store keeps its value.
        int outcome = answers.store;
        // An emission before this await is lost, since nothing is connected yet. The test that
        // uses the gate waits for the busy state before it emits.
        if (outcome == 3)
            outcome = co_await qCoro(&answers.gate, &Gate::opened);
        if (outcome == 1)
            co_return false;
        // Thrown before the service is called, so the old root stays in force. Outcome 4 throws
        // the same error after the service has taken the folder, and the two must lead to
        // different messages.
        if (outcome == 2)
            throw platform::AppError(QStringLiteral("Git hooks could not be written"));
        // The real service does the storing, which is why tests can compare its root and the
        // persisted key afterwards.
        const bool stored = co_await di.get<tooling::DeveloperWorkspaceService>().setWorkspaceRoot(folder);
        if (outcome == 4)
            throw platform::AppError(QStringLiteral("Git hooks could not be written"));
        co_return stored;
    };
    return options;
}

// The stand-alone screen with the test's answers.
QMap<QString, ui::RouteBuilder> screenWith(Answers &answers)
{
    // Starts from the app's own routes, so navigation to other screens still works; insert then
    // replaces the builder already held for the settings route.
    QMap<QString, ui::RouteBuilder> routes = ui::AppRoutes::builders();
    routes.insert(ui::AppRoutes::settings,
                  [&answers](QWidget *parent) { return new ui::SettingsScreen(optionsFor(answers), parent); });
    return routes;
}

// The main window on its settings section with the test's answers.
QMap<QString, ui::RouteBuilder> windowWith(Answers &answers)
{
    QMap<QString, ui::RouteBuilder> routes = ui::AppRoutes::builders();
    routes.insert(ui::AppRoutes::home, [&answers](QWidget *parent) {
        // Set inside the builder, right before the window is constructed, because the window takes
        // its starting section from this persisted value.
        ui::setPersistedMainScaffoldSection(ui::DesktopSection::settings);
        ui::MainScaffold::Options options;
        options.shimmer.reducedMotion = true;
        // Passes the scripted picker and store on to the settings pane inside the window, so both
        // routes run the same cases.
        options.settings = optionsFor(answers);
        return new ui::MainScaffold(options, parent);
    });
    return routes;
}

// The machine's executable lookup finds exactly these tools.
void answerLookups(UiRig &rig, std::shared_ptr<QSet<QString>> installed)
{
    // The handler keeps a pointer to the environment, so it may be used no longer than the rig
    // lives. The set of tools is shared instead: a test can remove a tool later and the next
    // lookup no longer finds it.
    TestEnvironment *env = &rig.env;
    rig.runner->on([env, installed](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        // Anything but a "where" call with exactly one argument gets no answer from this handler.
        if (request.program != QLatin1String("where") || request.arguments.size() != 1)
            return std::nullopt;
        const QString tool = request.arguments.first();
        // "where" reports a tool it cannot find through a non-zero exit code, so no output is
        // needed here.
        if (!installed->contains(tool))
            return ScriptedProcessRunner::exited(1);
        // Writes a real file for the tool, so the path in the answer exists on disk should the
        // caller check it. The CRLF after it matches how "where" ends its lines.
        const QString path = env->writeFile(QStringLiteral("bin/") + tool, "tool");
        return ScriptedProcessRunner::exited(0, path.toUtf8() + "\r\n");
    });
}

// Searches anew in each round, as the content may not exist yet when the app has just opened.
// After 500 rounds it returns what it last found: null, or content that is still loading.
SettingsContent *loadedContent(ui::CorvaneApp &app)
{
    SettingsContent *content = nullptr;
    for (int i = 0; i < 500; ++i) {
        content = app.findChild<SettingsContent *>();
        if (content && !content->isLoading())
            return content;
        UiRig::settle(10);
    }
    return content;
}

// Polls for a child of type T and returns null after 200 rounds. A null QString as the name
// matches a child of that type whatever it is called, which is how the main window and the version
// dialog are found.
template <typename T>
T *waitFor(QObject &root, const QString &name)
{
    for (int i = 0; i < 200; ++i) {
        if (T *found = root.findChild<T *>(name))
            return found;
        // Lets the event loop run between two searches; without it, widgets created by queued work
        // would never turn up.
        UiRig::settle(10);
    }
    return nullptr;
}

// Opens a row's menu and picks one entry, as a user does.
bool choose(ui::CorvaneApp &app, const QString &menu, const QString &entry)
{
    // Failures are returned as false for the caller's QVERIFY, since QVERIFY itself returns
    // without a value and cannot be used in a function that returns bool.
    auto *button = waitFor<ui::MenuButton>(app, menu);
    if (!button)
        return false;
    button->click();
    auto *item = waitFor<QPushButton>(app, entry);
    // The entry alone is not enough: the button must still report an open menu, or the click would
    // not stand for a user's choice.
    if (!item || !button->openMenu())
        return false;
    item->click();
    // Gives the action a moment to start. Work that takes longer has to be awaited by the caller,
    // for example with QTRY_COMPARE.
    UiRig::settle(20);
    return true;
}

// Returns an empty string both without a messenger and without a current snack bar, so comparing
// with an empty string means that nothing is shown.
QString snackText()
{
    ui::ScaffoldMessenger *messenger = ui::rootScaffoldMessengerKey.currentState();
    return messenger && messenger->current() ? messenger->current()->text() : QString();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot it
// is named after, and that slot then runs once per row.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row. The handler is static and some tests let it capture
    // their locals by reference, so leaving it set would let a later test call into dead
    // variables.
    void cleanup() { platform::UrlOpener::setHandler({}); }

    void initialsFromUser_data()
    {
        // Two words give the first letter of both, a single word its first two letters, and one
        // letter stays alone. An e-mail address is split at the dot before the @, so jane.doe
        // gives JD. Text without a letter falls back to CV.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "Dev Eloper"
                                   << "DE";
        QTest::newRow("one word") << "ada"
                                  << "AD";
        QTest::newRow("one letter") << "x"
                                    << "X";
        QTest::newRow("e-mail") << "jane.doe@example.test"
                                << "JD";
        QTest::newRow("nothing usable") << "— · —"
                                        << "CV";
        QTest::newRow("empty") << ""
                               << "CV";
    }
    void initialsFromUser()
    {
        QFETCH(QString, text);
        QFETCH(QString, initials);
        QCOMPARE(ui::initialsFromUser(text), initials);
    }

    void theAvatarFallsBackToTheInitials_data()
    {
        QTest::addColumn<bool>("loadable");
        QTest::newRow("a picture") << true;
        QTest::newRow("a missing file") << false;
    }
    void theAvatarFallsBackToTheInitials()
    {
        QFETCH(bool, loadable);
        QTemporaryDir dir;
        // The path is valid in both rows, but the file is written just for the loadable one, so
        // the other row points at a file that does not exist.
        const QString path = QDir(dir.path()).filePath(QStringLiteral("avatar.png"));
        if (loadable) {
            QFile file(path);
            // Closed at the end of this block, so the whole picture is on disk before the avatar
            // reads it.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(samplePng(Qt::red));
        }
        ui::SettingsAvatar avatar(QStringLiteral("DE"), QUrl::fromLocalFile(path).toString());
        // The spy can attach only after construction, so this relies on the avatar reporting its
        // result later, from the event loop.
        QSignalSpy resolved(&avatar, &ui::SettingsAvatar::imageResolved);
        QVERIFY(resolved.wait(2000));
        // The signal's argument and the avatar's own state must agree: a failed load reports false
        // and leaves the initials showing.
        QCOMPARE(resolved.first().first().toBool(), loadable);
        QCOMPARE(avatar.showsImage(), loadable);
    }

    void theUserCardShowsTheSession()
    {
        UiRig rig;
        QVERIFY(rig.isReady());
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings);
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        auto *card = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-user-card"));
        QCOMPARE(card->title(), QStringLiteral("Dev Eloper"));
        QCOMPARE(card->subtitle(), QStringLiteral("dev@example.test"));
        QCOMPARE(content->findChild<ui::SettingsAvatar *>()->initials(), QStringLiteral("DE"));
        auto *organization = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-organization"));
        // The row must be visible as well as present; visibility is measured relative to the
        // content, so the state of the outer window plays no part.
        QVERIFY(organization && organization->isVisibleTo(content));
        QCOMPARE(organization->title(), QStringLiteral("Acme Software GmbH"));

        // Signed out while shown: "U", the not-signed-in name, no e-mail and no organization.
        awaitTask(di.get<core::AuthSessionService>().logout(false));
        // Looked up again after the sign-out, because the earlier pointer may belong to a card
        // that has since been rebuilt.
        card = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-user-card"));
        QCOMPARE(card->title(), QStringLiteral("Not signed in"));
        QCOMPARE(card->subtitle(), QString());
        // A signed-out user gets "U", not the "CV" that initialsFromUser gives for an empty text.
        QCOMPARE(content->findChild<ui::SettingsAvatar *>()->initials(), QStringLiteral("U"));
        // Signed out, the organization row is gone altogether and not just hidden.
        QVERIFY(!content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-organization")));
    }

    void theWorkspaceRootChanges_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<int>("store");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("logged");
        const QString none = QStringLiteral("<none>");
        QTest::newRow("a new folder") << "%1/elsewhere" << 0 << true << "Workspace root updated"
                                      << "";
        QTest::newRow("a folder with blanks around it") << "  %1/elsewhere  " << 0 << true << "Workspace root updated"
                                                        << "";
        QTest::newRow("picker cancelled") << none << 0 << false << ""
                                          << "";
        // Blank input counts as no choice: nothing is stored, shown or logged, just as after a
        // cancel.
        QTest::newRow("blank answer") << "   " << 0 << false << ""
                                      << "";
        const QString refused =
            QStringLiteral("This folder is synced with iCloud. Please choose a local folder outside iCloud Drive.");
        // A refusal and a failed store show the same text. They differ in the log, where only the
        // failure leaves a line.
        QTest::newRow("refused by the service") << "%1/elsewhere" << 1 << false << refused << "";
        QTest::newRow("storing fails") << "%1/elsewhere" << 2 << false << refused
                                       << "[Settings] Storing the workspace root failed; the previous root stays";
        // Here the store throws although the service already uses the new folder, so the screen
        // has to show the new root and report the Git problem separately.
        QTest::newRow("Git fails for the root taken")
            << "%1/elsewhere" << 4 << true << "Workspace root updated, but Git could not be set up for it."
            << "[Settings] Setting up Git for the new workspace root failed; the new root is in use";
    }
    void theWorkspaceRootChanges()
    {
        QFETCH(QString, picked);
        QFETCH(int, store);
        QFETCH(bool, changes);
        QFETCH(QString, snack);
        QFETCH(QString, logged);
        // Created before the rig, so it also records what is logged while the app starts.
        const LogCapture log;
        UiRig rig;
        QVERIFY(rig.isReady());
        Answers answers;
        // Uses replace and not arg(), because arg() warns when the text has no %1, as in the blank
        // and cancelled rows.
        const QString chosen = QString(picked).replace(QStringLiteral("%1"), rig.env.root());
        answers.picked = picked == QLatin1String("<none>") ? std::nullopt : std::optional(chosen);
        answers.store = store;
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings, ui::Brightness::light, QStringLiteral("en"),
                                       {1280, 720}, screenWith(answers));
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        const QString before = content->workspaceRoot();
        // An empty starting root would make the "nothing changed" comparisons below meaningless.
        QVERIFY(!before.isEmpty());

        QVERIFY(choose(app, QStringLiteral("local-settings-workspace-root-menu"),
                       QStringLiteral("local-settings-workspace-root-edit")));
        // Waiting for the picker comes first. The busy flag is also false before the edit has
        // begun, so waiting for that alone could pass too early.
        QTRY_COMPARE(answers.pickerCalls, 1);
        QTRY_VERIFY(!content->isWorkspaceRootBusy());
        UiRig::settle(20);
        // The picked folder is expected without its outer blanks: "  root/elsewhere  " becomes
        // "root/elsewhere" on the screen, in the service and in the store.
        const QString expected = changes ? chosen.trimmed() : before;
        QCOMPARE(content->workspaceRoot(), expected);
        QCOMPARE(di.get<tooling::DeveloperWorkspaceService>().workspaceRoot(), expected);
        // When nothing changes, the key must stay absent; writing the unchanged default root would
        // turn it into an override.
        QCOMPARE(rig.keyValues.value(kWorkspaceRootKey), changes ? std::optional(expected) : std::nullopt);
        auto *row = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-workspace-root"));
        QCOMPARE(row->subtitle(), expected);
        QCOMPARE(snackText(), snack);
        // Other parts of the app log too, so only lines with the settings prefix are compared. The
        // exact list also catches a message logged twice.
        QStringList settingsLines;
        for (const core::LogRecord &record : log.records()) {
            if (record.message.startsWith(QLatin1String("[Settings]")))
                settingsLines << record.message;
        }
        QCOMPARE(settingsLines, logged.isEmpty() ? QStringList() : QStringList{logged});
        // Whatever happened, the menu is back.
        QVERIFY(row->findChild<ui::MenuButton *>(QStringLiteral("local-settings-workspace-root-menu")));
        QVERIFY(!row->findChild<ui::CircularSpinner *>());
    }

    void theMenuIsASpinnerWhileTheRootIsStored()
    {
        UiRig rig;
        QVERIFY(rig.isReady());
        Answers answers;
        answers.picked = rig.env.root() + QStringLiteral("/elsewhere");
        // Holds the store at the gate, so the busy state lasts until the test emits.
        answers.store = 3;
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings, ui::Brightness::light, QStringLiteral("en"),
                                       {1280, 720}, screenWith(answers));
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        const QString before = content->workspaceRoot();
        QVERIFY(choose(app, QStringLiteral("local-settings-workspace-root-menu"),
                       QStringLiteral("local-settings-workspace-root-edit")));
        QTRY_VERIFY(content->isWorkspaceRootBusy());
        auto *row = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-workspace-root"));
        // The menu button is removed while busy, not just disabled. The row may be updated a
        // little after the flag, hence the polling.
        QTRY_VERIFY(!row->findChild<ui::MenuButton *>());
        QVERIFY(row->findChild<ui::CircularSpinner *>(QStringLiteral("local-settings-workspace-root-busy")));
        // A second change cannot start while the first is stored.
        awaitTask(content->editWorkspaceRoot());
        // A second edit that got through would have asked the picker again and made this 2.
        QCOMPARE(answers.pickerCalls, 1);

        // Resumes the waiting store with outcome 2, which throws. The busy state has to end after
        // a failure too, and the root from before must remain.
        Q_EMIT answers.gate.opened(2);
        QTRY_VERIFY(!content->isWorkspaceRootBusy());
        QCOMPARE(content->workspaceRoot(), before);
        QTRY_VERIFY(row->findChild<ui::MenuButton *>(QStringLiteral("local-settings-workspace-root-menu")));
        QVERIFY(!row->findChild<ui::CircularSpinner *>());
        // Only the presence of a message matters here; its wording is covered by the "storing
        // fails" row of theWorkspaceRootChanges.
        QVERIFY(!snackText().isEmpty());
    }

    void pickingTheDefaultRootRemovesTheOverride()
    {
        UiRig rig;
        QVERIFY(rig.isReady());
        auto &workspace = di.get<tooling::DeveloperWorkspaceService>();
        // Read before the override is set, so it is the root the service proposes by itself.
        const QString suggested = workspace.suggestedWorkspaceRoot();
        QVERIFY(awaitTask(workspace.setWorkspaceRoot(rig.env.root() + QStringLiteral("/custom"))));
        // Makes sure there is a stored override, or its absence at the end would prove nothing.
        QVERIFY(rig.keyValues.value(kWorkspaceRootKey));
        Answers answers;
        answers.picked = suggested;
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings, ui::Brightness::light, QStringLiteral("en"),
                                       {1280, 720}, screenWith(answers));
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        QCOMPARE(content->workspaceRoot(), rig.env.root() + QStringLiteral("/custom"));
        QVERIFY(choose(app, QStringLiteral("local-settings-workspace-root-menu"),
                       QStringLiteral("local-settings-workspace-root-edit")));
        QTRY_COMPARE(snackText(), QStringLiteral("Workspace root updated"));
        // Choosing the suggested root deletes the key and does not store the same path under it,
        // so the app is back to having no override.
        QCOMPARE(rig.keyValues.value(kWorkspaceRootKey), std::nullopt);
        QCOMPARE(content->workspaceRoot(), suggested);
    }

    void theMainWindowReloadsAfterANewRoot_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<QString>("snack");
        QTest::newRow("stored") << 0 << "Workspace root updated";
        // The root is in effect all the same: projects and clone targets must follow it.
        QTest::newRow("taken, then Git fails") << 4 << "Workspace root updated, but Git could not be set up for it.";
    }

    void theMainWindowReloadsAfterANewRoot()
    {
        QFETCH(int, store);
        QFETCH(QString, snack);
        UiRig rig;
        QVERIFY(rig.isReady());
        Answers answers;
        const QString chosen = rig.env.root() + QStringLiteral("/elsewhere");
        answers.picked = chosen;
        answers.store = store;
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::home, ui::Brightness::light, QStringLiteral("en"), {1280, 720},
                                       windowWith(answers));
        auto *window = waitFor<ui::MainScaffold>(app, QString());
        QVERIFY(window);
        // The window needs its first snapshot before the change, as the checks below read through
        // it.
        QTRY_VERIFY(window->snapshotHolder().snapshot().has_value());
        QCOMPARE(window->selectedSection(), ui::DesktopSection::settings);
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        // If the snapshot already had the chosen root, the wait after the edit would pass without
        // any reload.
        QVERIFY(window->snapshotHolder().snapshot()->workspaceRoot != chosen);
        QVERIFY(choose(app, QStringLiteral("local-settings-workspace-root-menu"),
                       QStringLiteral("local-settings-workspace-root-edit")));
        // This value comes from the window's snapshot and not from the settings pane, so it
        // changes only once the window has loaded its data for the new root.
        QTRY_COMPARE(window->snapshotHolder().snapshot()->workspaceRoot, chosen);
        // The pane keeps the same settings through the reload.
        QCOMPARE(app.findChild<SettingsContent *>(), content);
        QCOMPARE(content->workspaceRoot(), chosen);
        QTRY_COMPARE(snackText(), snack);
    }

    void theWorkspaceRootOpensAndCopies()
    {
        UiRig rig;
        QVERIFY(rig.isReady());
        Answers answers;
        QString opened;
        auto options = optionsFor(answers);
        // Captured by reference and read when the file manager is asked, so setting it to false
        // later makes the next attempt fail on the same screen.
        bool opens = true;
        options.openInFileManager = [&](QString path) -> QCoro::Task<bool> {
            opened = path;
            co_return opens;
        };
        QMap<QString, ui::RouteBuilder> routes = ui::AppRoutes::builders();
        routes.insert(ui::AppRoutes::settings,
                      [&](QWidget *parent) { return new ui::SettingsScreen(options, parent); });
        ui::CorvaneApp &app =
            rig.open(ui::AppRoutes::settings, ui::Brightness::light, QStringLiteral("en"), {1280, 720}, routes);
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        const QString root = content->workspaceRoot();

        QVERIFY(choose(app, QStringLiteral("local-settings-workspace-root-menu"),
                       QStringLiteral("local-settings-workspace-root-copy")));
        QCOMPARE(QGuiApplication::clipboard()->text(), root);
        QCOMPARE(snackText(), QStringLiteral("Workspace root copied"));
        // Removes the "copied" message first; otherwise the check that a successful open stays
        // silent would still see it.
        ui::rootScaffoldMessengerKey.currentState()->hideCurrentSnackBar();
        UiRig::settle(50);

        QVERIFY(choose(app, QStringLiteral("local-settings-workspace-root-menu"),
                       QStringLiteral("local-settings-workspace-root-open")));
        QTRY_COMPARE(opened, root);
        // Opening the folder successfully shows no message; a snack bar appears only when it
        // fails.
        QCOMPARE(snackText(), QString());
        opens = false;
        QVERIFY(choose(app, QStringLiteral("local-settings-workspace-root-menu"),
                       QStringLiteral("local-settings-workspace-root-open")));
        QTRY_VERIFY(!snackText().isEmpty());
    }

    void theDefaultToolReachesTheSetting_data()
    {
        // An empty "tap" means that no tile is clicked, so the dialog is saved with its first
        // selection. "stored" is the default expected afterwards.
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("uninstalledBeforeSave");
        QTest::addColumn<QString>("stored");
        QTest::newRow("another tool") << "code"
                                      << "save" << false << "code";
        QTest::newRow("saved unchanged") << ""
                                         << "save" << false << "claude";
        QTest::newRow("cancelled") << "code"
                                   << "cancel" << false << "claude";
        // The tool is selected while installed and disappears before the save, so saving must look
        // again and keep the old default.
        QTest::newRow("tool gone meanwhile") << "code"
                                             << "save" << true << "claude";
    }
    void theDefaultToolReachesTheSetting()
    {
        QFETCH(QString, tap);
        QFETCH(QString, button);
        QFETCH(bool, uninstalledBeforeSave);
        QFETCH(QString, stored);
        UiRig rig;
        QVERIFY(rig.isReady());
        auto installed =
            std::make_shared<QSet<QString>>(QSet<QString>{QStringLiteral("code"), QStringLiteral("claude")});
        // Scripted before the app opens, so lookups made while the screen loads already get these
        // answers.
        answerLookups(rig, installed);
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings);
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        // The cache says Claude Code and VS Code are there; "cursor" is not, so the first
        // installed tool became the default while loading.
        QCOMPARE(content->installedLaunchTools().size(), 2);
        QCOMPARE(content->defaultToolId(), QStringLiteral("claude"));
        // The default is persisted during loading, before the user has chosen anything.
        QCOMPARE(rig.keyValues.value(kDefaultToolKey), std::optional(QStringLiteral("claude")));
        auto *row = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-default-tool"));
        QVERIFY(row->isVisibleTo(content));
        QCOMPARE(row->subtitle(), QStringLiteral("Claude Code CLI"));

        QVERIFY(choose(app, QStringLiteral("local-settings-default-tool-menu"),
                       QStringLiteral("local-settings-default-tool-select")));
        auto *dialog = waitFor<QWidget>(app, QStringLiteral("local-settings-default-tool-dialog"));
        QVERIFY(dialog);
        auto *current =
            dialog->findChild<ui::DefaultToolOptionTile *>(QStringLiteral("local-settings-default-tool-option-claude"));
        QVERIFY(current->isSelected());
        QCOMPARE(current->badgeText(), QStringLiteral("Active"));
        if (!tap.isEmpty()) {
            auto *tile = dialog->findChild<ui::DefaultToolOptionTile *>(
                QStringLiteral("local-settings-default-tool-option-") + tap);
            QTest::mouseClick(tile, Qt::LeftButton);
            QVERIFY(tile->isSelected());
            // Selecting a tile has to deselect the previous one, whose badge then changes from
            // "Active" back to the prompt.
            QVERIFY(!current->isSelected());
            QCOMPARE(current->badgeText(), QStringLiteral("Select default tool"));
        }
        // Done after the tap and before the button click; removing the tool earlier would change
        // what the dialog offers instead.
        if (uninstalledBeforeSave)
            installed->remove(tap);
        dialog->findChild<QPushButton *>(QStringLiteral("local-settings-default-tool-") + button)->click();
        QTRY_COMPARE(app.navigator().dialogHost()->openDialogCount(), 0);
        QTRY_COMPARE(content->defaultToolId(), stored);
        UiRig::settle(50);
        // Checked twice on purpose. Where "claude" is expected, the polling above passes at once
        // because that is already the value; the pause gives a wrong late write time to show.
        QCOMPARE(content->defaultToolId(), stored);
        QCOMPARE(rig.keyValues.value(kDefaultToolKey), std::optional(stored));
        QCOMPARE(row->subtitle(),
                 stored == QLatin1String("claude") ? QStringLiteral("Claude Code CLI") : QStringLiteral("VS Code"));
        // The row's icon has to follow the selected tool together with its name.
        QCOMPARE(row->imageAsset(), std::optional(content->selectedInstalledProjectLaunchTool()->iconAssetPath));
    }

    void theDefaultToolRowFollowsTheInstalledTools_data()
    {
        // "cache" says whether the rig starts with stored tool results, "onPath" what the scripted
        // lookup finds. An empty subtitle with a visible row means that tools exist but the stored
        // default is not among them.
        QTest::addColumn<bool>("cache");
        QTest::addColumn<QStringList>("onPath");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("subtitle");
        // Without a cache only a live check finds tools, and the default is left as stored.
        QTest::newRow("default not installed") << false << QStringList{"claude"} << true << "";
        QTest::newRow("nothing installed") << false << QStringList{} << false << "";
        QTest::newRow("cache") << true << QStringList{"claude"} << true << "Claude Code CLI";
    }
    void theDefaultToolRowFollowsTheInstalledTools()
    {
        QFETCH(bool, cache);
        QFETCH(QStringList, onPath);
        QFETCH(bool, shown);
        QFETCH(QString, subtitle);
        UiRig::Options options;
        // The rig reads its options when it is constructed, so this has to be set first.
        options.seedToolCache = cache;
        UiRig rig(options);
        QVERIFY(rig.isReady());
        answerLookups(rig, std::make_shared<QSet<QString>>(onPath.begin(), onPath.end()));
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings);
        SettingsContent *content = loadedContent(app);
        QVERIFY(content && !content->isLoading());
        auto *row = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-default-tool"));
        // The row object exists in all cases and is hidden when no tool is installed, so its
        // visibility is compared and not its presence.
        QCOMPARE(row->isVisibleTo(content), shown);
        QCOMPARE(row->subtitle(), subtitle);
        // Icon and subtitle belong together: without a usable default the row shows neither.
        QCOMPARE(row->imageAsset().has_value(), !subtitle.isEmpty());
        QVERIFY(
            !content->findChild<QWidget *>(QStringLiteral("settingsActionRowLoadingSkeleton"))->isVisibleTo(content));
        // The workspace row must be there even when no tool was found.
        QVERIFY(content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-workspace-root")));
    }

    void signingOutLeavesForTheSignIn_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("main window") << ui::AppRoutes::home;
        QTest::newRow("stand-alone") << ui::AppRoutes::settings;
    }
    void signingOutLeavesForTheSignIn()
    {
        QFETCH(QString, route);
        UiRig rig;
        QVERIFY(rig.isReady());
        Answers answers;
        // Accepts each link without opening it, so signing out cannot start a real browser.
        platform::UrlOpener::setHandler([](const QUrl &) { return true; });
        // Only the home builder is replaced, so the same map also serves the stand-alone row with
        // the app's own settings screen.
        QMap<QString, ui::RouteBuilder> routes = windowWith(answers);
        ui::CorvaneApp &app = rig.open(route, ui::Brightness::light, QStringLiteral("en"), {1280, 720}, routes);
        QVERIFY(loadedContent(app));
        // The steps of choose() are written out here because the session signal has to come
        // between opening the menu and clicking its entry.
        auto *menu = waitFor<ui::MenuButton>(app, QStringLiteral("local-settings-user-menu"));
        QVERIFY(menu);
        menu->click();
        auto *entry = waitFor<QPushButton>(app, QStringLiteral("local-settings-logout"));
        QVERIFY(entry);
        // The session notifies while the menu is open (a refresh, say): the entry still works.
        Q_EMIT di.get<core::AuthSessionService>().changed();
        UiRig::settle(20);
        // Uses the pointer found before the signal, so the menu must not have been rebuilt in
        // between.
        entry->click();
        QTRY_COMPARE(app.routeHost().currentRouteName(), ui::AppRoutes::signIn);
        QVERIFY(!di.get<core::AuthSessionService>().isAuthenticated());
        // Leaving the screen is not enough: the stored session has to be gone too, or the next
        // start could find it again.
        QVERIFY(!rig.keyValues.value(QStringLiteral("corvane_session_type")));
    }

    void theLinksOpenThroughTheOpener_data()
    {
        // The failing rows expect the same address as the working ones. The opener is asked in
        // both cases, and only its answer decides whether a message appears.
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("snack");
        QTest::newRow("web panel") << "local-settings-web-panel" << true << "https://app.corvane.example/"
                                   << "";
        QTest::newRow("wiki") << "local-settings-wiki" << true << "https://app.corvane.example/wiki"
                              << "";
        QTest::newRow("account") << "local-settings-user-edit" << true << "https://app.corvane.example/settings"
                                 << "";
        QTest::newRow("web panel fails") << "local-settings-web-panel" << false << "https://app.corvane.example/"
                                         << "Web panel could not be opened";
        QTest::newRow("wiki fails") << "local-settings-wiki" << false << "https://app.corvane.example/wiki"
                                    << "Wiki could not be opened";
        QTest::newRow("account fails") << "local-settings-user-edit" << false << "https://app.corvane.example/settings"
                                       << "User account could not be opened";
    }
    void theLinksOpenThroughTheOpener()
    {
        QFETCH(QString, row);
        QFETCH(bool, opens);
        QFETCH(QString, url);
        QFETCH(QString, snack);
        UiRig rig;
        QVERIFY(rig.isReady());
        QList<QUrl> opened;
        // Records the link and returns the scripted result. It captures locals of this test, and
        // cleanup() takes it out afterwards.
        platform::UrlOpener::setHandler([&](const QUrl &link) {
            opened << link;
            return opens;
        });
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings);
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        // The account link sits in the user menu behind a confirmation, while the other two rows
        // open on a plain tap.
        if (row == QLatin1String("local-settings-user-edit")) {
            QVERIFY(choose(app, QStringLiteral("local-settings-user-menu"), row));
            auto *confirm = waitFor<QPushButton>(app, QStringLiteral("local-settings-edit-user-dialog-confirm"));
            QVERIFY(confirm);
            // Nothing opens before the confirmation.
            QVERIFY(opened.isEmpty());
            confirm->click();
        } else {
            content->findChild<ui::SettingsActionRow *>(row)->tap();
        }
        // Comparing the whole list also shows that the link was opened once and nothing else with
        // it.
        QTRY_COMPARE(opened, QList<QUrl>{QUrl(url)});
        QTRY_COMPARE(snackText(), snack);
    }

    void theUpdateCheckShowsItsResult_data()
    {
        // An empty manifest means that none is served, so the check fails. 9.0.0 stands for a
        // newer version and 0.0.0 for one that is not newer; both of these end in a dialog.
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("no manifest") << "" << false;
        QTest::newRow("update") << "9.0.0" << true;
        QTest::newRow("up to date") << "0.0.0" << true;
    }
    void theUpdateCheckShowsItsResult()
    {
        QFETCH(QString, manifest);
        QFETCH(bool, dialog);
        UiRig rig;
        QVERIFY(rig.isReady());
        if (!manifest.isEmpty())
            rig.serveVersionManifest(manifest, false);
        ui::CorvaneApp &app = rig.open(ui::AppRoutes::settings);
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        auto *row = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-check-for-updates"));
        QVERIFY(row->subtitle().startsWith(QStringLiteral("Version ")));
        row->tap();
        // Checked without waiting: the tap itself must set the busy state, or a quick second tap
        // could still get through.
        QVERIFY(content->isCheckingForUpdates());
        QVERIFY(row->findChild<ui::CircularSpinner *>());
        // A second tap while the check runs starts nothing.
        QVERIFY(!row->isTappable());
        // Calls the check directly, past the row that can no longer be tapped. It has to return
        // although the first check is still going on, and the dialog count of 1 below shows that
        // it opened nothing more.
        awaitTask(content->checkForUpdates());
        if (!dialog) {
            QTRY_VERIFY(!content->isCheckingForUpdates());
            QCOMPARE(snackText(), QStringLiteral("Update check failed. Please try again later."));
            QCOMPARE(app.navigator().dialogHost()->openDialogCount(), 0);
        } else {
            auto *shown = waitFor<ui::VersionCheckResultDialog>(app, QString());
            QVERIFY(shown);
            QCOMPARE(app.navigator().dialogHost()->openDialogCount(), 1);
            // Checking lasts as long as the result is shown.
            QVERIFY(content->isCheckingForUpdates());
            // Sent to the widget that has the focus, as a real key press would be, so the dialog
            // must have taken the focus for Escape to close it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!content->isCheckingForUpdates());
            QCOMPARE(snackText(), QString());
        }
        // Holds after a failure and after a closed dialog alike: the row is ready for another
        // check.
        QVERIFY(row->isTappable());
        QVERIFY(!row->findChild<ui::CircularSpinner *>());
    }

    void theOrganizationRowSwitches_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("choice");
        QTest::newRow("stand-alone, another") << ui::AppRoutes::settings << "o2";
        // Choosing the organization already selected closes the switcher and must not make the
        // session report a change.
        QTest::newRow("stand-alone, the selected one") << ui::AppRoutes::settings << "o1";
        QTest::newRow("main window, another") << ui::AppRoutes::home << "o2";
        // Closed without a choice: "" stands for none.
        QTest::newRow("main window, closed") << ui::AppRoutes::home << "";
        QTest::newRow("stand-alone, closed") << ui::AppRoutes::settings << "";
    }
    void theOrganizationRowSwitches()
    {
        QFETCH(QString, route);
        QFETCH(QString, choice);
        UiRig rig;
        QVERIFY(rig.isReady());
        Answers answers;
        ui::CorvaneApp &app =
            rig.open(route, ui::Brightness::light, QStringLiteral("en"), {1280, 720}, windowWith(answers));
        SettingsContent *content = loadedContent(app);
        QVERIFY(content);
        auto &session = di.get<core::AuthSessionService>();
        QCOMPARE(session.selectedOrganizationId(), std::optional(QStringLiteral("o1")));
        int selections = 0;
        connect(&session, &core::AuthSessionService::changed, this, [&] { ++selections; });
        // A single search is enough, since the content is already loaded. Null is the expected
        // result on the stand-alone route and switches off the window checks below.
        auto *window = app.findChild<ui::MainScaffold *>();
        // Taken before the switcher opens, so a later difference comes from the switch.
        const int revision = window ? window->expandedProjectsRevision() : 0;
        content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-organization"))->tap();
        const bool closed = choice.isEmpty();
        auto *option = waitFor<QAbstractButton>(app,
                                                closed ? QStringLiteral("organizationSwitcherClose")
                                                       : QStringLiteral("organizationSwitcherRow-") + choice);
        QVERIFY(option);
        // Reset once the switcher is open, so signals sent while it was opening do not count as a
        // selection.
        selections = 0;
        QTest::mouseClick(option, Qt::LeftButton);
        QTRY_COMPARE(app.navigator().dialogHost()->openDialogCount(), 0);
        const QString expected = closed ? QStringLiteral("o1") : choice;
        QTRY_COMPARE(session.selectedOrganizationId(), std::optional(expected));
        // With "o1" expected the comparison above passes immediately, so this pause gives an
        // unwanted switch time to show up before the signals are counted.
        UiRig::settle(100);
        if (expected == QLatin1String("o1"))
            QCOMPARE(selections, 0);
        // Found again after the switch, because the row may have been rebuilt for the new
        // organization.
        auto *row = content->findChild<ui::SettingsActionRow *>(QStringLiteral("local-settings-organization"));
        QTRY_COMPARE(row->title(), session.selectedOrganization()->name);
        // In the main window the window's own switch ran: it reset its project view state too.
        // Closing the switcher runs no switch at all.
        if (window && closed)
            QCOMPARE(window->expandedProjectsRevision(), revision);
        else if (window)
            QTRY_VERIFY(window->expandedProjectsRevision() > revision);
    }
};

// Supplies main() with an application object for the widgets. Gate and TestSettingsScreen declare
// Q_OBJECT in a .cpp, so the moc include after this line is needed to define their meta-objects;
// without it the program does not link.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
