#include "tooling/developer_workspace_service.h"

#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "tooling/git/git_config_files.h"

#include <QFileInfo>

namespace tooling {

namespace {

ToolingContext contextFrom(DeveloperWorkspaceServiceOptions options)
{
    ToolingContext context;
    context.processRunner = options.processRunner ? std::move(options.processRunner) : platform::defaultProcessRunner();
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
    // The editor extension manager and the two version checks are created here once those
    // services exist (see the note on the owned services in the header).
}

DeveloperWorkspaceService::~DeveloperWorkspaceService() = default;

QCoro::Task<void> DeveloperWorkspaceService::initialize()
{
    m_workspace.readStoredPreferences();
    // Still to come with its topic: reconciling the default project tool with the installed
    // tools.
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

// ---- Git workspace configuration, identity session, GitLab tokens ----

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveGitExecutable()
{
    co_return co_await m_gitConfig.resolveGitExecutable();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveGitBashExecutable()
{
    co_return co_await m_gitConfig.resolveGitBashExecutable();
}

QCoro::Task<bool> DeveloperWorkspaceService::isGitBashAvailable()
{
    co_return co_await m_gitConfig.isGitBashAvailable();
}

QCoro::Task<core::GitIdentity> DeveloperWorkspaceService::loadGitIdentity()
{
    co_return co_await m_gitConfig.loadGitIdentity();
}

QCoro::Task<void> DeveloperWorkspaceService::ensureWorkspaceGitHooksConfigured()
{
    co_await m_gitConfig.ensureWorkspaceGitHooksConfigured();
}

QCoro::Task<void> DeveloperWorkspaceService::syncWorkspaceGitScope()
{
    m_gitConfig.syncWorkspaceGitScope();
    co_return;
}

QCoro::Task<void> DeveloperWorkspaceService::configureCorvaneGitHooks(QString configFilePath, QString git)
{
    co_await m_gitConfig.configureCorvaneGitHooks(configFilePath, git);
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
    co_return co_await m_gitIdentity.autoConfigureGitIfNeeded(email, credentialUserName, name, statuses);
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshGitToolStatus(core::DeveloperWorkspaceSnapshot snapshot,
                                                std::optional<core::GitIdentity> expected)
{
    co_return co_await m_gitIdentity.refreshGitToolStatus(snapshot, expected);
}

QCoro::Task<core::DeveloperToolStatus>
DeveloperWorkspaceService::inspectGitTool(std::optional<core::GitIdentity> expected)
{
    co_return co_await m_gitIdentity.inspectGitTool(expected);
}

QCoro::Task<core::GitlabPublicConfig> DeveloperWorkspaceService::ensureGitlabPublicConfigLoaded()
{
    co_return co_await m_gitlab.ensureGitlabPublicConfigLoaded();
}

core::GitlabPublicConfig DeveloperWorkspaceService::gitlabPublicConfig() const
{
    return m_gitlab.gitlabPublicConfig();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::loadLocalGitAccessToken()
{
    co_return co_await m_gitlab.loadLocalGitAccessToken();
}

QCoro::Task<bool> DeveloperWorkspaceService::hasLocalGitAccessToken()
{
    co_return co_await m_gitlab.hasLocalGitAccessToken();
}

QCoro::Task<core::NativeAppGitTokenResult> DeveloperWorkspaceService::ensureNativeAppGitToken()
{
    co_return co_await m_gitlab.ensureNativeAppGitToken();
}

QCoro::Task<void> DeveloperWorkspaceService::storeGitAccessTokenLocally(QString token, QString credentialUserName)
{
    co_await m_gitlab.storeGitAccessTokenLocally(token, credentialUserName);
}

QCoro::Task<std::optional<QString>>
DeveloperWorkspaceService::resolveGitAccessTokenForOperations(QString credentialUserName)
{
    co_return co_await m_gitlab.resolveGitAccessTokenForOperations(credentialUserName);
}

QCoro::Task<GitConnectionStatus> DeveloperWorkspaceService::inspectGitToken(QString token, QString missingTokenMessage)
{
    co_return co_await m_gitlab.inspectGitToken(token, missingTokenMessage);
}

QCoro::Task<GitlabCliConnectionStatus> DeveloperWorkspaceService::inspectGitlabCliConnection(QString token)
{
    co_return co_await m_gitlab.inspectGitlabCliConnection(token);
}

} // namespace tooling
