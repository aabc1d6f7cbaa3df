/*
 * Finds the Claude and Codex desktop apps and Chrome, and builds the PowerShell text those
 * searches need. A desktop app is sought in fixed per-user places, then among Windows app
 * packages, then in the uninstall registry; the first hit ends the search and may be a folder. The
 * query methods resolve PowerShell, run a command through runProbe and let queryAnswer turn the
 * result into a path or none. The small tables at the top decide which queries an id gets, and an
 * empty table means no query of that kind.
 */
#include "tooling/developer_workspace_service.h"

#include "platform/environment.h"
#include "tooling/tool_path_candidates.h"

#include <QFileInfo>

namespace {

const QString kClaudeDesktop = QStringLiteral("claude-desktop");
const QString kCodexDesktop = QStringLiteral("codex-desktop");
const QString kSystemPowerShell = QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");

// Names for Get-AppxPackage -Name, tried in this order with one PowerShell run each. They hold no
// wildcards, so they match whole names only.
QStringList appxPackageNames(const QString &toolId)
{
    if (toolId == kClaudeDesktop)
        return {QStringLiteral("Claude"), QStringLiteral("Anthropic.Claude")};
    if (toolId == kCodexDesktop)
        return {QStringLiteral("OpenAI.Codex"), QStringLiteral("Codex")};
    return {};
}

QStringList appxFullNamePatterns(const QString &toolId)
{
    if (toolId == kClaudeDesktop)
        return {QStringLiteral("Claude_*")};
    if (toolId == kCodexDesktop)
        return {QStringLiteral("*Codex*")};
    return {};
}

QStringList uninstallKeyNames(const QString &toolId)
{
    if (toolId == kClaudeDesktop)
        return {QStringLiteral("AnthropicClaude")};
    return {};
}

// These go to -like, which must match the whole display name: "ChatGPT" accepts just that name,
// while "Codex*" also accepts "Codex 1.0".
QStringList uninstallDisplayNamePatterns(const QString &toolId)
{
    if (toolId == kClaudeDesktop)
        return {QStringLiteral("Claude*")};
    if (toolId == kCodexDesktop)
        return {QStringLiteral("Codex*"), QStringLiteral("ChatGPT"), QStringLiteral("ChatGPT Desktop*")};
    return {};
}

} // namespace

// Decides which ids take the desktop search at all. A new app needs its id here as well as entries
// in the tables above or in knownDesktopAppCandidates.
bool DeveloperWorkspaceService::isDesktopAppExecutable(const QString &toolId)
{
    return toolId == kClaudeDesktop || toolId == kCodexDesktop;
}

// Order is preference, since the caller returns the first place that exists. All of these lie
// under the local app data folder, so machine-wide installs are left to the later queries.
QStringList DeveloperWorkspaceService::knownDesktopAppCandidates(const QString &toolId)
{
    const QString lad = WindowsToolRoots::fromEnvironment().localAppData;
    if (toolId == kClaudeDesktop) {
        return {joinAll({lad, QStringLiteral("AnthropicClaude"), QStringLiteral("claude.exe")}),
                joinAll({lad, QStringLiteral("AnthropicClaude"), QStringLiteral("Claude.exe")}),
                joinAll({lad, QStringLiteral("Programs"), QStringLiteral("Claude"), QStringLiteral("Claude.exe")})};
    }
    if (toolId == kCodexDesktop) {
        const QStringList openAi{lad, QStringLiteral("Programs"), QStringLiteral("OpenAI")};
        return {joinAll(openAi + QStringList{QStringLiteral("ChatGPT"), QStringLiteral("ChatGPT.exe")}),
                joinAll(openAi + QStringList{QStringLiteral("Codex"), QStringLiteral("ChatGPT.exe")}),
                joinAll(openAi + QStringList{QStringLiteral("Codex"), QStringLiteral("Codex.exe")}),
                joinAll(openAi + QStringList{QStringLiteral("Codex"), QStringLiteral("bin"), QStringLiteral("codex.exe")})};
    }
    return {};
}

bool DeveloperWorkspaceService::desktopAppCandidateExists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() || info.isDir();
}

// The id is taken by value because the coroutine may resume after the caller's string is gone.
QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveToolPath(QString toolId)
{
    if (toolId == QLatin1String("chrome"))
        co_return co_await resolveChromePath();
    if (isDesktopAppExecutable(toolId))
        co_return co_await resolveDesktopAppPath(toolId);
    co_return co_await resolveExecutable(toolId);
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveDesktopAppPath(QString toolId)
{
    if (!isDesktopAppExecutable(toolId))
        co_return std::nullopt;
    // These checks need no process, so they run before the PowerShell queries.
    for (const QString &candidate : knownDesktopAppCandidates(toolId)) {
        if (desktopAppCandidateExists(candidate))
            co_return candidate;
    }
    if (auto location = co_await resolveWindowsDesktopAppxLocation(toolId))
        co_return location;
    co_return co_await resolveWindowsDesktopAppFromUninstallRegistry(toolId);
}

// Stops at the first answer. When nothing is installed, either app costs three PowerShell runs
// here: two names and one pattern.
QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveWindowsDesktopAppxLocation(QString toolId)
{
    for (const QString &name : appxPackageNames(toolId)) {
        if (auto location = co_await resolveWindowsAppxInstallLocation(name))
            co_return location;
    }
    for (const QString &pattern : appxFullNamePatterns(toolId)) {
        if (auto location = co_await resolveWindowsAppxInstallLocationByPattern(pattern))
            co_return location;
    }
    co_return std::nullopt;
}

namespace {

// The trimmed standard output of a successful PowerShell query; none for anything else.
std::optional<QString> queryAnswer(const platform::ProcessResult &result)
{
    if (!result.succeeded())
        return std::nullopt;
    const QString text = DeveloperWorkspaceService::decodeProcessOutput(result.standardOutput).trimmed();
    // Finding no package is not an error for PowerShell: it can end successfully and print
    // nothing, which must not pass for a path.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveWindowsAppxInstallLocation(QString packageName)
{
    const QString powershell = co_await resolveWindowsPowerShellExecutable();
    // -NoProfile keeps profile scripts from running and mixing their output into the answer.
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                                appxInstallLocationByNameCommand(packageName)};
    co_return queryAnswer(co_await runProbe(powershell, arguments));
}

QCoro::Task<std::optional<QString>>
DeveloperWorkspaceService::resolveWindowsAppxInstallLocationByPattern(QString fullNamePattern)
{
    const QString powershell = co_await resolveWindowsPowerShellExecutable();
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                                appxInstallLocationByPatternCommand(fullNamePattern)};
    co_return queryAnswer(co_await runProbe(powershell, arguments));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveWindowsDesktopAppFromUninstallRegistry(QString toolId)
{
    const QStringList keyNames = uninstallKeyNames(toolId);
    const QStringList patterns = uninstallDisplayNamePatterns(toolId);
    // Without this, an id with no entries would start PowerShell with an empty condition.
    if (keyNames.isEmpty() && patterns.isEmpty())
        co_return std::nullopt;
    const QString powershell = co_await resolveWindowsPowerShellExecutable();
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                                uninstallRegistryScript(uninstallRegistryFilter(keyNames, patterns))};
    co_return queryAnswer(co_await runProbe(powershell, arguments));
}

QCoro::Task<QString> DeveloperWorkspaceService::resolveWindowsPowerShellExecutable()
{
    if (auto found = co_await resolveExecutable(QStringLiteral("powershell")))
        co_return *found;
    // Returned without a file check, so callers always have a program to try.
    co_return kSystemPowerShell;
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveChromePath()
{
    const QStringList tail{QStringLiteral("Google"), QStringLiteral("Chrome"), QStringLiteral("Application"),
                           QStringLiteral("chrome.exe")};
    const QStringList variables{QStringLiteral("ProgramFiles"), QStringLiteral("ProgramFiles(x86)"),
                                QStringLiteral("LOCALAPPDATA")};
    for (const QString &variable : variables) {
        const QString folder = platform::envOr(variable);
        // An unset variable would leave the candidate without a root, so it is skipped.
        if (folder.isEmpty())
            continue;
        const QString candidate = joinAll(QStringList{folder} + tail);
        if (QFileInfo(candidate).isFile())
            co_return candidate;
    }
    co_return co_await resolveExecutable(QStringLiteral("chrome"));
}

// Makes a single-quoted PowerShell string, in which $ and backticks stay plain text and a quote is
// written twice: O'Neil becomes 'O''Neil'. Wildcards are left alone, so -like still sees them.
QString DeveloperWorkspaceService::powerShellLiteral(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// -First 1 keeps the answer to one path when several packages match, and -ExpandProperty prints
// the bare value instead of a table.
QString DeveloperWorkspaceService::appxInstallLocationByNameCommand(const QString &packageName)
{
    return QStringLiteral("(Get-AppxPackage -Name ") + powerShellLiteral(packageName) +
           QStringLiteral(" | Select-Object -First 1 -ExpandProperty InstallLocation)");
}

QString DeveloperWorkspaceService::appxInstallLocationByPatternCommand(const QString &fullNamePattern)
{
    return QStringLiteral("(Get-AppxPackage | Where-Object { $_.PackageFullName -like ") +
           powerShellLiteral(fullNamePattern) +
           QStringLiteral(" } | Select-Object -First 1 -ExpandProperty InstallLocation)");
}

// Builds the condition for uninstallRegistryScript. For Claude it is ($_.PSChildName -eq
// 'AnthropicClaude') -or ($_.DisplayName -like 'Claude*'), so a match on either side is enough.
QString DeveloperWorkspaceService::uninstallRegistryFilter(const QStringList &keyNames,
                                                           const QStringList &displayNamePatterns)
{
    QStringList groups;
    QStringList keyConditions;
    for (const QString &name : keyNames)
        keyConditions << QStringLiteral("$_.PSChildName -eq ") + powerShellLiteral(name);
    // An empty list adds no group, because "()" is not a valid PowerShell expression. Codex has no
    // key names and gets the display name group alone.
    if (!keyConditions.isEmpty())
        groups << QLatin1Char('(') + keyConditions.join(QStringLiteral(" -or ")) + QLatin1Char(')');
    QStringList nameConditions;
    for (const QString &pattern : displayNamePatterns)
        nameConditions << QStringLiteral("$_.DisplayName -like ") + powerShellLiteral(pattern);
    if (!nameConditions.isEmpty())
        groups << QLatin1Char('(') + nameConditions.join(QStringLiteral(" -or ")) + QLatin1Char(')');
    return groups.join(QStringLiteral(" -or "));
}

// The filter goes unquoted into the Where-Object block, so it must already be PowerShell code. In
// each hive only the first matching entry counts: its InstallLocation is printed if set, else its
// DisplayIcon up to the first comma, so "C:\App\app.exe,0" gives "C:\App\app.exe". exit 0 then
// keeps the second hive from adding another line. An entry with neither value lets the loop go on,
// and if no hive answers the output stays empty, which queryAnswer reads as not found.
QString DeveloperWorkspaceService::uninstallRegistryScript(const QString &filter)
{
    // The current user's hive first: a per-user install is the one this user runs.
    return QStringLiteral("$keys = @('HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*', "
                          "'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*'); "
                          "foreach ($key in $keys) { "
                          "$entry = Get-ItemProperty -Path $key -ErrorAction SilentlyContinue | "
                          "Where-Object { ") +
           filter +
           QStringLiteral(" } | Select-Object -First 1; "
                          "if ($entry) { "
                          "if ($entry.InstallLocation) { Write-Output $entry.InstallLocation; exit 0 } "
                          "if ($entry.DisplayIcon) { Write-Output (($entry.DisplayIcon -split ',')[0]); exit 0 } "
                          "} "
                          "}");
}
