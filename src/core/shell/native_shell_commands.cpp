/*
 * Builds the argument lists and the script text for Explorer and for the PowerShell folder picker,
 * without starting either. The picker takes two steps: the script is built first and then passed
 * on as the last PowerShell argument.
 */
#include "core/shell/native_shell_commands.h"

#include "core/update/windows_update_script.h"

namespace core {

QStringList explorerSelectArguments(const QString &absoluteFilePath)
{
    return QStringList{QStringLiteral("/select,"), absoluteFilePath};
}

QString folderPickerPowerShellCommand(const QString &initialFolder, const QString &description)
{
    const QString folder = initialFolder.trimmed();
    QString command;
    command += QStringLiteral("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n");
    command += QStringLiteral("Add-Type -AssemblyName System.Windows.Forms\n");
    command += QStringLiteral("$dialog = New-Object System.Windows.Forms.FolderBrowserDialog\n");
    command += QStringLiteral("$dialog.Description = ") + powerShellLiteral(description) + QLatin1Char('\n');
    command += QStringLiteral("$dialog.ShowNewFolderButton = $true\n");
    // A blank folder such as "  " trims to empty and leaves SelectedPath unset, so the dialog
    // starts at its own default.
    if (!folder.isEmpty())
        command += QStringLiteral("$dialog.SelectedPath = ") + powerShellLiteral(folder) + QLatin1Char('\n');
    command += QStringLiteral("$owner = New-Object System.Windows.Forms.Form -Property @{TopMost=$true}\n");
    command += QStringLiteral("$result = $dialog.ShowDialog($owner)\n");
    command += QStringLiteral("$owner.Dispose()\n");
    // Cancelling prints nothing, so empty output means that no folder was chosen.
    command += QStringLiteral(
        "if ($result -eq [System.Windows.Forms.DialogResult]::OK) { Write-Output $dialog.SelectedPath }\n");
    return command;
}

QStringList folderPickerPowerShellArguments(const QString &command)
{
    // Windows Forms dialogs need the single-threaded apartment of -STA. -Command must stay last,
    // because PowerShell takes everything after it as command text.
    return QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-STA"),     QStringLiteral("-ExecutionPolicy"),
                       QStringLiteral("Bypass"),     QStringLiteral("-Command"), command};
}

} // namespace core
