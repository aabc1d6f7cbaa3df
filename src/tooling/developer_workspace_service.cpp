#include "tooling/developer_workspace_service.h"

#include "core/settings/build_setting_readers.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "tooling/extensions/application_corvane_extension_sessions.h"

namespace tooling {

namespace {

ToolingContext contextFrom(const DeveloperWorkspaceServiceOptions &options)
{
    ToolingContext context;
    context.processRunner = options.processRunner ? options.processRunner : platform::defaultProcessRunner();
    context.probeTimeout = options.probeTimeout;
    context.keyValueStore = options.keyValueStore;
    return context;
}

} // namespace

DeveloperWorkspaceService::DeveloperWorkspaceService(DeveloperWorkspaceServiceOptions options)
    : m_context(contextFrom(options))
    , m_resolve(m_context)
    , m_desktopApps(m_context, m_resolve)
    , m_nvm(m_context, m_resolve)
    , m_workspace(m_context)
{
    m_extensionOptions = std::move(options.extensions);
    if (!m_extensionOptions.processRunner)
        m_extensionOptions.processRunner = m_context.processRunner;
    if (m_extensionOptions.defaultVsixUrl.isEmpty())
        m_extensionOptions.defaultVsixUrl = core::optionalEnvString().value_or(QString());
    if (!m_extensionOptions.codeServerController)
        m_extensionOptions.codeServerController = options.codeServerController;
    m_extensions = createExtensionService(ApplicationCorvaneExtensionServiceOptions::defaultEditors());
    m_vscodePluginVersionCheck = std::make_unique<VscodePluginVersionCheckService>(options.vscodePluginVersionCheck);
    // The command-line client's version check is a member with its own HTTP client.
}

DeveloperWorkspaceService::~DeveloperWorkspaceService() = default;

QCoro::Task<void> DeveloperWorkspaceService::initialize()
{
    m_workspace.readStoredPreferences();
    // Still to come with their topics: reconciling the default project tool with the
    // installed tools, and, when the workspace Git configuration file exists, bringing the
    // Git hooks and the scope block in line with the workspace root.
    co_return;
}

QString DeveloperWorkspaceService::workspaceRoot() const
{
    return m_workspace.workspaceRoot();
}

QString DeveloperWorkspaceService::suggestedWorkspaceRoot() const
{
    return m_workspace.suggestedWorkspaceRoot();
}

QString DeveloperWorkspaceService::workspaceModeSuggestedRoot() const
{
    return m_workspace.workspaceModeSuggestedRoot();
}

QCoro::Task<bool> DeveloperWorkspaceService::setWorkspaceRoot(QString path)
{
    m_workspace.setWorkspaceRoot(path);
    // The Git scope block for the new root is rewritten here once the Git topic exists.
    co_return true;
}

QCoro::Task<void> DeveloperWorkspaceService::ensureWorkspaceDefaults()
{
    co_await m_workspace.ensureWorkspaceDefaults();
}

std::optional<QString> DeveloperWorkspaceService::workspaceRootOverride() const
{
    return m_workspace.workspaceRootOverride();
}

std::optional<QString> DeveloperWorkspaceService::defaultProjectTool() const
{
    return m_workspace.defaultProjectTool();
}

bool DeveloperWorkspaceService::workspaceRuntime() const
{
    return m_workspace.workspaceRuntime();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveExecutable(QString toolId)
{
    co_return co_await m_resolve.resolveExecutable(toolId);
}

QCoro::Task<bool> DeveloperWorkspaceService::commandExists(QString toolId)
{
    co_return co_await m_resolve.commandExists(toolId);
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::runCommand(QString toolId, QStringList arguments)
{
    co_return co_await m_resolve.runCommand(toolId, arguments);
}

QString DeveloperWorkspaceService::decodeProcessOutput(const QByteArray &output)
{
    return ExecutableResolver::decodeProcessOutput(output);
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveToolPath(QString toolId)
{
    co_return co_await m_desktopApps.resolveToolPath(toolId);
}

bool DeveloperWorkspaceService::isDesktopAppExecutable(const QString &toolId)
{
    return DesktopAppLocator::isDesktopAppExecutable(toolId);
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveDesktopAppPath(QString toolId)
{
    co_return co_await m_desktopApps.resolveDesktopAppPath(toolId);
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveChromePath()
{
    co_return co_await m_desktopApps.resolveChromePath();
}

QCoro::Task<core::DeveloperToolStatus> DeveloperWorkspaceService::inspectWindowsNvm()
{
    co_return co_await m_nvm.inspectWindowsNvm();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::runWindowsNvmCommand(QStringList arguments)
{
    co_return co_await m_nvm.runWindowsNvmCommand(arguments);
}

QCoro::Task<bool> DeveloperWorkspaceService::windowsNvmIsInstalled()
{
    co_return co_await m_nvm.windowsNvmIsInstalled();
}

QCoro::Task<bool> DeveloperWorkspaceService::hasPinnedNvmNodejs()
{
    co_return co_await m_nvm.hasPinnedNvmNodejs();
}

QCoro::Task<QStringList> DeveloperWorkspaceService::loadNvmInstalledVersions()
{
    co_return co_await m_nvm.loadNvmInstalledVersions();
}

// ---- WSL 2 backend, Docker Desktop and Android SDK set-up ----

QCoro::Task<int> DeveloperWorkspaceService::runWindowsWslEnsureStep(WslLineCallback onLine)
{
    co_return co_await m_wsl.ensureWsl2BackendReady(std::move(onLine)) ? 0 : 1;
}

QCoro::Task<int> DeveloperWorkspaceService::runWindowsDockerEnsureStep(DockerStepLineCallback onLine)
{
    co_return co_await m_dockerDesktop.run(std::move(onLine));
}

QCoro::Task<void> DeveloperWorkspaceService::applyDockerDesktopFirstRunSettings()
{
    co_await m_dockerDesktop.setup().applyFirstRunSettings();
}

QCoro::Task<bool> DeveloperWorkspaceService::startDockerDesktopOnWindows()
{
    co_return co_await m_dockerDesktop.startDockerDesktopOnWindows();
}

QCoro::Task<bool> DeveloperWorkspaceService::revealDockerDesktopOnWindows()
{
    co_return co_await m_dockerDesktop.revealDockerDesktopOnWindows();
}

QCoro::Task<QList<AndroidSdkInstallStep>> DeveloperWorkspaceService::resolveAndroidSdkInstallationSteps()
{
    co_return co_await m_androidSdk.resolveAndroidSdkInstallationSteps();
}

QCoro::Task<bool> DeveloperWorkspaceService::windowsAndroidStudioIsInstalled()
{
    co_return co_await m_androidSdk.windowsAndroidStudioIsInstalled();
}

QCoro::Task<bool> DeveloperWorkspaceService::windowsJavaIsAvailable()
{
    co_return co_await m_androidSdk.windowsJavaIsAvailable();
}

bool DeveloperWorkspaceService::isAndroidSdkReady()
{
    return AndroidSdkSetup::isAndroidSdkReady();
}

// ---- Command-line client, shell start-up files, managed tool versions ----

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::readCvCliVersionOutput()
{
    co_return co_await m_cvCli.readCvCliVersionOutput();
}

QCoro::Task<bool> DeveloperWorkspaceService::cvCliIsInstalled()
{
    co_return co_await m_cvCli.cvCliIsInstalled();
}

std::optional<QString> DeveloperWorkspaceService::parseCvCliVersion(const QString &output)
{
    return CvCliService::parseCvCliVersion(output);
}

QCoro::Task<core::DeveloperToolStatus> DeveloperWorkspaceService::inspectCvCli()
{
    co_return co_await m_cvCli.inspectCvCli();
}

QCoro::Task<bool> DeveloperWorkspaceService::cvCliDefaultShellPathIsConfigured()
{
    co_return co_await m_cvCli.cvCliDefaultShellPathIsConfigured();
}

QCoro::Task<bool> DeveloperWorkspaceService::ensureCvCliInstalled(CvCliService::MessageCallback onMessage,
                                                                  CvCliService::ShouldCancel shouldCancel)
{
    co_return co_await m_cvCli.ensureCvCliInstalled(std::move(onMessage), std::move(shouldCancel));
}

QCoro::Task<QList<core::DeveloperToolStatus>>
DeveloperWorkspaceService::autoInstallCvCliIfNeeded(QList<core::DeveloperToolStatus> statuses)
{
    co_return co_await m_cvCli.autoInstallCvCliIfNeeded(std::move(statuses));
}

QCoro::Task<bool> DeveloperWorkspaceService::asdfDefaultShellPathIsConfigured()
{
    co_return defaultShellStartupFileMatches(&asdfShimsPathIsConfigured);
}

QCoro::Task<QStringList> DeveloperWorkspaceService::loadManagedToolVersions(core::DeveloperToolStatus status)
{
    co_return co_await m_managedVersions.loadManagedToolVersions(std::move(status));
}

QCoro::Task<QStringList> DeveloperWorkspaceService::loadAsdfPluginVersions(QString pluginName)
{
    co_return co_await m_managedVersions.loadAsdfPluginVersions(std::move(pluginName));
}

const ApplicationCorvaneExtensionService &DeveloperWorkspaceService::applicationCorvaneExtensionService() const
{
    return *m_extensions;
}

VscodePluginVersionCheckService &DeveloperWorkspaceService::vscodePluginVersionCheckService()
{
    return *m_vscodePluginVersionCheck;
}

ToolInstallSession DeveloperWorkspaceService::installApplicationCorvaneExtension(bool reinstall)
{
    return tooling::installApplicationCorvaneExtension(*m_extensions, reinstall);
}

ToolInstallSession DeveloperWorkspaceService::uninstallApplicationCorvaneExtension()
{
    return tooling::uninstallApplicationCorvaneExtension(*m_extensions);
}

std::shared_ptr<ApplicationCorvaneExtensionService>
DeveloperWorkspaceService::createExtensionService(const QStringList &editors) const
{
    ApplicationCorvaneExtensionServiceOptions options = m_extensionOptions;
    options.editors = editors;
    return std::make_shared<ApplicationCorvaneExtensionService>(std::move(options));
}

namespace {

QCoro::Task<QStringList> installWithProgress(std::shared_ptr<ApplicationCorvaneExtensionService> service,
                                             std::shared_ptr<ToolInstallProgressStream> progress,
                                             std::function<bool()> cancelled)
{
    // The service is held here, so the task may outlive the call that started it.
    co_return co_await service->installInAvailableEditors(std::nullopt, true,
                                                          [progress, cancelled](const QString &line) {
                                                              if (cancelled && cancelled())
                                                                  return;
                                                              if (progress)
                                                                  progress->add(ToolInstallProgress::running(line));
                                                          });
}

QCoro::Task<std::optional<QString>> sharedExtensionsFolder(CodeServerControllerLookup lookup)
{
    CodeServerControllerPort *controller = lookup ? lookup() : nullptr;
    if (!controller)
        co_return std::nullopt;
    co_return co_await controller->sharedExtensionsDirectoryPath();
}

} // namespace

QCoro::Task<QStringList> DeveloperWorkspaceService::installApplicationCorvaneExtensionWithProgress(
    std::shared_ptr<ToolInstallProgressStream> progress, QStringList editors, std::function<bool()> cancelled)
{
    return installWithProgress(createExtensionService(editors), std::move(progress), std::move(cancelled));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveCodeServerExtensionsDirectory()
{
    return sharedExtensionsFolder(m_extensionOptions.codeServerController);
}

QMap<QString, QString> DeveloperWorkspaceService::extensionEditorMetadata(const QList<EditorExtensionStatus> &statuses)
{
    return ApplicationCorvaneExtensionService::extensionEditorMetadata(statuses);
}

QCoro::Task<int>
DeveloperWorkspaceService::runWindowsCodeServerDockerPullStep(CodeServerDockerService::LineCallback onLine)
{
    CodeServerDockerServiceOptions docker;
    docker.processRunner = m_context.processRunner;
    return CodeServerDockerService(docker).runPullStep(std::move(onLine));
}

} // namespace tooling

// ---- install ----

#include "tooling/install/removal_plans.h"

namespace tooling {

ToolInstallSession DeveloperWorkspaceService::installTool(QString toolId)
{
    return m_install.installTool(std::move(toolId));
}

ToolInstallSession DeveloperWorkspaceService::uninstallTool(QString toolId)
{
    return m_install.uninstallTool(std::move(toolId));
}

bool DeveloperWorkspaceService::supportsToolUninstall(const QString &toolId) const
{
    return tooling::supportsToolUninstall(toolId);
}

QCoro::Task<bool> DeveloperWorkspaceService::toolIsInstalled(QString toolId)
{
    co_return co_await m_install.toolIsInstalled(std::move(toolId));
}

} // namespace tooling

// ---- install wiring ----

#include "tooling/cv_cli/cv_cli_scripts.h"
#include "tooling/cv_cli/cv_cli_texts.h"

namespace tooling {

namespace {

QCoro::Task<QStringList> installExtensionForInstaller(std::shared_ptr<ApplicationCorvaneExtensionService> service,
                                                      ToolInstallSessionProducer producer,
                                                      std::function<bool()> isCancelled)
{
    // The service and the producer are held by this frame, so the step may outlive its caller.
    const auto onProgress = [producer, isCancelled](const QString &line) {
        if (isCancelled && isCancelled())
            return;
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

QCoro::Task<QList<InstallStep>> androidSdkInstallSteps(AndroidSdkSetup *android)
{
    const QList<AndroidSdkInstallStep> steps = co_await android->resolveAndroidSdkInstallationSteps();
    QList<InstallStep> plan;
    for (const AndroidSdkInstallStep &step : steps) {
        if (step.wingetId)
            plan << InstallStep::winget(step.label, *step.wingetId);
        else
            plan << InstallStep::scriptStep(step.label, step.script);
    }
    co_return plan;
}

} // namespace

DeveloperWorkspaceService::InstallWiring::InstallWiring(DeveloperWorkspaceService &service)
{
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
        return installExtensionForInstaller(s->createExtensionService(editorIds), std::move(producer),
                                            std::move(isCancelled));
    };
    handlers.uninstallEditorExtension = [s] { return s->uninstallApplicationCorvaneExtension(); };
    s->m_install.setStepHandlers(std::move(handlers));

    InstallPlanSources sources;
    sources.windowsDockerDesktopExists = &dockerDesktopIsPresent;
    sources.androidSdkSteps = [s] { return androidSdkInstallSteps(&s->m_androidSdk); };
    sources.cvCliIsInstalled = [s] { return s->m_cvCli.cvCliIsInstalled(); };
    sources.cvCliDefaultShellPathIsConfigured = [s] { return s->m_cvCli.cvCliDefaultShellPathIsConfigured(); };
    // The manifest address is read when the plan is built, like every other plan probe.
    sources.windowsCvCliInstallStep = [s] {
        return tooling::windowsCvCliInstallStep(CvCliTexts::installLabel, s->m_cvCliVersionCheck.manifestUrl());
    };
    sources.ensureCvCliShellPathStep = [] { return tooling::ensureCvCliShellPathStep(); };
    sources.cvCliUpdateSteps = [s] { return tooling::cvCliUpdateSteps(s->m_cvCliVersionCheck.manifestUrl()); };
    s->m_install.setPlanSources(std::move(sources));

    s->m_cvCli.setInstallTool([s](const QString &toolId) { return s->m_install.installTool(toolId); });
}

} // namespace tooling
