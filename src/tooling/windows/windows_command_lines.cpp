/*
 * Composes PowerShell and cmd.exe command text without running anything. Values for PowerShell
 * pass through powerShellLiteral, and the condition from uninstallRegistryFilter is meant to be
 * handed to uninstallRegistryScript. The cmd.exe functions form a separate pair with their own
 * quoting rules.
 */
#include "tooling/windows/windows_command_lines.h"

namespace tooling::windows_command_lines {

// Turns it's into 'it''s'. Inner quotes are doubled before the outer pair is added, or the outer
// pair would be doubled as well. PowerShell expands neither $ nor backticks in such a literal.
QString powerShellLiteral(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString appxInstallLocationByNameCommand(const QString &packageName)
{
    return QStringLiteral("(Get-AppxPackage -Name ") + powerShellLiteral(packageName) +
        QStringLiteral(" | Select-Object -First 1 -ExpandProperty InstallLocation)");
}

// Quoting leaves * and ? intact, so they still work as wildcards for -like.
QString appxInstallLocationByPatternCommand(const QString &fullNamePattern)
{
    return QStringLiteral("(Get-AppxPackage | Where-Object { $_.PackageFullName -like ") +
        powerShellLiteral(fullNamePattern) +
        QStringLiteral(" } | Select-Object -First 1 -ExpandProperty InstallLocation)");
}

// Key A and pattern B* give ($_.PSChildName -eq 'A') -or ($_.DisplayName -like 'B*'). An empty
// list adds no group, which avoids a dangling "-or".
QString uninstallRegistryFilter(const QStringList &keyNames, const QStringList &displayNamePatterns)
{
    QStringList groups;
    QStringList keyConditions;
    for (const QString &name : keyNames)
        keyConditions << QStringLiteral("$_.PSChildName -eq ") + powerShellLiteral(name);
    if (!keyConditions.isEmpty())
        groups << QLatin1Char('(') + keyConditions.join(QStringLiteral(" -or ")) + QLatin1Char(')');
    QStringList nameConditions;
    for (const QString &pattern : displayNamePatterns)
        nameConditions << QStringLiteral("$_.DisplayName -like ") + powerShellLiteral(pattern);
    if (!nameConditions.isEmpty())
        groups << QLatin1Char('(') + nameConditions.join(QStringLiteral(" -or ")) + QLatin1Char(')');
    return groups.join(QStringLiteral(" -or "));
}

// The filter is inserted as PowerShell code, so its values must already be quoted. An icon entry
// such as C:\x\app.exe,0 is cut at the comma; an entry with neither value lets the loop go on to
// the next hive.
QString uninstallRegistryScript(const QString &filter)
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

// Program C:\a b\x.cmd with argument -v gives ""C:\a b\x.cmd" -v". Arguments are not quoted here,
// so the caller must quote one that contains spaces.
QString cmdQuotedCommandLine(const QString &program, const QStringList &arguments)
{
    // Without "/s" cmd.exe keeps the program's quotes only when no special character stands
    // between them; "/s" makes it always strip just the outer pair added here.
    QString line = QStringLiteral("\"\"") + program + QLatin1Char('"');
    if (!arguments.isEmpty())
        line += QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    return line + QLatin1Char('"');
}

QStringList cmdRunArguments(const QString &program, const QStringList &arguments)
{
    // "/s" has to precede "/c", because cmd.exe takes everything after "/c" as the command.
    QStringList list{QStringLiteral("/s"), QStringLiteral("/c")};
    list << cmdQuotedCommandLine(program, arguments);
    return list;
}

} // namespace tooling::windows_command_lines
