#pragma once

#include "platform/environment.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tooling {

// The user's default shell as far as start-up files go.
enum class AsdfManagedShell { bash, zsh, fish, powershell };

// "AsdfManagedShell.zsh", ...
QString enumText(AsdfManagedShell value);

// From the value of SHELL; anything unknown, none and blank included, counts as bash.
AsdfManagedShell detectAsdfManagedShell(const std::optional<QString> &shell);

// The shell's start-up files under `homeFolder`, in the order they are read. Windows paths
// drop one trailing backslash of the home folder and join with backslashes.
QStringList asdfShellRcAbsolutePaths(const QString &homeFolder, AsdfManagedShell shell,
                                     platform::PathStyle style = platform::nativePathStyle());

bool asdfShimsPathIsConfigured(const QString &text);

// USERPROFILE, "." when unset.
QString shellHomeDirectory();

// True when a start-up file of the default shell (from this process's SHELL) exists, can be
// read and passes `isConfigured`. Unreadable files are skipped, never reported.
bool defaultShellStartupFileMatches(const std::function<bool(const QString &text)> &isConfigured);

} // namespace tooling
