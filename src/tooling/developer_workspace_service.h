#pragma once

#include "core/models/auth_models.h"
#include "core/models/workspace_models.h"
#include "core/version/app_version_info.h"
#include "tooling/android/android_sdk_setup.h"
#include "tooling/catalog/tool_catalog.h"
#include "tooling/catalog/tool_check.h"
#include "tooling/catalog/tool_status_cache.h"
#include "tooling/clone/project_clone_session.h"
#include "tooling/common/tooling_context.h"
#include "tooling/cv_cli/cv_cli_service.h"
#include "tooling/cv_cli/cv_cli_version_check_service.h"
#include "tooling/desktop_apps/desktop_app_locator.h"
#include "tooling/docker/code_server_docker_service.h"
#include "tooling/docker_desktop/windows_docker_desktop_setup.h"
#include "tooling/extensions/application_corvane_extension_service.h"
#include "tooling/extensions/code_server_controller_port.h"
#include "tooling/extensions/vscode_plugin_version_check_service.h"
#include "tooling/git/git_identity_setup.h"
#include "tooling/git/git_options.h"
#include "tooling/git/git_texts.h"
#include "tooling/git/git_workspace_config.h"
#include "tooling/git/gitlab_access.h"
#include "tooling/install/tool_installer.h"
#include "tooling/launch/project_launcher.h"
#include "tooling/managed_versions/managed_tool_versions.h"
#include "tooling/nvm/nvm_windows.h"
#include "tooling/progress/tool_install_session.h"
#include "tooling/resolve/executable_resolver.h"
#include "tooling/shell_config/asdf_shell_configuration.h"
#include "tooling/snapshot/workspace_snapshot.h"
#include "tooling/workspace/workspace_root.h"
#include "tooling/wsl/wsl_shell_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class KeyValueStore;
class ProcessRunner;
} // namespace platform

namespace tooling {

struct DeveloperWorkspaceServiceOptions
{
    // Null: the process-wide runner of the start-up sequence.
    std::shared_ptr<platform::ProcessRunner> processRunner;
    // How long a probe or tool run is waited for before its process tree is ended.
    std::chrono::milliseconds probeTimeout{15000};
    // Null: the process-wide store of the start-up sequence.
    platform::KeyValueStore *keyValueStore = nullptr;
    // The Git topic: the session it asks for GitLab tokens, request time-outs, the cache hook.
    GitOptions git;

    // ---- Editor extension and code-server image ----
    // The code-server controller once it is registered; empty or null: none.
    CodeServerControllerLookup codeServerController;
    // The extension manager's settings; an empty runner is the service's, an empty default VSIX
    // URL the build-time setting, and the controller the one above.
    ApplicationCorvaneExtensionServiceOptions extensions;
    VscodePluginVersionCheckServiceOptions vscodePluginVersionCheck;
};

// The one service through which the app works with the developer's tools, Git set-up and
// project folders on this computer. Created once at start-up and never freed.
//
// A thin façade: each operation is handed to the topic that owns it, each topic a class of its
// own in its own folder with its own state, sharing only what common/ holds (the
// ToolingContext, the per-tool rows, the candidate paths, the texts). Topics never include
// this header:
//   resolve/       executable resolution, running tools and probes, output decoding
//   desktop_apps/  desktop applications, Chrome and IDE locations
//   nvm/           nvm-windows and the pinned Node.js
//   workspace/     the workspace root and the workspace-mode defaults
//   git/           workspace Git configuration, identity session, GitLab tokens
//   catalog/       tool catalog, inspectors, the streamed check and the status cache
//   snapshot/      the workspace snapshot; requirements/ the tools a project needs
//   install/       installation and removal sessions and plans
//   clone/ launch/ editor_trust/  repository layout, cloning, launching projects
//   docker/ extensions/  code-server containers, the editor extension manager
//   wsl/ docker_desktop/ android/ cv_cli/ shell_config/ managed_versions/ support/
class DeveloperWorkspaceService : public QObject
{
    Q_OBJECT
public:
    explicit DeveloperWorkspaceService(DeveloperWorkspaceServiceOptions options = {});
    ~DeveloperWorkspaceService() override;

    // ---- Fields, construction and the workspace root ----

    // Reads the stored preferences and brings the Git hooks up to date.
    QCoro::Task<void> initialize();
    QString workspaceRoot() const;
    QString suggestedWorkspaceRoot() const;
    QString workspaceModeSuggestedRoot() const;
    // Sets the override, or clears it for a blank path or the local-mode suggestion.
    QCoro::Task<bool> setWorkspaceRoot(QString path);
    // Decides the workspace-mode flag and, in workspace mode, the workspace root.
    QCoro::Task<void> ensureWorkspaceDefaults();

    std::optional<QString> workspaceRootOverride() const;
    std::optional<QString> defaultProjectTool();
    bool workspaceRuntime() const;

    // ---- Processes, output decoding, executable resolution ----

    // Absolute path of an existing file for a tool id, or none. Nothing is cached.
    QCoro::Task<std::optional<QString>> resolveExecutable(QString toolId);
    QCoro::Task<bool> commandExists(QString toolId);
    // Decoded standard output of the resolved tool; none when it is missing, fails to start,
    // exits with a code other than 0 or outlives the probe time-out.
    QCoro::Task<std::optional<QString>> runCommand(QString toolId, QStringList arguments);
    // The decoding rule for the output of child processes that other operations start.
    static QString decodeProcessOutput(const QByteArray &output);

    // ---- Desktop applications and IDE locations ----

    QCoro::Task<std::optional<QString>> resolveToolPath(QString toolId);
    static bool isDesktopAppExecutable(const QString &toolId);
    // A file or a folder; none when the app is not found.
    QCoro::Task<std::optional<QString>> resolveDesktopAppPath(QString toolId);
    QCoro::Task<std::optional<QString>> resolveChromePath();

    // ---- nvm-windows and the pinned Node.js ----

    QCoro::Task<core::DeveloperToolStatus> inspectWindowsNvm();
    QCoro::Task<std::optional<QString>> runWindowsNvmCommand(QStringList arguments);
    QCoro::Task<bool> windowsNvmIsInstalled();
    QCoro::Task<bool> hasPinnedNvmNodejs();
    QCoro::Task<QStringList> loadNvmInstalledVersions();

    // ---- Git workspace configuration, identity session, GitLab tokens ----

    QCoro::Task<std::optional<QString>> resolveGitExecutable();
    QCoro::Task<std::optional<QString>> resolveGitBashExecutable();
    QCoro::Task<bool> isGitBashAvailable();
    QCoro::Task<core::GitIdentity> loadGitIdentity();
    // Hook, "core.hooksPath" and the scope block for the current workspace root, when Git is
    // present.
    QCoro::Task<void> ensureWorkspaceGitHooksConfigured();
    QCoro::Task<void> syncWorkspaceGitScope();
    QCoro::Task<void> configureCorvaneGitHooks(QString configFilePath, QString git);
    void ensureCorvaneGitHooks();
    ToolInstallSession configureGitIdentitySession(QString email, QString credentialUserName, QString name);
    QCoro::Task<QList<core::DeveloperToolStatus>> autoConfigureGitIfNeeded(QString email, QString credentialUserName,
                                                                           QString name,
                                                                           QList<core::DeveloperToolStatus> statuses);
    QCoro::Task<core::DeveloperWorkspaceSnapshot> refreshGitToolStatus(core::DeveloperWorkspaceSnapshot snapshot,
                                                                       std::optional<core::GitIdentity> expected);
    QCoro::Task<core::DeveloperToolStatus> inspectGitTool(std::optional<core::GitIdentity> expected);
    QCoro::Task<core::GitlabPublicConfig> ensureGitlabPublicConfigLoaded();
    core::GitlabPublicConfig gitlabPublicConfig() const;
    QCoro::Task<std::optional<QString>> loadLocalGitAccessToken();
    QCoro::Task<bool> hasLocalGitAccessToken();
    QCoro::Task<core::NativeAppGitTokenResult> ensureNativeAppGitToken();
    QCoro::Task<void> storeGitAccessTokenLocally(QString token, QString credentialUserName);
    QCoro::Task<std::optional<QString>> resolveGitAccessTokenForOperations(QString credentialUserName);
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token,
                                                     QString missingTokenMessage = git_texts::missingGitToken);
    QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token);
    // ---- WSL 2 backend, Docker Desktop and Android SDK set-up ----

    // The installation's WSL step: 0 when the WSL 2 backend is ready, else 1.
    QCoro::Task<int> runWindowsWslEnsureStep(WslLineCallback onLine);
    // The installation's Docker Desktop step: 0 engine ready, 1 not ready, 127 no Docker client.
    QCoro::Task<int> runWindowsDockerEnsureStep(DockerStepLineCallback onLine);
    QCoro::Task<void> applyDockerDesktopFirstRunSettings();
    QCoro::Task<bool> startDockerDesktopOnWindows();
    QCoro::Task<bool> revealDockerDesktopOnWindows();
    QCoro::Task<QList<AndroidSdkInstallStep>> resolveAndroidSdkInstallationSteps();
    QCoro::Task<bool> windowsAndroidStudioIsInstalled();
    QCoro::Task<bool> windowsJavaIsAvailable();
    static bool isAndroidSdkReady();

    // ---- Command-line client, shell start-up files, managed tool versions ----

    QCoro::Task<std::optional<QString>> readCvCliVersionOutput();
    QCoro::Task<bool> cvCliIsInstalled();
    static std::optional<QString> parseCvCliVersion(const QString &output);
    QCoro::Task<core::DeveloperToolStatus> inspectCvCli();
    QCoro::Task<bool> cvCliDefaultShellPathIsConfigured();
    QCoro::Task<bool> ensureCvCliInstalled(CvCliService::MessageCallback onMessage,
                                           CvCliService::ShouldCancel shouldCancel = {});
    // After the first tool check: installs a missing client and gives the statuses with its
    // new entry (stored), or the statuses unchanged.
    QCoro::Task<QList<core::DeveloperToolStatus>> autoInstallCvCliIfNeeded(QList<core::DeveloperToolStatus> statuses);
    CvCliVersionCheckService &cvCliVersionCheck() { return m_cvCliVersionCheck; }
    QCoro::Task<bool> asdfDefaultShellPathIsConfigured();
    QCoro::Task<QStringList> loadManagedToolVersions(core::DeveloperToolStatus status);
    QCoro::Task<QStringList> loadAsdfPluginVersions(QString pluginName);
    // ---- Editor extension and code-server image ----

    const ApplicationCorvaneExtensionService &applicationCorvaneExtensionService() const;
    VscodePluginVersionCheckService &vscodePluginVersionCheckService();
    // Install, update or remove the extension in every editor; sessions without a cancel request.
    ToolInstallSession installApplicationCorvaneExtension(bool reinstall);
    ToolInstallSession uninstallApplicationCorvaneExtension();
    // For the install executor right after it installed editors: reinstalls into those editors,
    // reporting each line on `progress` unless `cancelled` answers true.
    QCoro::Task<QStringList>
    installApplicationCorvaneExtensionWithProgress(std::shared_ptr<ToolInstallProgressStream> progress,
                                                   QStringList editors, std::function<bool()> cancelled);
    // The shared code-server extensions folder when a controller is registered.
    QCoro::Task<std::optional<QString>> resolveCodeServerExtensionsDirectory();
    static QMap<QString, QString> extensionEditorMetadata(const QList<EditorExtensionStatus> &statuses);
    // The image pull step of the code-server installation; 0 for success.
    QCoro::Task<int> runWindowsCodeServerDockerPullStep(CodeServerDockerService::LineCallback onLine);
    // ---- install ----

    // Installs or removes one tool through its plan; the session reports every step and can
    // be cancelled (the running child's process tree is ended).
    ToolInstallSession installTool(QString toolId);
    ToolInstallSession uninstallTool(QString toolId);
    bool supportsToolUninstall(const QString &toolId) const;
    QCoro::Task<bool> toolIsInstalled(QString toolId);
    // The executor, for the topics that plug their step kinds and plan pieces into it
    // (setStepHandlers, setPlanSources) and for the clone session's process tree kill.
    ToolInstaller &toolInstaller() { return m_install; }
    // ---- clone and launch ----

    // Clones or updates every repository of the project into its folder and sets the folder
    // up; `token` is the GitLab token (empty when none was found). Cancellable.
    ToolInstallSession cloneProjectGroup(core::WorkspaceProject project, QString token);
    // The start-up sequence wires the clone session's neighbours here (the clone list of the
    // session, the GitLab configuration, the Git hooks); entries left unset keep the service's
    // own defaults.
    void setProjectCloneOptions(ProjectCloneOptions options);

    static const QList<core::ProjectLaunchToolOption> &projectLaunchToolOptions();
    QCoro::Task<QList<core::ProjectLaunchToolOption>> installedProjectLaunchTools();
    core::ProjectLaunchToolOption defaultProjectToolOption();
    QCoro::Task<void> reconcileDefaultProjectToolWithInstalled();
    // Ignores an id outside the launch options or one whose tool is not installed.
    QCoro::Task<void> setDefaultProjectToolExecutable(QString toolId);
    // True when the tool was started; never raises.
    QCoro::Task<bool> launchToolForProject(QString executable, QString projectFolder);
    QCoro::Task<bool> openPathInTerminal(QString folder);
    // The tool status cache and Git Bash lookup of their topics; unset entries keep the
    // service's own defaults.
    void setProjectLaunchOptions(ProjectLaunchOptions options);

    // ---- tool check and snapshot ----

    // The catalog's 19 entries; the expected identity reaches only the Git inspector.
    QList<ToolCheckEntry> toolCheckEntries(std::optional<core::GitIdentity> expected);
    // Every inspector at once; the result is stored in the tool status cache.
    QCoro::Task<QList<core::DeveloperToolStatus>> inspectTools(std::optional<core::GitIdentity> expected);
    // Three inspectors at a time, each row's change as an event; returns at once.
    std::shared_ptr<ToolCheckStream> inspectToolsWithProgress(std::optional<core::GitIdentity> expected);
    // Raises when the store refuses the write; the memory is updated regardless.
    void persistToolStatuses(const QList<core::DeveloperToolStatus> &statuses);
    std::optional<QList<core::DeveloperToolStatus>> loadPersistedToolStatuses();
    bool hasPersistedToolStatuses();
    // When the cached statuses were written (none before a load or for a cache without it).
    std::optional<QDateTime> toolStatusCacheSavedAt() const;
    QCoro::Task<core::DeveloperWorkspaceSnapshot> refreshToolStatuses(core::DeveloperWorkspaceSnapshot snapshot,
                                                                      std::optional<core::GitIdentity> expected);
    QCoro::Task<core::DeveloperWorkspaceSnapshot> refreshSingleToolStatus(core::DeveloperWorkspaceSnapshot snapshot,
                                                                          QString toolId,
                                                                          std::optional<core::GitIdentity> expected);
    QCoro::Task<core::DeveloperWorkspaceSnapshot> refreshRelatedToolStatuses(core::DeveloperWorkspaceSnapshot snapshot,
                                                                             QString toolId,
                                                                             std::optional<core::GitIdentity> expected);
    QCoro::Task<core::DeveloperWorkspaceSnapshot>
    loadSnapshot(std::optional<core::UserOrganization> organization, QList<core::UserProject> projects,
                 std::optional<core::GitIdentity> expectedGitIdentity = std::nullopt,
                 std::optional<core::DeveloperWorkspaceSnapshot> reuseToolsFrom = std::nullopt);
    QHash<QString, QDateTime> loadProjectLastOpenedMap(const QStringList &projectIds) const;
    void markProjectOpened(const QString &projectId);
    core::DeveloperWorkspaceSnapshot snapshotWithPatchedTool(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                             const core::DeveloperToolStatus &status);

private:
    // The constructor and the members that build and connect the topics (the ports, the clone
    // and launch hooks, the install wiring) are defined in developer_workspace_wiring.cpp.

    // Fields of later topics, kept here until their topic exists.
    std::optional<core::GitlabPublicConfig> m_gitlabPublicConfig;

    // Declared before the topics, which hold references to it.
    ToolingContext m_context;
    ExecutableResolver m_resolve;
    DesktopAppLocator m_desktopApps;
    NvmWindows m_nvm;
    WorkspaceRootSettings m_workspace;
    GitOptions m_gitOptions;
    GitWorkspaceConfig m_gitConfig;
    GitlabAccess m_gitlab;
    GitIdentitySetup m_gitIdentity;
    WslShellService m_wsl{m_context};
    DockerDesktopEnsureStep m_dockerDesktop{m_context};
    AndroidSdkSetup m_androidSdk{m_context};
    CvCliVersionCheckService m_cvCliVersionCheck;
    CvCliService m_cvCli{m_resolve, m_desktopApps, m_cvCliVersionCheck};
    ManagedToolVersions m_managedVersions{m_resolve, m_nvm};

    // Editor extension and code-server image.
    std::shared_ptr<ApplicationCorvaneExtensionService> createExtensionService(const QStringList &editors) const;
    ApplicationCorvaneExtensionServiceOptions m_extensionOptions;
    std::shared_ptr<ApplicationCorvaneExtensionService> m_extensions;
    std::unique_ptr<VscodePluginVersionCheckService> m_vscodePluginVersionCheck;
    ToolInstaller m_install{m_context, m_resolve, m_desktopApps, m_nvm};

    // Tool check and snapshot.
    ToolInspectorPorts catalogPorts();
    WorkspaceSnapshotPorts snapshotPorts();
    ToolCatalog m_catalog{m_context, m_resolve, m_desktopApps, catalogPorts()};
    ToolStatusCache m_statusCache{[this]() -> platform::KeyValueStore & { return m_context.store(); },
                                  [] { return core::AppVersionInfo::version(); }};
    WorkspaceSnapshotBuilder m_snapshot{snapshotPorts()};

    // ---- clone and launch ----
    // The hooks left unset filled with the service's own; construction leaves them all unset.
    ProjectCloneOptions withCloneDefaults(ProjectCloneOptions options);
    ProjectCloneService m_clone{m_context, m_resolve, withCloneDefaults({})};
    ProjectLaunchOptions withLaunchDefaults(ProjectLaunchOptions options);
    ProjectLauncher m_launch{m_context, m_resolve, withLaunchDefaults({})};
    // ---- install wiring ----
    // Plugs the topics' step kinds and plan pieces into the executor. Declared last, so every
    // topic it hands over exists; what the constructor's body creates later (the extension
    // service) is looked up when a step runs.
    struct InstallWiring
    {
        explicit InstallWiring(DeveloperWorkspaceService &service);
    };
    InstallWiring m_installWiring{*this};
};

} // namespace tooling
