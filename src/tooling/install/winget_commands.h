#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// winget command lines and the rules for reading winget's answers, as pure functions.

// "install --id <id> -e --accept-source-agreements --accept-package-agreements [--source <s>]"
QStringList wingetInstallArguments(const QString &packageId, const std::optional<QString> &source);
// "uninstall --id <id> -e --accept-source-agreements [--source <s>]"
QStringList wingetUninstallArguments(const QString &packageId, const std::optional<QString> &source);

// The command of an outer PowerShell that starts an elevated PowerShell (UAC) running winget,
// waits for it and ends with its exit code, or with 1223 when the elevation was refused or
// failed. Id and source are PowerShell literals twice over: once inside the inner command,
// once more because the inner command itself is a single-quoted argument.
QString buildElevatedWingetPowerShellCommand(const QString &packageId, const std::optional<QString> &source,
                                             bool uninstall = false);

// The exit code that Windows reports when the developer refuses the UAC prompt.
inline constexpr int kElevationRefusedExitCode = 1223;

// winget's codes for "nothing to do" (already installed, no applicable upgrade, ...) become 0;
// a negative code is also looked up as its unsigned 32-bit form.
int normalizeWingetExitCode(int code);
// Whether winget's output says the package is present already.
bool wingetOutputIndicatesSuccess(const QString &output);
// Whether winget's output of a removal says the package is not there.
bool wingetOutputIndicatesAbsent(const QString &output);

} // namespace tooling
