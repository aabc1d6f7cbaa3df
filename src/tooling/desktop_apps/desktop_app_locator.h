#pragma once

#include "tooling/common/tooling_context.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// Finds the tools that are not command-line programs on the search path: the desktop apps
// (known install places, then Windows app packages, then the uninstall registry) and Chrome
// (its fixed places, then the general resolution).
class DesktopAppLocator
{
public:
    DesktopAppLocator(const ToolingContext &context, ExecutableResolver &resolver);

    // Chrome and the desktop apps by their own searches, every other id by the resolution.
    QCoro::Task<std::optional<QString>> resolveToolPath(QString toolId);
    static bool isDesktopAppExecutable(const QString &toolId);
    // A file or a folder; none when the app is not found. Other ids start nothing.
    QCoro::Task<std::optional<QString>> resolveDesktopAppPath(QString toolId);
    QCoro::Task<std::optional<QString>> resolveChromePath();
    // Never empty: falls back to the system PowerShell's fixed place.
    QCoro::Task<QString> resolveWindowsPowerShellExecutable();

    static QStringList knownDesktopAppCandidates(const QString &toolId);
    static bool desktopAppCandidateExists(const QString &path);
    QCoro::Task<std::optional<QString>> resolveWindowsDesktopAppxLocation(QString toolId);
    QCoro::Task<std::optional<QString>> resolveWindowsDesktopAppFromUninstallRegistry(QString toolId);

private:
    QCoro::Task<std::optional<QString>> resolveWindowsAppxInstallLocation(QString packageName);
    QCoro::Task<std::optional<QString>> resolveWindowsAppxInstallLocationByPattern(QString fullNamePattern);
    QCoro::Task<std::optional<QString>> runPowerShellQuery(QString command);

    const ToolingContext &m_context;
    ExecutableResolver &m_resolver;
};

} // namespace tooling
