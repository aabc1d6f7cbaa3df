#include "app/corvane_app.h"

#include "app/corvane_application.h"
#include "app/startup/agent_port_setting.h"
#include "app/startup/launch_placeholder.h"
#include "app/startup/startup_failure.h"
#include "app/startup/startup_sequence.h"
#include "app/startup/startup_texts.h"
#include "core/crash/sentry_bootstrap.h"
#include "core/deeplink/single_instance_deep_link_receiver.h"
#include "core/di.h"
#include "core/logger.h"
#include "core/session/workspace_context_service.h"
#include "platform/app_exit.h"
#include "platform/key_value_store.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "platform/protected_store.h"

#include "ui/l10n/localization_runtime.h"
#include "ui/l10n/qt_translations.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/corvane_app.h"

#include <QPointer>
#include <QStyleFactory>

namespace app {

namespace {

void bringToFront(const QPointer<ui::CorvaneApp> &root)
{
    if (!root)
        return;
    QWidget *window = root->window();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

// The start-up body: the registrations, the context, the mode's own start, then the first
// route. Nothing escapes it: what fails is logged (which reports it) and shown.
QCoro::Task<void> runStartup(QStringList arguments, StartupOptions options, QPointer<ui::CorvaneApp> root)
{
    const bool registered = co_await registerSingletons(arguments, options);
    if (!registered) {
        if (root)
            showStartupFailure(*root);
        co_return;
    }
    bool workspaceMode = false;
    try {
        core::WorkspaceContextService &contextService = core::di.get<core::WorkspaceContextService>();
        const core::WorkspaceContext context = co_await contextService.load();
        workspaceMode = context.isWorkspace();
    } catch (...) {
        core::BvLogger::error(startup_texts::logContextLoadFailed, std::current_exception());
        if (root)
            showStartupFailure(*root);
        co_return;
    }
    if (workspaceMode)
        co_await bootstrapWorkspaceAgentBeforeUi();
    else
        co_await initializeTrayIconSafely();
    if (!root)
        co_return;
    root->routeHost().replaceRoute(ui::AppRoutes::startup);
}

QPointer<ui::CorvaneApp> &rootOfTeardown()
{
    static QPointer<ui::CorvaneApp> root;
    return root;
}

// The one teardown, while the application object still runs. The window goes first (when it was
// closed it is gone already), since its screens hold services; then the registry destroys the
// services in reverse registration order (registerSingletons lists it), which closes their
// sockets: a socket still registered when the process ends can hang Qt's clean-up on Windows.
void tearDownApp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    delete rootOfTeardown().data();
    core::di.clear();
}

} // namespace

std::unique_ptr<QMainWindow> createMainWindow(const QString &initialRoute)
{
    ui::CorvaneApp::Options options;
    options.routes.insert(kLaunchPlaceholderRoute, [](QWidget *parent) { return new LaunchPlaceholder(parent); });
    options.initialRoute = initialRoute;
    auto window = std::make_unique<ui::CorvaneApp>(options);
    window->setGeometry(10, 10, 1280, 720);
    return window;
}

std::unique_ptr<QMainWindow> createLaunchWindow()
{
    return createMainWindow(kLaunchPlaceholderRoute);
}

QWidget *startCorvaneApp(std::vector<std::string> entryPointArguments, CorvaneAppLifecycle *lifecycle)
{
    // One application object per process: a second start would pull the arguments away from
    // under the first.
    if (QCoreApplication::instance())
        return nullptr;
    // QApplication keeps argc and argv for its whole life, so they live as long as the process.
    static std::vector<std::string> storedArguments;
    static std::vector<char *> argv;
    static int argc = 0;
    storedArguments.clear();
    storedArguments.emplace_back("seldway_toolbox");
    for (std::string &argument : entryPointArguments)
        storedArguments.push_back(std::move(argument));
    argv.clear();
    for (std::string &argument : storedArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(storedArguments.size());

    // Created once and never freed: the services are torn down at quit (below), and what is left
    // after them may still need an application object until the process ends.
    auto *app = new CorvaneApplication(argc, argv.data());
    Q_UNUSED(app);
    QApplication::setApplicationName(QStringLiteral("Corvane App"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (lifecycle) {
        lifecycle->tearDown = tearDownApp;
        if (void (*engineExit)(int) = lifecycle->exitApp)
            platform::installAppExit([engineExit](int exitCode) { engineExit(exitCode); });
    }
    // Under Qt's own loop the teardown runs once the loop has ended; under the host's, the
    // engine runs it when the host window goes.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, tearDownApp);

    // The process's real stores and runner, created once here; as statics they outlive the
    // services that use them.
    static platform::KeyValueStore keyValueStore(platform::KeyValueStore::defaultFilePath());
    static platform::KeychainProtectedStore protectedStore;
    platform::installProcessDefaults(
        {&keyValueStore, &protectedStore, std::make_shared<platform::SystemProcessRunner>()});

    QStringList arguments;
    for (qsizetype i = 1; i < qsizetype(storedArguments.size()); ++i)
        arguments << QString::fromStdString(storedArguments[size_t(i)]);

    // One instance per user: a later start hands its link (or, without one, the wish to see
    // the window) to the app that runs already and ends.
    auto *deepLinks = new core::SingleInstanceDeepLinkReceiver(arguments, {}, app);
    switch (deepLinks->claim()) {
    case core::SingleInstanceClaim::handedOver:
        // A view keeps the host from reporting a failed start; the exit takes its window down
        // before it is ever shown.
        platform::exitApp(0);
        return new QWidget;
    case core::SingleInstanceClaim::notTaken:
        // Never a second full instance beside a running one; no view ends the start (code 1).
        return nullptr;
    case core::SingleInstanceClaim::listening:
    case core::SingleInstanceClaim::notListening:
        break;
    }

    ui::l10n::installQtTranslations(app, ui::l10n::systemLanguage());
    ui::loadMaterialIconFont();

    // The first route comes once the start-up sequence has handed over; the window is shown
    // from its first frame on, so until then it shows the placeholder.
    auto *root = static_cast<ui::CorvaneApp *>(createLaunchWindow().release());
    const QPointer<ui::CorvaneApp> rootPointer(root);

    StartupOptions options;
    options.deepLinkReceiver = deepLinks;
    options.workspaceAgentPort = workspaceAgentPortSetting(keyValueStore);
    options.showMainWindow = [rootPointer] { bringToFront(rootPointer); };
    QObject::connect(deepLinks, &core::SingleInstanceDeepLinkReceiver::showWindowRequested, root,
                     [rootPointer] { bringToFront(rootPointer); });

    rootOfTeardown() = rootPointer;

    // Crash reporting, when the build has an endpoint, wraps the whole start-up body. Both
    // live until the process ends.
    static core::SentryBootstrap *sentry = new core::SentryBootstrap;
    static auto *startup = new QCoro::Task<void>(sentry->run([arguments, options, rootPointer]() -> QCoro::Task<void> {
        return runStartup(arguments, options, rootPointer);
    }));
    Q_UNUSED(startup);
    return root;
}

} // namespace app
