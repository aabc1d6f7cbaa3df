// Signing out from the settings and in again from the sign-in screen, through the service's
// sign-on, twice, in the composed program against the stand-in. The road is
// the browser: it follows the page the program opens, as far as the program's own loopback.
#include "roads/road_kit.h"

class RoadSignIn : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void prepareProfile() { roads::useRecordingBrowser(); }

private Q_SLOTS:

    void signOutThenSignInFromTheSignInScreenTwice()
    {
        // The workspace signed itself in at the start.
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        int opened = 0;
        for (int round = 1; round <= 2; ++round) {
            // Out, from the user's menu in the settings.
            ROAD_CLICK(QStringLiteral("local-tab-settings"));
            ROAD_CLICK(QStringLiteral("local-settings-user-menu"));
            ROAD_CLICK(QStringLiteral("local-settings-logout"));
            ROAD_WAIT(QStringLiteral("local-auth-sign-in"));

            // In, from the sign-in screen, through the provider's page: the window comes back on
            // the section it was left on.
            opened = roads::roadFakes().callCount(QStringLiteral("xdg-open"));
            ROAD_CLICK(QStringLiteral("local-auth-sign-in"));
            ++opened;
            const int visit = roads::visitOpenedPage(opened);
            QVERIFY2(visit == 200, qPrintable(QString::number(visit)));
            ROAD_VERIFY(roads::waitFor(QStringLiteral("settings_content"), 240000));
        }
    }
};

CORVANE_ROAD_MAIN(RoadSignIn, roads::Mode::workspace)
#include "tst_road_sign_in.moc"
