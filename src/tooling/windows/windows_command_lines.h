#pragma once

#include <QString>
#include <QStringList>

namespace tooling::windows_command_lines {

// Command lines for Windows programs (PowerShell scripts, registry queries, cmd.exe command
// lines), built as pure functions so that each can be checked as text on any platform.

// A single-quoted PowerShell literal; single quotes inside are doubled.
QString powerShellLiteral(const QString &text);

// The install folder of the first app package with this exact name.
QString appxInstallLocationByNameCommand(const QString &packageName);
// The install folder of the first app package whose full name matches the pattern.
QString appxInstallLocationByPatternCommand(const QString &fullNamePattern);

// The Where-Object condition over uninstall entries: key names (exact) as one group, display
// name patterns as another, the non-empty groups joined with "-or".
QString uninstallRegistryFilter(const QStringList &keyNames, const QStringList &displayNamePatterns);
// Prints the install folder, else the icon's path, of the first entry that passes `filter`,
// from the current user's hive before the machine-wide one.
QString uninstallRegistryScript(const QString &filter);

// The command line cmd.exe runs after "/s /c": the whole command in one more pair of quotes,
// so that cmd.exe strips exactly those and keeps the quotes around the program, whatever
// characters (&, (, ), ^, spaces) its path holds. Arguments are joined with single spaces.
QString cmdQuotedCommandLine(const QString &program, const QStringList &arguments);
// The arguments of cmd.exe for that command line; the last one must reach cmd.exe verbatim.
QStringList cmdRunArguments(const QString &program, const QStringList &arguments);

} // namespace tooling::windows_command_lines
