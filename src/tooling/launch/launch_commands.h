#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Pure builders for starting a project's tools and terminals.
namespace tooling::launch_commands {

// Every character but letters, digits and -_.!~*'() percent-encoded as UTF-8.
QString encodeUriComponent(const QString &text);

// The desktop app's link that opens `absoluteFolder`; none for an executable without one.
std::optional<QString> desktopAppUrl(const QString &executable, const QString &absoluteFolder);

// A Windows path in Git Bash's spelling: "D:\x\y" becomes "/d/x/y".
QString toGitBashPath(const QString &path);

// PowerShell's change into `folder`, the folder as a literal string.
QString powerShellSetLocationCommand(const QString &folder);

// Bash's literal form of `text`: single quotes, each "'" written as '\''.
QString bashSingleQuoted(const QString &text);

// The Git Bash terminal script: the prelude, a change into the folder (exit status 1 when that
// fails) and an interactive shell, joined by "; ".
QString gitBashTerminalScript(const QString &prelude, const QString &windowsFolder);

// One cmd.exe run: its arguments (the last one is its command line, passed verbatim) and the
// variables it needs. Values that come from outside (folders, paths, scripts) travel only in
// the variables: cmd expands a variable once and never parses the value as a command, so no
// character of a path can end an argument, start a command or be expanded again.
struct CmdInvocation
{
    QStringList arguments;
    QHash<QString, QString> environment;
};

inline constexpr auto kLaunchProgramVariable = "CORVANE_LAUNCH_PROGRAM";
inline constexpr auto kLaunchFolderVariable = "CORVANE_LAUNCH_FOLDER";
inline constexpr auto kLaunchScriptVariable = "CORVANE_LAUNCH_SCRIPT";
inline constexpr auto kLaunchUrlVariable = "CORVANE_LAUNCH_URL";

// An editor's command-line tool (a batch file launcher) on the folder.
CmdInvocation editorLaunch(const QString &executable, const QStringList &trustArguments, const QString &folder);
// A new console window in the folder that runs the tool and stays open.
CmdInvocation interactiveToolLaunch(const QString &executable, const QString &folder);
// A desktop app's link, opened by the operating system.
CmdInvocation urlLaunch(const QString &url);
// A Git Bash window running `script` (see gitBashTerminalScript).
CmdInvocation gitBashTerminalLaunch(const QString &bashExecutable, const QString &script);
// A PowerShell window in the folder.
CmdInvocation powerShellTerminalLaunch(const QString &powerShellExecutable, const QString &folder);

} // namespace tooling::launch_commands
