#pragma once

#include <QString>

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

} // namespace tooling::launch_commands
