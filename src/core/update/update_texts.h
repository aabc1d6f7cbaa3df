/*
 * Holds the self-update's messages and log lines as shared string constants. A message with a
 * variable part is split into pieces, so that the value can be put between or after them.
 */
#pragma once

#include <QString>

namespace core::update_texts {

// The texts of the self-update that leave it: messages of failed updates (matched by the
// version dialog: "cancelled") and log lines.
inline const QString cancelled = QStringLiteral("cancelled");
// The HTTP status goes between the two pieces: 404 gives "Download failed with HTTP 404."
inline const QString downloadFailedBefore = QStringLiteral("Download failed with HTTP ");
inline const QString downloadFailedAfter = QStringLiteral(".");
// Three pieces for two values, the expected checksum first and the actual one second.
inline const QString checksumMismatchBefore = QStringLiteral("Checksum mismatch: expected ");
inline const QString checksumMismatchMiddle = QStringLiteral(", got ");
inline const QString checksumMismatchAfter = QStringLiteral(".");
inline const QString diskImageOnOtherHost = QStringLiteral("macOS disk image on non-macOS host.");
inline const QString linuxPackageOnOtherHost = QStringLiteral("Linux package on non-Linux host.");
inline const QString unsupportedArtifact = QStringLiteral("Unsupported update artifact.");
// Refusals: nothing that was not checked is ever run.
inline const QString checksumMissing = QStringLiteral("The update has no valid SHA-256 checksum; it is not installed.");
// Ends in a colon and a space and has no closing piece, so the address comes last.
inline const QString insecureAddressBefore =
    QStringLiteral("The update is not downloaded from an address that is not https: ");
// Built like the text above, with the rejected file name at the end.
inline const QString unusableFileNameBefore = QStringLiteral("The update's file name is not usable: ");
inline const QString unknownFailure = QStringLiteral("Update failed.");
inline const QString powerShellNotStarted = QStringLiteral("PowerShell could not be started: ");

inline const QString logUpdateFailed = QStringLiteral("[AppUpdate] Update failed");
inline const QString logUpdateCancelled = QStringLiteral("[AppUpdate] Update cancelled");
inline const QString logInstallerStarted = QStringLiteral("[AppUpdate] Installer hand-off started: ");

} // namespace core::update_texts
