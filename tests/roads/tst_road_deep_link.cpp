// A second start of the real program with an open-project link, while the composed program runs:
// the second hands the link over and ends, the first shows the project.
#include "roads/road_kit.h"

#include <QProcess>

class RoadDeepLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSecondStartHandsItsLinkToTheFirst()
    {
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        ROAD_WAIT(QStringLiteral("local-project-shop-api"));
        ROAD_VERIFY(!roads::visible(QStringLiteral("local-dev-setup-tab")));

        // Started as the developer's desktop starts a link: the program with the link alone.
        QProcess second;
        second.setProcessEnvironment(roads::programEnvironment());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(CORVANE_HOST_PROGRAM),
                     {QStringLiteral("application-corvane://open-project?projectId=p2&organizationSlug=acme")});
        QVERIFY(second.waitForStarted(30000));
        // The loop runs meanwhile: the first instance takes the link while the second waits.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 120000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The developer setup, filtered to the linked project.
        ROAD_WAIT(QStringLiteral("local-dev-setup-tab"));
        QWidget *chip = roads::waitFor(QStringLiteral("local-dev-setup-project-filter-p2"));
        ROAD_VERIFY(chip);
        QTRY_COMPARE_WITH_TIMEOUT(chip->accessibleDescription(), QStringLiteral("selected"), 30000);
    }
};

CORVANE_ROAD_MAIN(RoadDeepLink, roads::Mode::workspace)
#include "tst_road_deep_link.moc"
