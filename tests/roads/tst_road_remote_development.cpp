// Switching remote development on where Docker does not answer: the composed program names
// what is missing instead of starting anything.
#include "roads/road_kit.h"

class RoadRemoteDevelopment : public QObject
{
    Q_OBJECT

public:
    // Before the start: Docker never answers, from the first tool check on.
    Q_INVOKABLE void prepareProfile()
    {
        roads::roadFakes().define(
            QStringLiteral("docker"),
            FakeResponse::exit(1, {}, "Cannot connect to the Docker daemon at unix:///var/run/docker.sock.\n"));
        roads::lookUpProgramsFirstIn({roads::roadFakes().binDir()});
    }

private Q_SLOTS:
    void switchingOnNamesTheMissingTools()
    {
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));

        // A workspace runs its agent from the start: switched off first, then on again.
        ROAD_CLICK(QStringLiteral("local-tab-remote-development"));
        if (roads::waitFor(QStringLiteral("local-remote-dev-control-card"), 30000)) {
            ROAD_CLICK(QStringLiteral("local-remote-dev-activate"));
            ROAD_WAIT(QStringLiteral("local-remote-dev-disabled-card"));
        }
        ROAD_CLICK(QStringLiteral("local-remote-dev-activate"));
        QWidget *dialog = roads::waitFor(QStringLiteral("local-missing-tools"));
        ROAD_VERIFY(dialog);
        ROAD_VERIFY(roads::waitFor(QStringLiteral("local-missing-tool-code-server")));
        // Only the way to the developer setup: remote development cannot go ahead without it.
        ROAD_VERIFY(!roads::visible(QStringLiteral("local-missing-tools-proceed")));
        ROAD_CLICK(QStringLiteral("local-missing-tools-open-dev-setup"));
        ROAD_WAIT(QStringLiteral("local-dev-setup-tab"));
        ROAD_VERIFY(!roads::visible(QStringLiteral("local-remote-dev-control-card")));
    }
};

CORVANE_ROAD_MAIN(RoadRemoteDevelopment, roads::Mode::workspace)
#include "tst_road_remote_development.moc"
