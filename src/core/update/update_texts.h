#pragma once

#include "platform/platform_names.h"

#include <QString>

namespace core {

// The texts of the self-update that leave it: messages of failed updates (matched by the
// version dialog: "cancelled"), the files it and its relaunch script leave in the temporary
// folder, and log lines.
struct UpdateTexts
{
    static inline const QString cancelled = QStringLiteral("cancelled");
    static inline const QString downloadFailedBefore = QStringLiteral("Download failed with HTTP ");
    static inline const QString downloadFailedAfter = QStringLiteral(".");
    static inline const QString checksumMismatchBefore = QStringLiteral("Checksum mismatch: expected ");
    static inline const QString checksumMismatchMiddle = QStringLiteral(", got ");
    static inline const QString checksumMismatchAfter = QStringLiteral(".");
    static inline const QString diskImageOnOtherHost = QStringLiteral("macOS disk image on non-macOS host.");
    static inline const QString linuxPackageOnOtherHost = QStringLiteral("Linux package on non-Linux host.");
    static inline const QString unsupportedArtifact = QStringLiteral("Unsupported update artifact.");
    // Refusals: nothing that was not checked is ever run.
    static inline const QString checksumMissing =
        QStringLiteral("The update has no valid SHA-256 checksum; it is not installed.");
    static inline const QString insecureAddressBefore =
        QStringLiteral("The update is not downloaded from an address that is not https: ");
    static inline const QString unusableFileNameBefore = QStringLiteral("The update's file name is not usable: ");
    static inline const QString unknownFailure = QStringLiteral("Update failed.");
    static inline const QString powerShellNotStarted = QStringLiteral("PowerShell could not be started: ");

    static inline const QString downloadFolderPrefix = QStringLiteral("corvane-app-update-");
    static inline const QString scriptPrefix = QStringLiteral("corvane-app-");
    static inline const QString scriptName = QStringLiteral("windows-update");
    static inline const QString scriptExtension = QStringLiteral("ps1");
    static inline const QString resultLogFile = QStringLiteral("corvane-app-update-result.log");
    static inline const QString installLogFile = QStringLiteral("corvane-app-update-install.log");
    static inline const QString successMarkerFile = QStringLiteral("corvane-app-update-success.json");
    static inline const QString failedMarkerFile = QStringLiteral("corvane-app-update-failed.json");
    // The executable the installer puts in place.
    static inline const QString applicationExecutableName = QStringLiteral("brisvale_application.exe");
    static inline const QString &windowsPowerShell = platform::platform_names::windowsPowerShell;

    static inline const QString logUpdateFailed = QStringLiteral("[AppUpdate] Update failed");
    static inline const QString logUpdateCancelled = QStringLiteral("[AppUpdate] Update cancelled");
    static inline const QString logInstallerStarted = QStringLiteral("[AppUpdate] Installer hand-off started: ");

    static QString downloadFailed(int status)
    {
        return downloadFailedBefore + QString::number(status) + downloadFailedAfter;
    }
    static QString checksumMismatch(const QString &expected, const QString &actual)
    {
        return checksumMismatchBefore + expected + checksumMismatchMiddle + actual + checksumMismatchAfter;
    }
};

} // namespace core
