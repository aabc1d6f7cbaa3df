/*
 * Builds the pictures of the settings, both as a section of the main window and as a route of
 * their own. Most section scenes start from settingsScene and replace its prepare step, keeping
 * the name and size. These steps share an order: script the tool lookup and choose the default
 * tool, bring up and load the settings, then scroll, open a menu or open a dialog. The loading
 * scene instead swaps in a service whose lookups stay unanswered.
 */
#include "scenes.h"

#include "core/di.h"
#include "platform/key_value_store.h"
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "tooling/developer_workspace_service.h"
#include "ui/kit/popup_menu.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/settings/settings_content.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/corvane_app.h"

#include <QCoroTimer>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include <chrono>

namespace {

// A machine whose tool lookups never answer: the settings stay on their loading rows.
class SilentRunner : public platform::ProcessRunner
{
public:
    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest) override
    {
        // Suspends the coroutine without blocking the event loop, so the window still paints while
        // the lookup is pending.
        co_await QCoro::sleepFor(std::chrono::hours(24));
        co_return platform::ProcessResult{};
    }
};

// Claude Code is found on this machine and is the default tool, as a developer would have it.
void chooseDefaultTool(UiRig &rig)
{
    TestEnvironment *env = &rig.env;
    // The handler outlives this function, so it captures a pointer to the rig's environment and
    // not the local reference. It answers exactly "where claude" and declines any other request
    // with nullopt.
    rig.runner->on([env](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        if (request.program != QLatin1String("where") || request.arguments != QStringList{QStringLiteral("claude")})
            return std::nullopt;
        // The file is really written, so the path reported by the lookup also exists on disk. The
        // reply ends in a carriage return and line feed, as the Windows where command prints it.
        const QString path = env->writeFile(QStringLiteral("bin/claude"), "tool");
        return ScriptedProcessRunner::exited(0, path.toUtf8() + "\r\n");
    });
    // Comes after the handler is registered, so a lookup caused by this choice already finds the
    // tool.
    awaitTask(
        core::di.get<tooling::DeveloperWorkspaceService>().setDefaultProjectToolExecutable(QStringLiteral("claude")));
}

void showSettingsSection(ui::CorvaneApp &app)
{
    // The scaffold may exist before its snapshot does, so both are awaited before the section is
    // selected. After 200 rounds the loop gives up quietly, and the steps below work with whatever
    // is there.
    for (int i = 0; i < 200; ++i) {
        if (auto *scaffold = app.findChild<ui::MainScaffold *>()) {
            if (scaffold->snapshotHolder().snapshot()) {
                scaffold->selectDesktopSection(ui::DesktopSection::settings);
                break;
            }
        }
        UiRig::settle(10);
    }
    // Awaits a load of its own, so the rows are filled before the picture instead of depending on
    // one the screen may have begun.
    if (auto *content = app.findChild<ui::SettingsContent *>())
        awaitTask(content->loadWorkspaceSettings());
    UiRig::settle(100);
}

void openMenu(ui::CorvaneApp &app, const QString &menu)
{
    // Waits for the button to appear, looking it up by object name. The break limits this to a
    // single click, as another could close the menu again.
    for (int i = 0; i < 100; ++i) {
        if (auto *button = app.findChild<ui::MenuButton *>(menu)) {
            button->click();
            break;
        }
        UiRig::settle(10);
    }
    UiRig::settle(50);
}

Scene settingsScene(const QString &name, QSize size = {1280, 720})
{
    Scene scene;
    scene.name = name;
    scene.size = size;
    scene.prepare = [](UiRig &rig, ui::CorvaneApp &app) {
        chooseDefaultTool(rig);
        showSettingsSection(app);
    };
    return scene;
}

} // namespace

void addSettingsScenes(QList<Scene> &scenes)
{
    scenes << settingsScene(QStringLiteral("settings-section"));
    scenes << settingsScene(QStringLiteral("settings-section-narrow"), {860, 720});

    // Scrolled to the end: the update check and the about rows.
    Scene bottom = settingsScene(QStringLiteral("settings-section-end"));
    // The scroll range is known only once the rows are loaded and laid out, so the jump to the
    // maximum comes after showSettingsSection has settled.
    bottom.prepare = [](UiRig &rig, ui::CorvaneApp &app) {
        chooseDefaultTool(rig);
        showSettingsSection(app);
        if (auto *scroll = app.findChild<QScrollArea *>(QStringLiteral("workspace_settings_scroll")))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    };
    scenes << bottom;

    // A root of the developer's own choosing, too long for one line.
    Scene custom = settingsScene(QStringLiteral("settings-custom-root"), {860, 720});
    custom.prepare = [](UiRig &rig, ui::CorvaneApp &app) {
        const QString root = QDir(rig.env.userProfile())
                                 .filePath(QStringLiteral("Projects/clients/acme-software/monorepo-workspaces/"
                                                          "application-corvane-workspace-root"));
        // Stored before the settings load, so the load already reads the long path.
        awaitTask(core::di.get<tooling::DeveloperWorkspaceService>().setWorkspaceRoot(root));
        chooseDefaultTool(rig);
        showSettingsSection(app);
    };
    scenes << custom;

    // No launch tool installed: no default-tool row.
    Scene bare;
    // Has no prepare step, so chooseDefaultTool does not run, and the tool cache is left unseeded
    // too.
    bare.name = QStringLiteral("settings-no-tools");
    bare.route = ui::AppRoutes::settings;
    bare.rig.seedToolCache = false;
    scenes << bare;

    Scene loading;
    loading.name = QStringLiteral("settings-loading");
    loading.route = ui::AppRoutes::settings;
    loading.routes.insert(ui::AppRoutes::settings, [](QWidget *parent) {
        // A service of its own over an empty store, whose tool lookups never end.
        static platform::KeyValueStore store(QDir::temp().filePath(QStringLiteral("corvane-settings-loading.json")));
        tooling::DeveloperWorkspaceServiceOptions options;
        options.processRunner = std::make_shared<SilentRunner>();
        options.keyValueStore = &store;
        auto *workspace = new tooling::DeveloperWorkspaceService(options);
        ui::SettingsContentOptions settings;
        settings.workspace = workspace;
        // Keeps the loading shimmer still, so the picture does not depend on the moment it is
        // taken.
        settings.shimmer.reducedMotion = true;
        auto *screen = new ui::SettingsScreen(settings, parent);
        // The service has to exist before the screen that uses it, so it is parented afterwards
        // and is then deleted with it. The store is static because the service keeps using it
        // after this builder returns.
        workspace->setParent(screen);
        return screen;
    });
    scenes << loading;

    Scene standAlone;
    standAlone.name = QStringLiteral("settings-route");
    standAlone.route = ui::AppRoutes::settings;
    standAlone.prepare = [](UiRig &rig, ui::CorvaneApp &app) {
        chooseDefaultTool(rig);
        // No section has to be selected here: the route shows the settings directly, so the
        // content is looked up and loaded at once.
        if (auto *content = app.findChild<ui::SettingsContent *>())
            awaitTask(content->loadWorkspaceSettings());
    };
    scenes << standAlone;

    // Copied after prepare is set, so the narrow scene inherits the route and the loading step and
    // changes only name and size.
    Scene standAloneNarrow = standAlone;
    standAloneNarrow.name = QStringLiteral("settings-route-narrow");
    standAloneNarrow.size = {860, 720};
    scenes << standAloneNarrow;

    Scene userMenu = settingsScene(QStringLiteral("settings-user-menu"));
    userMenu.prepare = [](UiRig &rig, ui::CorvaneApp &app) {
        chooseDefaultTool(rig);
        showSettingsSection(app);
        openMenu(app, QStringLiteral("local-settings-user-menu"));
    };
    scenes << userMenu;

    Scene rootMenu = settingsScene(QStringLiteral("settings-workspace-root-menu"));
    rootMenu.prepare = [](UiRig &rig, ui::CorvaneApp &app) {
        chooseDefaultTool(rig);
        showSettingsSection(app);
        openMenu(app, QStringLiteral("local-settings-workspace-root-menu"));
    };
    scenes << rootMenu;

    Scene toolDialog = settingsScene(QStringLiteral("settings-default-tool-dialog"));
    toolDialog.prepare = [](UiRig &rig, ui::CorvaneApp &app) {
        chooseDefaultTool(rig);
        showSettingsSection(app);
        if (auto *content = app.findChild<ui::SettingsContent *>()) {
            // Left running: the picture is taken while the dialog is open.
            auto *pending = new QCoro::Task<void>(content->selectDefaultProjectTool());
            Q_UNUSED(pending);
        }
        UiRig::settle(100);
    };
    scenes << toolDialog;
}
