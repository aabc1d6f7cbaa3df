/*
 * Tests how the agent starts, stops and lists workspace projects while one test double stands in
 * for its surroundings. The Rig plays five neighbour ports at once and hands itself to the service
 * through the options, so a test sets fields on it, sends a request and then reads back the
 * recorded starts, clones and reports. A start passes a chain of checks, then a clone where the
 * folder needs one, then the start of the code server and a status report; the tests cut this
 * chain at different points. Results of coroutines are fetched with awaitTask, so assertions run
 * after the call has finished.
 */
#include "platform/process_runner.h"
#include "remote/agent_projects/agent_projects_texts.h"
#include "remote/agent_projects/workspace_agent_projects.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/test_environment.h"
#include "tooling/docker/code_server_docker_service.h"

#include <QDir>
#include <QtTest>

using core::WorkspaceProject;
using platform::OrderedJson;
using remote::CodeServerInstance;
using remote::WorkspaceAgentProjects;

namespace {

// The developer level lets a project built here pass the access check; a test that wants that
// refusal resets the level afterwards.
WorkspaceProject localProject(const QString &id, const QString &slug, const QString &path)
{
    WorkspaceProject p;
    p.id = id;
    p.slug = slug;
    p.name = slug;
    p.localPath = path;
    p.accessLevel = QStringLiteral("developer");
    return p;
}

// URL and port are fixed, so the overview test can tell by this URL that a row took its address
// from the instance and not from the configuration.
CodeServerInstance instance(const QString &id, const QString &slug, const QString &status)
{
    CodeServerInstance i;
    i.projectId = id;
    i.projectSlug = slug;
    i.status = status;
    i.url = QStringLiteral("http://127.0.0.1:9001/");
    i.upstreamPort = 9001;
    return i;
}

// The projects part's neighbours, answering from the fields below and recording what was asked.
struct Rig : remote::ProjectsControllerPort,
             remote::ProjectsWorkspacePort,
             remote::ProjectsClonePort,
             remote::ProjectsSessionPort,
             remote::AgentReportsPort
{
    TestEnvironment env;
    QList<WorkspaceProject> projects;
    QList<CodeServerInstance> instances;
    std::optional<OrderedJson> config;
    // With these defaults a known project is refused at the sign-in check. A start that has to
    // clone needs signedIn, gitToken and a success event in cloneEvents.
    bool imageAvailable = true;
    bool signedIn = false;
    std::optional<QString> gitToken;
    // Replayed in order by the fake clone. Left empty, the stream closes without a result, which
    // counts as a failed clone.
    QList<tooling::ToolInstallProgress> cloneEvents;
    int refreshes = 0;
    int clones = 0;
    QStringList started; // "id|slug|path"
    QStringList reports; // "id=status"
    WorkspaceAgentProjects::Options options;

    Rig()
    {
        // The service gets plain pointers to this object, so the Rig has to outlive a service
        // built from its options, and a copy of the Rig would still point at the first one.
        options.controller = this;
        options.reports = this;
        options.workspace = this;
        options.clone = this;
        options.session = this;
        // Folders made up for unknown slugs then land inside the test's own root.
        options.homeDirectory = env.root();
    }

    QList<CodeServerInstance> listInstances() const override { return instances; }
    QCoro::Task<bool> isCodeServerImageAvailable() override { co_return bool(imageAvailable); }
    QCoro::Task<CodeServerInstance> startLocal(std::optional<QString> id, QString path, QString slug,
                                               QList<core::WorkspaceRepository>, QString, std::optional<int>) override
    {
        // A missing id is recorded as a dash, while the returned instance falls back to the slug,
        // so the record still shows that no id was passed.
        started.append(id.value_or(QStringLiteral("-")) + u'|' + slug + u'|' + path);
        co_return instance(id.value_or(slug), slug, QStringLiteral("running"));
    }
    QCoro::Task<CodeServerInstance> stopLocal(std::optional<QString> id, QString slug) override
    {
        co_return instance(id.value_or(slug), slug, QStringLiteral("stopped"));
    }

    QList<WorkspaceProject> localProjects() const override { return projects; }
    std::optional<core::DeveloperWorkspaceSnapshot> localSnapshot() const override { return std::nullopt; }
    QCoro::Task<void> refreshLocalProjects() override
    {
        // Counts the call and leaves the list as it is: a slug unknown before the refresh is
        // unknown after it too.
        ++refreshes;
        co_return;
    }
    QList<core::DeveloperToolStatus> missingRemoteDevelopmentTools(const core::DeveloperWorkspaceSnapshot &,
                                                                   const WorkspaceProject &) const override
    {
        return {};
    }
    QCoro::Task<std::optional<QString>> resolveGitAccessToken(QString) override
    {
        co_return std::optional<QString>(gitToken);
    }
    tooling::ToolInstallSession cloneProjectGroup(const WorkspaceProject &project, const QString &) override
    {
        ++clones;
        // The repository folder appears even when the events report a failure, so a failed clone
        // has to be recognised from the events and not from what lies on disk.
        QDir().mkpath(project.localPath + QStringLiteral("/repo/.git"));
        auto stream = tooling::ToolInstallProgressStream::create();
        for (const tooling::ToolInstallProgress &event : cloneEvents)
            stream->add(event);
        // The events are queued and the stream is closed before the caller gets the session. The
        // close is what ends the reading, because a success event alone does not.
        stream->close();
        return tooling::ToolInstallSession{stream, {}};
    }

    QCoro::Task<bool> ensureAuthenticated() override { co_return bool(signedIn); }
    QString signedInUserEmail() const override { return {}; }
    QString selectedOrganizationSlug() const override { return {}; }
    std::optional<QString> projectIconUrl(const QString &) const override { return std::nullopt; }

    void startHeartbeat() override { }
    QCoro::Task<void> syncGatewayConfig() override { co_return; }
    QCoro::Task<void> reportProjectStatus(QString id, QString status) override
    {
        reports.append(id + u'=' + status);
        co_return;
    }
    QCoro::Task<std::optional<OrderedJson>> fetchWorkspaceConfig() override
    {
        co_return std::optional<OrderedJson>(config);
    }

    platform::http::Response start(const QString &slug, const QByteArray &body = {})
    {
        // A fresh service for each call, so two starts in one test share just what the Rig holds.
        // An empty body is accepted; the project is then looked up by the slug alone.
        WorkspaceAgentProjects projectsService(options);
        platform::http::Request request;
        request.method = "POST";
        request.body = body;
        // Waits for the coroutine to end while the service and the request are still in scope.
        return awaitTask(projectsService.startProject(slug, request));
    }

    // Creates the folder as well as naming it, which matters to the clone check. A test that needs
    // a missing folder puts the path together by hand.
    QString folder(const QString &name)
    {
        const QString path = env.root() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }
};

tooling::ToolInstallProgress progressEvent(core::DeveloperToolInstallState state, const QString &message)
{
    tooling::ToolInstallProgress e;
    e.state = state;
    e.message = message;
    return e;
}

} // namespace

class TestWorkspaceAgentProjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with startRefusals through the _data suffix and runs the test once per
    // row, with a new Rig each time.
    void startRefusals_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no project") << 0 << remote::agent_projects_texts::agentProjectMissing;
        QTest::newRow("tools missing") << 1
                                       << remote::agent_projects_texts::agentToolsMissingPrefix +
                QStringLiteral("Code-Server");
        QTest::newRow("not signed in") << 2 << remote::agent_projects_texts::agentNotSignedIn;
        QTest::newRow("no access") << 3 << remote::agent_projects_texts::agentNoProjectAccess;
        QTest::newRow("no git token") << 4 << remote::agent_projects_texts::agentNoGitToken;
        QTest::newRow("clone failed") << 5 << QStringLiteral("Repository nicht erreichbar");
        // With no clone event there is no message to pass on, so the general text is used; the row
        // before hands on the text of its failure event.
        QTest::newRow("clone failed silently") << 6 << remote::agent_projects_texts::agentCloneFailed;
    }
    // Each case removes one obstacle more than the one before, so the texts come in order.
    void startRefusals()
    {
        QFETCH(int, step);
        QFETCH(QString, expected);
        Rig rig;
        const QString path = rig.env.root() + QStringLiteral("/web");
        if (step >= 1)
            rig.projects = {localProject(QStringLiteral("p1"), QStringLiteral("web"), path)};
        // Step 2 has the project and the image and stops at the sign-in; step 4 is signed in with
        // access and stops at the git token.
        rig.imageAvailable = step >= 2;
        rig.signedIn = step >= 3;
        // An equality and not a threshold: steps 4 to 6 keep the developer level and so get past
        // the access check.
        if (step == 3)
            rig.projects.first().accessLevel.reset();
        if (step >= 5)
            rig.gitToken = QStringLiteral("glpat-x");
        if (step == 5)
            rig.cloneEvents = {
                progressEvent(core::DeveloperToolInstallState::running, QStringLiteral("Klone web")),
                progressEvent(core::DeveloperToolInstallState::failure, QStringLiteral("Repository nicht erreichbar"))};
        // Any one-segment slug can be made up from the configuration; only one that is no
        // single segment leaves nothing to start.
        const platform::http::Response response = rig.start(step == 0 ? QStringLiteral("..") : QStringLiteral("web"));
        QCOMPARE(response.status, 409);
        QCOMPARE(QString::fromUtf8(response.body), expected);
        // A refusal starts nothing and reports nothing, even in steps 5 and 6, where the clone has
        // already been tried.
        QVERIFY(rig.started.isEmpty());
        QVERIFY(rig.reports.isEmpty());
        if (step == 1) // refused before any folder is made
            QVERIFY(!QFileInfo::exists(path));
    }

    // The same refusal as step 1 of startRefusals, but here the answer comes from a docker
    // executable that is really run, which covers the way from its exit code to the response text.
    void missingImageIsNamedThroughTheRealDockerCheck()
    {
        FakeExecutables fakes;
        // The info command succeeds and image inspect exits with 1: Docker answers but lacks the
        // image. Other commands fail as well, so an unexpected call cannot pass for a success.
        fakes.define(QStringLiteral("docker"),
                     FakeBehaviour()
                         .when(QStringLiteral("^info --format"), FakeResponse::exit(0, "27.0\n"))
                         .when(QStringLiteral("^image inspect"), FakeResponse::exit(1, "", "No such image\n"))
                         .otherwise(FakeResponse::exit(1)));
        // Has to happen before docker is looked up, or an installed docker could answer in place
        // of the fake.
        fakes.prependToPath();
        tooling::CodeServerDockerServiceOptions dockerOptions;
        dockerOptions.processRunner = std::make_shared<platform::SystemProcessRunner>();
        // The controller's image check as Docker answers it.
        struct : Rig
        {
            std::shared_ptr<tooling::CodeServerDockerService> docker;
            // The base constructor stored pointers to the Rig part of this object. The call is
            // virtual, so the service reaches this override through them, and the imageAvailable
            // field plays no part.
            QCoro::Task<bool> isCodeServerImageAvailable() override { return docker->isCodeServerAvailable(); }
        } rig;
        rig.docker = std::make_shared<tooling::CodeServerDockerService>(dockerOptions);
        const QString path = rig.env.root() + QStringLiteral("/web");
        rig.projects = {localProject(QStringLiteral("p1"), QStringLiteral("web"), path)};
        const platform::http::Response response = rig.start(QStringLiteral("web"));
        QCOMPARE(response.status, 409);
        QCOMPARE(QString::fromUtf8(response.body),
                 remote::agent_projects_texts::agentToolsMissingPrefix + QStringLiteral("Code-Server"));
        QVERIFY(!QFileInfo::exists(path));
        // At least two runs of the fake show that the refusal came from asking docker.
        QVERIFY(fakes.callCount(QStringLiteral("docker")) >= 2);
    }

    void startClonesThenStartsAndReports()
    {
        Rig rig;
        rig.signedIn = true;
        rig.gitToken = QStringLiteral("glpat-x");
        rig.cloneEvents = {progressEvent(core::DeveloperToolInstallState::success, QStringLiteral("Fertig"))};
        // This folder does not exist yet, and that is what brings the clone into the start.
        const QString path = rig.env.root() + QStringLiteral("/elsewhere");
        // The projectId in the body finds the project although its slug differs from the requested
        // one. The start then takes id and folder from the project but the slug from the request,
        // which gives "p1|web|" and the path.
        rig.projects = {localProject(QStringLiteral("p1"), QStringLiteral("other-slug"), path)};
        const platform::http::Response response = rig.start(QStringLiteral("web"), R"({"projectId":"p1"})");
        QCOMPARE(response.status, 200);
        QCOMPARE(rig.clones, 1);
        QCOMPARE(rig.started, QStringList{QStringLiteral("p1|web|") + path});
        QCOMPARE(rig.reports, QStringList{QStringLiteral("p1=running")});
        QCOMPARE(OrderedJson::parse(response.body)->value("status").toString(), QStringLiteral("running"));
    }

    // With no known project the slug serves as the id too, and the folder is the home folder
    // followed by workspace and the slug. The made-up project passes the access check without the
    // test setting a level.
    void unknownSlugIsSynthesizedUnderTheHomeFolder()
    {
        Rig rig;
        rig.signedIn = true;
        rig.gitToken = QStringLiteral("t");
        rig.cloneEvents = {progressEvent(core::DeveloperToolInstallState::success, QString())};
        const platform::http::Response response = rig.start(QStringLiteral("web"));
        QCOMPARE(response.status, 200);
        QCOMPARE(rig.refreshes, 1);
        QCOMPARE(rig.clones, 1);
        QCOMPARE(rig.started,
                 QStringList{QStringLiteral("web|web|") + rig.env.root() + QStringLiteral("/workspace/web")});
    }

    void unsafeSlugsAreNeverJoinedIntoAFolder_data()
    {
        QTest::addColumn<QString>("slug");
        // Qt Test stores a plain string literal as a QString, so these rows fit the column. The
        // third slug holds a single backslash.
        QTest::newRow("dot dot") << "..";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("backslash") << "a\\b";
    }
    void unsafeSlugsAreNeverJoinedIntoAFolder()
    {
        QFETCH(QString, slug);
        Rig rig;
        WorkspaceAgentProjects service(rig.options);
        // The other three arguments are empty, which leaves the slug as the source of the folder
        // name. An empty result is what lets startProject answer that the project is missing, as
        // in step 0 of startRefusals.
        QVERIFY(!service.synthesizeLocalProjectFromConfig(std::nullopt, std::nullopt, std::nullopt, slug));
    }

    // A success event is not final. Waiting goes on until the stream closes, and the later failure
    // replaces both the flag and the message.
    void aCloneThatSucceedsThenFailsHasFailed()
    {
        auto stream = tooling::ToolInstallProgressStream::create();
        stream->add(progressEvent(core::DeveloperToolInstallState::success, QStringLiteral("ok")));
        stream->add(progressEvent(core::DeveloperToolInstallState::failure, QStringLiteral("kaputt")));
        stream->close();
        const remote::AgentCloneOutcome outcome =
            awaitTask(WorkspaceAgentProjects::waitForInstallSession(tooling::ToolInstallSession{stream, {}}));
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.message, QStringLiteral("kaputt"));
    }

    void needsClone()
    {
        Rig rig;
        WorkspaceAgentProjects service(rig.options);
        WorkspaceProject p = localProject(QStringLiteral("p"), QStringLiteral("p"), rig.folder(QStringLiteral("p")));
        p.health = core::WorkspaceHealth::needsClone;
        QVERIFY(service.projectNeedsClone(p));
        // The repository lies two levels below the project folder, so a look at its direct
        // children would miss it. Finding it outweighs the needsClone mark, which is still set.
        QDir().mkpath(p.localPath + QStringLiteral("/a/b/.git"));
        QVERIFY(!service.projectNeedsClone(p));
        p.localPath = rig.env.root() + QStringLiteral("/missing");
        QVERIFY(service.projectNeedsClone(p));
        // This folder exists but holds no repository; being marked ready is enough to skip the
        // clone.
        p.localPath = rig.folder(QStringLiteral("ready"));
        p.health = core::WorkspaceHealth::ready;
        QVERIFY(!service.projectNeedsClone(p));
    }

    void overviewMergesConfigurationInstancesAndLocalProjects()
    {
        Rig rig;
        rig.projects = {
            localProject(QStringLiteral("same"), QStringLiteral("same"), rig.folder(QStringLiteral("same"))),
            localProject(QStringLiteral("id-b"), QStringLiteral("b"), rig.folder(QStringLiteral("b"))),
            localProject(QStringLiteral("l1"), QStringLiteral("x"), rig.folder(QStringLiteral("x"))),
            localProject(QStringLiteral("l2"), QStringLiteral("local"), rig.folder(QStringLiteral("local")))};
        // The configuration calls id-b starting while this instance is running. The instance wins
        // for the status and also supplies the URL.
        rig.instances = {instance(QStringLiteral("id-b"), QStringLiteral("b"), QStringLiteral("running"))};
        // The 7 is no object and the last slug is blank, so both entries are dropped and the rest
        // survives. Entry c1 has neither status nor name and becomes stopped with its slug x as
        // name, while " B " keeps its blanks.
        rig.config = OrderedJson::parse(
            "{\"workspaceStartUrl\":\"https://ws.example/\",\"projects\":[7,"
            "{\"projectId\":\"same\",\"projectSlug\":\"same\",\"status\":\"starting\"},"
            "{\"projectId\":\"id-b\",\"projectSlug\":\"b\",\"status\":\"starting\",\"projectName\":\" B \"},"
            "{\"projectId\":\"c1\",\"projectSlug\":\"x\"},{\"projectSlug\":\"  \"}]}");
        WorkspaceAgentProjects service(rig.options);
        const QList<remote::WorkspaceAgentOverviewProject> rows = awaitTask(service.loadOverviewProjects());
        QStringList seen;
        for (const auto &row : rows)
            seen.append(row.projectId + u':' + row.status + u':' + row.projectName + u':' + row.remoteUrl);
        // An entry whose id is its slug hides the local project of that slug; one whose id
        // differs hides only the local project of that id (l1 with slug x stays).
        QCOMPARE(seen,
                 QStringList({"same:starting:same:https://ws.example/", "id-b:running: B :http://127.0.0.1:9001/",
                              "c1:stopped:x:https://ws.example/", "l1:stopped:x:", "l2:stopped:local:"}));
    }

    void overviewInLocalModeIsTheLocalList()
    {
        Rig rig;
        rig.imageAvailable = false;
        // No configuration is set, so the rows follow the local list. The first project has a
        // folder, the second an empty path, which counts as needing a clone.
        rig.projects = {localProject(QStringLiteral("a"), QStringLiteral("a"), rig.folder(QStringLiteral("a"))),
                        localProject(QStringLiteral("b"), QStringLiteral("b"), QString())};
        WorkspaceAgentProjects service(rig.options);
        const QList<remote::WorkspaceAgentOverviewProject> rows = awaitTask(service.loadOverviewProjects());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).missingDependencies, QStringList{QStringLiteral("Code-Server")});
        QVERIFY(rows.at(1).needsClone);
    }

    void stopReportsStopped()
    {
        Rig rig;
        WorkspaceAgentProjects service(rig.options);
        platform::http::Request request;
        // The Rig knows no project p9, so a stop does not depend on the local list; the id from
        // the body reaches the report.
        request.body = R"({"projectId":"p9"})";
        const platform::http::Response response = awaitTask(service.stopProject(QStringLiteral("web"), request));
        QCOMPARE(response.status, 200);
        QCOMPARE(rig.reports, QStringList{QStringLiteral("p9=stopped")});
    }

    void aBodyThatIsNoJsonAnswers500()
    {
        Rig rig;
        // The first body is broken JSON, the second is not valid UTF-8. Both give 500, which keeps
        // them apart from the 409 of a project that cannot be started.
        QCOMPARE(rig.start(QStringLiteral("web"), "{nope").status, 500);
        QCOMPARE(rig.start(QStringLiteral("web"), "\xff\xfe").status, 500);
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it; without that the meta-object code is missing at link time.
QTEST_MAIN(TestWorkspaceAgentProjects)
#include "tst_workspace_agent_projects.moc"
