/*
 * Keeps the fixed German wording for installing and removing tools in one place, as inline
 * constants that all including files share. The already-set-up texts are handed out by
 * InstallationPlans::alreadySetUpText, while the others are plain values. Because texts are also
 * compared, a changed wording changes what such a comparison finds.
 */
#pragma once

#include "tooling/extensions/extension_texts.h"

#include <QString>

namespace tooling::install_texts {

// The installation and removal texts: progress lines and final messages that the install
// dialogs show and that other code (queue, extension sessions) matches on.

inline const QString installStartPrefix = QStringLiteral("Starte: ");
inline const QString installDone = QStringLiteral("Installation abgeschlossen.");
inline const QString installCancelled = QStringLiteral("Installation abgebrochen.");
inline const QString uninstallDone = QStringLiteral("Deinstallation abgeschlossen.");
inline const QString uninstallCancelled = QStringLiteral("Deinstallation abgebrochen.");
inline const QString nvmAlreadySetUp = QStringLiteral("nvm-windows und Node.js sind bereits eingerichtet.");
// Handed out for "android-sdk" only while androidSdkSteps is set; without that source an empty
// plan means no plan.
inline const QString androidSdkAlreadySetUp = QStringLiteral("Android SDK ist bereits eingerichtet.");
// Tells the user what to do first, while gitBashNotFound only states the result.
inline const QString gitBashMissing = QStringLiteral("Git Bash fehlt. Bitte zuerst Git installieren.");
inline const QString gitBashNotFound = QStringLiteral("Git Bash wurde nicht gefunden.");

// The pieces are joined without a separator, so the space at the end of a piece keeps two words
// apart.
inline const QString dockerUacRefusedHint = QStringLiteral(
    "Administratorrechte wurden nicht bestätigt (UAC abgebrochen). Bitte erneut versuchen und den UAC-Dialog "
    "bestätigen.");
// The doubled backslashes show as single ones: C:\ProgramData\DockerDesktop.
inline const QString dockerInstallerFailedHint = QStringLiteral(
    "Der Docker-Desktop-Installer ist fehlgeschlagen. Prüfen Sie WSL 2 (wsl --status), löschen Sie ggf. "
    "C:\\ProgramData\\DockerDesktop und versuchen Sie es erneut oder nutzen Sie „Manuell installieren“ im "
    "Entwickler-Setup.");

inline const QString extensionInstallCodeServer =
    QStringLiteral("Installiere Application-Corvane-Extension in Code-Server...");
inline const QString extensionInstallVsix = QStringLiteral("Installiere Application-Corvane-Extension aus VSIX...");
inline const QString extensionInstallFailed =
    QStringLiteral("Installation fehlgeschlagen: Application-Corvane-Extension konnte nicht installiert werden.");
// What a per-editor result of the extension says when that editor failed.
inline const QString &extensionResultFailedMarker = extension_texts::lineFailedWord;

// winget runners.
inline const QString wingetAlreadyInstalledNoUpgrade =
    QStringLiteral("Paket ist bereits installiert oder kann nicht über winget aktualisiert werden.");
// Says that no upgrade is needed, whereas wingetAlreadyInstalledNoUpgrade leaves open that winget
// cannot update the package.
inline const QString wingetAlreadyInstalled =
    QStringLiteral("Paket ist bereits installiert (kein Upgrade erforderlich).");
inline const QString wingetAlreadyAbsent = QStringLiteral("Paket war bereits nicht installiert.");
inline const QString elevatedInstallHint = QStringLiteral(
    "Bitte nur den UAC-Dialog (Ja) bestätigen – nicht ins Konsolenfenster klicken. Falls ein schwarzes Fenster hängt: "
    "Enter oder Escape drücken. Die Installation kann mehrere Minuten dauern.");
// Unlike the install hint, this one gives no advice about a hanging window.
inline const QString elevatedUninstallHint = QStringLiteral(
    "Bitte nur den UAC-Dialog (Ja) bestätigen – nicht ins Konsolenfenster klicken. Die Deinstallation kann mehrere "
    "Minuten dauern.");

} // namespace tooling::install_texts
