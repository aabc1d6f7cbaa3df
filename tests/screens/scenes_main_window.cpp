/*
 * Adds pictures of the main window: its four sections in two sizes, the search, and the states
 * before or instead of a loaded workspace. The section and search scenes use the app's usual home
 * route and act on the scaffold once scaffoldOf() finds it ready. The loading, failure, tool check
 * and startup scenes replace the home route with their own widget and need no prepare step. Their
 * loads wait or throw, or their progress stops midway, so the state holds still for the picture.
 */
#include "scenes.h"

#include "platform/app_error.h"
#include "tooling/catalog/tool_check.h"
#include "ui/brand/local_client_shell.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/main_scaffold/search/search_dialog.h"
#include "ui/main_scaffold/tool_check/tool_check_view.h"
#include "ui/shell/corvane_app.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

using Snapshot = core::DeveloperWorkspaceSnapshot;

ui::MainScaffold *scaffoldOf(ui::CorvaneApp &app)
{
    // Polls up to 200 times and settles in between. A scaffold counts as ready once it has a
    // snapshot or has left the shell view, so a start that ends in another view does not use up
    // the whole wait.
    for (int i = 0; i < 200; ++i) {
        if (auto *scaffold = app.findChild<ui::MainScaffold *>()) {
            if (scaffold->snapshotHolder().snapshot() || scaffold->currentView() != ui::MainScaffold::View::shell)
                return scaffold;
        }
        UiRig::settle(10);
    }
    // After the last try a scaffold that is not ready is still returned, or null if there is none.
    // Callers have to test for null.
    return app.findChild<ui::MainScaffold *>();
}

// The main window with loads that never end or that fail, frozen in that state.
ui::RouteBuilder scaffoldWithLoad(std::function<QCoro::Task<Snapshot>()> load)
{
    return [load](QWidget *parent) {
        // The section is persisted outside the widget, so it is set before the scaffold is built.
        // Otherwise a section chosen by an earlier scene could carry over.
        ui::setPersistedMainScaffoldSection(ui::DesktopSection::projects);
        ui::MainScaffold::Options options;
        ui::WorkspaceSnapshotFunctions functions;
        functions.load = load;
        options.snapshotFunctions = functions;
        // Reduced motion keeps the skeleton from looking different depending on the moment of the
        // picture.
        options.shimmer.reducedMotion = true;
        return new ui::MainScaffold(options, parent);
    };
}

QCoro::Task<Snapshot> neverEnds()
{
    // A day is far longer than a picture takes, so the result below is not reached in practice.
    co_await QCoro::sleepFor(std::chrono::hours(24));
    co_return Snapshot{};
}

QCoro::Task<Snapshot> fails()
{
    throw platform::AppError(QStringLiteral("Backend request failed with status 503"));
    // Not reached, but it makes the function a coroutine, so the error arrives through the task as
    // a failed load would.
    co_return Snapshot{};
}

tooling::ToolCheckItem item(const QString &name, const QString &id, tooling::ToolCheckItemStatus status)
{
    return tooling::ToolCheckItem{name, id, status, std::nullopt};
}

// The first check of the tools, stopped where 6 of 10 are done.
QWidget *toolCheckMidway(QWidget *parent)
{
    using S = tooling::ToolCheckItemStatus;
    auto stream = tooling::ToolCheckStream::create();
    tooling::ToolCheckProgress progress;
    // The six finished entries are three installed, one with an update and two missing. Three more
    // are being checked and one is pending, which makes ten.
    progress.items = {item(QStringLiteral("Git"), QStringLiteral("git"), S::installed),
                      item(QStringLiteral("Docker"), QStringLiteral("docker"), S::installed),
                      item(QStringLiteral("cv CLI"), QStringLiteral("cv"), S::updateAvailable),
                      item(QStringLiteral("Node.js (nvm)"), QStringLiteral("nvm"), S::missing),
                      item(QStringLiteral("VS Code"), QStringLiteral("code"), S::installed),
                      item(QStringLiteral("Cursor"), QStringLiteral("cursor"), S::missing),
                      item(QStringLiteral("Claude Code"), QStringLiteral("claude"), S::checking),
                      item(QStringLiteral("Codex"), QStringLiteral("codex"), S::checking),
                      item(QStringLiteral("IntelliJ IDEA"), QStringLiteral("idea"), S::checking),
                      item(QStringLiteral("Android SDK"), QStringLiteral("android-sdk"), S::pending)};
    // Added before the view exists, so the view has to pick this progress up from the stream.
    // Nothing follows it, which keeps the check at this point.
    stream->add(progress);
    auto *body = new QWidget(parent);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 20, 24, 16);
    ui::ToolCheckView::Options options;
    options.reducedMotion = true;
    // The callback for the finished tool list does nothing, since this check is not meant to lead
    // on to another screen.
    layout->addWidget(new ui::ToolCheckView(
        stream, [](QList<core::DeveloperToolStatus>) {}, options, body));
    return new ui::LocalClientShellBackground(body, parent);
}

} // namespace

void addMainWindowScenes(QList<Scene> &scenes)
{
    const QList<std::pair<QString, ui::DesktopSection>> sections{
        {QStringLiteral("projects"), ui::DesktopSection::projects},
        {QStringLiteral("remote-development"), ui::DesktopSection::remoteDevelopment},
        {QStringLiteral("dev-setup"), ui::DesktopSection::devSetup},
        {QStringLiteral("settings"), ui::DesktopSection::settings}};
    // Two sizes times four sections give eight scenes, with names such as main-dev-setup-860.
    for (const QSize size : {QSize(1280, 720), QSize(860, 640)}) {
        for (const auto &entry : sections) {
            const QString name = entry.first;
            const ui::DesktopSection section = entry.second;
            Scene scene;
            scene.name = QStringLiteral("main-%1-%2").arg(name).arg(size.width());
            scene.size = size;
            // The section is captured by value because the list it comes from is gone when prepare
            // runs.
            scene.prepare = [section](UiRig &, ui::CorvaneApp &app) {
                if (ui::MainScaffold *scaffold = scaffoldOf(app)) {
                    scaffold->selectDesktopSection(section);
                    UiRig::settle(100);
                }
            };
            scenes << scene;
        }
    }

    Scene search;
    search.name = QStringLiteral("main-search");
    search.prepare = [](UiRig &, ui::CorvaneApp &app) {
        ui::MainScaffold *scaffold = scaffoldOf(app);
        if (!scaffold)
            return;
        scaffold->selectDesktopSection(ui::DesktopSection::projects);
        // The task is kept on the heap because the search stays open after prepare returns.
        auto *pending = new QCoro::Task<void>(scaffold->openSearch());
        Q_UNUSED(pending);
        // The dialog may not exist right after the call, so it is looked for up to 100 times. The
        // text is entered once and the loop ends.
        for (int i = 0; i < 100; ++i) {
            if (auto *dialog = app.findChild<ui::SearchDialog *>()) {
                dialog->searchField()->setText(QStringLiteral("de"));
                break;
            }
            UiRig::settle(10);
        }
    };
    scenes << search;

    // Starts as a copy and replaces the name and the prepare function; unlike the search above, it
    // selects no section first.
    Scene nothing = search;
    nothing.name = QStringLiteral("main-search-no-results");
    nothing.prepare = [](UiRig &, ui::CorvaneApp &app) {
        ui::MainScaffold *scaffold = scaffoldOf(app);
        if (!scaffold)
            return;
        auto *pending = new QCoro::Task<void>(scaffold->openSearch());
        Q_UNUSED(pending);
        for (int i = 0; i < 100; ++i) {
            if (auto *dialog = app.findChild<ui::SearchDialog *>()) {
                dialog->searchField()->setText(QStringLiteral("zzz"));
                break;
            }
            UiRig::settle(10);
        }
    };
    scenes << nothing;

    Scene loading;
    loading.name = QStringLiteral("main-loading-skeleton");
    loading.routes.insert(ui::AppRoutes::home, scaffoldWithLoad(neverEnds));
    scenes << loading;
    // The copy keeps the home route with the endless load; only the name and the size differ.
    Scene loadingNarrow = loading;
    loadingNarrow.name = QStringLiteral("main-loading-skeleton-860");
    loadingNarrow.size = QSize(860, 640);
    scenes << loadingNarrow;

    Scene failed;
    failed.name = QStringLiteral("main-load-failed");
    failed.routes.insert(ui::AppRoutes::home, scaffoldWithLoad(fails));
    scenes << failed;

    Scene check;
    check.name = QStringLiteral("main-tool-check");
    check.routes.insert(ui::AppRoutes::home, toolCheckMidway);
    scenes << check;

    Scene preparing;
    preparing.name = QStringLiteral("main-preparing");
    // The startup picture belongs to a user who is not signed in. The text is looked up when the
    // route is built, because it needs the parent widget.
    preparing.rig.signedIn = false;
    preparing.routes.insert(ui::AppRoutes::home, [](QWidget *parent) {
        return new ui::LocalClientShellBackground(
            new ui::LocalClientLaunchBody(ui::AppLocalizations::of(parent).local_startup_preparing()), parent);
    });
    scenes << preparing;
}
