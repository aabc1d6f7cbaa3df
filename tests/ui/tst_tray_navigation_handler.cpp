/*
 * Checks that a TrayNavigationHandler takes the navigation target held by a TrayIconService,
 * passes it to a callback and leaves the value empty. All of this happens inside setValue() or the
 * handler's constructor, so the tests compare at once without waiting. The handler depends on the
 * window it is given: once that is gone, a request stays in the service.
 */
#include "core/tray/tray_icon_service.h"
#include "ui/tray/tray_navigation_handler.h"

#include <QtTest>

using core::TrayNavigationTarget;

Q_DECLARE_METATYPE(core::TrayNavigationTarget)

class TestTrayNavigationHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aRequestIsTakenAndShowsItsSection_data()
    {
        QTest::addColumn<TrayNavigationTarget>("target");
        QTest::addColumn<int>("sections"); // how many sections were shown
        // `show` asks for no section, so the request is taken without a call of the callback.
        QTest::newRow("show") << TrayNavigationTarget::show << 0;
        QTest::newRow("devSetup") << TrayNavigationTarget::devSetup << 1;
        QTest::newRow("settings") << TrayNavigationTarget::settings << 1;
        QTest::newRow("projects") << TrayNavigationTarget::projects << 1;
    }

    void aRequestIsTakenAndShowsItsSection()
    {
        QFETCH(TrayNavigationTarget, target);
        QFETCH(int, sections);
        core::TrayIconService tray;
        QWidget window;
        QList<TrayNavigationTarget> shown;
        new ui::TrayNavigationHandler(&window, &tray, [&shown](TrayNavigationTarget t) { shown << t; });

        tray.navigationTarget().setValue(target);
        QCOMPARE(shown.size(), sections);
        if (sections)
            QCOMPARE(shown.first(), target);
        QCOMPARE(tray.navigationTarget().value(), std::nullopt);
        // The same request again is a new one.
        tray.navigationTarget().setValue(target);
        // Taking a request empties the value, so setting the same target is a change again: two
        // calls for a section, none for `show`.
        QCOMPARE(shown.size(), 2 * sections);
    }

    void aRequestFromBeforeTheWindowIsTakenWhenItComes()
    {
        core::TrayIconService tray;
        // No handler exists yet, so the value waits in the service until the constructor below
        // reads it.
        tray.navigationTarget().setValue(TrayNavigationTarget::settings);
        QWidget window;
        QList<TrayNavigationTarget> shown;
        new ui::TrayNavigationHandler(&window, &tray, [&shown](TrayNavigationTarget t) { shown << t; });
        QCOMPARE(shown, QList<TrayNavigationTarget>{TrayNavigationTarget::settings});
        QCOMPARE(tray.navigationTarget().value(), std::nullopt);
    }

    void withoutTheWindowARequestStays()
    {
        core::TrayIconService tray;
        int shown = 0;
        {
            // The inner block ends the window's life while the service goes on.
            QWidget window;
            new ui::TrayNavigationHandler(&window, &tray, [&shown](TrayNavigationTarget) { ++shown; });
        }
        tray.navigationTarget().setValue(TrayNavigationTarget::projects);
        QCOMPARE(shown, 0);
        QCOMPARE(tray.navigationTarget().value(), std::optional(TrayNavigationTarget::projects));
    }
};

QTEST_MAIN(TestTrayNavigationHandler)
#include "tst_tray_navigation_handler.moc"
