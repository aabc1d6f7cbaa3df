/*
 * Adds pictures of the projects tab and of the dialogs that start from it: details, missing tools,
 * membership and a running clone. projectsScene() gives the home route a scaffold whose loads
 * return a fixed snapshot, waits for that snapshot, and then runs the scene's own step. The steps
 * look projects and tools up in the loaded snapshot and start the real project actions. Those
 * actions are coroutines that wait for the user, so keep() holds their tasks while the picture is
 * taken.
 */
#include "scenes.h"

#include "tooling/progress/tool_install_session.h"
#include "ui/dev_setup/install_dialog/install_tool_dialog.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/projects/project_actions.h"
#include "ui/projects/project_membership_dialog.h"
#include "ui/shell/corvane_app.h"

namespace {

using core::WorkspaceHealth;
using Snapshot = core::DeveloperWorkspaceSnapshot;
using Status = tooling::InstallProgressStepStatus;

core::WorkspaceProject project(const QString &id, const QString &name, const QString &slug, WorkspaceHealth health,
                               const QString &description, QList<core::WorkspaceRepository> repositories = {})
{
    core::WorkspaceProject p;
    p.id = id;
    p.name = name;
    p.slug = slug;
    // The organization is fixed and the paths follow from the slug: shop-api gives the group
    // acme/shop-api and a local path ending in \acme\shop-api.
    p.organizationSlug = QStringLiteral("acme");
    p.health = health;
    p.description = description;
    // Makes the user a member by default; sampleSnapshot() takes this away from one project.
    p.accessLevel = QStringLiteral("developer");
    p.gitlabGroupPath = QStringLiteral("acme/") + slug;
    p.localPath = QStringLiteral("C:\\Users\\dev\\Documents\\application-corvane\\acme\\") + slug;
    p.repositories = std::move(repositories);
    return p;
}

core::WorkspaceRepository repository(const QString &name, bool cloned)
{
    return core::WorkspaceRepository{name, QStringLiteral("C:\\repos\\") + name, cloned};
}

// Projects in every state: cloned, not cloned, partly cloned, with and without a description,
// a name too long for its card, and one where the user is not a member.
Snapshot sampleSnapshot()
{
    Snapshot snapshot;
    snapshot.workspaceRoot = QStringLiteral("C:\\Users\\dev\\Documents\\application-corvane");
    snapshot.tools = UiRig::sampleToolStatuses();
    // The ids are used by the scenes below: p1 has both repositories cloned, p3 has one of two and
    // no description, and p6 is the project without membership.
    snapshot.projects
        << project(QStringLiteral("p1"), QStringLiteral("Shop-API"), QStringLiteral("shop-api"), WorkspaceHealth::ready,
                   QStringLiteral("REST API for the online shop: orders, payments and the product catalogue."),
                   {repository(QStringLiteral("api"), true), repository(QStringLiteral("local-configuration"), true)})
        << project(QStringLiteral("p2"), QStringLiteral("Design-System"), QStringLiteral("design-system"),
                   WorkspaceHealth::needsClone, QStringLiteral("Shared components and tokens."))
        << project(QStringLiteral("p3"), QStringLiteral("Mobile-App"), QStringLiteral("mobile-app"),
                   WorkspaceHealth::needsBootstrap, QString(),
                   {repository(QStringLiteral("app"), true), repository(QStringLiteral("backend"), false)})
        << project(
               QStringLiteral("p5"),
               QStringLiteral("Kundenportal für Geschäftskunden mit Self-Service und Rechnungsarchiv"),
               QStringLiteral("kundenportal"), WorkspaceHealth::ready,
               QStringLiteral("Ein sehr langer Beschreibungstext, der über mehr als zwei Zeilen geht und deshalb am "
                              "Ende der zweiten Zeile mit Auslassungspunkten abgeschnitten wird."))
        << project(QStringLiteral("p6"), QStringLiteral("Data Platform"), QStringLiteral("data-platform"),
                   WorkspaceHealth::needsClone, QStringLiteral("Pipelines and dashboards."));
    // Applies to p6 because it is appended last. A project added after it would lose its access
    // level instead, and the membership scene would no longer fit.
    snapshot.projects.last().accessLevel.reset();
    return snapshot;
}

ui::RouteBuilder scaffoldWith(Snapshot snapshot)
{
    // Holds its own copy of the snapshot, so the route can be built after the caller's snapshot is
    // gone.
    return [snapshot](QWidget *parent) {
        // Set before the scaffold is created, so that it starts on the projects tab whatever
        // section was persisted earlier.
        ui::setPersistedMainScaffoldSection(ui::DesktopSection::projects);
        ui::MainScaffold::Options options;
        ui::WorkspaceSnapshotFunctions functions;
        // Finishes without suspending, so the snapshot is ready as soon as the load is called.
        functions.load = [snapshot]() -> QCoro::Task<Snapshot> { co_return snapshot; };
        // Ignores the snapshot passed in and returns the fixed one, so a reload leaves the picture
        // unchanged.
        functions.reloadReusingTools = [snapshot](Snapshot) -> QCoro::Task<Snapshot> { co_return snapshot; };
        options.snapshotFunctions = functions;
        options.shimmer.reducedMotion = true;
        return new ui::MainScaffold(options, parent);
    };
}

ui::MainScaffold *scaffoldOf(ui::CorvaneApp &app)
{
    // Waits for the snapshot and nothing else, because the scenes read projects and tools from it.
    // The loads here return at once, so the 200 tries are an upper limit.
    for (int i = 0; i < 200; ++i) {
        if (auto *scaffold = app.findChild<ui::MainScaffold *>()) {
            if (scaffold->snapshotHolder().snapshot())
                return scaffold;
        }
        UiRig::settle(10);
    }
    return app.findChild<ui::MainScaffold *>();
}

core::WorkspaceProject projectById(ui::MainScaffold *scaffold, const QString &id)
{
    // Needs a scaffold whose snapshot has loaded, since it is dereferenced here.
    for (const core::WorkspaceProject &p : scaffold->snapshotHolder().snapshot()->projects) {
        if (p.id == id)
            return p;
    }
    // An unknown id gives an empty project and no error, so a mistyped id shows up only in the
    // picture.
    return {};
}

// Keeps a started flow alive for the picture; it never ends.
template <typename T>
void keep(QCoro::Task<T> task)
{
    // The task object moves to the heap and stays there, so the flow is not tied to the function
    // that started it.
    new QCoro::Task<T>(std::move(task));
}

// The optional step runs between two settles: the tab is in place before it starts, and what it
// opens has time to appear afterwards.
Scene projectsScene(const QString &name, QSize size, std::function<void(ui::MainScaffold *, ui::CorvaneApp &)> then)
{
    Scene scene;
    scene.name = name;
    scene.size = size;
    scene.routes.insert(ui::AppRoutes::home, scaffoldWith(sampleSnapshot()));
    scene.prepare = [then](UiRig &, ui::CorvaneApp &app) {
        ui::MainScaffold *scaffold = scaffoldOf(app);
        if (!scaffold)
            return;
        UiRig::settle(100);
        // Passing nullptr makes an empty function, which stands for a picture of the plain tab.
        if (then)
            then(scaffold, app);
        UiRig::settle(150);
    };
    return scene;
}

} // namespace

void addProjectsScenes(QList<Scene> &scenes)
{
    scenes << projectsScene(QStringLiteral("projects-tab-1280"), {1280, 720}, nullptr);
    scenes << projectsScene(QStringLiteral("projects-tab-860"), {860, 720}, nullptr);

    Scene empty;
    empty.name = QStringLiteral("projects-tab-empty");
    Snapshot none = sampleSnapshot();
    // Only the projects go; the tools and the workspace root stay, so this is a loaded workspace
    // without projects and not a failed load.
    none.projects.clear();
    empty.routes.insert(ui::AppRoutes::home, scaffoldWith(none));
    empty.prepare = [](UiRig &, ui::CorvaneApp &app) {
        // Called only for its wait; the scaffold itself is not needed.
        scaffoldOf(app);
        UiRig::settle(150);
    };
    scenes << empty;

    // Returns a step that holds the id by value. The project is looked up when the step runs,
    // because the scaffold does not exist while the scenes are being listed.
    const auto details = [](const QString &id) {
        return [id](ui::MainScaffold *scaffold, ui::CorvaneApp &) {
            keep(scaffold->projectActions()->showDetails(projectById(scaffold, id)));
        };
    };
    scenes << projectsScene(QStringLiteral("projects-details"), {1280, 720}, details(QStringLiteral("p1")));
    scenes << projectsScene(QStringLiteral("projects-details-860"), {860, 640}, details(QStringLiteral("p3")));
    // Without a GitLab group the repository and GitLab buttons are faded.
    scenes << projectsScene(QStringLiteral("projects-details-no-gitlab"), {1280, 720},
                            [](ui::MainScaffold *scaffold, ui::CorvaneApp &) {
                                core::WorkspaceProject p = projectById(scaffold, QStringLiteral("p3"));
                                // Changes only the local copy, so the tab behind the dialog still
                                // has the project with its group path.
                                p.gitlabGroupPath.clear();
                                keep(scaffold->projectActions()->showDetails(p));
                            });

    scenes << projectsScene(
        QStringLiteral("projects-missing-tools-open"), {1280, 720}, [](ui::MainScaffold *scaffold, ui::CorvaneApp &) {
            // The lookups below are dereferenced directly, so the rig's sample tools have to
            // contain nvm and claude-desktop. The same holds for the ids in the next two scenes.
            const Snapshot snapshot = *scaffold->snapshotHolder().snapshot();
            QList<core::DeveloperToolStatus> tools{*snapshot.toolByExecutable(QStringLiteral("nvm")),
                                                   *snapshot.toolByExecutable(QStringLiteral("claude-desktop"))};
            keep(scaffold->projectActions()->showMissingDevToolsDialog(tools, true, false, QStringLiteral("Cursor")));
        });
    scenes << projectsScene(
        QStringLiteral("projects-missing-tools-clone"), {1280, 720}, [](ui::MainScaffold *scaffold, ui::CorvaneApp &) {
            const Snapshot snapshot = *scaffold->snapshotHolder().snapshot();
            QList<core::DeveloperToolStatus> tools{*snapshot.toolByExecutable(QStringLiteral("nvm"))};
            // This call also passes the project name and leaves out the tool name that the
            // previous scene gives.
            keep(scaffold->projectActions()->showMissingDevToolsDialog(tools, true, true, std::nullopt,
                                                                       QStringLiteral("Design-System")));
        });
    scenes << projectsScene(QStringLiteral("projects-missing-tools-no-proceed"), {860, 640},
                            [](ui::MainScaffold *scaffold, ui::CorvaneApp &) {
                                const Snapshot snapshot = *scaffold->snapshotHolder().snapshot();
                                QList<core::DeveloperToolStatus> tools{
                                    *snapshot.toolByExecutable(QStringLiteral("docker")),
                                    *snapshot.toolByExecutable(QStringLiteral("nvm"))};
                                // Passes false where the two scenes above pass true, and leaves
                                // the remaining arguments at their defaults.
                                keep(scaffold->projectActions()->showMissingDevToolsDialog(tools, false));
                            });
    // A clone of a project the user is not assigned to.
    scenes << projectsScene(
        QStringLiteral("projects-membership"), {1280, 720}, [](ui::MainScaffold *scaffold, ui::CorvaneApp &) {
            // p6 is the project whose access level was reset, so cloning it leads to the
            // membership question. The action itself is called, so the picture also depends on
            // that check.
            keep(scaffold->projectActions()->cloneProject(projectById(scaffold, QStringLiteral("p6"))));
        });

    // A clone under way over the tab.
    scenes << projectsScene(
        QStringLiteral("projects-cloning"), {1280, 720}, [](ui::MainScaffold *, ui::CorvaneApp &app) {
            // Stays allocated after the step returns, so the session behind the dialog remains
            // under way.
            auto *producer = new tooling::ToolInstallSessionProducer(
                tooling::ToolInstallSessionProducer::cancellable(QStringLiteral("Klonen abgebrochen.")));
            const ui::AppLocalizations &t = app.localizations();
            ui::InstallToolDialogOptions options;
            options.reducedMotion = true;
            options.host = app.navigator().dialogHost();
            // The dialog is started before the report, so it is already following the session when
            // the progress arrives.
            keep(ui::showInstallToolDialog(t.local_clone_project_title(QStringLiteral("Design-System")),
                                           producer->session(), options));
            // One step is done, one is running and two are pending. With no final event after it,
            // the clone stays in the middle.
            const QList<tooling::InstallProgressStep> steps{
                {QStringLiteral("load-repos"), QStringLiteral("Repositories laden"), Status::done},
                {QStringLiteral("repo:web"), QStringLiteral("web klonen"), Status::running},
                {QStringLiteral("repo:tokens"), QStringLiteral("tokens klonen"), Status::pending},
                {QStringLiteral("cv-cli"), QStringLiteral("cv CLI prüfen"), Status::pending}};
            producer->report(
                {QStringLiteral("web wird geklont…"), core::DeveloperToolInstallState::running, steps, std::nullopt});
        });
}
