#pragma once

#include "tooling/extensions/extension_texts.h"

#include <QString>

namespace tooling {

// The installation and removal texts: progress lines and final messages that the install
// dialogs show and that other code (queue, extension sessions) matches on.

inline const QString kInstallStartPrefix = QStringLiteral("Starte: ");
inline const QString kInstallDone = QStringLiteral("Installation abgeschlossen.");
inline const QString kInstallCancelled = QStringLiteral("Installation abgebrochen.");
inline const QString kUninstallDone = QStringLiteral("Deinstallation abgeschlossen.");
inline const QString kUninstallCancelled = QStringLiteral("Deinstallation abgebrochen.");
inline const QString kNvmAlreadySetUp = QStringLiteral("nvm-windows und Node.js sind bereits eingerichtet.");
inline const QString kAndroidSdkAlreadySetUp = QStringLiteral("Android SDK ist bereits eingerichtet.");
inline const QString kGitBashMissing = QStringLiteral("Git Bash fehlt. Bitte zuerst Git installieren.");
inline const QString kGitBashNotFound = QStringLiteral("Git Bash wurde nicht gefunden.");

// "Für \"<id>\" ist keine Installation hinterlegt."
QString noInstallationKnownText(const QString &toolId);
// "Für \"<id>\" ist keine Deinstallation hinterlegt."
QString noUninstallationKnownText(const QString &toolId);
// "Fehlgeschlagen bei: <label> (Exit-Code <code>)"
QString installStepFailedText(const QString &label, qint64 code);
// "<label> fehlgeschlagen (Exit-Code <code>)."
QString uninstallStepFailedText(const QString &label, qint64 code);
// "Deinstallation fehlgeschlagen (<error>)"
QString uninstallUnexpectedErrorText(const QString &error);
// "<label>: Tool gefunden – npm-Fallback übersprungen."
QString npmFallbackSkippedText(const QString &label);
// "<label>: Tool wurde trotz Fehlercode <code> gefunden – fahre fort."
QString toolFoundDespiteErrorText(const QString &label, qint64 code);
// "<label>: winget fehlgeschlagen (Exit-Code <code>) – versuche npm-Fallback..."
QString wingetFailedTryNpmText(const QString &label, qint64 code);

inline const QString kDockerUacRefusedHint = QStringLiteral(
    "Administratorrechte wurden nicht bestätigt (UAC abgebrochen). Bitte erneut versuchen und den UAC-Dialog "
    "bestätigen.");
inline const QString kDockerInstallerFailedHint = QStringLiteral(
    "Der Docker-Desktop-Installer ist fehlgeschlagen. Prüfen Sie WSL 2 (wsl --status), löschen Sie ggf. "
    "C:\\ProgramData\\DockerDesktop und versuchen Sie es erneut oder nutzen Sie „Manuell installieren“ im "
    "Entwickler-Setup.");

inline const QString kExtensionInstallCodeServer =
    QStringLiteral("Installiere Application-Corvane-Extension in Code-Server...");
inline const QString kExtensionInstallVsix = QStringLiteral("Installiere Application-Corvane-Extension aus VSIX...");
inline const QString kExtensionInstallFailed =
    QStringLiteral("Installation fehlgeschlagen: Application-Corvane-Extension konnte nicht installiert werden.");
// What a per-editor result of the extension says when that editor failed.
inline const QString &kExtensionResultFailedMarker = kLineFailedWord;

// winget runners.
inline const QString kWingetAlreadyInstalledNoUpgrade =
    QStringLiteral("Paket ist bereits installiert oder kann nicht über winget aktualisiert werden.");
inline const QString kWingetAlreadyInstalled =
    QStringLiteral("Paket ist bereits installiert (kein Upgrade erforderlich).");
inline const QString kWingetAlreadyAbsent = QStringLiteral("Paket war bereits nicht installiert.");
inline const QString kElevatedInstallHint = QStringLiteral(
    "Bitte nur den UAC-Dialog (Ja) bestätigen – nicht ins Konsolenfenster klicken. Falls ein schwarzes Fenster hängt: "
    "Enter oder Escape drücken. Die Installation kann mehrere Minuten dauern.");
inline const QString kElevatedUninstallHint = QStringLiteral(
    "Bitte nur den UAC-Dialog (Ja) bestätigen – nicht ins Konsolenfenster klicken. Die Deinstallation kann mehrere "
    "Minuten dauern.");

} // namespace tooling
