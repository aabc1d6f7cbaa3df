// Signing in on the developer's own computer through the service's sign-on, signing out from
// the settings and signing in again, in the composed program against the stand-in. The road is
// the browser: it follows the page the program opens, as far as the program's own loopback.
#include "roads/road_kit.h"

class RoadSignIn : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void prepareProfile() { roads::useRecordingBrowser(); }

private Q_SLOTS:

    void signInSignOutAndSignInAgain()
    {
        // Nobody is signed in on this computer yet.
        ROAD_CLICK(QStringLiteral("local-auth-sign-in"));
        const int firstVisit = roads::visitOpenedPage(1);
        QVERIFY2(firstVisit == 200, qPrintable(QString::number(firstVisit)));
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold"), 240000));
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));

        // Out, from the user's menu in the settings; the provider's sign-out page opens.
        ROAD_CLICK(QStringLiteral("local-tab-settings"));
        ROAD_CLICK(QStringLiteral("local-settings-user-menu"));
        ROAD_CLICK(QStringLiteral("local-settings-logout"));
        ROAD_WAIT(QStringLiteral("local-auth-sign-in"));
        QVERIFY(roads::roadFakes().waitForCalls(QStringLiteral("xdg-open"), 2, 90000));
        const QUrl signOut(roads::roadFakes().calls(QStringLiteral("xdg-open")).at(1).arguments.value(0));
        QVERIFY2(signOut.host() == u"127.0.0.1" && signOut.path().contains(u"logout"), qPrintable(signOut.toString()));

        // And in again: the same screen, the same road, the window back on the settings.
        ROAD_CLICK(QStringLiteral("local-auth-sign-in"));
        const int secondVisit = roads::visitOpenedPage(3);
        QVERIFY2(secondVisit == 200, qPrintable(QString::number(secondVisit)));
        ROAD_VERIFY(roads::waitFor(QStringLiteral("settings_content"), 120000));
    }
};

CORVANE_ROAD_MAIN(RoadSignIn, roads::Mode::local)
#include "tst_road_sign_in.moc"
