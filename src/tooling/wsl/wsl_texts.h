/*
 * Holds the German progress and result messages that the WSL preparation passes to its line
 * callback. A prefix is completed by the caller, so its trailing blank or open bracket belongs to
 * the text. The variables are inline, which gives the whole program one object for each text
 * however many sources include the header.
 */
#pragma once

#include <QString>

namespace tooling::wsl_texts {

// The lines the WSL 2 preparation writes into an installation's log.
inline const QString wslNotFound = QStringLiteral("wsl.exe wurde nicht gefunden.");
inline const QString checking = QStringLiteral("Prüfe WSL2-Backend...");
// Reported both when the first probe succeeds and when polling does.
inline const QString ready = QStringLiteral("WSL2-Backend ist bereit.");
// For a restart found by the first probe, before anything was installed.
inline const QString installedNeedsReboot = QStringLiteral(
    "WSL2 ist installiert, benötigt aber einen Windows-Neustart. Bitte neu starten und die Docker-Installation "
    "erneut starten.");
inline const QString missingInstalling = QStringLiteral(
    "WSL2-Backend fehlt oder ist unvollständig. Installiere WSL2 ohne Linux-Distribution (kann Administratorrechte "
    "/ UAC erfordern)...");
// For a restart that an installation attempt asked for.
inline const QString installNeedsReboot = QStringLiteral(
    "WSL2-Installation erfordert einen Windows-Neustart. Bitte neu starten und Docker danach erneut installieren.");
// Reported when the attempts, the elevated one included, ended in neither ready nor needsReboot.
inline const QString manualInstallHint = QStringLiteral(
    "WSL2 konnte nicht automatisch eingerichtet werden. Bitte in einer Administrator-PowerShell \"wsl --install "
    "--no-distribution\" ausführen, neu starten und erneut versuchen.");
// For a restart that shows up only while polling after an installation.
inline const QString waitNeedsReboot =
    QStringLiteral("WSL2 wartet auf einen Windows-Neustart. Bitte neu starten und Docker erneut installieren.");
// Followed by "<attempt>/<attempts>)".
inline const QString waitingPrefix = QStringLiteral("Warte auf WSL2-Backend... (");
// Ends the polling once its attempts are used up.
inline const QString notReadyInTime = QStringLiteral(
    "WSL2-Backend wurde nicht rechtzeitig bereit. Falls ein Neustart aussteht: Windows neu starten und erneut "
    "versuchen. Sonst \"wsl --status\" prüfen.");
// Followed by the arguments joined with blanks.
inline const QString startingPrefix = QStringLiteral("Starte: wsl ");
// Followed by the error's text.
inline const QString attemptFailedPrefix = QStringLiteral("WSL-Installationsversuch fehlgeschlagen: ");
// Announces the elevated run, after the direct attempts have failed.
inline const QString tryingElevated = QStringLiteral("Versuche WSL2-Installation mit Administratorrechten (UAC)...");
inline const QString uacRefused = QStringLiteral("UAC wurde abgebrochen – WSL2 konnte nicht installiert werden.");
// Followed by the error's text.
inline const QString elevatedFailedPrefix = QStringLiteral("Elevated WSL-Install fehlgeschlagen: ");

} // namespace tooling::wsl_texts
