/*
 * Holds the German wording that the debug report and the support mail are put together from;
 * labels carry their own trailing space or bracket because the builders append values directly.
 */
#pragma once

#include <QString>

namespace tooling::support_texts {

// What stands where a secret was.
inline const QString mask = QStringLiteral("***");

// The debug report.
inline const QString reportTitle = QStringLiteral("Application Corvane – Corvane App Debug-Report");
inline const QString reportCreatedAt = QStringLiteral("Erstellt am: ");
inline const QString reportAppVersion = QStringLiteral("App-Version: ");
// The system name is part of the fixed text; only the version on the following line is read at run
// time.
inline const QString reportOperatingSystem = QStringLiteral("Betriebssystem: windows");
inline const QString reportOsVersion = QStringLiteral("OS-Version: ");
inline const QString reportLocale = QStringLiteral("Locale: ");
inline const QString reportTool = QStringLiteral("Tool: ");
inline const QString reportStatus = QStringLiteral("Status: ");
inline const QString reportStarted = QStringLiteral("Gestartet: ");
inline const QString reportFinished = QStringLiteral("Beendet: ");
// Stands in for a start or end time the task does not have, such as the start of one cancelled
// while queued.
inline const QString reportNoTime = QStringLiteral("-");
inline const QString reportLogHeading = QStringLiteral("Installationsprotokoll:");

// The prepared e-mail.
inline const QString mailSubjectPrefix = QStringLiteral("Corvane App: Installation fehlgeschlagen – ");
inline const QString mailGreeting = QStringLiteral("Hallo Support-Team,");
inline const QString mailIntroPrefix = QStringLiteral("bei der Installation von ");
inline const QString mailIntroSuffix = QStringLiteral(" in der Corvane App ist ein Fehler aufgetreten.");
// A reference, so the mail follows any change to the report's label.
inline const QString &mailAppVersion = reportAppVersion;
// The bracket opened here is closed by buildMailtoUri after the version.
inline const QString mailSystemPrefix = QStringLiteral("System: windows (");
inline const QString &mailTool = reportTool;
inline const QString mailAttachment = QStringLiteral("Debug-Datei (bitte als Anhang beifügen):");
inline const QString mailLogHeading = QStringLiteral("Letzte Log-Zeilen:");
inline const QString mailLogBullet = QStringLiteral("- ");
// Appended to a body cut to its limit: a line break and the ellipsis.
inline const QString mailCutMarker = QStringLiteral("\n…");

} // namespace tooling::support_texts
