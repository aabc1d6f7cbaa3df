#include "app/startup/startup_sequence.h"

#include "app/startup/agent_wiring.h"
#include "app/startup/startup_texts.h"
#include "app/startup/workspace_agent_start.h"
#include "core/deeplink/corvane_deep_link_service.h"
#include "core/di.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_bootstrap.h"
#include "core/session/workspace_context_service.h"
#include "core/tray/tray_icon_service.h"
#include "core/update/app_update_service.h"
#include "core/version/app_version_check_service.h"
#include "core/version/app_version_info.h"
#include "platform/environment.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/code_server/code_server_containers.h"
#include "remote/code_server/code_server_controller_service.h"
#include "remote/computer/developer_computer_service.h"
#include "remote/config/remote_development_config_service.h"
#include "remote/tunnel/remote_development_tunnel_service.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/docker/code_server_docker_service.h"
#include "tooling/editor_trust/editor_trust_settings_service.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/support/support_debug_service.h"

#include <QFile>

namespace app {

using core::di;

namespace {

// The agent as built from the controller, the network-access configuration and the context:
// it binds where the configuration says, guards hosts and origins by it and serves the
// controller's instances.
remote::WorkspaceAgentService::Options workspaceAgentOptions(remote::CodeServerControllerService *controller,
                                                             remote::RemoteDevelopmentConfigService *config,
                                                             quint16 port)
{
    remote::WorkspaceAgentService::Options options;
    options.port = port;
    options.controller = controller;
    options.config = config;
    options.loadContext = []() -> QCoro::Task<core::WorkspaceContext> {
        const core::WorkspaceContext context = co_await di.get<core::WorkspaceContextService>().load();
        co_return context;
    };
    // Switching remote development off ends the computer's heartbeat too.
    options.stopComputerHeartbeat = [] {
        if (di.isRegistered<remote::DeveloperComputerService>())
            di.get<remote::DeveloperComputerService>().stopPeriodicHeartbeat();
    };
    return options;
}

QStringList sessionSecrets()
{
    QStringList secrets;
    if (!di.isRegistered<core::AuthSessionService>())
        return secrets;
    const core::AuthSessionService &session = di.get<core::AuthSessionService>();
    if (session.accessToken())
        secrets << *session.accessToken();
    if (session.refreshToken())
        secrets << *session.refreshToken();
    return secrets;
}

// The agent's start as far as the tree has it: nothing in local mode; in workspace mode its
// HTTP server with the heartbeat, then the gateway settings and the tunnel.
// What went wrong, given rather than raised: nothing of ours throws out of a coroutine.
struct StepOutcome
{
    std::exception_ptr failure;
};

QCoro::Task<StepOutcome> startWorkspaceAgentIfNeeded(remote::WorkspaceAgentService &agent,
                                                     core::WorkspaceContextService &contextService,
                                                     std::optional<core::DeveloperWorkspaceSnapshot> snapshot)
{
    try {
        const core::WorkspaceContext context = co_await contextService.load();
        if (!context.isWorkspace())
            co_return StepOutcome{};
        if (!agent.isRunning()) {
            try {
                agent.startServer(true);
            } catch (...) {
                core::BvLogger::error(startup_texts::logAgentStartFailed, std::current_exception());
                co_return StepOutcome{std::current_exception()};
            }
        }
        remote::RemoteDevelopmentTunnelService &tunnel = di.get<remote::RemoteDevelopmentTunnelService>();
        co_await synchronizeWorkspaceGatewayAndTunnel(agent, tunnel, contextService, snapshot);
        co_return StepOutcome{};
    } catch (...) {
        co_return StepOutcome{std::current_exception()};
    }
}

} // namespace

QCoro::Task<bool> registerSingletons(QStringList arguments, StartupOptions options)
{
    // Every step is awaited before the next; the first failure ends them. A step whose service is
    // registered already (a second run, a test's own) builds nothing and works on that one.
    // The registry tears the services down in reverse order, so each may keep pointers to those
    // registered before it.
    try {
        // The app's own version.
        co_await core::AppVersionInfo::initialize();

        // The launch context. A context registered before keeps its own decision about the mode.
        if (!di.isRegistered<core::WorkspaceContextService>()) {
            auto context = std::make_unique<core::WorkspaceContextService>();
            context->parseLaunchArguments(arguments);
            di.registerSingleton<core::WorkspaceContextService>(std::move(context));
        }
        core::WorkspaceContextService &contextService = di.get<core::WorkspaceContextService>();

        // The session, created on its first lookup.
        if (!di.isRegistered<core::AuthSessionService>()) {
            core::AuthSessionService::Options sessionOptions;
            sessionOptions.compiledBackendUrl = options.compiledBackendUrl;
            sessionOptions.keyValueStore = options.keyValueStore;
            sessionOptions.protectedStore = options.protectedStore;
            di.registerLazySingleton<core::AuthSessionService>(
                [sessionOptions] { return std::make_unique<core::AuthSessionService>(sessionOptions); });
        }

        // In workspace mode the session talks to the workspace's backend from the start.
        const core::WorkspaceContext context = co_await contextService.load();
        if (context.isWorkspace()) {
            core::AuthSessionService &session = di.get<core::AuthSessionService>();
            co_await session.configureWorkspaceBackendUrl(&contextService);
        }

        // The developer workspace; the code-server controller is looked up only once it is registered.
        if (!di.isRegistered<tooling::DeveloperWorkspaceService>()) {
            tooling::DeveloperWorkspaceServiceOptions workspaceOptions;
            workspaceOptions.processRunner = options.processRunner;
            workspaceOptions.keyValueStore = options.keyValueStore;
            // The GitLab token and configuration are asked for with the signed-in session; this
            // lookup creates the session early in local mode, which does nothing on its own.
            workspaceOptions.git.session = &di.get<core::AuthSessionService>();
            workspaceOptions.codeServerController = []() -> tooling::CodeServerControllerPort * {
                if (!di.isRegistered<remote::CodeServerControllerService>())
                    return nullptr;
                return &di.get<remote::CodeServerControllerService>();
            };
            workspaceOptions.extensions.processRunner = options.processRunner;
            auto workspace = std::make_unique<tooling::DeveloperWorkspaceService>(workspaceOptions);
            co_await workspace->initialize();
            di.registerSingleton<tooling::DeveloperWorkspaceService>(std::move(workspace));
        }

        // The install queue.
        if (!di.isRegistered<tooling::ToolInstallQueueService>())
            di.registerLazySingleton<tooling::ToolInstallQueueService>(
                [] { return std::make_unique<tooling::ToolInstallQueueService>(); });

        // Support reports, which mask the session's tokens.
        if (!di.isRegistered<tooling::SupportDebugService>()) {
            const std::shared_ptr<platform::ProcessRunner> runner = options.processRunner;
            di.registerLazySingleton<tooling::SupportDebugService>([runner] {
                tooling::SupportDebugService::Options supportOptions;
                supportOptions.appVersionLabel = [] { return core::AppVersionInfo::versionLabel(); };
                supportOptions.secretValues = [] { return sessionSecrets(); };
                supportOptions.processRunner = runner;
                return std::make_unique<tooling::SupportDebugService>(supportOptions);
            });
        }

        // The tray service.
        if (!di.isRegistered<core::TrayIconService>()) {
            const std::function<void()> showMainWindow = options.showMainWindow;
            di.registerLazySingleton<core::TrayIconService>([showMainWindow] {
                return std::make_unique<core::TrayIconService>(core::TrayIconService::Options{showMainWindow});
            });
        }

        // The version check.
        if (!di.isRegistered<core::AppVersionCheckService>())
            di.registerLazySingleton<core::AppVersionCheckService>(
                [] { return std::make_unique<core::AppVersionCheckService>(); });

        // The self-update.
        if (!di.isRegistered<core::AppUpdateService>()) {
            const std::shared_ptr<platform::ProcessRunner> runner = options.processRunner;
            di.registerLazySingleton<core::AppUpdateService>([runner] {
                core::AppUpdateService::Options updateOptions;
                updateOptions.processRunner = runner;
                return std::make_unique<core::AppUpdateService>(updateOptions);
            });
        }

        // Deep links, initialised before they are registered, so a link that started the app is pending
        // before any screen exists.
        if (!di.isRegistered<core::CorvaneDeepLinkService>()) {
            auto deepLinks = std::make_unique<core::CorvaneDeepLinkService>(options.deepLinkReceiver);
            co_await deepLinks->initialize();
            di.registerSingleton<core::CorvaneDeepLinkService>(std::move(deepLinks));
        }

        // The network access: cloud until the stored setting is read, and always cloud in a workspace.
        // A configuration built here is forced before it is registered, so nobody sees it otherwise.
        std::unique_ptr<remote::RemoteDevelopmentConfigService> builtConfig;
        if (!di.isRegistered<remote::RemoteDevelopmentConfigService>()) {
            remote::RemoteDevelopmentConfigService::Options configOptions;
            configOptions.networkAccess = remote::RemoteDevelopmentNetworkAccess::cloud;
            configOptions.keyValueStore = options.keyValueStore;
            // Port 0 leaves the choice to the system, which the URLs cannot know beforehand.
            if (options.workspaceAgentPort != 0)
                configOptions.agentPort = options.workspaceAgentPort;
            builtConfig = std::make_unique<remote::RemoteDevelopmentConfigService>(configOptions);
            co_await builtConfig->initialize();
        }
        remote::RemoteDevelopmentConfigService &config =
            builtConfig ? *builtConfig : di.get<remote::RemoteDevelopmentConfigService>();
        const core::WorkspaceContext contextAgain = co_await contextService.load();
        if (contextAgain.isWorkspace()) {
            co_await config.setNetworkAccess(remote::RemoteDevelopmentNetworkAccess::cloud);
            const tooling::EditorTrustSettingsService trustSettings{};
            trustSettings.ensureConfigured();
        }
        if (builtConfig)
            di.registerSingleton<remote::RemoteDevelopmentConfigService>(std::move(builtConfig));

        // This computer's registration, created on its first lookup.
        if (!di.isRegistered<remote::DeveloperComputerService>()) {
            platform::KeyValueStore *keyValueStore = options.keyValueStore;
            platform::ProtectedStore *protectedStore = options.protectedStore;
            di.registerLazySingleton<remote::DeveloperComputerService>([keyValueStore, protectedStore] {
                remote::DeveloperComputerService::Options computerOptions;
                computerOptions.session = &di.get<core::AuthSessionService>();
                computerOptions.keyValueStore = keyValueStore;
                computerOptions.protectedStore = protectedStore;
                computerOptions.appVersionLabel = core::AppVersionInfo::versionLabel();
                return std::make_unique<remote::DeveloperComputerService>(computerOptions);
            });
        }

        // The tunnel, not running.
        if (!di.isRegistered<remote::RemoteDevelopmentTunnelService>()) {
            remote::RemoteDevelopmentTunnelService::Options tunnelOptions;
            tunnelOptions.agentPort = options.workspaceAgentPort;
            di.registerSingleton<remote::RemoteDevelopmentTunnelService>(
                std::make_unique<remote::RemoteDevelopmentTunnelService>(tunnelOptions));
        }

        // The code-server controller. The clean-up of containers left by an earlier run goes on in the background; a
        // Docker that does not answer must not hold up the first screen.
        tooling::CodeServerDockerServiceOptions dockerOptions;
        dockerOptions.processRunner = options.processRunner;
        std::unique_ptr<remote::CodeServerControllerService> builtController;
        if (!di.isRegistered<remote::CodeServerControllerService>()) {
            remote::CodeServerControllerService::Options controllerOptions;
            controllerOptions.config = &config;
            controllerOptions.containers = remote::dockerCodeServerContainers(dockerOptions);
            controllerOptions.processRunner = options.processRunner;
            builtController = std::make_unique<remote::CodeServerControllerService>(controllerOptions);
            co_await builtController->restorePersistedState();
        }
        {
            // The clean-up takes its own copy of the options, so it may outlive this helper.
            const tooling::CodeServerDockerService docker(dockerOptions);
            [[maybe_unused]] QCoro::Task<void> cleanup = docker.cleanupOrphanedContainers();
        }
        if (builtController)
            di.registerSingleton<remote::CodeServerControllerService>(std::move(builtController));
        remote::CodeServerControllerService &controller = di.get<remote::CodeServerControllerService>();

        // The workspace agent; the parts that serve its routes are its children and go with it.
        if (!di.isRegistered<remote::WorkspaceAgentService>()) {
            remote::WorkspaceAgentService::Options agentOptions =
                workspaceAgentOptions(&controller, &config, options.workspaceAgentPort);
            plugWorkspaceAgentParts(agentOptions, &controller, &config, options.processRunner);
            auto agent = std::make_unique<remote::WorkspaceAgentService>(agentOptions);
            // Switching remote development on in either mode brings the tunnel up through these.
            agent->setTunnelOptions(workspaceAgentTunnelOptions(&di.get<remote::RemoteDevelopmentTunnelService>(),
                                                                &config, &contextService));
            di.registerSingleton<remote::WorkspaceAgentService>(std::move(agent));
        }
        co_return true;
    } catch (...) {
        core::BvLogger::error(startup_texts::logRegistrationFailed, std::current_exception());
        co_return false;
    }
}

QCoro::Task<void> bootstrapWorkspaceAgentBeforeUi()
{
    try {
        core::WorkspaceContextService &contextService = di.get<core::WorkspaceContextService>();
        const core::WorkspaceContext context = co_await contextService.load();
        if (!context.isWorkspace())
            co_return;
        core::AuthSessionService &session = di.get<core::AuthSessionService>();

        co_await session.configureWorkspaceBackendUrl(&contextService);

        const QString tokenPath = context.bootstrapTokenPath.value_or(QString()).trimmed();
        const std::optional<QString> token = core::readWorkspaceBootstrapToken(tokenPath);
        if (token) {
            const QString deviceId = core::workspaceBootstrapDeviceId();
            const QString bootstrapToken = *token;
            const bool signedIn = co_await session.restoreWorkspaceBootstrapSession(bootstrapToken, deviceId);
            // Only a token the backend took is spent; any other outcome keeps it for a retry.
            if (signedIn && !QFile::remove(tokenPath)) {
                core::BvLogger::error(startup_texts::logWorkspaceBootstrapFailed,
                                      startup_texts::logBootstrapTokenNotDeleted);
                co_return;
            }
        }

        if (!session.isAuthenticated())
            co_await session.restoreSession();

        const QString workspaceId = context.workspaceCorvaneId.value_or(QString()).trimmed();
        if (session.isAuthenticated() && !workspaceId.isEmpty()) {
            const bool selected = co_await session.selectOrganizationForWorkspaceCorvaneId(workspaceId);
            Q_UNUSED(selected);
        }

        tooling::DeveloperWorkspaceService &workspace = di.get<tooling::DeveloperWorkspaceService>();
        co_await workspace.ensureWorkspaceDefaults();

        std::optional<core::DeveloperWorkspaceSnapshot> snapshot;
        if (session.isAuthenticated())
            snapshot = co_await loadWorkspaceSnapshotBeforeUi(workspace, session);

        remote::WorkspaceAgentService &agent = di.get<remote::WorkspaceAgentService>();
        const StepOutcome agentStart = co_await startWorkspaceAgentIfNeeded(agent, contextService, snapshot);
        if (agentStart.failure)
            core::BvLogger::error(startup_texts::logWorkspaceBootstrapFailed, agentStart.failure);
    } catch (...) {
        core::BvLogger::error(startup_texts::logWorkspaceBootstrapFailed, std::current_exception());
    }
}

QCoro::Task<void> initializeTrayIconSafely()
{
    try {
        core::TrayIconService &tray = di.get<core::TrayIconService>();
        co_await tray.initialize();
    } catch (...) {
        core::BvLogger::error(startup_texts::logTrayInitFailed, std::current_exception());
    }
}

} // namespace app
