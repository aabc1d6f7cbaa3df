// Opening a project that is on this computer already, with the default tool from its card and
// with a chosen tool from its details: the tool is started on the project's folder.
#include "roads/road_kit.h"

#include <QDir>

namespace {

QString projectFolder()
{
    return roads::profile().folder + QStringLiteral("/workspace/shop-api");
}

// Every start of a tool goes through the command interpreter; the road's own records them.
bool startedOnTheProject(int call, const QString &tool)
{
    if (!roads::roadFakes().waitForCalls(QStringLiteral("cmd.exe"), call, 90000))
        return false;
    const QString line = roads::roadFakes().calls(QStringLiteral("cmd.exe")).at(call - 1).arguments.join(u' ');
    if (!line.contains(projectFolder()) || !line.contains(tool)) {
        qWarning() << "cmd.exe" << line;
        return false;
    }
    return true;
}

// Goes ahead where the project's recommended tools are missing.
void proceedPastMissingTools(int call)
{
    QTest::qWaitFor(
        [call] {
            return roads::visible(QStringLiteral("local-missing-tools-proceed")) ||
                roads::roadFakes().callCount(QStringLiteral("cmd.exe")) >= call;
        },
        90000);
    if (roads::visible(QStringLiteral("local-missing-tools-proceed")))
        QVERIFY(roads::click(QStringLiteral("local-missing-tools-proceed")));
}

} // namespace

class RoadOpenProject : public QObject
{
    Q_OBJECT

public:
    // Cloned on an earlier day: both repositories are in the workspace.
    Q_INVOKABLE void prepareProfile()
    {
        for (const char *repository : {"backend", "frontend"})
            QDir().mkpath(projectFolder() + QLatin1Char('/') + QLatin1String(repository) + QStringLiteral("/.git"));
    }

private Q_SLOTS:
    void initTestCase() { roads::roadFakes().define(QStringLiteral("cmd.exe"), FakeResponse::exit(0)); }

    void openWithTheDefaultToolAndWithAChosenOne()
    {
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        // The default tool is the first installed one of the launch options: Claude Code CLI.
        ROAD_CLICK(QStringLiteral("local-project-shop-api-open"));
        proceedPastMissingTools(1);
        QVERIFY(startedOnTheProject(1, roads::profile().standInPath + QStringLiteral("/claude")));

        ROAD_CLICK(QStringLiteral("local-project-shop-api-details"));
        ROAD_CLICK(QStringLiteral("local-action-open-with-code"));
        proceedPastMissingTools(2);
        QVERIFY(startedOnTheProject(2, roads::profile().standInPath + QStringLiteral("/code")));
        ROAD_VERIFY(roads::waitGone(QStringLiteral("local-project-details")));
    }
};

CORVANE_ROAD_MAIN(RoadOpenProject, roads::Mode::workspace)
#include "tst_road_open_project.moc"
