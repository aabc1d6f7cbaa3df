/*
 * Implements the service as a set of entry points that mostly pass a call on to the member object
 * owning that topic, so the lasting state sits in those members and not here. The steps this code
 * adds itself are ordering and glue: start-up, a change of workspace root, and the tool checks. A
 * tool check runs from the catalog to the status cache and then into a snapshot, which callers
 * pass in by value and get back with new tool rows. QCoro tasks start running as soon as they are
 * called, so a forwarded operation is already under way when its task is returned.
 */
#include "tooling/developer_workspace_service.h"

#include "platform/app_error.h"
#include "tooling/extensions/application_corvane_extension_sessions.h"
#include "tooling/git/git_config_files.h"
#include "tooling/install/removal_plans.h"

#include <QFileInfo>

namespace tooling {

// Members are destroyed in reverse order of declaration, so the install wiring goes first and
// m_context outlives the topics that hold references to it. Moving a member in the class changes
// this order as well as the order of construction.
DeveloperWorkspaceService::~DeveloperWorkspaceService() = default;

// The three steps run strictly one after another. An exception from an earlier step reaches the
// awaiting caller and leaves the later ones undone.
QCoro::Task<void> DeveloperWorkspaceService::initialize()
{
    // Comes first because the Git step at the end works on the current workspace root, which has
    // to reflect the stored preferences by then.
    m_workspace.readStoredPreferences();
    co_await m_launch.reconcileDefaultProjectToolWithInstalled();
    // Only a developer who set Git up before gets the hooks and scope block refreshed; the app
    // never adds its block to the ".gitconfig" of someone who did not.
    if (QFileInfo::exists(git_files::corvaneGitConfigPath()))
        co_await m_gitConfig.ensureWorkspaceGitHooksConfigured();
}

// Asks m_workspace on each call, so the answer follows setWorkspaceRoot() without a second copy
// that would have to be kept in step.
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

// Stores the root, then rebuilds the Git set-up that depends on it. The result is true whenever
// the coroutine gets to its end; a failure can reach the caller only as an exception, not as
// false.
QCoro::Task<bool> DeveloperWorkspaceService::setWorkspaceRoot(QString path)
{
    // Must precede the Git step, which reads the current root from the settings; in the other
    // order the hooks and scope block would be written for the previous folder.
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

// toolId is taken by value and so stays in this coroutine's frame until the inner task has
// finished, whatever happens to the caller's string. The same holds for the other wrappers here
// that await their topic.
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

// Static, like the resolver's function behind it: the result depends on the bytes alone, so code
// that starts its own child processes can decode their output without a service instance.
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

// Unlike its neighbours this is a coroutine, because the topic's function is synchronous and there
// is no task to pass on. It never suspends, so the work is done by the time the call returns, and
// an exception is kept in the task until it is awaited instead of leaving the call directly.
QCoro::Task<void> DeveloperWorkspaceService::syncWorkspaceGitScope()
{
    m_gitConfig.syncWorkspaceGitScope();
    co_return;
}

QCoro::Task<void> DeveloperWorkspaceService::configureCorvaneGitHooks(QString configFilePath, QString git)
{
    // Both strings are gone once this function returns, while the task may still be suspended.
    // They therefore have to end up in the topic's own coroutine frame; turning its parameters
    // into references would leave them dangling after the first suspension.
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

// A plain getter that cannot wait for a load. Code that depends on the loaded configuration awaits
// ensureGitlabPublicConfigLoaded() instead.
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
    // co_await binds tighter than the conditional operator, so the bool is awaited first and then
    // turned into an exit code: ready gives true and 0, not ready gives false and 1. Returning the
    // bool itself would invert the meaning, since true converts to 1.
    co_return co_await m_wsl.ensureWsl2BackendReady(std::move(onLine)) ? 0 : 1;
}

QCoro::Task<int> DeveloperWorkspaceService::runWindowsDockerEnsureStep(DockerStepLineCallback onLine)
{
    // The step already answers with an exit code, so it is passed through unchanged; narrowing it
    // to 0 or 1 would lose the separate code for a missing Docker client.
    co_return co_await m_dockerDesktop.run(std::move(onLine));
}

QCoro::Task<void> DeveloperWorkspaceService::applyDockerDesktopFirstRunSettings()
{
    // Uses the setup object handed out by the ensure step and does not go through run().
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
    // shouldCancel is empty when the caller leaves it out, and it is handed on like that, so the
    // receiving side has to allow for an empty callback.
    co_return co_await m_cvCli.ensureCvCliInstalled(std::move(onMessage), std::move(shouldCancel));
}

QCoro::Task<QList<core::DeveloperToolStatus>>
DeveloperWorkspaceService::autoInstallCvCliIfNeeded(QList<core::DeveloperToolStatus> statuses)
{
    co_return co_await m_cvCli.autoInstallCvCliIfNeeded(std::move(statuses));
}

QCoro::Task<bool> DeveloperWorkspaceService::asdfDefaultShellPathIsConfigured()
{
    // No topic object is involved: the free function looks at the default shell's start-up file
    // and the predicate passed by address decides whether it matches. Nothing is awaited, so the
    // task is already complete when the caller receives it.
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
    // The constructor's body creates the object behind this pointer, so it must not be
    // dereferenced while members are still being initialized. The service keeps its share of the
    // ownership; the caller only borrows the reference.
    return *m_extensions;
}

VscodePluginVersionCheckService &DeveloperWorkspaceService::vscodePluginVersionCheckService()
{
    // The unique_ptr stays the owner, so the reference must not be kept beyond the life of this
    // service.
    return *m_vscodePluginVersionCheck;
}

ToolInstallSession DeveloperWorkspaceService::installApplicationCorvaneExtension(bool reinstall)
{
    // The namespace qualifier is required: inside the class the plain name finds this member
    // function, which hides the free function and does not accept these arguments.
    return tooling::installApplicationCorvaneExtension(*m_extensions, reinstall);
}

ToolInstallSession DeveloperWorkspaceService::uninstallApplicationCorvaneExtension()
{
    return tooling::uninstallApplicationCorvaneExtension(*m_extensions);
}

QCoro::Task<QStringList> DeveloperWorkspaceService::installApplicationCorvaneExtensionWithProgress(
    std::shared_ptr<ToolInstallProgressStream> progress, QStringList editors, std::function<bool()> cancelled)
{
    // Builds a separate extension service limited to the given editors instead of using
    // m_extensions. This function's locals end at the return, so the shared_ptr passed on is what
    // can keep that service alive while the reinstall runs.
    return reinstallApplicationCorvaneExtensionWithProgress(createExtensionService(editors), std::move(progress),
                                                            std::move(cancelled));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveCodeServerExtensionsDirectory()
{
    // Passes the lookup and not a controller, so a controller registered after construction can
    // still be found at the time of the call.
    return sharedCodeServerExtensionsDirectory(m_extensionOptions.codeServerController);
}

QMap<QString, QString> DeveloperWorkspaceService::extensionEditorMetadata(const QList<EditorExtensionStatus> &statuses)
{
    return ApplicationCorvaneExtensionService::extensionEditorMetadata(statuses);
}

QCoro::Task<int>
DeveloperWorkspaceService::runWindowsCodeServerDockerPullStep(CodeServerDockerService::LineCallback onLine)
{
    CodeServerDockerServiceOptions docker;
    // Shares the runner of the service's context, so a runner given through the options is used
    // for the pull too. The remaining options keep their defaults.
    docker.processRunner = m_context.processRunner;
    return CodeServerDockerService(docker).runPullStep(std::move(onLine));
}

// ---- install ----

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
    // Without the qualifier this would call the member itself, which has the same parameter, and
    // recurse without end.
    return tooling::supportsToolUninstall(toolId);
}

QCoro::Task<bool> DeveloperWorkspaceService::toolIsInstalled(QString toolId)
{
    co_return co_await m_install.toolIsInstalled(std::move(toolId));
}

// ---- tool check and snapshot ----

QList<ToolCheckEntry> DeveloperWorkspaceService::toolCheckEntries(std::optional<core::GitIdentity> expected)
{
    return m_catalog.toolCheckEntries(std::move(expected));
}

// Runs the whole catalog and stores the result before handing it out. If the store refuses the
// write, the awaiting caller gets the exception and not the statuses, even though the inspection
// itself succeeded.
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
    // Starts from the same entries that toolCheckEntries() gives out, so both describe the same
    // set of tools.
    return startToolCheck(m_catalog.toolCheckEntries(std::move(expected)),
                          [this](QList<core::DeveloperToolStatus> statuses) -> QCoro::Task<bool> {
                              // Reports a refused write as false instead of throwing as
                              // persistToolStatuses() does. The captured pointer is read through
                              // the lambda object, not from the coroutine frame; that works here
                              // because the body runs to its end without suspending. A co_await
                              // placed before this line would make it depend on the lambda object
                              // still existing. The service itself must also outlive the stream.
                              co_return m_statusCache.persist(statuses);
                          });
}

// Turns the cache's false into an exception, so callers that go on to return a snapshot cannot
// overlook a failed write.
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

// Only the tools of the passed snapshot are replaced. Its other fields come back as they were when
// the call was made, so changes the caller makes to its own snapshot during the check are not in
// the result.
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
    // Named tasks: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<std::optional<core::DeveloperToolStatus>> inspection =
        m_catalog.inspectOne(std::move(toolId), std::move(expected));
    const std::optional<core::DeveloperToolStatus> status = co_await std::move(inspection);
    // No status from the catalog means there is nothing to patch, and the snapshot goes back
    // unchanged. A caller cannot tell this from a check that found no difference.
    if (!status)
        co_return snapshot;
    co_return m_snapshot.snapshotWithPatchedTool(snapshot, *status);
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshRelatedToolStatuses(core::DeveloperWorkspaceSnapshot snapshot, QString toolId,
                                                      std::optional<core::GitIdentity> expected)
{
    // The current rows go in because the returned list is used as the complete tool list below. If
    // a snapshot has 19 rows and 2 of them are checked again, all 19 have to come back; a list of
    // just those 2 would drop the other 17 from both the cache and the snapshot.
    QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>> inspection =
        m_catalog.inspectRelated(std::move(toolId), snapshot.tools, std::move(expected));
    std::optional<QList<core::DeveloperToolStatus>> statuses = co_await std::move(inspection);
    // An absent list leaves both the cache and the snapshot untouched. An empty list that is
    // present is different: it would be stored and would clear the tools.
    if (!statuses)
        co_return snapshot;
    // Has to run before the move on the next line, otherwise the cache would be given a moved-from
    // list. If it throws, the updated snapshot is not returned.
    persistToolStatuses(*statuses);
    snapshot.tools = std::move(*statuses);
    co_return snapshot;
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::loadSnapshot(std::optional<core::UserOrganization> organization,
                                        QList<core::UserProject> projects,
                                        std::optional<core::GitIdentity> expectedGitIdentity,
                                        std::optional<core::DeveloperWorkspaceSnapshot> reuseToolsFrom)
{
    // The builder received its ports at construction, so only the data of this request is passed
    // in here.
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

// The input snapshot is const and stays as it is; the patched one is the return value, so a caller
// that ignores it loses the update.
core::DeveloperWorkspaceSnapshot
DeveloperWorkspaceService::snapshotWithPatchedTool(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                   const core::DeveloperToolStatus &status)
{
    return m_snapshot.snapshotWithPatchedTool(snapshot, status);
}

// ---- clone and launch ----

ToolInstallSession DeveloperWorkspaceService::cloneProjectGroup(core::WorkspaceProject project, QString token)
{
    return m_clone.cloneProjectGroup(std::move(project), std::move(token));
}

void DeveloperWorkspaceService::setProjectCloneOptions(ProjectCloneOptions options)
{
    // The defaults are filled in first so that no hook reaches the clone service unset. They
    // replace whatever is missing from this call, not from an earlier one: setting one hook now
    // and another in a second call puts the first back to its default. Pass all hooks together.
    m_clone.setOptions(withCloneDefaults(std::move(options)));
}

void DeveloperWorkspaceService::setProjectLaunchOptions(ProjectLaunchOptions options)
{
    // Follows the same rule as the clone options: an entry missing from this call gets the
    // service's default, even if an earlier call had set it.
    m_launch.setOptions(withLaunchDefaults(std::move(options)));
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

// This is the step that initialize() awaits at start-up, offered separately so it can be repeated
// later.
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
    // As with the Git forwarders, no frame exists here to hold the strings during the launch, so
    // they are moved into the launcher's call.
    return m_launch.launchToolForProject(std::move(executable), std::move(projectFolder));
}

QCoro::Task<bool> DeveloperWorkspaceService::openPathInTerminal(QString folder)
{
    return m_launch.openPathInTerminal(std::move(folder));
}

} // namespace tooling
