/*
 * Builds the pictures of the remote development section while it is off, switching, on or failed,
 * each at two window widths. A SectionScene fixes the projects, the running editor and how the
 * image probe answers, and sectionRoute turns it into a widget tree around a scripted controller.
 * The scene's prepare step then works on the opened app: it finds the section in the widget tree
 * and drives it, or starts the agent service directly. Network access lives in the injected config
 * service and not in the scene, so every prepare step sets it before it touches the section.
 */
#include "scenes.h"

#include "core/di.h"
#include "core/settings/build_settings.h"
#include "platform/app_error.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/config/remote_development_config_service.h"
#include "support/await_task.h"
#include "ui/main_scaffold/shell/app_sidebar.h"
#include "ui/main_scaffold/shell/panel_surface.h"
#include "ui/projects/missing_dev_tools_dialog.h"
#include "ui/remote_development/code_server_controls.h"
#include "ui/remote_development/organization_required_dialog.h"
#include "ui/remote_development/remote_development_section.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/navigator.h"

#include <QCoroSignal>
#include <QDir>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using core::di;
using remote::RemoteDevelopmentNetworkAccess;

// Lets a coroutine wait for a moment chosen from outside: a co_await on opened() stays suspended
// until open() emits it. An emission before the wait begins is not remembered.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The controller of the pictures: one editor running, the image present unless told, and a
// probe that may hold (the loading dialog) or fail (the failed switch).
class PictureCodeServers : public ui::CodeServerControls
{
public:
    using CodeServerControls::CodeServerControls;

    QList<remote::CodeServerInstance> listInstances() const override { return instances; }
    QCoro::Task<remote::CodeServerInstance> startLocal(QString, QString, QString, QList<core::WorkspaceRepository>,
                                                       QString) override
    {
        // The co_return below is not reached, but it makes this function a coroutine. The error is
        // therefore stored in the task and surfaces where the task is awaited, not at the call.
        throw platform::AppError(QStringLiteral("Docker antwortet nicht."));
        co_return remote::CodeServerInstance{};
    }
    QCoro::Task<remote::CodeServerInstance> stopLocal(QString, QString) override
    {
        co_return remote::CodeServerInstance{};
    }
    QCoro::Task<bool> isCodeServerImageAvailable() override
    {
        // The hold comes before the other two outcomes, and those are read only after the gate
        // opens. A held probe has neither failed nor answered, which keeps the switch in its
        // waiting state.
        if (hold)
            co_await qCoro(&gate, &Gate::opened);
        if (failProbe)
            throw platform::AppError(QStringLiteral("Docker antwortet nicht."));
        co_return imageAvailable;
    }

    QList<remote::CodeServerInstance> instances;
    bool imageAvailable = true;
    bool hold = false;
    bool failProbe = false;
    Gate gate;
};

// Creates the folder as well as naming it, so a cloned project points at a directory that exists.
// mkpath accepts a folder left by an earlier run. The slug "shop-api" gives
// corvane-remote-pictures/shop-api under the temp directory, which lies inside the snapshot's
// workspaceRoot.
QString projectFolder(const QString &slug)
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-remote-pictures/") + slug);
    QDir().mkpath(path);
    return path;
}

// The cloned flag decides three fields together: a cloned project has a folder, ready health and
// one repository at that folder, while the other kind has an empty path, needsClone and no
// repositories.
core::WorkspaceProject project(const QString &id, const QString &name, const QString &slug, const QString &about,
                               bool cloned)
{
    core::WorkspaceProject p;
    p.id = id;
    p.name = name;
    p.slug = slug;
    p.description = about;
    p.localPath = cloned ? projectFolder(slug) : QString();
    p.health = cloned ? core::WorkspaceHealth::ready : core::WorkspaceHealth::needsClone;
    if (cloned)
        p.repositories << core::WorkspaceRepository{slug, p.localPath, true};
    return p;
}

// Each call builds an equal snapshot with the same ids and folders, so the route, the agent
// service and a later setSnapshot can each take their own and still mean the same projects.
// Without projects, the tools and the workspace root stay filled.
core::DeveloperWorkspaceSnapshot snapshot(bool withProjects)
{
    core::DeveloperWorkspaceSnapshot s;
    s.workspaceRoot = QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-remote-pictures"));
    s.tools = UiRig::sampleToolStatuses();
    core::DeveloperToolStatus extension;
    extension.name = QStringLiteral("Application Corvane Extension");
    extension.executable = QStringLiteral("application-corvane-extension");
    extension.category = core::DeveloperToolCategory::ide;
    extension.installed = true;
    extension.versionLabel = QStringLiteral("1.3.0");
    // Drops any sample entry for the extension before the installed one is appended, so the list
    // holds it once. Appending first would remove the new entry too, as both share the executable
    // name.
    s.tools.removeIf([](const core::DeveloperToolStatus &tool) {
        return tool.executable == QStringLiteral("application-corvane-extension");
    });
    s.tools << extension;
    if (withProjects) {
        s.projects << project(QStringLiteral("p1"), QStringLiteral("Shop-API"), QStringLiteral("shop-api"),
                              QStringLiteral("REST API of the web shop: orders, payments and stock."), true)
                   << project(QStringLiteral("p2"), QStringLiteral("Design-System"), QStringLiteral("design-system"),
                              QStringLiteral("Shared components and tokens for every front end."), true)
                   << project(QStringLiteral("p3"), QStringLiteral("Mobile-App"), QStringLiteral("mobile-app"),
                              QString(), false);
    }
    return s;
}

// The id and slug have to match a project of the snapshot for the editor to belong to it. The slug
// also ends the URL path, so "shop-api" gives /project/shop-api/.
remote::CodeServerInstance running(const QString &id, const QString &slug)
{
    remote::CodeServerInstance instance;
    instance.projectId = id;
    instance.projectSlug = slug;
    instance.upstreamPort = 9001;
    instance.status = QStringLiteral("running");
    instance.url = QStringLiteral("http://127.0.0.1:9400/project/") + slug + u'/';
    return instance;
}

// Where the top bar would be.
constexpr int kTopBarHeight = 68;

// The defaults describe the plain case: projects present, no editor running, image available.
// Scenes name just the fields that differ, and designated initialisers must keep the order of
// declaration here.
struct SectionScene
{
    bool withProjects = true;
    bool editorRunning = false;
    bool imageAvailable = true;
    bool holdProbe = false;
    bool failProbe = false;
    // The window's width: the content area is what the sidebar and the top bar leave of it.
    int windowWidth = 1280;
};

// The section as the window's content area holds it, over the rig's services and the
// pictures' controller.
ui::RouteBuilder sectionRoute(SectionScene how)
{
    // The settings are captured by value because the builder runs later, when the loop variable
    // they came from is gone.
    return [how](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        auto *layout = new QVBoxLayout(body);
        const int sidebar = ui::AppSidebar::widthFor(ui::AppSidebar::compactForWidth(how.windowWidth));
        // Leaves free the space of the sidebar and top bar, which this route does not draw. The
        // top margin is 68 + 12 = 80, and at 1280 wide the section gets 1280 - 40 less the
        // sidebar's width.
        layout->setContentsMargins(sidebar + 20, kTopBarHeight + 12, 20, 16);
        auto *scroll = new QScrollArea(body);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // With no horizontal bar, content too wide for the viewport is cut off instead of
        // scrolled, so the narrow pictures show whether the section really fits.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setProperty("corvaneScroll", QStringLiteral("plain"));
        scroll->viewport()->setAutoFillBackground(false);
        // Owned by the body, so the pointer handed to the section through its services lasts as
        // long as the route's widgets. Its answers are set before the section exists and can ask
        // for them.
        auto *controls = new PictureCodeServers(body);
        controls->imageAvailable = how.imageAvailable;
        controls->hold = how.holdProbe;
        controls->failProbe = how.failProbe;
        // Uses the id and slug of the snapshot's first project, Shop-API.
        if (how.editorRunning)
            controls->instances << running(QStringLiteral("p1"), QStringLiteral("shop-api"));
        ui::RemoteDevelopmentSection::Services services;
        services.codeServers = controls;
        ui::RemoteDevelopmentSection::Actions actions;
        actions.prerequisitesMissing = [](QList<core::DeveloperToolStatus> tools) -> QCoro::Task<void> {
            // Looked up when the callback runs and not when the route is built, so it finds the
            // navigator of that moment. Without one the dialog gets a null host.
            ui::Navigator *navigator = ui::rootNavigatorKey.currentState();
            ui::MissingDevToolsDialogInputs inputs;
            inputs.tools = tools;
            inputs.allowProceedAnyway = false;
            QCoro::Task<std::optional<ui::MissingDevToolsDialogResult>> asking =
                ui::showMissingDevToolsDialog(std::move(inputs), navigator ? navigator->dialogHost() : nullptr);
            // The callback's task ends only when the dialog's task does. Its result is dropped,
            // since no way to proceed is offered.
            co_await std::move(asking);
        };
        auto *section = new ui::RemoteDevelopmentSection(services, actions);
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 12);
        holderLayout->addWidget(new ui::PanelSurface(section));
        // Takes the spare height, so a short panel stays at the top and keeps its own height
        // instead of being stretched over the viewport.
        holderLayout->addStretch(1);
        scroll->setWidget(holder);
        layout->addWidget(scroll);
        section->setSnapshot(snapshot(how.withProjects));
        return body;
    };
}

ui::RemoteDevelopmentSection *sectionOf(ui::CorvaneApp &app)
{
    // Null when the section is not in the widget tree, so callers check the result before they use
    // it.
    return app.findChild<ui::RemoteDevelopmentSection *>();
}

void setAccess(RemoteDevelopmentNetworkAccess access)
{
    awaitTask(di.get<remote::RemoteDevelopmentConfigService>().setNetworkAccess(access));
}

// Remote development on, as the section's switch leaves it.
void switchOn(ui::CorvaneApp &app)
{
    ui::RemoteDevelopmentSection *section = sectionOf(app);
    if (!section)
        return;
    // The task is started and not awaited here; the loop below watches the section's own state
    // while events are processed.
    auto *pending = new QCoro::Task<void>(section->setRemoteDevelopmentEnabled(true));
    Q_UNUSED(pending);
    // Both conditions are needed: an idle section may have failed to switch on, and an active one
    // may still be working. After 200 rounds of settle(10) the wait ends without an error, and the
    // picture shows whatever state was reached.
    for (int i = 0; i < 200 && (section->isBusy() || !section->isActive()); ++i)
        UiRig::settle(10);
    UiRig::settle(50);
}

// Unlike switchOn, this does not wait for the section to become active. It serves the pictures in
// which the switch stops on the way, at a held probe, a question or an error, where such a wait
// would only run out.
void startSwitch(ui::CorvaneApp &app)
{
    if (ui::RemoteDevelopmentSection *section = sectionOf(app)) {
        auto *pending = new QCoro::Task<void>(section->setRemoteDevelopmentEnabled(true));
        Q_UNUSED(pending);
        UiRig::settle(150);
    }
}

} // namespace

void addRemoteDevelopmentScenes(QList<Scene> &scenes)
{
    using Access = RemoteDevelopmentNetworkAccess;
    struct Entry
    {
        QString name;
        SectionScene how;
        std::function<void(UiRig &, ui::CorvaneApp &)> prepare;
    };
    // Sets the access and leaves the switch alone, for the pictures of the section while it is
    // off.
    const auto access = [](Access value) {
        return [value](UiRig &, ui::CorvaneApp &) {
            setAccess(value);
            UiRig::settle(50);
        };
    };
    // The access is stored before the switch is asked for, so the section starts in the wanted
    // mode.
    const auto on = [](Access value) {
        return [value](UiRig &, ui::CorvaneApp &app) {
            setAccess(value);
            switchOn(app);
        };
    };
    QList<Entry> entries;
    entries << Entry{QStringLiteral("off"), {}, access(Access::localhost)};
    entries << Entry{QStringLiteral("off-locked"), {.editorRunning = true}, access(Access::cloud)};
    entries << Entry{QStringLiteral("no-projects"), {.withProjects = false}, access(Access::localhost)};
    entries << Entry{QStringLiteral("starting"), {.holdProbe = true}, [](UiRig &, ui::CorvaneApp &app) {
                         setAccess(Access::localhost);
                         startSwitch(app);
                     }};
    entries << Entry{QStringLiteral("confirm-local-network"), {}, [](UiRig &, ui::CorvaneApp &app) {
                         setAccess(Access::allInterfaces);
                         startSwitch(app);
                     }};
    // Here the probe answers false without an error, whereas in "failed" it throws.
    entries << Entry{QStringLiteral("missing-tools"), {.imageAvailable = false}, [](UiRig &, ui::CorvaneApp &app) {
                         setAccess(Access::localhost);
                         startSwitch(app);
                     }};
    // Cloud access asked for without a selected organization.
    entries << Entry{QStringLiteral("org-required"), {}, [](UiRig &, ui::CorvaneApp &app) {
                         setAccess(Access::cloud);
                         // The dialog is opened directly through the navigator, so this picture
                         // does not depend on the switch reaching the organization check.
                         auto *content = new ui::OrganizationRequiredDialog(app.localizations());
                         ui::DialogOptions options;
                         options.identifier = QStringLiteral("local-remote-dev-org-required-dialog");
                         app.navigator().showDialog(content, options);
                         UiRig::settle(50);
                     }};
    entries << Entry{QStringLiteral("failed"), {.failProbe = true}, [](UiRig &, ui::CorvaneApp &app) {
                         setAccess(Access::localhost);
                         startSwitch(app);
                     }};
    entries << Entry{QStringLiteral("on-localhost"), {.editorRunning = true}, on(Access::localhost)};
    entries << Entry{QStringLiteral("on-local-network"), {.editorRunning = true}, [](UiRig &, ui::CorvaneApp &app) {
                         setAccess(Access::allInterfaces);
                         ui::RemoteDevelopmentSection *section = sectionOf(app);
                         if (!section)
                             return;
                         // Past the confirmation: the agent on every interface.
                         awaitTask(di.get<remote::WorkspaceAgentService>().startLocalRemoteDevelopment(snapshot(true)));
                         // Given again once the agent has started; the snapshot from the route
                         // dates from before that.
                         section->setSnapshot(snapshot(true));
                         UiRig::settle(50);
                     }};
    entries << Entry{QStringLiteral("on-cloud-connecting"), {.editorRunning = true}, [](UiRig &, ui::CorvaneApp &app) {
                         // The computer not registered yet: the tunnel has not connected.
                         setAccess(Access::cloud);
                         ui::RemoteDevelopmentSection *section = sectionOf(app);
                         if (!section)
                             return;
                         awaitTask(di.get<remote::WorkspaceAgentService>().startLocalRemoteDevelopment(snapshot(true)));
                         section->setSnapshot(snapshot(true));
                         UiRig::settle(50);
                     }};
    entries << Entry{QStringLiteral("card-start-failed"), {}, [](UiRig &, ui::CorvaneApp &app) {
                         setAccess(Access::localhost);
                         switchOn(app);
                         // The section must be on before a card can start its editor. No editor is
                         // running in this scene, and the controller's startLocal throws, so the
                         // first project's start ends in the error to be pictured.
                         if (ui::RemoteDevelopmentSection *section = sectionOf(app)) {
                             auto *pending = new QCoro::Task<void>(
                                 section->startProjectCodeServer(snapshot(true).projects.first()));
                             Q_UNUSED(pending);
                             UiRig::settle(100);
                         }
                     }};
    entries << Entry{
        QStringLiteral("overview-address-error"), {.editorRunning = true}, [](UiRig &, ui::CorvaneApp &app) {
            // The port is deliberately not a number, so no gateway address can be formed from it.
            // The override has to be in place before the agent starts and the section shows its
            // addresses.
            core::BuildSettings::overrideForTests(
                {{QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT"), QStringLiteral("x")}});
            setAccess(Access::cloud);
            auto &config = di.get<remote::RemoteDevelopmentConfigService>();
            awaitTask(config.setCloudPublicHostname(QStringLiteral("dev-pc.localhost")));
            ui::RemoteDevelopmentSection *section = sectionOf(app);
            // No early return here, unlike in the scenes above: the override must be reset at the
            // end even when the section is missing, or it would leak into later scenes.
            if (section) {
                awaitTask(di.get<remote::WorkspaceAgentService>().startLocalRemoteDevelopment(snapshot(true)));
                section->setSnapshot(snapshot(true));
            }
            UiRig::settle(50);
            core::BuildSettings::resetForTests();
        }};

    // Every entry is added once per size, and the width in the name keeps the two apart: "off"
    // becomes remote-dev-off-1280 and remote-dev-off-860.
    for (const QSize size : {QSize(1280, 720), QSize(860, 640)}) {
        for (const Entry &entry : std::as_const(entries)) {
            Scene scene;
            scene.name = QStringLiteral("remote-dev-%1-%2").arg(entry.name).arg(size.width());
            scene.size = size;
            SectionScene how = entry.how;
            // Must equal the scene's width. Left at the default 1280, the 860 picture would
            // reserve the sidebar space of the wide window.
            how.windowWidth = size.width();
            scene.routes.insert(ui::AppRoutes::home, sectionRoute(how));
            scene.prepare = entry.prepare;
            scenes << scene;
        }
    }
}

#include "scenes_remote_development.moc"
