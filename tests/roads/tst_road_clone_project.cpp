// Cloning from a project's card in the composed program: a member project comes from the
// stand-in's GitLab with real git and the issued token, and its card then shows it on this
// computer; a project the user sees only as an administrator is refused before anything runs.
#include "roads/road_kit.h"

#include "ui/projects/project_overview_card.h"

#include <QDir>
#include <QProcess>

namespace {

QString workspace(const QString &relative)
{
    return roads::profile().folder + QStringLiteral("/workspace/") + relative;
}

// The snapshot reads every project's repositories too; a clone adds its own reads.
int cloneListReads(const QString &projectId)
{
    int reads = 0;
    for (const roads::StandInRequest &request : roads::standInRequests()) {
        if (request.path == QStringLiteral("/my/local-app/projects/%1/clone-repositories").arg(projectId))
            ++reads;
    }
    return reads;
}

ui::ProjectOverviewCard *card(const QString &slug)
{
    return qobject_cast<ui::ProjectOverviewCard *>(roads::visible(QStringLiteral("local-project-") + slug));
}

// What the card was last filled with: the snapshot's word on whether the project is here.
bool shownAsCloned(const QString &slug)
{
    const ui::ProjectOverviewCard *shown = card(slug);
    return shown && shown->project().health == core::WorkspaceHealth::ready;
}

} // namespace

class RoadCloneProject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cloneAMemberProjectButNotAnAdminOnlyOne()
    {
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        ROAD_WAIT(QStringLiteral("local-project-mobile-app"));

        // Admin-only: the membership dialog, and nothing asked for or cloned.
        const int readsBefore = cloneListReads(QStringLiteral("p3"));
        ROAD_CLICK(QStringLiteral("local-project-mobile-app-details"));
        ROAD_CLICK(QStringLiteral("local-action-clone-project"));
        ROAD_WAIT(QStringLiteral("local-clone-membership-required"));
        ROAD_CLICK(QStringLiteral("local-clone-membership-required-close"));
        ROAD_VERIFY(roads::waitGone(QStringLiteral("local-clone-membership-required")));
        QCOMPARE(cloneListReads(QStringLiteral("p3")), readsBefore);
        QVERIFY(!QFileInfo::exists(workspace(QStringLiteral("mobile-app"))));

        // A member project, not on this computer yet.
        QTRY_VERIFY_WITH_TIMEOUT(card(QStringLiteral("design-system")), 60000);
        QVERIFY(!shownAsCloned(QStringLiteral("design-system")));
        ROAD_CLICK(QStringLiteral("local-project-design-system-details"));
        ROAD_CLICK(QStringLiteral("local-action-clone-project"));
        (void)QTest::qWaitFor(
            [] {
                return roads::visible(QStringLiteral("local-missing-tools-proceed")) ||
                    roads::visible(QStringLiteral("local-install-dialog"));
            },
            120000);
        if (roads::visible(QStringLiteral("local-missing-tools-proceed")))
            ROAD_CLICK(QStringLiteral("local-missing-tools-proceed"));
        ROAD_WAIT(QStringLiteral("local-install-dialog"));
        ROAD_WAIT(QStringLiteral("local-install-step-repo:backend"));
        // A clone that succeeds closes its dialog by itself.
        ROAD_VERIFY(roads::waitGone(QStringLiteral("local-install-dialog"), 240000));

        for (const QString &repository : {QStringLiteral("backend"), QStringLiteral("frontend")}) {
            QProcess git;
            git.setWorkingDirectory(workspace(QStringLiteral("design-system/") + repository));
            git.start(QStringLiteral("git"), {QStringLiteral("log"), QStringLiteral("--oneline")});
            QVERIFY(git.waitForFinished(60000));
            QVERIFY2(git.exitCode() == 0 && !git.readAllStandardOutput().isEmpty(), qPrintable(repository));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            shownAsCloned(QStringLiteral("design-system")) && roads::projectOpenedUp(QStringLiteral("p2")), 240000);
    }
};

CORVANE_ROAD_MAIN(RoadCloneProject, roads::Mode::workspace)
#include "tst_road_clone_project.moc"
