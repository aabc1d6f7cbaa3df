/*
 * Runs the workspace snapshot builder against real folders in a test environment, with its other
 * dependencies replaced by lambdas. SnapshotRig owns the folders, the key-value store and the
 * counters, and its ports read and write those fields, so a test changes a field and loads again
 * to see the effect. Most tests create folders first, then call load, then compare the resulting
 * projects, tools and counters. State that outlives one load sits in the rig, since load makes a
 * new builder each time.
 */
#include "platform/app_error.h"
#include "platform/key_value_store.h"
#include "support/await_task.h"
#include "tooling/snapshot/workspace_snapshot.h"
#include "windows_like_folders.h"

#include <QtTest>

using namespace core;
using namespace tooling;

namespace {

// Builds a project whose name falls back to the slug. Without a creation time it gets the epoch,
// so such projects tie on that sort key. The description is padded with spaces on purpose: a test
// expects the snapshot to hold it trimmed.
UserProject project(const QString &id, const QString &slug, const QString &name = {},
                    const QDateTime &created = QDateTime())
{
    UserProject p;
    p.id = id;
    p.slug = slug;
    p.name = name.isEmpty() ? slug : name;
    p.description = QStringLiteral("  about %1  ").arg(slug);
    p.createdAt = created.isValid() ? created : QDateTime::fromSecsSinceEpoch(0);
    return p;
}

UserOrganization organization(const QString &slug)
{
    UserOrganization o;
    o.id = QStringLiteral("org-1");
    o.slug = slug;
    return o;
}

// The id serves as both name and executable; the other fields keep their defaults, so two statuses
// built from the same id compare equal.
DeveloperToolStatus tool(const QString &id)
{
    DeveloperToolStatus status;
    status.name = id;
    status.executable = id;
    return status;
}

// A workspace root on disk and ports that count what the builder asks for.
struct SnapshotRig
{
    // Every port captures this, so the rig has to stay at one address: a copied or moved rig would
    // have ports that still point to the first one. The fields are read when a port is called,
    // which lets a test change root, workspaceMode or storeWorks after construction.
    SnapshotRig()
    {
        root = WindowsLikeFolders::mkdir(p(env.root(), "workspace"));
        ports.workspaceRoot = [this] { return root; };
        ports.workspaceModeFlag = [this] { return workspaceMode; };
        ports.isWorkspaceRuntime = [this]() -> QCoro::Task<bool> { co_return workspaceMode; };
        ports.ensureGitlabConfig = [this]() -> QCoro::Task<void> {
            ++gitlabLoads;
            co_return;
        };
        // A fresh check also fills the cache, so a later load can find its tools there. The
        // counter tells the two sources apart.
        ports.inspectTools = [this](std::optional<GitIdentity>) -> QCoro::Task<QList<DeveloperToolStatus>> {
            ++inspections;
            const QList<DeveloperToolStatus> fresh{tool("git"), tool("docker")};
            cached = fresh;
            co_return fresh;
        };
        ports.cachedTools = [this] { return cached; };
        // The list is stored in cached even when storeWorks is false; the flag decides just the
        // reported result.
        ports.persistTools = [this](const QList<DeveloperToolStatus> &statuses) {
            cached = statuses;
            return storeWorks;
        };
        ports.fetchProjectRepositories = [this](QString id) -> QCoro::Task<ProjectCloneRepositoriesPayload> {
            fetched << id;
            // The id is recorded before this throw, so a failed request still counts in fetched.
            if (id == QLatin1String("offline"))
                throw platform::AppError(QStringLiteral("no connection"));
            ProjectCloneRepositoriesPayload payload;
            // Four sources of which two should survive as components: docs has the kind "extra"
            // and the third has no name, which leaves app and api.
            payload.repositories = {
                ProjectCloneRepository{"app", "component", {}, QStringLiteral("app"), {}, {}},
                ProjectCloneRepository{"docs", "extra", {}, {}, {}, {}},
                ProjectCloneRepository{"", "component", {}, {}, {}, {}},
                ProjectCloneRepository{
                    "api", "component", {}, QStringLiteral("backend"), QStringLiteral("nestjs"), {}}};
            co_return payload;
        };
        ports.store = [this]() -> platform::KeyValueStore & { return store; };
        ports.log = [this](const QString &line) { logged << line; };
    }

    QString folder(const QString &relative) { return WindowsLikeFolders::mkdir(p(root, relative)); }
    // Creates a bare .git folder, without running git. That is enough for the scan to report the
    // folder as a repository.
    QString repo(const QString &relative)
    {
        WindowsLikeFolders::mkdir(p(root, relative, ".git"));
        return p(root, relative);
    }

    // The slug defaults to acme, so outside workspace mode project folders are expected under
    // root/acme. The builder is local and must outlive the task, which awaitTask ensures by
    // returning the finished result.
    DeveloperWorkspaceSnapshot load(const QList<UserProject> &projects, const QString &slug = QStringLiteral("acme"),
                                    std::optional<DeveloperWorkspaceSnapshot> reuse = std::nullopt)
    {
        WorkspaceSnapshotBuilder builder(ports);
        return awaitTask(builder.loadSnapshot(organization(slug), projects, std::nullopt, reuse));
    }

    // Has to be declared before store: members are initialized in declaration order, and the path
    // of prefs.json comes from env.root().
    TestEnvironment env;
    platform::KeyValueStore store{p(env.root(), "prefs.json")};
    WorkspaceSnapshotPorts ports;
    QString root;
    bool workspaceMode = false;
    bool storeWorks = true;
    int gitlabLoads = 0;
    int inspections = 0;
    // An empty optional means that no tool check has been cached yet, which differs from a cached
    // empty list.
    std::optional<QList<DeveloperToolStatus>> cached;
    QStringList fetched;
    QStringList logged;
};

// Turns repositories into short text such as "web (git)" or "api", so one list comparison covers
// path, order and the git flag without the temporary root.
QStringList relativeRepositories(const QString &projectFolder, const QList<WorkspaceRepository> &repositories)
{
    QStringList relative;
    for (const WorkspaceRepository &repository : repositories)
        relative << WorkspaceSnapshotBuilder::relativePath(projectFolder, repository.path) +
                (repository.isGitRepository ? QStringLiteral(" (git)") : QString());
    return relative;
}

} // namespace

class TestWorkspaceSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repositoryScan_data();
    void repositoryScan();
    void scanSkipsLinksAndDescendsBelowAPackagesRoot();
    void projectsGetFoldersHealthAndComponents();
    void unsafeSlugsGetNoFolder_data();
    void unsafeSlugsGetNoFolder();
    void toolStatusesComeFromReuseCacheOrAFreshCheck();
    void projectOrder();
    void lastOpenedTimesAndPatchedTools();
};

// A project is ready when at least one repository is listed and each listed one has .git. An empty
// list therefore gives needsBootstrap, the same as a listed folder without .git.
void TestWorkspaceSnapshot::repositoryScan_data()
{
    QTest::addColumn<QStringList>("gitFolders");
    QTest::addColumn<QStringList>("plainFolders");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("health");

    // The hidden folder has no .git either; if the scan listed it, the health would drop to
    // needsBootstrap.
    QTest::newRow("one repository and a hidden folder")
        << QStringList{"web"} << QStringList{".idea"} << QStringList{"web (git)"} << int(WorkspaceHealth::ready);
    // web is created first but api is expected first, so the result is ordered by path and not by
    // creation.
    QTest::newRow("one without .git") << QStringList{"web"} << QStringList{"api"} << QStringList{"api", "web (git)"}
                                      << int(WorkspaceHealth::needsBootstrap);
    QTest::newRow("empty") << QStringList{} << QStringList{} << QStringList{} << int(WorkspaceHealth::needsBootstrap);
    QTest::newRow("only hidden") << QStringList{} << QStringList{".cache"} << QStringList{}
                                 << int(WorkspaceHealth::needsBootstrap);
    // Below packages a folder needs .git to be listed. packages/ui/empty has none, so it is left
    // out and the project stays ready, unlike the plain api folder above, which is listed and
    // lowers the health.
    QTest::newRow("packages: repositories at any depth")
        << QStringList{"app", "packages/ui/button"} << QStringList{"packages/ui/empty"}
        << QStringList{"app (git)", "packages/ui/button (git)"} << int(WorkspaceHealth::ready);
    QTest::newRow("local-configuration without .git")
        << QStringList{"app"} << QStringList{"local-configuration"} << QStringList{"app (git)", "local-configuration"}
        << int(WorkspaceHealth::needsBootstrap);
}

void TestWorkspaceSnapshot::repositoryScan()
{
    QFETCH(QStringList, gitFolders);
    QFETCH(QStringList, plainFolders);
    QFETCH(QStringList, expected);
    QFETCH(int, health);

    SnapshotRig rig;
    rig.folder("acme/shop");
    for (const QString &folder : gitFolders)
        rig.repo("acme/shop/" + folder);
    for (const QString &folder : plainFolders)
        rig.folder("acme/shop/" + folder);
    const DeveloperWorkspaceSnapshot snapshot = rig.load({project("p1", "shop")});
    QCOMPARE(snapshot.projects.size(), 1);
    const WorkspaceProject &shop = snapshot.projects.first();
    QCOMPARE(shop.localPath, p(rig.root, "acme", "shop"));
    QCOMPARE(relativeRepositories(shop.localPath, shop.repositories), expected);
    QCOMPARE(int(shop.health), health);
    // The name is the last path segment: packages/ui/button is named button.
    for (const WorkspaceRepository &repository : shop.repositories)
        QCOMPARE(repository.name, repository.path.section(QDir::separator(), -1));
}

// Covers two cases of the scan: a link to a repository outside the project, and a workspace root
// that itself lies below a folder named packages.
void TestWorkspaceSnapshot::scanSkipsLinksAndDescendsBelowAPackagesRoot()
{
    SnapshotRig rig;
    // The link target is a real repository outside the project, so a scan that followed links
    // would list a second entry, "linked (git)".
    const QString outside = rig.repo("elsewhere");
    const QString shop = rig.folder("acme/shop");
    rig.repo("acme/shop/web");
    QVERIFY(QFile::link(outside, p(shop, "linked")));
    QCOMPARE(relativeRepositories(shop,
                                  WorkspaceSnapshotBuilder::inspectRepositories(
                                      WorkspaceSnapshotBuilder::findWorkspaceRepositoryDirectories(shop))),
             QStringList{"web (git)"});

    // A root below a "packages" folder: every folder counts as inside packages.
    SnapshotRig nested;
    // Replacing root after construction works because the workspaceRoot port reads the field on
    // each call. The folders must be created after this line, as folder and repo build their paths
    // from root.
    nested.root = WindowsLikeFolders::mkdir(p(nested.env.root(), "packages", "root"));
    nested.folder("acme/shop/tools/cli");
    nested.repo("acme/shop/tools/cli/core");
    nested.repo("acme/shop/site");
    nested.folder("acme/shop/plain");
    const DeveloperWorkspaceSnapshot snapshot = nested.load({project("p1", "shop")});
    // The packages rule now holds for the whole project: core is found three levels down, and
    // plain, which has no .git, is not listed.
    QCOMPARE(relativeRepositories(snapshot.projects.first().localPath, snapshot.projects.first().repositories),
             (QStringList{"site (git)", "tools/cli/core (git)"}));
}

void TestWorkspaceSnapshot::projectsGetFoldersHealthAndComponents()
{
    // Loads the same rig three times, changing the slug and then the mode. The counters are
    // checked after the first load, before the later ones can add to them.
    SnapshotRig rig;
    rig.repo("acme/ready/app");
    DeveloperWorkspaceSnapshot snapshot = rig.load({project("p1", "ready"), project("offline", "missing")});
    QCOMPARE(rig.gitlabLoads, 1);
    QCOMPARE(snapshot.workspaceRoot, rig.root);
    QCOMPARE(snapshot.projects.size(), 2);
    // Both projects are looked up by slug, because their order is not the subject here.
    const WorkspaceProject missing =
        snapshot.projects.at(0).slug == QLatin1String("missing") ? snapshot.projects.at(0) : snapshot.projects.at(1);
    const WorkspaceProject ready =
        snapshot.projects.at(0).slug == QLatin1String("ready") ? snapshot.projects.at(0) : snapshot.projects.at(1);
    QCOMPARE(ready.health, WorkspaceHealth::ready);
    QCOMPARE(ready.organizationSlug, QStringLiteral("acme"));
    QCOMPARE(ready.description, QStringLiteral("about ready"));
    // Components: only "component" sources with a name, in the backend's order.
    QCOMPARE(ready.components.size(), 2);
    QCOMPARE(ready.components.at(0).name, QStringLiteral("app"));
    QCOMPARE(ready.components.at(1).techStack, std::optional<QString>(QStringLiteral("nestjs")));
    // A missing folder still asks for components; a failing request gives none.
    QCOMPARE(missing.health, WorkspaceHealth::needsClone);
    QVERIFY(missing.components.isEmpty());
    // One request for each project, including the one without a folder and with the failing
    // answer.
    QCOMPARE(rig.fetched.size(), 2);

    // No organization slug: tools, no projects.
    snapshot = rig.load({project("p1", "ready")}, QStringLiteral("  "));
    QVERIFY(snapshot.projects.isEmpty());
    QVERIFY(!snapshot.tools.isEmpty());

    // Workspace mode: the folder is the root and the slug.
    rig.workspaceMode = true;
    // The earlier repository lies in acme/ready, so the new path needs its own. The ready health
    // then shows that the scan really used the folder without the organization.
    rig.repo("ready/app");
    snapshot = rig.load({project("p1", "ready")});
    QCOMPARE(snapshot.projects.first().localPath, p(rig.root, "ready"));
    QCOMPARE(snapshot.projects.first().health, WorkspaceHealth::ready);
}

// Each slug would become one folder name, so the rows cover what could leave the parent folder or
// what Windows does not accept as a plain name: separators, a drive colon, control characters, a
// trailing dot or space, and reserved device names.
void TestWorkspaceSnapshot::unsafeSlugsGetNoFolder_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "shop-2" << true;
    QTest::newRow("unicode") << "Jörg's Läden" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "../../etc" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("drive") << "C:" << false;
    QTest::newRow("control") << "a\tb" << false;
    QTest::newRow("trailing dot") << "shop." << false;
    QTest::newRow("trailing space") << "shop " << false;
    // The device check ignores case and, as the next row shows, also an extension. A name that
    // merely starts with a device name, such as console, stays allowed.
    QTest::newRow("device") << "con" << false;
    QTest::newRow("device with extension") << "LPT1.txt" << false;
    QTest::newRow("not quite a device") << "console" << true;
}

// Checks the rule twice for each row: directly through isSafeFolderSegment, and through a full
// load, where a refused slug must still yield a project, just one without a folder.
void TestWorkspaceSnapshot::unsafeSlugsGetNoFolder()
{
    QFETCH(QString, slug);
    QFETCH(bool, safe);
    QCOMPARE(WorkspaceSnapshotBuilder::isSafeFolderSegment(slug), safe);

    SnapshotRig rig;
    rig.repo("etc/app");
    const DeveloperWorkspaceSnapshot snapshot = rig.load({project("p1", slug)});
    const WorkspaceProject &item = snapshot.projects.first();
    // For example, "shop " must keep its trailing space: trimming would turn a refused slug into
    // one that names a different folder.
    QCOMPARE(item.slug, slug); // kept exactly
    if (safe) {
        QCOMPARE(item.localPath, p(rig.root, "acme", slug));
        QVERIFY(rig.logged.isEmpty());
    } else {
        // An empty path also means no scan, hence no repositories and the needsClone health. The
        // refusal leaves one log line.
        QVERIFY(item.localPath.isEmpty());
        QCOMPARE(item.health, WorkspaceHealth::needsClone);
        QVERIFY(item.repositories.isEmpty());
        QCOMPARE(rig.logged.size(), 1);
    }
}

// The order of the loads matters, as the inspection count adds up over the whole test: 1 after the
// first load, still 1 after the cached and the reused load, then 3 after two loads in workspace
// mode.
void TestWorkspaceSnapshot::toolStatusesComeFromReuseCacheOrAFreshCheck()
{
    SnapshotRig rig;
    // No cache: a fresh check; then the cache answers.
    QCOMPARE(rig.load({}).tools.size(), 2);
    QCOMPARE(rig.inspections, 1);
    // This load uses a new builder, so the tools can come from the cachedTools port but not from
    // memory inside the first builder.
    rig.load({});
    QCOMPARE(rig.inspections, 1);
    // Reuse inspects nothing, also in workspace mode.
    DeveloperWorkspaceSnapshot previous;
    // The inspection port never returns cv, so finding it in the result proves that the list was
    // taken from the earlier snapshot.
    previous.tools = {tool("cv")};
    rig.workspaceMode = true;
    QCOMPARE(rig.load({}, "acme", previous).tools, previous.tools);
    QCOMPARE(rig.inspections, 1);
    // Workspace mode inspects on every load despite the cache.
    rig.load({});
    rig.load({});
    QCOMPARE(rig.inspections, 3);
}

// Gives each sort key a case of its own. epsilon was opened in April and delta in March, so they
// lead although gamma was created later than both. The remaining two share a creation time and are
// settled by name.
void TestWorkspaceSnapshot::projectOrder()
{
    SnapshotRig rig;
    const QDateTime older(QDate(2025, 1, 1), QTime(9, 0));
    const QDateTime newer(QDate(2025, 6, 1), QTime(9, 0));
    // The builder may be made before the values are written: the store port returns a reference to
    // rig.store, so a later load sees them.
    WorkspaceSnapshotBuilder builder(rig.ports);
    QList<UserProject> projects{project("a", "a", "beta", older), project("b", "b", "Alpha", older),
                                project("c", "c", "gamma", newer), project("d", "d", "delta", older),
                                project("e", "e", "epsilon", older)};
    rig.store.setValue(WorkspaceSnapshotBuilder::lastOpenedKeyPrefix + "d", "2025-03-01T10:00:00.000");
    rig.store.setValue(WorkspaceSnapshotBuilder::lastOpenedKeyPrefix + "e", "2025-04-01T10:00:00.000");
    // Text that does not parse counts as never opened. Otherwise beta would move up among the
    // opened projects.
    rig.store.setValue(WorkspaceSnapshotBuilder::lastOpenedKeyPrefix + "a", "not a date");
    const DeveloperWorkspaceSnapshot snapshot =
        awaitTask(builder.loadSnapshot(organization("acme"), projects, std::nullopt, std::nullopt));
    QStringList order;
    for (const WorkspaceProject &item : snapshot.projects)
        order << item.name;
    // Opened first (most recent first), then newest created, then name ignoring case.
    QCOMPARE(order, (QStringList{"epsilon", "delta", "gamma", "Alpha", "beta"}));
    // Index 4 is beta, the project with the unreadable value; it must have no time at all, not an
    // invalid one.
    QVERIFY(!snapshot.projects.at(4).lastOpenedAt);
}

void TestWorkspaceSnapshot::lastOpenedTimesAndPatchedTools()
{
    SnapshotRig rig;
    WorkspaceSnapshotBuilder builder(rig.ports);
    // The leading space is part of the id and must survive in both the stored key and the map,
    // since a trimmed id would be another key.
    builder.markProjectOpened(QStringLiteral(" p1"));
    const QString stored = rig.store.value(WorkspaceSnapshotBuilder::lastOpenedKeyPrefix + " p1").value_or(QString());
    // The stored text has milliseconds but no zone suffix, so writing and reading must assume the
    // same zone. A mismatch would shift the time by the zone offset and fail the five-second check
    // below.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                 .match(stored)
                 .hasMatch(),
             qPrintable(stored));
    const auto opened = builder.loadProjectLastOpenedMap({" p1", "p2"});
    // p2 was never opened and is left out of the map instead of getting an empty entry.
    QCOMPARE(opened.size(), 1);
    QVERIFY(qAbs(opened.value(" p1").secsTo(QDateTime::currentDateTime())) < 5);

    DeveloperWorkspaceSnapshot snapshot;
    snapshot.workspaceRoot = rig.root;
    // git appears twice to show that a patch replaces every entry of that name in place, while fvm
    // between them keeps its position.
    snapshot.tools = {tool("git"), tool("fvm"), tool("git")};
    DeveloperToolStatus git = tool("git");
    git.installed = true;
    DeveloperWorkspaceSnapshot patched = builder.snapshotWithPatchedTool(snapshot, git);
    QCOMPARE(patched.tools, (QList<DeveloperToolStatus>{git, tool("fvm"), git}));
    // The full patched list is handed to persistTools, not just the changed status.
    QCOMPARE(rig.cached, std::optional<QList<DeveloperToolStatus>>(patched.tools));
    // A tool that is not in the list yet is appended. The patch starts again from the same
    // snapshot, and the other fields, such as the workspace root, are carried over.
    patched = builder.snapshotWithPatchedTool(snapshot, tool("cv"));
    QCOMPARE(patched.tools.last(), tool("cv"));
    QCOMPARE(patched.workspaceRoot, rig.root);

    // From here persistTools reports failure, and the patch must raise an AppError instead of
    // returning a snapshot that was not saved.
    rig.storeWorks = false;
    WorkspaceSnapshotBuilder failing(rig.ports);
    bool raised = false;
    try {
        failing.snapshotWithPatchedTool(snapshot, git);
    } catch (const platform::AppError &) {
        raised = true;
    }
    // Needed because a call that returned normally would skip the handler and leave the flag
    // false.
    QVERIFY(raised);
}

QTEST_GUILESS_MAIN(TestWorkspaceSnapshot)
#include "tst_workspace_snapshot.moc"
