// How the developer workspace service's topics are built and connected to each other: the
// shared context, the extension manager's settings, the ports of the catalog and the snapshot,
// the clone and launch hooks and the executor's step kinds and plan pieces. The operations
// themselves are in developer_workspace_service.cpp, which only hands each to its topic.

#include "tooling/developer_workspace_service.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "core/settings/build_setting_readers.h"
#include "platform/app_error.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "tooling/cv_cli/cv_cli_scripts.h"
#include "tooling/cv_cli/cv_cli_texts.h"

#include <utility>

namespace tooling {

namespace {

// Each member falls back on its own terms: a missing process runner is replaced by the platform's
// default one, while the timeout and the key-value store are taken over as given. The options are
// only read here, so the constructor can still move parts out of them afterwards.
ToolingContext contextFrom(const DeveloperWorkspaceServiceOptions &options)
{
    ToolingContext context;
    context.processRunner = options.processRunner ? options.processRunner : platform::defaultProcessRunner();
    context.probeTimeout = options.probeTimeout;
    context.keyValueStore = options.keyValueStore;
    return context;
}

// The start-up sequence replaces some hooks of a topic and leaves the rest to the service; a
// hook it leaves empty gets the service's own, one it sets is kept as given.
template <typename Hook, typename Default>
void fillUnset(Hook &hook, Default &&fallback)
{
    // The test needs a hook that converts to bool, as std::function does. With a hook already set,
    // the fallback is neither copied nor moved from; it is simply dropped at the end of the call.
    if (!hook)
        hook = std::forward<Default>(fallback);
}

// Both parameters are taken by value, so the coroutine's frame keeps the service alive until the
// install is over, even if the owner lets go of it meanwhile.
QCoro::Task<void> installExtensionForClone(std::shared_ptr<ApplicationCorvaneExtensionService> service,
                                           ProjectCloneOptions::LineCallback onProgress)
{
    // Without a service the clone goes on as if the extension step had succeeded; nothing is
    // thrown or reported.
    if (!service)
        co_return;
    QCoro::Task<QStringList> install = service->installInAvailableEditors(std::nullopt, false, std::move(onProgress));
    // The result lines are dropped because the hook returns no value; the clone sees progress
    // through onProgress and failures as exceptions.
    [[maybe_unused]] const QStringList lines = co_await std::move(install);
}

// Turns the extension service's progress into lines of the install session and returns the
// service's result lines. The lambda holds copies of the producer and of isCancelled, so it stays
// valid wherever the service keeps it.
QCoro::Task<QStringList> installExtensionForInstaller(std::shared_ptr<ApplicationCorvaneExtensionService> service,
                                                      ToolInstallSessionProducer producer,
                                                      std::function<bool()> isCancelled)
{
    // The service and the producer are held by this frame, so the step may outlive its caller.
    const auto onProgress = [producer, isCancelled](const QString &line) {
        // An empty isCancelled means the step cannot be cancelled. Once it answers true, later
        // lines are held back from the session; the check concerns the reporting and is not passed
        // on to the service.
        if (isCancelled && isCancelled())
            return;
        // Blank lines are dropped and outer spaces cut, so "  done \n" reaches the session as
        // "done".
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            producer.running(trimmed);
    };
    QStringList results = co_await service->installInAvailableEditors(std::nullopt, true, onProgress);
    co_return results;
}

QCoro::Task<bool> dockerDesktopIsPresent()
{
    co_return windowsDockerDesktopExists();
}

// Translates the Android topic's steps into plan steps in the same order. The task keeps a bare
// pointer across its co_await, so the object behind it must live until the task is done.
QCoro::Task<QList<InstallStep>> androidSdkInstallSteps(AndroidSdkSetup *android)
{
    const QList<AndroidSdkInstallStep> steps = co_await android->resolveAndroidSdkInstallationSteps();
    QList<InstallStep> plan;
    for (const AndroidSdkInstallStep &step : steps) {
        // A winget id wins over the script: a step that carries both is installed through winget
        // and its script is not used.
        if (step.wingetId)
            plan << InstallStep::winget(step.label, *step.wingetId);
        else
            plan << InstallStep::scriptStep(step.label, step.script);
    }
    co_return plan;
}

} // namespace

// Members are initialised in the order the class declares them, not the order of this list, so the
// declarations must keep m_context before m_resolve, and both before the topics that receive them.
// The workspace root is passed as a lambda, which puts off the question until the Git topic asks
// it.
DeveloperWorkspaceService::DeveloperWorkspaceService(DeveloperWorkspaceServiceOptions options)
    : m_context(contextFrom(options))
    , m_resolve(m_context)
    , m_desktopApps(m_context, m_resolve)
    , m_nvm(m_context, m_resolve)
    , m_workspace(m_context)
    , m_gitOptions(std::move(options.git))
    , m_gitConfig(m_context, m_resolve, m_gitOptions, [this] { return m_workspace.workspaceRoot(); })
    , m_gitlab(m_gitOptions, m_gitConfig)
    , m_gitIdentity(m_gitOptions, m_resolve, m_gitConfig, m_gitlab)
{
    // Moving out the extension settings leaves the other fields of options intact, which is why
    // codeServerController and vscodePluginVersionCheck can still be read below.
    m_extensionOptions = std::move(options.extensions);
    if (!m_extensionOptions.processRunner)
        m_extensionOptions.processRunner = m_context.processRunner;
    // An address given in the options wins over the configured one. With neither, the value stays
    // empty.
    if (m_extensionOptions.defaultVsixUrl.isEmpty())
        m_extensionOptions.defaultVsixUrl = core::optionalEnvString().value_or(QString());
    if (!m_extensionOptions.codeServerController)
        m_extensionOptions.codeServerController = options.codeServerController;
    // createExtensionService copies m_extensionOptions, so the three fallbacks above must be
    // filled in first; a later change to them would not reach this instance.
    m_extensions = createExtensionService(ApplicationCorvaneExtensionServiceOptions::defaultEditors());
    m_vscodePluginVersionCheck = std::make_unique<VscodePluginVersionCheckService>(options.vscodePluginVersionCheck);
    // The command-line client's version check is a member with its own HTTP client.
    // The Git and cv topics store their refreshed statuses through the tool status cache.
    auto persist = [this](QList<core::DeveloperToolStatus> statuses) -> QCoro::Task<void> {
        persistToolStatuses(statuses);
        co_return;
    };
    // A hook the caller supplied for Git is kept, whereas the cv topic is always given this one.
    if (!m_gitOptions.persistToolStatuses)
        m_gitOptions.persistToolStatuses = persist;
    m_cvCli.setPersistToolStatuses(persist);
}

// Builds a separate service on each call, with the shared settings and the given editors. The
// editors are set on a local copy, so m_extensionOptions stays the same for the next call.
std::shared_ptr<ApplicationCorvaneExtensionService>
DeveloperWorkspaceService::createExtensionService(const QStringList &editors) const
{
    ApplicationCorvaneExtensionServiceOptions options = m_extensionOptions;
    options.editors = editors;
    return std::make_shared<ApplicationCorvaneExtensionService>(std::move(options));
}

// ---- tool check and snapshot ----

ToolInspectorPorts DeveloperWorkspaceService::catalogPorts()
{
    // The lambdas capture this, so the ports must not be used after the service is gone. They read
    // the members when called, not when the ports are built.
    ToolInspectorPorts ports;
    ports.inspectGit = [this](std::optional<core::GitIdentity> expected) { return inspectGitTool(expected); };
    ports.inspectNvm = [this] { return m_nvm.inspectWindowsNvm(); };
    ports.inspectCvCli = [this] { return m_cvCli.inspectCvCli(); };
    ports.asdfShellPathConfigured = [this] { return asdfDefaultShellPathIsConfigured(); };
    ports.beginExtensionInspection = [this] {
        // One set of probes is made per inspection and copied into the three steps below, so that
        // they work from the same answers. Another inspection begins with a new set.
        const ApplicationCorvaneExtensionService::SharedProbes probes = m_extensions->newInspectionProbes();
        ExtensionInspectionSteps steps;
        steps.migrateLegacyExtension = [this, probes] {
            return m_extensions->migrateLegacyCodeServerExtensionIfNeeded(probes);
        };
        steps.editorExtensionStatuses = [this, probes] { return m_extensions->inspectEditorExtensionStatuses(probes); };
        steps.highestInstalledExtensionVersion = [this, probes] {
            return m_extensions->getHighestInstalledExtensionVersion(probes);
        };
        return steps;
    };
    ports.checkExtensionUpdate = [this](std::optional<QString> installed) {
        return m_vscodePluginVersionCheck->checkForUpdate(installed);
    };
    return ports;
}

WorkspaceSnapshotPorts DeveloperWorkspaceService::snapshotPorts()
{
    WorkspaceSnapshotPorts ports;
    // Only the loading matters here; the configuration itself is dropped, and a failure to load
    // reaches whoever awaits the port.
    ports.ensureGitlabConfig = [this]() -> QCoro::Task<void> {
        [[maybe_unused]] const core::GitlabPublicConfig config = co_await ensureGitlabPublicConfigLoaded();
    };
    ports.workspaceRoot = [this] { return workspaceRoot(); };
    ports.workspaceModeFlag = [this] { return workspaceRuntime(); };
    ports.isWorkspaceRuntime = [] { return WorkspaceRootSettings::isWorkspaceRuntime(); };
    ports.inspectTools = [this](std::optional<core::GitIdentity> expected) { return inspectTools(expected); };
    ports.cachedTools = [this] { return loadPersistedToolStatuses(); };
    ports.persistTools = [this](const QList<core::DeveloperToolStatus> &statuses) {
        return m_statusCache.persist(statuses);
    };
    ports.fetchProjectRepositories = [](QString projectId) -> QCoro::Task<core::ProjectCloneRepositoriesPayload> {
        // Asking for repositories before the session is registered fails with an error instead of
        // giving an empty list, so "not signed in" is not mistaken for "no repositories".
        if (!core::di.isRegistered<core::AuthSessionService>())
            throw platform::AppError(QStringLiteral("No session"));
        core::ProjectCloneRepositoriesPayload payload =
            co_await core::di.get<core::AuthSessionService>().fetchProjectCloneRepositories(projectId);
        co_return payload;
    };
    // The return type is written out because a lambda would otherwise deduce a value and try to
    // copy the store.
    ports.store = [this]() -> platform::KeyValueStore & { return m_context.store(); };
    // The line is passed as an argument to "%s", so a percent sign in it is printed and not read
    // as a format.
    ports.log = [](const QString &line) { qWarning("%s", qUtf8Printable(line)); };
    return ports;
}

// ---- clone and launch ----

ProjectCloneOptions DeveloperWorkspaceService::withCloneDefaults(ProjectCloneOptions options)
{
    fillUnset(options.ensureCvCliInstalled,
              [this](ProjectCloneOptions::LineCallback onMessage, ProjectCloneOptions::ShouldCancel shouldCancel) {
                  return m_cvCli.ensureCvCliInstalled(std::move(onMessage), std::move(shouldCancel));
              });
    // The extension service is created in the constructor's body, so it is looked up per call.
    fillUnset(options.installEditorExtension, [this](ProjectCloneOptions::LineCallback onProgress) {
        return installExtensionForClone(m_extensions, std::move(onProgress));
    });
    fillUnset(options.killProcessTree, [this](std::shared_ptr<StepProcess> process) {
        // Whatever the call returns is dropped when the lambda ends, so the caller cannot learn
        // from this hook whether the process tree is gone.
        [[maybe_unused]] auto kill = m_install.killProcessTree(std::move(process));
    });
    // The session is registered after this service, so it is looked up per clone.
    fillUnset(options.loadCloneRepositories, [](QString projectId) {
        // A missing session becomes a null pointer for cloneListFrom to deal with, unlike the
        // snapshot's port, which throws on the spot.
        core::AuthSessionService *session =
            core::di.isRegistered<core::AuthSessionService>() ? &core::di.get<core::AuthSessionService>() : nullptr;
        return cloneListFrom(session)(std::move(projectId));
    });
    fillUnset(options.loadGitlabWebOrigin, [this]() -> QCoro::Task<std::optional<QString>> {
        const core::GitlabPublicConfig config = co_await ensureGitlabPublicConfigLoaded();
        // An empty origin is turned into no value, so callers have a single case to test for.
        if (config.webOrigin.isEmpty())
            co_return std::nullopt;
        co_return config.webOrigin;
    });
    fillUnset(options.resolveGitExecutable, [this] { return m_gitConfig.resolveGitExecutable(); });
    fillUnset(options.ensureWorkspaceGitHooksConfigured,
              [this] { return m_gitConfig.ensureWorkspaceGitHooksConfigured(); });
    return options;
}

// Follows the same rule as the clone defaults: filled hooks stay, empty ones are bound to this
// service's topics.
ProjectLaunchOptions DeveloperWorkspaceService::withLaunchDefaults(ProjectLaunchOptions options)
{
    fillUnset(options.toolIsInstalled, [this](QString toolId) { return m_install.toolIsInstalled(std::move(toolId)); });
    fillUnset(
        options.loadPersistedToolStatuses,
        [this]() -> QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>> { co_return m_statusCache.load(); });
    fillUnset(options.resolveGitBashExecutable, [this] { return m_gitConfig.resolveGitBashExecutable(); });
    return options;
}

// ---- install ----

DeveloperWorkspaceService::InstallWiring::InstallWiring(DeveloperWorkspaceService &service)
{
    // The lambdas copy this pointer and are called long after the constructor has returned, so the
    // service must keep its address for as long as they are in use.
    DeveloperWorkspaceService *const s = &service;

    InstallStepHandlers handlers;
    handlers.runWslEnsureStep = [s](InstallLineCallback onLine) {
        return s->runWindowsWslEnsureStep(std::move(onLine));
    };
    handlers.runDockerEnsureStep = [s](InstallUserActionLineCallback onLine) {
        return s->runWindowsDockerEnsureStep(std::move(onLine));
    };
    handlers.applyDockerFirstRunSettings = [s] { return s->applyDockerDesktopFirstRunSettings(); };
    handlers.runCodeServerDockerPullStep = [s](InstallLineCallback onLine) {
        return s->runWindowsCodeServerDockerPullStep(std::move(onLine));
    };
    handlers.installEditorExtension = [s](ToolInstallSessionProducer producer, QStringList editorIds,
                                          std::function<bool()> isCancelled) {
        // Each step gets its own extension service, limited to the editors it was asked for, and
        // the coroutine takes ownership of it. The shared m_extensions is not touched.
        return installExtensionForInstaller(s->createExtensionService(editorIds), std::move(producer),
                                            std::move(isCancelled));
    };
    handlers.uninstallEditorExtension = [s] { return s->uninstallApplicationCorvaneExtension(); };
    // Only Git for Windows' bash runs the scripts, never another bash on the PATH.
    handlers.resolveGitBashExecutable = [s] { return s->m_gitConfig.resolveGitBashExecutable(); };
    s->m_install.setStepHandlers(std::move(handlers));

    InstallPlanSources sources;
    sources.windowsDockerDesktopExists = &dockerDesktopIsPresent;
    // The task gets the address of a member, so it must finish before the service is destroyed.
    sources.androidSdkSteps = [s] { return androidSdkInstallSteps(&s->m_androidSdk); };
    sources.cvCliIsInstalled = [s] { return s->m_cvCli.cvCliIsInstalled(); };
    sources.cvCliDefaultShellPathIsConfigured = [s] { return s->m_cvCli.cvCliDefaultShellPathIsConfigured(); };
    // The manifest address is read when the plan is built, like every other plan probe.
    sources.windowsCvCliInstallStep = [s] {
        return tooling::windowsCvCliInstallStep(cv_cli_texts::installLabel, s->m_cvCliVersionCheck.manifestUrl());
    };
    sources.ensureCvCliShellPathStep = [] { return tooling::ensureCvCliShellPathStep(); };
    sources.cvCliUpdateSteps = [s] { return tooling::cvCliUpdateSteps(s->m_cvCliVersionCheck.manifestUrl()); };
    s->m_install.setPlanSources(std::move(sources));

    // This closes the circle: plans ask the cv topic whether its client is installed, and the cv
    // topic asks the install topic to install it.
    s->m_cvCli.setInstallTool([s](const QString &toolId) { return s->m_install.installTool(toolId); });
}

} // namespace tooling
