/*
 * Runs the sign-in screen in an application shell over a session with a fake backend and fake
 * browsers, and checks what the user sees as the session changes. The session drives the screen:
 * being busy, failing or becoming authenticated alters the button, the banner or the route. Two
 * further tests cover the brand picture, which depends on language and brightness, and the launch
 * body, whose parts must not move when the status text changes. The session rig is created before
 * the shell in each test, because the screen keeps a reference to the session.
 */
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/ui_rig/fixed_brightness.h"
#include "ui/auth/auth_screen.h"
#include "ui/brand/corvane_brand.h"
#include "ui/brand/local_client_shell.h"
#include "ui/kit/eliding_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/brand_pictures.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"

#include <QLabel>
#include <QtTest>

using namespace ui;

namespace {

// The shell with the sign-in screen on "/" over the given session, and a plain "/home".
struct SignInShell
{
    // The session is taken by reference and captured by the route builder, so it has to outlive
    // the shell.
    explicit SignInShell(core::AuthSessionService &session, Brightness brightness = Brightness::light,
                         const QString &language = QStringLiteral("en"))
        : provider(brightness)
    {
        CorvaneApp::Options options;
        options.routes.insert(AppRoutes::signIn,
                              [&session](QWidget *parent) { return new AuthScreen(session, parent); });
        // An empty page is enough here, as the tests only read the name of the current route.
        options.routes.insert(AppRoutes::home, [](QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setObjectName(QStringLiteral("homePage"));
            return page;
        });
        options.initialRoute = AppRoutes::signIn;
        options.localizations = lookupAppLocalizations(QLocale(language));
        options.brightnessProvider = &provider;
        options.reducedMotion = true;
        app = std::make_unique<CorvaneApp>(std::move(options));
        app->resize(1280, 720);
        app->show();
    }

    QString route() const { return app->routeHost().currentRouteName(); }
    SignInButton *button() const { return app->findChild<SignInButton *>(QStringLiteral("local-auth-sign-in")); }
    AuthErrorBanner *banner() const { return app->findChild<AuthErrorBanner *>(QStringLiteral("authErrorBanner")); }

    // Declared before app, so it is built first and destroyed last; app is given a pointer to it.
    FixedBrightness provider;
    std::unique_ptr<CorvaneApp> app;
};

// Reaches the signed-in state without a browser: the account and the stored session must be in
// place before restoreSession() reads them.
void signInFromStore(SessionRig &rig)
{
    rig.backend.serveAccount();
    rig.storeSession(FakeBackend::jwtExpiringIn(3600), std::nullopt);
    awaitTask(rig.session->restoreSession());
    QVERIFY(rig.session->isAuthenticated());
}

// Checks that labels show their text literally instead of letting QLabel guess whether it is
// markup. The object name in the message tells which label failed.
void verifyPlainText(const QWidget &root)
{
    for (const QLabel *label : root.findChildren<QLabel *>())
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
}

} // namespace

class TestSignInScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theButtonCarriesItsIdentifierAndStartsTheSignIn()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        SignInShell shell(*rig.session);
        SignInButton *button = shell.button();
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("local-auth-sign-in"));
        QCOMPARE(button->label(), shell.app->localizations().local_auth_sign_in_cta());
        QCOMPARE(button->accessibleName(), button->label());
        QVERIFY(button->isEnabled());
        // Icon and spinner take turns: idle shows the icon, busy shows the spinner. The end of the
        // test checks the reverse.
        QVERIFY(button->icon()->isVisible());
        QVERIFY(!button->spinner()->isVisible());

        // A browser that never comes back: the session is busy, and so is the button. Return
        // on the focused button presses it, as a click does.
        FakeBrowser browser(FakeBrowser::Behaviour::neverReturn);
        shell.app->activateWindow();
        // A widget gets keyboard focus only in the active window, so the key press below has to
        // wait for the activation.
        QVERIFY(QTest::qWaitForWindowActive(shell.app.get()));
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_VERIFY(rig.session->isBusy());
        QTRY_VERIFY(!button->isEnabled());
        QVERIFY(button->isBusy());
        QVERIFY(!button->icon()->isVisible());
        QVERIFY(button->spinner()->isVisible());
        // One key press must open the browser exactly once.
        QTRY_COMPARE(browser.opened.size(), 1);
    }

    void aFailedSignInShowsItsErrorUntilTheNextStarts()
    {
        SessionRig rig;
        rig.backend.serveOidcConfig();
        SignInShell shell(*rig.session);
        QVERIFY(!shell.banner()->isVisible());
        {
            // The inner scope ends this fake before the next one is created, so the two never
            // exist together.
            FakeBrowser failing(FakeBrowser::Behaviour::failToOpen);
            // Started on the session itself and not through the button, so that the test can await
            // the end of the attempt.
            awaitTask(rig.session->startSignIn());
        }
        QVERIFY(rig.session->errorMessage());
        QVERIFY(shell.banner()->isVisible());
        QCOMPARE(shell.banner()->message(), *rig.session->errorMessage());
        // A failure must leave the button usable, or the user could not try again.
        QVERIFY(shell.button()->isEnabled());
        verifyPlainText(*shell.app);

        FakeBrowser waiting(FakeBrowser::Behaviour::neverReturn);
        // This attempt never finishes, so the banner can only have gone because a new sign-in
        // started, not because one succeeded.
        QTest::mouseClick(shell.button(), Qt::LeftButton);
        QTRY_VERIFY(!shell.banner()->isVisible());
    }

    // The screen moves on to "/home" only when it is the topmost route at the time it rebuilds.
    // Under a dialog it stays and shows its signed-in state instead.
    void aSessionLeavesForTheMainWindowOnlyFromTheTop()
    {
        SessionRig rig;
        SignInShell shell(*rig.session);
        // A dialog over the sign-in screen: it is not the topmost route, so it stays.
        DialogHandle *dialog = shell.app->navigator().showDialog(new QLabel(QStringLiteral("over")));
        signInFromStore(rig);
        // Gives the event loop time to carry out a wrong route change before the route is checked.
        QTest::qWait(20);
        QCOMPARE(shell.route(), AppRoutes::signIn);
        QVERIFY(shell.app->findChild<QWidget *>(QStringLiteral("authSignedIn"))->isVisible());

        dialog->close();
        // Closing the dialog alone does not move on, since the session has not changed again; the
        // signal emitted below triggers it.
        QTest::qWait(20);
        QCOMPARE(shell.route(), AppRoutes::signIn);
        // The next rebuild on top moves on.
        Q_EMIT rig.session->changed();
        QTRY_COMPARE(shell.route(), AppRoutes::home);
    }

    void theLockupFollowsLanguageAndBrightness_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("asset");
        QTest::newRow("de dark") << "de" << Brightness::dark << kBrandLockupDeOnDarkAsset;
        QTest::newRow("de light") << "de" << Brightness::light << kBrandLockupDeAsset;
        // French has no picture of its own here and gets the English one.
        QTest::newRow("fr light") << "fr" << Brightness::light << kBrandLockupEnAsset;
        QTest::newRow("en dark") << "en" << Brightness::dark << kBrandLockupEnOnDarkAsset;
    }

    // The first check compares with the constant from the row, the second with the lookup function
    // for the opposite brightness. The row "de dark" starts with the German picture for dark
    // backgrounds and must end with the one for "de" and light.
    void theLockupFollowsLanguageAndBrightness()
    {
        QFETCH(QString, language);
        QFETCH(Brightness, brightness);
        QFETCH(QString, asset);
        SessionRig rig;
        SignInShell shell(*rig.session, brightness, language);
        auto *lockup = shell.app->findChild<CorvaneBrandLockup *>(QStringLiteral("authBrandLockup"));
        QVERIFY(lockup);
        QCOMPARE(lockup->lockupAsset(), asset);
        QCOMPARE(lockup->findChild<QWidget *>(QStringLiteral("corvaneBrandLockupPicture"))->accessibleName(),
                 corvaneBrandFullName());
        // The theme changes while the screen is shown: the picture follows.
        shell.provider.set(brightness == Brightness::dark ? Brightness::light : Brightness::dark);
        QTRY_COMPARE(
            lockup->lockupAsset(),
            corvaneBrandLockupAsset(language, brightness == Brightness::dark ? Brightness::light : Brightness::dark));
    }

    void aBlankStatusLeavesEveryPartInItsPlace()
    {
        SessionRig rig;
        SignInShell shell(*rig.session);
        auto *body = new LocalClientLaunchBody(QStringLiteral("Prüfe Git…"), &shell.app->routeHost());
        // The body is placed by hand over the whole route host, and needs show() because a child
        // added to a visible parent stays hidden.
        body->setGeometry(shell.app->routeHost().rect());
        body->show();
        // Lets pending layout work finish, so that the positions read next are final.
        QApplication::processEvents();
        const auto *logo = body->findChild<QWidget *>(QStringLiteral("localClientLaunchLogo"));
        const auto *status = body->findChild<ElidingLabel *>(QStringLiteral("localClientLaunchStatus"));
        // The logo's top left corner in the body's coordinates, kept as the reference for the
        // later checks.
        const QPoint logoAt = logo->mapTo(body, QPoint());
        QCOMPARE(status->text(), QStringLiteral("Prüfe Git…"));
        QCOMPARE(status->height(), 44);

        // A status of only spaces and tabs counts as blank. The label's text becomes empty, yet
        // its space stays reserved; if it collapsed, the logo would shift.
        body->setStatus(QStringLiteral("   \t"));
        QApplication::processEvents();
        QCOMPARE(status->text(), QString());
        QCOMPARE(logo->mapTo(body, QPoint()), logoAt);
        // A status far longer than the box keeps its height and is cut in its second line.
        body->setStatus(QStringLiteral("Prüfe ") + QStringLiteral("Docker Desktop ").repeated(40) +
                        QStringLiteral("…"));
        QApplication::processEvents();
        QCOMPARE(status->height(), 44);
        // The status has 607 characters: 6, then 40 times 15, then the ellipsis. It cannot fit, so
        // the label must cut it instead of growing beyond 44 and pushing the logo away.
        QVERIFY(status->isElided());
        QCOMPARE(logo->mapTo(body, QPoint()), logoAt);
        verifyPlainText(*body);
    }
};

// Supplies main() with a QApplication, which the widgets need before they can be created.
QTEST_MAIN(TestSignInScreen)
#include "tst_sign_in_screen.moc"
