#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The Windows side of the self-update as text: the relaunch script that waits for the app to
// end, runs the installer and starts the app again, and the PowerShell call that runs it.
namespace core {

// A PowerShell single-quoted literal. PowerShell ends such a literal at any of its five single
// quote characters (' and the typographic ‘ ’ ‚ ‛), so each of them is doubled.
QString powerShellLiteral(const QString &value);

// An app under a "Program Files" folder (any drive, "(x86)" too) can only be replaced elevated.
bool windowsRequiresElevation(const QString &executablePath);

QString buildWindowsUpdateRelaunchScript(const QString &applicationExecutable, qint64 processId,
                                         const QString &installerPath);

// UTF-8 with a byte-order mark: Windows PowerShell 5.1 reads a script without one in the ANSI
// code page, which breaks every non-ASCII path in it.
QByteArray windowsUpdateScriptBytes(const QString &script);

// "-NoProfile -ExecutionPolicy Bypass -File <script>".
QStringList windowsUpdatePowerShellArguments(const QString &scriptPath);

// The last component of a file name from the manifest ("/" and "\" both separate), so the
// download stays inside its folder; none when that is empty, "." or "..".
std::optional<QString> installerFileName(const QString &manifestFileName);

} // namespace core
