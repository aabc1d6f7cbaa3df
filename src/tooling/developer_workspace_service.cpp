#include "tooling/developer_workspace_service.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "core/settings/build_setting_readers.h"
#include "platform/app_error.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "tooling/extensions/application_corvane_extension_sessions.h"
#include "tooling/git/git_config_files.h"

#include <QFileInfo>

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
    , m_gitOptions(std::move(options.git))
    , m_gitConfig(m_context, m_resolve, m_gitOptions, [this] { return m_workspace.workspaceRoot(); })
    , m_gitlab(m_gitOptions, m_gitConfig)
    , m_gitIdentity(m_gitOptions, m_resolve, m_gitConfig, m_gitlab)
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
    // The Git and cv topics store their refreshed statuses through the tool status cache.
    auto persist = [this](QList<core::DeveloperToolStatus> statuses) -> QCoro::Task<void> {
        persistToolStatuses(statuses);
        co_return;
    };
    if (!m_gitOptions.persistToolStatuses)
        m_gitOptions.persistToolStatuses = persist;
    m_cvCli.setPersistToolStatuses(persist);
}

DeveloperWorkspaceService::~DeveloperWorkspaceService() = default;

QCoro::Task<void> DeveloperWorkspaceService::initialize()
{
    m_workspace.readStoredPreferences();
    co_await m_launch.reconcileDefaultProjectToolWithInstalled();
    // Only a developer who set Git up before gets the hooks and scope block refreshed; the app
    // never adds its block to the ".gitconfig" of someone who did not.
    if (QFileInfo::exists(git_files::corvaneGitConfigPath()))
        co_await m_gitConfig.ensureWorkspaceGitHooksConfigured();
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
    co_await m_gitConfig.ensureWorkspaceGitHooksConfigured();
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

std::optional<QString> DeveloperWorkspaceService::defaultProjectTool()
{
    // The launcher owns the setting and keeps it current; a copy read at start would still
    // name the default that setDefaultProjectToolExecutable replaced.
    return m_launch.storedDefaultProjectTool();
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

// ---- Git workspace configuration, identity session, GitLab tokens ----
// Plain forwarding, no coroutine frames of their own: the topic's coroutines take their
// arguments by value and the topics live as long as the service.

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveGitExecutable()
{
    return m_gitConfig.resolveGitExecutable();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveGitBashExecutable()
{
    return m_gitConfig.resolveGitBashExecutable();
}

QCoro::Task<bool> DeveloperWorkspaceService::isGitBashAvailable()
{
    return m_gitConfig.isGitBashAvailable();
}

QCoro::Task<core::GitIdentity> DeveloperWorkspaceService::loadGitIdentity()
{
    return m_gitConfig.loadGitIdentity();
}

QCoro::Task<void> DeveloperWorkspaceService::ensureWorkspaceGitHooksConfigured()
{
    return m_gitConfig.ensureWorkspaceGitHooksConfigured();
}

QCoro::Task<void> DeveloperWorkspaceService::syncWorkspaceGitScope()
{
    m_gitConfig.syncWorkspaceGitScope();
    co_return;
}

QCoro::Task<void> DeveloperWorkspaceService::configureCorvaneGitHooks(QString configFilePath, QString git)
{
    return m_gitConfig.configureCorvaneGitHooks(std::move(configFilePath), std::move(git));
}

void DeveloperWorkspaceService::ensureCorvaneGitHooks()
{
    m_gitConfig.ensureCorvaneGitHooks();
}

ToolInstallSession DeveloperWorkspaceService::configureGitIdentitySession(QString email, QString credentialUserName,
                                                                          QString name)
{
    return m_gitIdentity.configureGitIdentitySession(email, credentialUserName, name);
}

QCoro::Task<QList<core::DeveloperToolStatus>>
DeveloperWorkspaceService::autoConfigureGitIfNeeded(QString email, QString credentialUserName, QString name,
                                                    QList<core::DeveloperToolStatus> statuses)
{
    return m_gitIdentity.autoConfigureGitIfNeeded(email, credentialUserName, name, statuses);
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshGitToolStatus(core::DeveloperWorkspaceSnapshot snapshot,
                                                std::optional<core::GitIdentity> expected)
{
    return m_gitIdentity.refreshGitToolStatus(snapshot, expected);
}

QCoro::Task<core::DeveloperToolStatus>
DeveloperWorkspaceService::inspectGitTool(std::optional<core::GitIdentity> expected)
{
    return m_gitIdentity.inspectGitTool(expected);
}

QCoro::Task<core::GitlabPublicConfig> DeveloperWorkspaceService::ensureGitlabPublicConfigLoaded()
{
    return m_gitlab.ensureGitlabPublicConfigLoaded();
}

core::GitlabPublicConfig DeveloperWorkspaceService::gitlabPublicConfig() const
{
    return m_gitlab.gitlabPublicConfig();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::loadLocalGitAccessToken()
{
    return m_gitlab.loadLocalGitAccessToken();
}

QCoro::Task<bool> DeveloperWorkspaceService::hasLocalGitAccessToken()
{
    return m_gitlab.hasLocalGitAccessToken();
}

QCoro::Task<core::NativeAppGitTokenResult> DeveloperWorkspaceService::ensureNativeAppGitToken()
{
    return m_gitlab.ensureNativeAppGitToken();
}

QCoro::Task<void> DeveloperWorkspaceService::storeGitAccessTokenLocally(QString token, QString credentialUserName)
{
    return m_gitlab.storeGitAccessTokenLocally(std::move(token), std::move(credentialUserName));
}

QCoro::Task<std::optional<QString>>
DeveloperWorkspaceService::resolveGitAccessTokenForOperations(QString credentialUserName)
{
    return m_gitlab.resolveGitAccessTokenForOperations(credentialUserName);
}

QCoro::Task<GitConnectionStatus> DeveloperWorkspaceService::inspectGitToken(QString token, QString missingTokenMessage)
{
    return m_gitlab.inspectGitToken(token, missingTokenMessage);
}

QCoro::Task<GitlabCliConnectionStatus> DeveloperWorkspaceService::inspectGitlabCliConnection(QString token)
{
    return m_gitlab.inspectGitlabCliConnection(token);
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
    // The service is held here, so the task may outlive the call that started it. The task and
    // its arguments are named locals: g++ 12 destroys temporaries of a co_await expression twice.
    const std::optional<QStringList> serviceEditors;
    const ApplicationCorvaneExtensionService::ProgressCallback onLine = [progress, cancelled](const QString &line) {
        if (cancelled && cancelled())
            return;
        if (progress)
            progress->add(ToolInstallProgress::running(line));
    };
    QCoro::Task<QStringList> install = service->installInAvailableEditors(serviceEditors, true, onLine);
    QStringList lines = co_await std::move(install);
    co_return lines;
}

QCoro::Task<std::optional<QString>> sharedExtensionsFolder(CodeServerControllerLookup lookup)
{
    CodeServerControllerPort *controller = lookup ? lookup() : nullptr;
    if (!controller)
        co_return std::nullopt;
    QCoro::Task<QString> shared = controller->sharedExtensionsDirectoryPath();
    const QString folder = co_await std::move(shared);
    std::optional<QString> result = folder;
    co_return result;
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

// ---- tool check and snapshot ----

ToolInspectorPorts DeveloperWorkspaceService::catalogPorts()
{
    ToolInspectorPorts ports;
    ports.inspectGit = [this](std::optional<core::GitIdentity> expected) { return inspectGitTool(expected); };
    ports.inspectNvm = [this] { return m_nvm.inspectWindowsNvm(); };
    ports.inspectCvCli = [this] { return m_cvCli.inspectCvCli(); };
    ports.asdfShellPathConfigured = [this] { return asdfDefaultShellPathIsConfigured(); };
    ports.beginExtensionInspection = [this] {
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
        if (!core::di.isRegistered<core::AuthSessionService>())
            throw platform::AppError(QStringLiteral("No session"));
        core::ProjectCloneRepositoriesPayload payload =
            co_await core::di.get<core::AuthSessionService>().fetchProjectCloneRepositories(projectId);
        co_return payload;
    };
    ports.store = [this]() -> platform::KeyValueStore & { return m_context.store(); };
    ports.log = [](const QString &line) { qWarning("%s", qUtf8Printable(line)); };
    return ports;
}

QList<ToolCheckEntry> DeveloperWorkspaceService::toolCheckEntries(std::optional<core::GitIdentity> expected)
{
    return m_catalog.toolCheckEntries(std::move(expected));
}

QCoro::Task<QList<core::DeveloperToolStatus>>
DeveloperWorkspaceService::inspectTools(std::optional<core::GitIdentity> expected)
{
    QList<core::DeveloperToolStatus> statuses = co_await m_catalog.inspectAll(std::move(expected));
    persistToolStatuses(statuses);
    co_return statuses;
}

std::shared_ptr<ToolCheckStream>
DeveloperWorkspaceService::inspectToolsWithProgress(std::optional<core::GitIdentity> expected)
{
    return startToolCheck(m_catalog.toolCheckEntries(std::move(expected)),
                          [this](QList<core::DeveloperToolStatus> statuses) -> QCoro::Task<bool> {
                              co_return m_statusCache.persist(statuses);
                          });
}

void DeveloperWorkspaceService::persistToolStatuses(const QList<core::DeveloperToolStatus> &statuses)
{
    if (!m_statusCache.persist(statuses))
        throw platform::AppError(QStringLiteral("The tool statuses could not be stored."));
}

std::optional<QList<core::DeveloperToolStatus>> DeveloperWorkspaceService::loadPersistedToolStatuses()
{
    return m_statusCache.load();
}

bool DeveloperWorkspaceService::hasPersistedToolStatuses()
{
    return m_statusCache.hasPersisted();
}

std::optional<QDateTime> DeveloperWorkspaceService::toolStatusCacheSavedAt() const
{
    return m_statusCache.savedAt();
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshToolStatuses(core::DeveloperWorkspaceSnapshot snapshot,
                                               std::optional<core::GitIdentity> expected)
{
    QList<core::DeveloperToolStatus> statuses = co_await inspectTools(std::move(expected));
    snapshot.tools = std::move(statuses);
    co_return snapshot;
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshSingleToolStatus(core::DeveloperWorkspaceSnapshot snapshot, QString toolId,
                                                   std::optional<core::GitIdentity> expected)
{
    // The entry owns the inspector, so it lives until the inspection ends.
    const std::optional<ToolCheckEntry> entry = m_catalog.entryFor(toolId, std::move(expected));
    if (!entry)
        co_return snapshot;
    const core::DeveloperToolStatus status = co_await entry->inspect();
    co_return m_snapshot.snapshotWithPatchedTool(snapshot, status);
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshRelatedToolStatuses(core::DeveloperWorkspaceSnapshot snapshot, QString toolId,
                                                      std::optional<core::GitIdentity> expected)
{
    QStringList known;
    for (const core::DeveloperToolStatus &status : std::as_const(snapshot.tools))
        known.append(status.executable);
    const QStringList related = relatedExecutablesForInstall(toolId, known);
    if (related.isEmpty())
        co_return snapshot;
    const QList<ToolCheckEntry> entries = m_catalog.toolCheckEntries(std::move(expected));
    QList<core::DeveloperToolStatus> statuses = snapshot.tools;
    for (const QString &id : related) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&id](const ToolCheckEntry &candidate) { return candidate.executable == id; });
        if (entry == entries.end())
            continue;
        const core::DeveloperToolStatus status = co_await entry->inspect();
        statuses = withPatchedStatus(statuses, status);
    }
    persistToolStatuses(statuses);
    snapshot.tools = std::move(statuses);
    co_return snapshot;
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::loadSnapshot(std::optional<core::UserOrganization> organization,
                                        QList<core::UserProject> projects,
                                        std::optional<core::GitIdentity> expectedGitIdentity,
                                        std::optional<core::DeveloperWorkspaceSnapshot> reuseToolsFrom)
{
    core::DeveloperWorkspaceSnapshot snapshot = co_await m_snapshot.loadSnapshot(
        std::move(organization), std::move(projects), std::move(expectedGitIdentity), std::move(reuseToolsFrom));
    co_return snapshot;
}

QHash<QString, QDateTime> DeveloperWorkspaceService::loadProjectLastOpenedMap(const QStringList &projectIds) const
{
    return m_snapshot.loadProjectLastOpenedMap(projectIds);
}

void DeveloperWorkspaceService::markProjectOpened(const QString &projectId)
{
    m_snapshot.markProjectOpened(projectId);
}

core::DeveloperWorkspaceSnapshot
DeveloperWorkspaceService::snapshotWithPatchedTool(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                   const core::DeveloperToolStatus &status)
{
    return m_snapshot.snapshotWithPatchedTool(snapshot, status);
}

} // namespace tooling

// ---- clone and launch ----

namespace tooling {

namespace {

QCoro::Task<void> installExtensionForClone(std::shared_ptr<ApplicationCorvaneExtensionService> service,
                                           ProjectCloneOptions::LineCallback onProgress)
{
    if (!service)
        co_return;
    QCoro::Task<QStringList> install = service->installInAvailableEditors(std::nullopt, false, std::move(onProgress));
    [[maybe_unused]] const QStringList lines = co_await std::move(install);
}

} // namespace

ProjectCloneOptions DeveloperWorkspaceService::projectCloneDefaults()
{
    ProjectCloneOptions options;
    options.ensureCvCliInstalled = [this](ProjectCloneOptions::LineCallback onMessage,
                                          ProjectCloneOptions::ShouldCancel shouldCancel) {
        return m_cvCli.ensureCvCliInstalled(std::move(onMessage), std::move(shouldCancel));
    };
    // The extension service is created in the constructor's body, so it is looked up per call.
    options.installEditorExtension = [this](ProjectCloneOptions::LineCallback onProgress) {
        return installExtensionForClone(m_extensions, std::move(onProgress));
    };
    options.killProcessTree = [this](std::shared_ptr<StepProcess> process) {
        [[maybe_unused]] auto kill = m_install.killProcessTree(std::move(process));
    };
    // The session is registered after this service, so it is looked up per clone.
    options.loadCloneRepositories = [](QString projectId) {
        core::AuthSessionService *session =
            core::di.isRegistered<core::AuthSessionService>() ? &core::di.get<core::AuthSessionService>() : nullptr;
        return cloneListFrom(session)(std::move(projectId));
    };
    options.loadGitlabWebOrigin = [this]() -> QCoro::Task<std::optional<QString>> {
        const core::GitlabPublicConfig config = co_await ensureGitlabPublicConfigLoaded();
        if (config.webOrigin.isEmpty())
            co_return std::nullopt;
        co_return config.webOrigin;
    };
    options.resolveGitExecutable = [this] { return m_gitConfig.resolveGitExecutable(); };
    options.ensureWorkspaceGitHooksConfigured = [this] { return m_gitConfig.ensureWorkspaceGitHooksConfigured(); };
    return options;
}

ToolInstallSession DeveloperWorkspaceService::cloneProjectGroup(core::WorkspaceProject project, QString token)
{
    return m_clone.cloneProjectGroup(std::move(project), std::move(token));
}

void DeveloperWorkspaceService::setProjectCloneOptions(ProjectCloneOptions options)
{
    const ProjectCloneOptions defaults = projectCloneDefaults();
    if (!options.ensureCvCliInstalled)
        options.ensureCvCliInstalled = defaults.ensureCvCliInstalled;
    if (!options.installEditorExtension)
        options.installEditorExtension = defaults.installEditorExtension;
    if (!options.killProcessTree)
        options.killProcessTree = defaults.killProcessTree;
    if (!options.loadCloneRepositories)
        options.loadCloneRepositories = defaults.loadCloneRepositories;
    if (!options.loadGitlabWebOrigin)
        options.loadGitlabWebOrigin = defaults.loadGitlabWebOrigin;
    if (!options.resolveGitExecutable)
        options.resolveGitExecutable = defaults.resolveGitExecutable;
    if (!options.ensureWorkspaceGitHooksConfigured)
        options.ensureWorkspaceGitHooksConfigured = defaults.ensureWorkspaceGitHooksConfigured;
    m_clone.setOptions(std::move(options));
}

ProjectLaunchOptions DeveloperWorkspaceService::projectLaunchDefaults()
{
    ProjectLaunchOptions options;
    options.toolIsInstalled = [this](QString toolId) { return m_install.toolIsInstalled(std::move(toolId)); };
    options.loadPersistedToolStatuses = [this]() -> QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>> {
        co_return m_statusCache.load();
    };
    options.resolveGitBashExecutable = [this] { return m_gitConfig.resolveGitBashExecutable(); };
    return options;
}

void DeveloperWorkspaceService::setProjectLaunchOptions(ProjectLaunchOptions options)
{
    const ProjectLaunchOptions defaults = projectLaunchDefaults();
    if (!options.toolIsInstalled)
        options.toolIsInstalled = defaults.toolIsInstalled;
    if (!options.loadPersistedToolStatuses)
        options.loadPersistedToolStatuses = defaults.loadPersistedToolStatuses;
    if (!options.resolveGitBashExecutable)
        options.resolveGitBashExecutable = defaults.resolveGitBashExecutable;
    m_launch.setOptions(std::move(options));
}

const QList<core::ProjectLaunchToolOption> &DeveloperWorkspaceService::projectLaunchToolOptions()
{
    return ProjectLauncher::projectLaunchToolOptions();
}

QCoro::Task<QList<core::ProjectLaunchToolOption>> DeveloperWorkspaceService::installedProjectLaunchTools()
{
    return m_launch.installedProjectLaunchTools();
}

core::ProjectLaunchToolOption DeveloperWorkspaceService::defaultProjectToolOption()
{
    return m_launch.defaultProjectToolOption();
}

QCoro::Task<void> DeveloperWorkspaceService::reconcileDefaultProjectToolWithInstalled()
{
    return m_launch.reconcileDefaultProjectToolWithInstalled();
}

QCoro::Task<void> DeveloperWorkspaceService::setDefaultProjectToolExecutable(QString toolId)
{
    return m_launch.setDefaultProjectToolExecutable(std::move(toolId));
}

QCoro::Task<bool> DeveloperWorkspaceService::launchToolForProject(QString executable, QString projectFolder)
{
    return m_launch.launchToolForProject(std::move(executable), std::move(projectFolder));
}

QCoro::Task<bool> DeveloperWorkspaceService::openPathInTerminal(QString folder)
{
    return m_launch.openPathInTerminal(std::move(folder));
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
    // Only Git for Windows' bash runs the scripts, never another bash on the PATH.
    handlers.resolveGitBashExecutable = [s] { return s->m_gitConfig.resolveGitBashExecutable(); };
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
