#include "tooling/developer_workspace_service.h"

#include "platform/process_defaults.h"
#include "platform/process_runner.h"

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
    : m_context(contextFrom(std::move(options)))
    , m_resolve(m_context)
    , m_desktopApps(m_context, m_resolve)
    , m_nvm(m_context, m_resolve)
    , m_workspace(m_context)
{
    // The editor extension manager and the two version checks are created here once those
    // services exist (see the note on the owned services in the header).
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
