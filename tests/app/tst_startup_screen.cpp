/*
 * Opens the start-up screen inside the UI rig and checks where it leads: the sign-in screen, the
 * main window, a tool check on the way, or an update notice or dialog. A test builds a UiRig, puts
 * in place what the screen is to find, such as a failure marker or a version manifest, and then
 * constructs a Start, which opens the route at once. From there the screen works on the event
 * loop, so the route is polled with QTRY macros, and the recorded status lines, dialogs, log and
 * process calls are judged after it has settled.
 */
#include "core/di.h"
#include "core/logger.h"
#include "core/update/app_update_service.h"
#include "support/log_capture.h"
#include "support/ui_rig/ui_rig.h"
#include "tooling/developer_workspace_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/startup/startup_screen.h"
#include "ui/startup/startup_texts.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using core::di;
using namespace std::chrono_literals;

namespace {

// The rig's shell on "/startup", the real start-up screen, with its status lines recorded.
struct Start
{
    // Wraps two of the app's own route builders and hands the changed map to the rig, so the
    // wrappers must be in the map before the route opens. Both lambdas hold this, so a Start has
    // to stay where it was constructed; a copy would record nothing.
    explicit Start(UiRig &rig)
    {
        // The app's own screen, listened to from the moment it is made.
        QMap<QString, ui::RouteBuilder> routes = ui::AppRoutes::builders();
        const ui::RouteBuilder startup = routes.value(ui::AppRoutes::startup);
        // The connection is made between building the screen and returning it. That catches each
        // status sent from then on, but not one sent while the builder itself is still running.
        routes.insert(ui::AppRoutes::startup, [this, startup](QWidget *parent) {
            QWidget *screen = startup(parent);
            QObject::connect(qobject_cast<ui::StartupScreen *>(screen), &ui::StartupScreen::statusTextChanged,
                             [this](const QString &text) { statuses << text; });
            return screen;
        });
        // The sign-in screen passes a signed-in session on to the main window as soon as it is on
        // top, so which screens were built is recorded, not only the last route.
        const ui::RouteBuilder signIn = routes.value(ui::AppRoutes::signIn);
        routes.insert(ui::AppRoutes::signIn, [this, signIn](QWidget *parent) {
            built << ui::AppRoutes::signIn;
            return signIn(parent);
        });
        // The rig hands out a reference and only its address is kept, so the shell is not owned
        // here. Statuses can arrive from this call onwards.
        root = &rig.open(ui::AppRoutes::startup, ui::Brightness::light, QStringLiteral("en"), {1280, 720}, routes);
    }
    QString route() const { return root->routeHost().currentRouteName(); }
    int dialogs() const { return root->navigator().dialogHost()->openDialogCount(); }

    ui::CorvaneApp *root;
    QStringList statuses;
    // Holds one entry per sign-in screen built; the other routes leave no trace here.
    QStringList built;
};

// Takes the path from the registered update service, so a rig must be ready first. It returns an
// empty path when the file cannot be opened, which the callers' exists() check then reports. The
// file is closed on return, so its content is on disk before the screen looks for it.
QString writeFailedUpdateMarker()
{
    const QString path = di.get<core::AppUpdateService>().windowsUpdateFailedMarkerPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(R"({"exitCode":1603,"message":"Installer failed"})");
    return path;
}

} // namespace

class TestStartupScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutASessionTheSignInScreenOpensAndNoToolIsChecked()
    {
        UiRigOptions options;
        options.signedIn = false;
        // Without a cache a signed-in start would check the tools, so an unchanged call count
        // shows that the missing session decides first.
        options.seedToolCache = false;
        UiRig rig(options);
        QVERIFY(rig.isReady());
        // What the registry's start ran is not the screen's.
        const qsizetype before = rig.runner->calls().size();
        Start start(rig);
        QTRY_COMPARE(start.route(), ui::AppRoutes::signIn);
        QVERIFY(start.statuses.isEmpty());
        QCOMPARE(rig.runner->calls().size(), before);
        QCOMPARE(start.dialogs(), 0);
    }

    void signedInWithTheCacheGoesStraightToTheMainWindow()
    {
        // The default options give a signed-in session and a seeded tool cache.
        UiRig rig;
        QVERIFY(rig.isReady());
        const qsizetype before = rig.runner->calls().size();
        Start start(rig);
        QTRY_COMPARE(start.route(), ui::AppRoutes::home);
        QVERIFY(start.statuses.isEmpty());
        QCOMPARE(rig.runner->calls().size(), before);
    }

    void theFirstRunChecksTheToolsThenSetsGitUp()
    {
        UiRigOptions options;
        options.seedToolCache = false;
        UiRig rig(options);
        QVERIFY(rig.isReady());
        Start start(rig);
        QTRY_COMPARE_WITH_TIMEOUT(start.route(), ui::AppRoutes::home, 60000);
        // Three is the least that makes sense: the opening line, one tool and Git. With three
        // entries the loop below looks at index 1 alone; with fewer it would check nothing and
        // still pass.
        QVERIFY2(start.statuses.size() >= 3, qPrintable(start.statuses.join(QLatin1Char('|'))));
        QCOMPARE(start.statuses.first(), ui::startup_texts::checkingTools);
        // One "checking" line per step of the check, then Git, and nothing after it.
        for (qsizetype i = 1; i + 1 < start.statuses.size(); ++i) {
            QVERIFY2(start.statuses.at(i).startsWith(ui::startup_texts::checkingToolBefore),
                     qPrintable(start.statuses.at(i)));
            QVERIFY(start.statuses.at(i).endsWith(ui::startup_texts::checkingToolAfter));
        }
        QCOMPARE(start.statuses.last(), ui::startup_texts::configuringGit);
        QVERIFY(di.get<tooling::DeveloperWorkspaceService>().hasPersistedToolStatuses());
    }

    void aFailedUpdateIsReportedOnceForTenSeconds()
    {
        UiRig rig;
        QVERIFY(rig.isReady());
        // Written after the rig, whose registry supplies the path, and before Start, whose screen
        // reads it.
        const QString marker = writeFailedUpdateMarker();
        QVERIFY(QFileInfo::exists(marker));
        Start start(rig);
        QTRY_COMPARE(start.route(), ui::AppRoutes::home);
        QTRY_VERIFY(start.root->messenger().current());
        const ui::SnackBarController *notice = start.root->messenger().current();
        QCOMPARE(notice->text(),
                 start.root->localizations().local_update_install_previous_failed(
                     di.get<core::AppUpdateService>().windowsUpdateResultLogPath()));
        QCOMPARE(notice->displayDuration(), 10000ms);
        // The removed marker is what makes the report a single one, since a later start finds
        // nothing to report.
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(start.dialogs(), 0);
    }

    void anUpdateIsOfferedOnlyInLocalMode_data()
    {
        QTest::addColumn<bool>("workspaceMode");
        QTest::newRow("local") << false;
        QTest::newRow("workspace") << true;
    }

    void anUpdateIsOfferedOnlyInLocalMode()
    {
        QFETCH(bool, workspaceMode);
        UiRigOptions options;
        if (workspaceMode)
            options.arguments << QStringLiteral("--workspace-mode");
        UiRig rig(options);
        QVERIFY(rig.isReady());
        // An installer that cannot be downloaded: the workspace's silent update fails, is
        // logged, and the start goes on.
        rig.serveVersionManifest(QStringLiteral("99.0.0"), true);
        // Capturing starts before the screen does, or its first log lines would be missed.
        LogCapture log;
        Start start(rig);
        QTRY_COMPARE_WITH_TIMEOUT(start.route(), ui::AppRoutes::home, 20000);
        if (workspaceMode) {
            // A dialog that must not appear cannot be polled for, so the event loop gets 50 ms in
            // which a late one could still open.
            QTest::qWait(50);
            QCOMPARE(start.dialogs(), 0);
            QVERIFY(log.contains(ui::startup_texts::logAutoUpdate));
            QVERIFY(log.contains(ui::startup_texts::logAutoUpdateFailed));
            QVERIFY(start.statuses.contains(ui::startup_texts::updatingApp));
        } else {
            QTRY_COMPARE(start.dialogs(), 1);
            // The count alone does not say which dialog is open; the object name does.
            QVERIFY(start.root->findChild<QWidget *>(QStringLiteral("versionCheckResultDialog")));
            QVERIFY(!log.contains(ui::startup_texts::logAutoUpdate));
        }
    }

    void anAgentThatDoesNotStartEndsOnTheSignInScreenWithoutDialogs()
    {
        // Another program holds the agent's port.
        QTcpServer holder;
        // Port 0 lets the system pick a free port. The holder is declared before the rig and so
        // keeps the port until the rig is gone.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        UiRigOptions options;
        options.arguments << QStringLiteral("--workspace-mode");
        options.workspaceAgentPort = holder.serverPort();
        UiRig rig(options);
        QVERIFY(rig.isReady());
        rig.serveVersionManifest(QStringLiteral("99.0.0"), false);
        const QString marker = writeFailedUpdateMarker();
        LogCapture log;
        Start start(rig);
        // The rig is signed in here, so the route may already have moved on from the sign-in
        // screen; the record of built screens still shows it.
        QTRY_VERIFY_WITH_TIMEOUT(start.built.contains(ui::AppRoutes::signIn), 20000);
        QVERIFY(log.contains(ui::startup_texts::logBootstrapFailed));
        QTest::qWait(50);
        QCOMPARE(start.dialogs(), 0);
        QVERIFY(!start.root->messenger().current());
        // The catch-all never got as far as the marker.
        QVERIFY(QFileInfo::exists(marker));
    }
};

QTEST_MAIN(TestStartupScreen)
#include "tst_startup_screen.moc"
