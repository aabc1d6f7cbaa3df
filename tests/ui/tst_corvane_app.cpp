/*
 * Runs the application shell as a whole: routes, dialogs, snack bars, bottom notifications,
 * palette and titles. Most tests build a Shell, which wires a CorvaneApp to stub routes, English
 * texts and a brightness source the test controls, then act through the navigator, the messenger
 * or simulated input. Many effects arrive on a later turn of the event loop, so the tests wait
 * with signal spies or QTRY macros, and allow a short pause before asserting that nothing
 * happened. The navigator and messenger keys, the last known brightness and the application
 * palette are process-wide and outlive a single Shell.
 */
#include "ui/shell/bottom_notification.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/route_page.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace ui;
using namespace std::chrono_literals;

namespace {

class FakeBrightness : public BrightnessProvider
{
public:
    explicit FakeBrightness(Brightness value)
        : m_value(value)
    {
    }
    Brightness brightness() const override { return m_value; }
    void set(Brightness value)
    {
        // The value is stored before the signal goes out, so a listener that calls brightness()
        // from its slot reads the new one.
        m_value = value;
        Q_EMIT changed();
    }

private:
    Brightness m_value;
};

// Stub routes whose pages carry nothing but a name, so a test can tell which builder ran.
QMap<QString, RouteBuilder> labelRoutes()
{
    QMap<QString, RouteBuilder> routes;
    for (const QString &name : {AppRoutes::startup, AppRoutes::signIn, AppRoutes::home, AppRoutes::settings}) {
        routes.insert(name, [name](QWidget *parent) {
            auto *page = new QWidget(parent);
            // Route names start with a slash, so the startup page ends up as "page/startup".
            page->setObjectName(QStringLiteral("page") + name);
            return page;
        });
    }
    // Stands for a screen that fails to build: the builder throws instead of returning a widget.
    routes.insert(QStringLiteral("/broken"), [](QWidget *) -> QWidget * { throw platform::AppError("no screen"); });
    return routes;
}

// The provider is declared before the app because members are destroyed in reverse order: the app
// holds a plain pointer to the provider and has to go first.
struct Shell
{
    explicit Shell(Brightness brightness = Brightness::light, ScaffoldMessenger::Options messenger = {})
        : provider(brightness)
    {
        CorvaneApp::Options options;
        options.routes = labelRoutes();
        options.localizations = std::make_shared<AppLocalizationsEn>();
        options.brightnessProvider = &provider;
        options.messenger = messenger;
        options.reducedMotion = true;
        app = std::make_unique<CorvaneApp>(std::move(options));
        app->resize(800, 600);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
    }

    FakeBrightness provider;
    std::unique_ptr<CorvaneApp> app;
};

// The overlay is found as the parent of the card. Null means the handle no longer has a card.
QWidget *overlayOf(DialogHandle *handle)
{
    return handle->card() ? handle->card()->parentWidget() : nullptr;
}

// A route page with two controls of its own, the window behind the dialogs; the second has
// the keyboard, so that where Qt would move the focus by itself is not where it was.
struct BehindTheBarrier
{
    explicit BehindTheBarrier(CorvaneApp &app)
    {
        QWidget *page = app.routeHost().currentScreen();
        other = new QPushButton(QStringLiteral("Other"), page);
        opener = new QPushButton(QStringLiteral("Open"), page);
        // Moved down so that it does not lie on top of the other button at the page's origin.
        opener->move(0, 40);
        for (QPushButton *button : {opener, other}) {
            // A child added to a parent that is already visible stays hidden until it is shown,
            // and a hidden button cannot take the focus.
            button->show();
            // The handler captures this object, so it must stay at its address for as long as the
            // buttons can be pressed.
            QObject::connect(button, &QPushButton::clicked, button, [this] { ++presses; });
        }
        app.activateWindow();
        opener->setFocus(Qt::OtherFocusReason);
    }
    QPushButton *opener;
    QPushButton *other;
    int presses = 0;
};

// A card with the given number of buttons, named "button0", "button1", …
QWidget *buttonsContent(int count)
{
    // With a count of 0 the content is an empty widget, which gives a dialog without any control
    // that takes the keyboard.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    for (int i = 0; i < count; ++i) {
        auto *button = new QPushButton(QStringLiteral("Button %1").arg(i));
        button->setObjectName(QStringLiteral("button%1").arg(i));
        layout->addWidget(button);
    }
    return content;
}

QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    // Keys go to whichever widget has the focus, as they would from a real keyboard, so a focus
    // that escaped from the dialog would carry the key press with it.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key, modifiers);
}

QColor backgroundPixel(CorvaneApp &app)
{
    // Rendered by the widget itself rather than read from the screen. The stub pages draw no text
    // or controls, so a point near the corner shows the background.
    return app.routeHost().grab().toImage().pixelColor(5, 5);
}

} // namespace

class TestCorvaneApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsOnTheStartupRouteAndReplacesRoutes()
    {
        Shell shell;
        QCOMPARE(shell.app->routeHost().currentRouteName(), AppRoutes::startup);
        // A QPointer turns null when its widget is destroyed, which makes the removal of the old
        // page observable below.
        QPointer<QWidget> first = shell.app->routeHost().currentScreen();
        QCOMPARE(first->objectName(), QStringLiteral("page/startup"));
        QSignalSpy changed(&shell.app->routeHost(), &RouteHost::routeChanged);
        QVERIFY(rootNavigatorKey.currentState()->pushReplacementNamed(AppRoutes::home));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(shell.app->routeHost().currentScreen()->objectName(), QStringLiteral("page/home"));
        // Objects released with deleteLater() go away only when their DeferredDelete event is
        // delivered; sending those events here avoids waiting for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull()); // replaced, not stacked

        // A name without a route, or a screen that fails to build, keeps the current screen.
        QVERIFY(!shell.app->navigator().pushReplacementNamed(QStringLiteral("/nowhere")));
        // The exception from the builder has to end inside the navigator and come back as false.
        // The route name and the signal count below show that the failed attempts left no trace.
        QVERIFY(!shell.app->navigator().pushReplacementNamed(QStringLiteral("/broken")));
        QCOMPARE(shell.app->routeHost().currentRouteName(), AppRoutes::home);
        QCOMPARE(changed.count(), 1);
    }

    void theAppsRoutesAreRegistered()
    {
        const auto routes = AppRoutes::builders();
        // QMap returns its keys sorted, so the expected list is in ascending order, not in the
        // order of registration.
        QCOMPARE(routes.keys(), (QStringList{"/", "/home", "/settings", "/startup"}));
    }

    void globalKeysFollowTheShell()
    {
        {
            Shell shell;
            QCOMPARE(rootNavigatorKey.currentState(), &shell.app->navigator());
            QCOMPARE(rootScaffoldMessengerKey.currentState(), &shell.app->messenger());
        }
        // The shell was destroyed at the end of the block, and both keys must have let go of it by
        // then.
        QVERIFY(!rootNavigatorKey.currentState());
        QVERIFY(!rootScaffoldMessengerKey.currentState());
        // Without a snack-bar host nothing is shown and onClosed never runs.
        bool closed = false;
        QVERIFY(!showCorvaneBottomNotification("x", {}, [&] { closed = true; }));
        // Lets a callback that was merely queued run before its absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(!closed);
    }

    void dialogDismissal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("closes");
        QTest::newRow("barrier click") << "click" << true << true;
        QTest::newRow("escape") << "escape" << true << true;
        QTest::newRow("barrier click, not dismissible") << "click" << false << false;
        QTest::newRow("escape, not dismissible") << "escape" << false << false;
        // The dialog may be dismissed here, yet a click inside the card must not count as a click
        // on the barrier.
        QTest::newRow("click on the card") << "card" << true << false;
    }
    void dialogDismissal()
    {
        QFETCH(QString, how);
        QFETCH(bool, dismissible);
        QFETCH(bool, closes);
        Shell shell;
        auto *content = new QLabel(QStringLiteral("Body"));
        content->setMinimumSize(200, 100);
        DialogHandle *handle = shell.app->navigator().showDialog(content, {dismissible, QStringLiteral("test-dialog")});
        QCOMPARE(handle->card()->objectName(), QStringLiteral("test-dialog"));
        QCOMPARE(handle->card()->accessibleName(), QStringLiteral("test-dialog"));
        QWidget *overlay = overlayOf(handle);
        QSignalSpy finished(handle, &DialogHandle::finished);
        // Both clicks are delivered straight to the overlay, so it has to tell barrier from card
        // by position. The card's geometry is in the overlay's coordinates, which makes its center
        // usable as the click point. Escape is sent to the content instead, a plain label, and has
        // to travel up from there.
        if (how == QLatin1String("click"))
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
        else if (how == QLatin1String("card"))
            QTest::mouseClick(overlay, Qt::LeftButton, {}, handle->card()->geometry().center());
        else
            QTest::keyClick(content, Qt::Key_Escape);
        if (closes) {
            QVERIFY(finished.wait(2000));
            QVERIFY(!finished.at(0).at(0).isValid()); // no result: a refusal
        } else {
            // A short pause, since a dialog that closes wrongly would report it on a later turn.
            QTest::qWait(20);
            QCOMPARE(finished.count(), 0);
            QVERIFY(handle->isOpen());
            QVERIFY(overlay->isVisible());
        }
    }

    // The window behind the barrier is out of the keyboard's reach too: Tab and Shift+Tab go
    // round the card, Space presses nothing behind it, Esc still closes a dismissible dialog,
    // and the opener has the focus again afterwards.
    void theKeyboardStaysInTheDialog_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<int>("buttons");
        QTest::newRow("dismissible") << true << 2;
        QTest::newRow("a progress dialog that must stay") << false << 2;
        QTest::newRow("nothing in the card takes the keyboard") << true << 0;
    }

    void theKeyboardStaysInTheDialog()
    {
        QFETCH(bool, dismissible);
        QFETCH(int, buttons);
        Shell shell;
        BehindTheBarrier behind(*shell.app);
        QVERIFY(QTest::qWaitForWindowActive(shell.app.get()));
        // The starting point has to be settled before the dialog opens, because the end of the
        // test expects the focus to come back to this button.
        QTRY_COMPARE(QApplication::focusWidget(), behind.opener);

        DialogHandle *handle =
            shell.app->navigator().showDialog(buttonsContent(buttons), {dismissible, QStringLiteral("test-dialog")});
        QSignalSpy finished(handle, &DialogHandle::finished);
        QWidget *overlay = overlayOf(handle);
        QStringList forward;
        // Five steps over two buttons pass the end of the card twice, so wrapping is covered and
        // not just the first move.
        for (int i = 0; i < 5; ++i) {
            pressKey(Qt::Key_Tab);
            forward << focusName();
            QVERIFY2(overlay->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == overlay,
                     qPrintable(forward.join(u',')));
        }
        QStringList backward;
        for (int i = 0; i < 3; ++i) {
            pressKey(Qt::Key_Tab, Qt::ShiftModifier);
            backward << focusName();
        }
        if (buttons == 2) {
            // The first Tab lands on button0 and the fifth is on button0 again. Shift+Tab starts
            // from there, so it wraps to button1, then goes to button0 and button1.
            QCOMPARE(forward, QStringList({"button0", "button1", "button0", "button1", "button0"}));
            QCOMPARE(backward, QStringList({"button1", "button0", "button1"}));
        } else {
            // Without a control in the card the overlay itself holds the focus, so keys still have
            // a receiver in front of the page.
            QCOMPARE(QApplication::focusWidget(), overlay);
        }
        // Space would press a focused button. It may press one in the card, but the counter of the
        // two buttons behind must stay at 0.
        pressKey(Qt::Key_Space);
        QCOMPARE(behind.presses, 0);

        pressKey(Qt::Key_Escape);
        // Escape must leave this dialog open with the focus inside, so it is closed through its
        // handle. The return of the focus is then checked for both kinds.
        if (!dismissible) {
            QTest::qWait(20);
            QCOMPARE(finished.count(), 0);
            QVERIFY(overlay->isAncestorOf(QApplication::focusWidget()));
            handle->close();
        }
        // The count is read first because wait() reacts only to a new emission and would time out
        // if the signal had already arrived.
        QVERIFY(finished.count() == 1 || finished.wait(2000));
        QTRY_COMPARE(QApplication::focusWidget(), behind.opener);
    }

    // A dialog opened from another gives the keyboard back to the control that opened it.
    void theFocusReturnsToTheDialogBelow()
    {
        Shell shell;
        BehindTheBarrier behind(*shell.app);
        QVERIFY(QTest::qWaitForWindowActive(shell.app.get()));
        DialogHandle *first = shell.app->navigator().showDialog(buttonsContent(2));
        // Two steps reach the second button on purpose: if the focus merely went to the first
        // control of the card on return, the name check below would notice.
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("button1"));
        DialogHandle *second = shell.app->navigator().showDialog(buttonsContent(1));
        pressKey(Qt::Key_Tab);
        // Both dialogs are overlays in the same top-level window, so being in the right window
        // proves little; the next check asks for the upper overlay.
        QCOMPARE(QApplication::focusWidget()->window(), shell.app->window());
        QVERIFY(overlayOf(second)->isAncestorOf(QApplication::focusWidget()));
        QSignalSpy secondFinished(second, &DialogHandle::finished);
        pressKey(Qt::Key_Escape);
        QVERIFY(secondFinished.wait(2000));
        // The focus widget can be null for a moment while the upper dialog goes away, so it is
        // tested before it is used.
        QTRY_VERIFY(QApplication::focusWidget() && overlayOf(first)->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(focusName(), QStringLiteral("button1"));
        QSignalSpy firstFinished(first, &DialogHandle::finished);
        // The focus is in the lower dialog again, so this second Escape reaches that one.
        pressKey(Qt::Key_Escape);
        QVERIFY(firstFinished.wait(2000));
        QTRY_COMPARE(QApplication::focusWidget(), behind.opener);
    }

    // The result arrives on a later turn, after the dialog has left the screen.
    void resultArrivesAfterTheDialogClosed()
    {
        Shell shell;
        auto *button = new QPushButton(QStringLiteral("OK"));
        DialogHandle *handle = shell.app->navigator().showDialog(button);
        // Guarded because the overlay may already be deleted when the result arrives; a deleted
        // overlay counts as not shown.
        QPointer<QWidget> overlay = overlayOf(handle);
        QVariant result;
        // Starts as true, so the check at the end can pass only if the handler ran and found the
        // overlay gone.
        bool overlayShownAtResult = true;
        connect(handle, &DialogHandle::finished, this, [&](const QVariant &value) {
            result = value;
            overlayShownAtResult = overlay && overlay->isVisible();
        });
        // With the handle as context, the connection ends when the handle is destroyed and the
        // lambda cannot use it afterwards.
        connect(button, &QPushButton::clicked, handle, [handle] { handle->close(true); });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!result.isValid()); // not inside the click
        QTRY_VERIFY(result.isValid());
        QCOMPARE(result.toBool(), true);
        QVERIFY(!overlayShownAtResult);
        QCOMPARE(shell.app->navigator().dialogHost()->openDialogCount(), 0);
        handle = nullptr;
    }

    void snackBarsShowOneAtATimeInOrder()
    {
        // The times of 60000 ms keep a bar from expiring during the test. The first two bars are
        // ended by hand, and the third brings its own 30 ms.
        Shell shell(Brightness::light, {std::chrono::milliseconds(60000), std::chrono::milliseconds(60000), 24});
        auto &messenger = shell.app->messenger();
        QStringList shown;
        SnackBarController *first = messenger.showSnackBar({QStringLiteral("first"), nullptr, 0ms});
        SnackBarController *second = messenger.showSnackBar({QStringLiteral("second"), nullptr, 0ms});
        SnackBarController *third = messenger.showSnackBar({QStringLiteral("third"), nullptr, 30ms});
        // Connecting after showSnackBar() is early enough for these two, as they are still
        // waiting. The first is already visible, so it is checked directly instead.
        connect(second, &SnackBarController::shown, this, [&] { shown << "second"; });
        connect(third, &SnackBarController::shown, this, [&] { shown << "third"; });
        QVERIFY(first->isVisible());
        QVERIFY(!second->isVisible());
        // The visible bar is not counted: three were requested, one is shown, two wait.
        QCOMPARE(messenger.waitingCount(), 2);
        messenger.hideCurrentSnackBar();
        QTRY_COMPARE(shown, QStringList{"second"});
        // The queue must move on whether a bar is hidden through the messenger, as the first was,
        // or closed through its own controller.
        second->close();
        QTRY_COMPARE(shown, (QStringList{"second", "third"}));
        // The third closes on its own after its display time.
        QSignalSpy closed(third, &SnackBarController::closed);
        QVERIFY(closed.wait(2000));
    }

    void bottomNotification()
    {
        // The 400 ms are long enough to catch the countdown midway and short enough to wait for
        // the second notification to expire.
        Shell shell(Brightness::light, {std::chrono::milliseconds(60000), std::chrono::milliseconds(400), 24});
        int opened = 0;
        int closedFirst = 0;
        int closedSecond = 0;
        SnackBarController *first = showCorvaneBottomNotification(
            QStringLiteral("Hugo was installed."), [&] { ++opened; }, [&] { ++closedFirst; });
        SnackBarController *second =
            showCorvaneBottomNotification(QStringLiteral("Docker was installed."), {}, [&] { ++closedSecond; });
        QVERIFY(first && second);
        QVERIFY(first->isVisible());
        QVERIFY(!second->isVisible());
        auto *open = shell.app->findChild<QPushButton *>(QStringLiteral("corvaneBottomNotificationOpen"));
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Open"));
        // The button's direct parent has to be the notification widget, which is how its countdown
        // is reached.
        auto *content = qobject_cast<CorvaneBottomNotification *>(open->parentWidget());
        QVERIFY(content);
        QTRY_VERIFY(content->countdownValue() < 1.0); // counting down from 1.0
        QVERIFY(content->countdownValue() > 0.0);
        QTest::mouseClick(open, Qt::LeftButton);
        // Pressing the button runs both callbacks, one time each, and before the click returns: no
        // events are processed between the click and these checks.
        QCOMPARE(opened, 1);
        QCOMPARE(closedFirst, 1);
        QTRY_VERIFY(second && second->isVisible());
        // The second closes on its own after its display time.
        QTRY_COMPARE_WITH_TIMEOUT(closedSecond, 1, 3000);
    }

    void paletteBackgrounds_data()
    {
        // The enum travels through the table as an int and is cast back when the shell is built.
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QColor>("background");
        QTest::newRow("light") << int(Brightness::light) << QColor(0xF5, 0xF7, 0xFB);
        QTest::newRow("dark") << int(Brightness::dark) << QColor(0x05, 0x05, 0x08);
    }
    void paletteBackgrounds()
    {
        QFETCH(int, brightness);
        QFETCH(QColor, background);
        Shell shell(static_cast<Brightness>(brightness));
        // The same color is read three ways: from the painted pixels, from the current palette,
        // and from the palette looked up through a widget.
        QCOMPARE(backgroundPixel(*shell.app), background);
        QCOMPARE(AppColors::current().background, background);
        QCOMPARE(AppColors::of(shell.app->routeHost().currentScreen()).background, background);
    }

    void brightnessChangeReappliesThePalette()
    {
        Shell shell(Brightness::light);
        QCOMPARE(backgroundPixel(*shell.app), QColor(0xF5, 0xF7, 0xFB));
        QSignalSpy changed(shell.app.get(), &CorvaneApp::brightnessChanged);
        // The provider emits its signal directly and nothing is awaited here, so the shell must
        // have switched by the time set() returns.
        shell.provider.set(Brightness::dark);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(backgroundPixel(*shell.app), QColor(0x05, 0x05, 0x08));
        // The change also has to reach the state kept outside the shell: the remembered
        // brightness, the static colors and the palette of QApplication.
        QCOMPARE(lastKnownBrightness(), std::optional<Brightness>(Brightness::dark));
        QCOMPARE(AppColors::background(), QColor(0x05, 0x05, 0x08));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x05, 0x05, 0x08));
    }

    void theOperatingSystemDecidesBeforeAnyRoute()
    {
        // Earlier tests in this process leave a remembered brightness behind, so it is cleared
        // first.
        setLastKnownBrightness(std::nullopt);
        // The variable is set before each provider is constructed, so the result holds whether it
        // is read then or on the call.
        qputenv("CORVANE_BRIGHTNESS", "dark");
        PlatformBrightnessProvider dark;
        QCOMPARE(dark.brightness(), Brightness::dark);
        qputenv("CORVANE_BRIGHTNESS", "light");
        PlatformBrightnessProvider light;
        QCOMPARE(light.brightness(), Brightness::light);
        // The environment belongs to the whole process, so the override is removed before other
        // code can see it.
        qunsetenv("CORVANE_BRIGHTNESS");
        QCOMPARE(brightnessOfWindowColor(QColor(0x20, 0x20, 0x20)), Brightness::dark);
        QCOMPARE(brightnessOfWindowColor(QColor(0xEF, 0xEF, 0xEF)), Brightness::light);
    }

    // Text from outside is never read as markup in the shell.
    void outsideTextIsShownLiterally()
    {
        Shell shell;
        // Markup that a label with automatic format detection would render as bold, dropping the
        // tags from view.
        const QString name = QStringLiteral("<b>x</b>");
        shell.app->messenger().showSnackBar({name, nullptr, 0ms});
        showCorvaneBottomNotification(name, {});
        const auto labels = shell.app->findChildren<QLabel *>();
        int found = 0;
        for (QLabel *label : labels) {
            if (label->text() == name) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                ++found;
            }
        }
        QCOMPARE(found, 1); // the bottom notification waits behind the snack bar
        shell.app->messenger().hideCurrentSnackBar();
        // The notification's label is awaited by name, since it can appear only after the snack
        // bar has made room.
        QTRY_VERIFY(shell.app->findChild<QLabel *>(QStringLiteral("corvaneBottomNotificationMessage")));
        auto *message = shell.app->findChild<QLabel *>(QStringLiteral("corvaneBottomNotificationMessage"));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), name);
    }

    void routePageHeadingComesFromTheTable()
    {
        // Built without Shell because this test needs German texts and the app's own route table.
        CorvaneApp::Options options;
        options.localizations = std::make_shared<AppLocalizationsDe>();
        // Declared before the app, so it is destroyed after it; the options keep only its address.
        FakeBrightness provider(Brightness::light);
        options.brightnessProvider = &provider;
        // A plain titled page, as simple screens use it.
        const QString kPlainRoute = QStringLiteral("/plain");
        options.routes = AppRoutes::builders();
        options.routes.insert(kPlainRoute, [](QWidget *parent) {
            // The page receives a function that picks a text, not a finished string, so the
            // heading comes out in the language of the app.
            return new RoutePage(parent, [](const AppLocalizations &t) { return t.local_tab_settings(); });
        });
        CorvaneApp app(std::move(options));
        // The two titles are separate values: the application title here has a hyphen, the window
        // title does not.
        QCOMPARE(app.applicationTitle(), QStringLiteral("Corvane-App"));
        QCOMPARE(app.windowTitle(), QStringLiteral("Corvane App"));
        QVERIFY(app.navigator().pushReplacementNamed(kPlainRoute));
        auto *heading = app.routeHost().currentScreen()->findChild<QLabel *>();
        QCOMPARE(heading->text(), QStringLiteral("Einstellungen"));
        QCOMPARE(heading->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestCorvaneApp)
#include "tst_corvane_app.moc"
