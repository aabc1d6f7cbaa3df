/*
 * Turns a tool id into a path for desktop apps and Chrome, and passes other ids to the executable
 * resolver. resolveToolPath picks the search from the tool's descriptor; a desktop app is then
 * sought among its known places, the Windows app packages and the uninstall registry, ending at
 * the first hit. The last two go through runPowerShellQuery, which reduces a process result to
 * trimmed text or none. No result is kept, so each call searches again.
 */
#include "tooling/desktop_apps/desktop_app_locator.h"

#include "platform/environment.h"
#include "platform/platform_names.h"
#include "tooling/common/tool_descriptors.h"
#include "tooling/windows/windows_command_lines.h"

#include <QFileInfo>

namespace tooling {

// Both arguments are held by reference, so they must outlive this object and any search still
// suspended in it.
DesktopAppLocator::DesktopAppLocator(const ToolingContext &context, ExecutableResolver &resolver)
    : m_context(context)
    , m_resolver(resolver)
{
}

bool DesktopAppLocator::isDesktopAppExecutable(const QString &toolId)
{
    return toolDescriptor(toolId).pathSearch == ToolPathSearch::desktopApp;
}

// The order of this list is the order of preference, because resolveDesktopAppPath takes the first
// entry that exists.
QStringList DesktopAppLocator::knownDesktopAppCandidates(const QString &toolId)
{
    return expandPathTemplates(toolDescriptor(toolId).desktopAppPaths, WindowsToolRoots::fromEnvironment(), &joinAll);
}

bool DesktopAppLocator::desktopAppCandidateExists(const QString &path)
{
    // A place that depends on the working folder (built on an empty root) is never the app.
    if (!isFullyQualifiedPath(path))
        return false;
    const QFileInfo info(path);
    return info.isFile() || info.isDir();
}

QCoro::Task<std::optional<QString>> DesktopAppLocator::resolveToolPath(QString toolId)
{
    // The executable case only leaves the switch, so it reaches the general resolver below.
    switch (toolDescriptor(toolId).pathSearch) {
    case ToolPathSearch::chrome:
        co_return co_await resolveChromePath();
    case ToolPathSearch::desktopApp:
        co_return co_await resolveDesktopAppPath(toolId);
    case ToolPathSearch::executable:
        break;
    }
    co_return co_await m_resolver.resolveExecutable(toolId);
}

QCoro::Task<std::optional<QString>> DesktopAppLocator::resolveDesktopAppPath(QString toolId)
{
    if (!isDesktopAppExecutable(toolId))
        co_return std::nullopt;
    // File checks come first because they start no process, while both later steps run PowerShell.
    for (const QString &candidate : knownDesktopAppCandidates(toolId)) {
        if (desktopAppCandidateExists(candidate))
            co_return candidate;
    }
    if (auto location = co_await resolveWindowsDesktopAppxLocation(toolId))
        co_return location;
    co_return co_await resolveWindowsDesktopAppFromUninstallRegistry(toolId);
}

QCoro::Task<std::optional<QString>> DesktopAppLocator::resolveWindowsDesktopAppxLocation(QString toolId)
{
    // The copy lives in the coroutine frame, so the lists looped over stay valid across each
    // co_await.
    const ToolDescriptor descriptor = toolDescriptor(toolId);
    for (const QString &name : descriptor.appxPackageNames) {
        if (auto location = co_await resolveWindowsAppxInstallLocation(name))
            co_return location;
    }
    for (const QString &pattern : descriptor.appxFullNamePatterns) {
        if (auto location = co_await resolveWindowsAppxInstallLocationByPattern(pattern))
            co_return location;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DesktopAppLocator::runPowerShellQuery(QString command)
{
    const QString powershell = co_await resolveWindowsPowerShellExecutable();
    // -NoProfile keeps the user's profile scripts from adding output that would be taken for a
    // path.
    QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-Command")};
    arguments << command;
    const platform::ProcessResult result = co_await m_resolver.runProbe(powershell, arguments);
    if (!result.succeeded())
        co_return std::nullopt;
    const QString text = ExecutableResolver::decodeProcessOutput(result.standardOutput).trimmed();
    // A query that finds nothing can still succeed with no output, so empty text also means not
    // found.
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<QString>> DesktopAppLocator::resolveWindowsAppxInstallLocation(QString packageName)
{
    co_return co_await runPowerShellQuery(windows_command_lines::appxInstallLocationByNameCommand(packageName));
}

QCoro::Task<std::optional<QString>>
DesktopAppLocator::resolveWindowsAppxInstallLocationByPattern(QString fullNamePattern)
{
    co_return co_await runPowerShellQuery(windows_command_lines::appxInstallLocationByPatternCommand(fullNamePattern));
}

QCoro::Task<std::optional<QString>> DesktopAppLocator::resolveWindowsDesktopAppFromUninstallRegistry(QString toolId)
{
    const ToolDescriptor descriptor = toolDescriptor(toolId);
    // With neither key names nor display name patterns there is nothing to filter by, and no
    // process is started.
    if (descriptor.uninstallKeyNames.isEmpty() && descriptor.uninstallDisplayNamePatterns.isEmpty())
        co_return std::nullopt;
    co_return co_await runPowerShellQuery(
        windows_command_lines::uninstallRegistryScript(windows_command_lines::uninstallRegistryFilter(
            descriptor.uninstallKeyNames, descriptor.uninstallDisplayNamePatterns)));
}

QCoro::Task<QString> DesktopAppLocator::resolveWindowsPowerShellExecutable()
{
    if (auto found = co_await m_resolver.resolveExecutable(QStringLiteral("powershell")))
        co_return *found;
    // This path is not checked for existence; if it is missing, that shows only when the query is
    // run.
    co_return platform::platform_names::windowsPowerShell;
}

QCoro::Task<std::optional<QString>> DesktopAppLocator::resolveChromePath()
{
    const QStringList tail{QStringLiteral("Google"), QStringLiteral("Chrome"), QStringLiteral("Application"),
                           QStringLiteral("chrome.exe")};
    const QStringList variables{QStringLiteral("ProgramFiles"), QStringLiteral("ProgramFiles(x86)"),
                                QStringLiteral("LOCALAPPDATA")};
    for (const QString &variable : variables) {
        const QString folder = platform::envOr(variable);
        if (folder.isEmpty())
            continue;
        const QString candidate = joinAll(QStringList{folder} + tail);
        // Chrome must be a file, unlike a desktop app, where a folder will do. The first test
        // drops a relative variable value such as "apps", which would be looked up in the working
        // folder.
        if (isFullyQualifiedPath(candidate) && QFileInfo(candidate).isFile())
            co_return candidate;
    }
    co_return co_await m_resolver.resolveExecutable(QStringLiteral("chrome"));
}

} // namespace tooling
