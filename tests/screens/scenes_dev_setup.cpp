/*
 * Describes the pictures of the developer setup tab and of the tool settings dialog. Each scene
 * puts its own page in place of the home route, built from sample data when the app opens the
 * route, with an install queue that belongs to that page. The tab scenes differ in window size,
 * project filter and queued tools. The dialog scenes show the same page and open the dialog over
 * it in `prepare`, through the root navigator, which is there only once the app is open. Adding
 * the scenes runs none of this; it only appends them to the list.
 */
#include "scenes.h"

#include "support/ui_rig/ui_rig.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "ui/brand/local_client_shell.h"
#include "ui/dev_setup/tab/dev_setup_tab.h"
#include "ui/dev_setup/tool_settings/tool_settings_dialog.h"
#include "ui/main_scaffold/shell/panel_surface.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/navigator.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using core::DeveloperToolCategory;
using core::DeveloperToolStatus;

// Fills a status from the few values that differ between the samples. `id` becomes the executable,
// the key by which queued tools are looked up later, and the hint simply repeats the name.
DeveloperToolStatus status(const QString &id, const QString &name, DeveloperToolCategory category, bool installed,
                           const QString &version, const QString &installLabel, bool installEnabled = true)
{
    DeveloperToolStatus tool;
    tool.executable = id;
    tool.name = name;
    tool.category = category;
    tool.installed = installed;
    tool.versionLabel = version;
    tool.installLabel = installLabel;
    tool.installEnabled = installEnabled;
    tool.installHint = name;
    return tool;
}

// The rig's tools and a few more, so every section and every action shape shows.
core::DeveloperWorkspaceSnapshot sampleSnapshot()
{
    using C = DeveloperToolCategory;
    core::DeveloperWorkspaceSnapshot snapshot;
    snapshot.tools = UiRig::sampleToolStatuses();
    // Added to the rig's tools, all of them not installed. Only code-server passes false for
    // `installEnabled`, beside a label that says Docker is missing, so it stands for a tool whose
    // install is held back.
    snapshot.tools << status(QStringLiteral("fvm"), QStringLiteral("Flutter (fvm)"), C::versionManager, false,
                             QStringLiteral("Nicht installiert"), QStringLiteral("fvm installieren"))
                   << status(QStringLiteral("codex"), QStringLiteral("Codex CLI"), C::aiTerminal, false,
                             QStringLiteral("Nicht installiert"), QStringLiteral("Codex installieren"))
                   << status(QStringLiteral("antigravity"), QStringLiteral("Antigravity"), C::ide, false,
                             QStringLiteral("Nicht installiert"), QStringLiteral("Antigravity installieren"))
                   << status(QStringLiteral("code-server"), QStringLiteral("code-server"), C::remoteDevelopment, false,
                             QStringLiteral("Docker fehlt"), QStringLiteral("code-server installieren"), false);
    // The ids double as slugs. The filtered scene refers to `p2`, so renaming that id here would
    // leave its filter without a project.
    for (const auto &[id, name] : {std::pair{QStringLiteral("p1"), QStringLiteral("Shop-Frontend")},
                                   std::pair{QStringLiteral("p2"), QStringLiteral("Design-System")},
                                   std::pair{QStringLiteral("p3"), QStringLiteral("Mobile-App")}}) {
        core::WorkspaceProject project;
        project.id = id;
        project.name = name;
        project.slug = id;
        snapshot.projects << project;
    }
    return snapshot;
}

struct TabRoute
{
    // Id of the project the tab is narrowed to; unset shows the tab unfiltered.
    std::optional<QString> filter;
    // Tools whose install task is queued (the first one runs).
    QStringList queued;
};

// The tab as the window's content area holds it: its margins, a scroll area and the panel.
ui::RouteBuilder tabRoute(TabRoute how)
{
    // `how` is captured by value because the builder runs long after this function has returned.
    return [how](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(20, 12, 20, 16);
        auto *scroll = new QScrollArea(body);
        // Lets the holder follow the viewport's width, so the tab is laid out for the window size
        // of its scene instead of keeping its own preferred width.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setProperty("corvaneScroll", QStringLiteral("plain"));
        scroll->viewport()->setAutoFillBackground(false);
        layout->addWidget(scroll);

        // The queue lives as long as the route's page.
        auto *queue = new tooling::ToolInstallQueueService(body);
        ui::DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        inputs.projectFilter = how.filter;
        // A constant instead of the clock, so the input is the same on each run.
        inputs.toolStatusesSavedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
        auto *holder = new QWidget(body);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 12);
        auto *tab = new ui::DevSetupTab({}, queue, holder);
        holderLayout->addWidget(new ui::PanelSurface(tab));
        // Takes up the spare height, so the panel stays at the top instead of being stretched down
        // a tall window.
        holderLayout->addStretch(1);
        scroll->setWidget(holder);
        for (const QString &id : how.queued) {
            // An id that is not in the snapshot is passed over silently. `fvm` comes from the
            // tools added above, while `nvm` has to be among the rig's own.
            if (const std::optional<DeveloperToolStatus> tool = inputs.snapshot.toolByExecutable(id)) {
                // Nothing here reports on this stream or ends it, so the first task stays running
                // and the second stays waiting while the picture is taken.
                auto stream = tooling::ToolInstallProgressStream::create();
                queue->enqueue(
                    tool->name,
                    [stream] {
                        return tooling::ToolInstallSession{stream, {}};
                    },
                    *tool);
            }
        }
        tab->setInputs(inputs);
        return body;
    };
}

} // namespace

void addDevSetupScenes(QList<Scene> &scenes)
{
    // The width of the tab itself, inside the window's 20 px margins and beside the scroll bar.
    for (const int width : {1000, 700, 500}) {
        Scene scene;
        scene.name = QStringLiteral("dev-setup-tab-%1").arg(width);
        // Adds the two 20 px margins and 10 px for the scroll bar: a tab of 700 px needs a window
        // of 750 px.
        scene.size = QSize(width + 40 + 10, 900);
        // A scene's route is home unless it says otherwise, so replacing home is enough for the
        // app to open on this page.
        scene.routes.insert(ui::AppRoutes::home, tabRoute({}));
        scenes << scene;
    }

    // Every shape of a card's bottom: update (cv), configure (Git), installed (Docker), install
    // (Android SDK), locked (Claude Desktop), and the queue's running and waiting badges (nvm,
    // fvm).
    Scene queued;
    queued.name = QStringLiteral("dev-setup-tab-queue");
    queued.size = QSize(1040, 900);
    queued.routes.insert(ui::AppRoutes::home, tabRoute({std::nullopt, {QStringLiteral("nvm"), QStringLiteral("fvm")}}));
    scenes << queued;

    Scene filtered;
    filtered.name = QStringLiteral("dev-setup-tab-filtered");
    filtered.size = QSize(1040, 720);
    filtered.routes.insert(ui::AppRoutes::home, tabRoute({QStringLiteral("p2"), {}}));
    scenes << filtered;

    Scene settings;
    settings.name = QStringLiteral("dev-setup-tool-settings-extension");
    settings.size = QSize(1040, 760);
    settings.routes.insert(ui::AppRoutes::home, tabRoute({}));
    // Runs once the app is open on the tab. Without a navigator it returns early, and the picture
    // would show the tab without a dialog.
    settings.prepare = [](UiRig &, ui::CorvaneApp &) {
        ui::Navigator *navigator = ui::rootNavigatorKey.currentState();
        if (!navigator)
            return;
        DeveloperToolStatus extension;
        // Looked up by its executable, so its place in the rig's list doesn't matter. The texts
        // below are set on a copy and don't reach the card behind the dialog.
        for (const DeveloperToolStatus &tool : UiRig::sampleToolStatuses()) {
            if (tool.executable == QLatin1String("application-corvane-extension"))
                extension = tool;
        }
        extension.installHint = QStringLiteral("Application Corvane Extension für VS Code, Cursor und Antigravity");
        extension.infoText = QStringLiteral("Update verfügbar: 0.9.0 → 1.1.0");
        extension.executablePath = QStringLiteral("C:\\Users\\dev\\.vscode\\extensions\\application-corvane-0.9.0");
        // One entry per editor, separated by `;`, each as `editor=state`, with a path after `|`
        // where there is one. Here `code` is installed with its path, `cursor` is missing and
        // `antigravity` is unavailable, so three different states show at once.
        extension.metadata.insert(QStringLiteral("extension_editors"),
                                  QStringLiteral("code=installed|C:\\Program Files\\Microsoft VS "
                                                 "Code\\bin\\code.cmd;cursor=missing;antigravity=unavailable"));
        ui::ToolSettingsActions actions;
        // Answers yes for whichever tool is asked about; no other action is set.
        actions.supportsUninstall = [](const QString &) { return true; };
        ui::showToolSettingsDialog(*navigator->dialogHost(), extension, actions);
        UiRig::settle(100);
    };
    scenes << settings;

    // Copied for its route and window size. The name must be changed as well, since it becomes the
    // file name and the second picture would overwrite the first.
    Scene git = settings;
    git.name = QStringLiteral("dev-setup-tool-settings-git");
    git.prepare = [](UiRig &, ui::CorvaneApp &) {
        ui::Navigator *navigator = ui::rootNavigatorKey.currentState();
        if (!navigator)
            return;
        // Taken by position: Git has to stay second in the rig's list, or another tool would
        // appear with Git's hint and path.
        DeveloperToolStatus gitTool = UiRig::sampleToolStatuses().at(1);
        gitTool.installHint = QStringLiteral("Git und Git Bash für Versionsverwaltung und Installationen");
        gitTool.executablePath = QStringLiteral("C:\\Program Files\\Git\\cmd\\git.exe");
        ui::ToolSettingsActions actions;
        actions.supportsUninstall = [](const QString &) { return true; };
        ui::showToolSettingsDialog(*navigator->dialogHost(), gitTool, actions);
        UiRig::settle(100);
    };
    scenes << git;
}
