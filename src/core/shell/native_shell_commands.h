#pragma once

#include <QString>
#include <QStringList>

namespace core {

// The Windows command texts of the shell functions, as pure functions checked as text.

// Explorer's arguments that open the folder of a file with the file selected.
QStringList explorerSelectArguments(const QString &absoluteFilePath);

// The PowerShell script of the folder picker. Both values go into single-quoted literals, in
// which each of PowerShell's five single quotes (' ‘ ’ ‚ ‛) is doubled. The console writes
// UTF-8, so that a chosen folder such as "C:\Users\Jörg" comes back as it is.
QString folderPickerPowerShellCommand(const QString &initialFolder, const QString &description);
QStringList folderPickerPowerShellArguments(const QString &command);

} // namespace core
