/*
 * Holds the German texts that the extension's operations show, and the words by which their
 * outcome is judged. Texts that begin with ": " are completed by an editor id in front, those that
 * end in "(" by a detail and a closing parenthesis behind, and the rest are mostly whole
 * sentences. The session code searches result lines for the outcome words with a case-sensitive
 * substring match, so a changed text can turn a success into a failure without any compile error.
 */
#pragma once

#include <QString>

namespace tooling::extension_texts {

// The texts its manager and sessions report. The
// per-editor lines follow the editor id; other code decides outcomes by looking for
// "fehlgeschlagen", "entfernt" and "nicht installiert" in them, so their wording is fixed.

inline const QString editorSearchingCli = QStringLiteral(": Suche Editor-CLI...");
// Contains none of the outcome words, so installSessionEnd doesn't take such a line for a failure.
inline const QString editorCliNotFound = QStringLiteral(": Editor-CLI nicht gefunden.");
inline const QString editorAlreadyCurrentPrefix =
    QStringLiteral(": Application-Corvane-Extension ist bereits aktuell (");
inline const QString editorInstalling = QStringLiteral(": Installiere Extension...");
// Must not contain "nicht installiert", which the removal rule reads as an editor without the
// extension.
inline const QString editorInstalled = QStringLiteral(": Application-Corvane-Extension installiert.");
inline const QString editorInstallFailed = QStringLiteral(": Extension-Installation fehlgeschlagen");
// "Entferne" doesn't match "entfernt", so this progress text can't pass for a finished removal.
inline const QString editorRemoving = QStringLiteral(": Entferne Extension...");
inline const QString editorRemoved = QStringLiteral(": Application-Corvane-Extension entfernt.");
// Says "Deinstallation" rather than using "entfernt"; with that word, a failed removal would also
// match the rule for a completed one.
inline const QString editorRemoveFailed = QStringLiteral(": Extension-Deinstallation fehlgeschlagen");
inline const QString editorNotInstalled = QStringLiteral(": Application-Corvane-Extension nicht installiert.");

inline const QString extensionLatestVersionPrefix = QStringLiteral("Aktuelle Extension-Version: ");
inline const QString usingLocalVsixPrefix = QStringLiteral("Nutze lokale Application-Corvane-Extension (");
inline const QString downloadingVsix = QStringLiteral("Lade Application-Corvane-Extension herunter...");
inline const QString vsixDownloaded = QStringLiteral("Application-Corvane-Extension heruntergeladen.");
// Carries "fehlgeschlagen", so a result line containing it makes the install session fail.
inline const QString vsixDownloadFailedPrefix = QStringLiteral("VSIX-Download fehlgeschlagen (");
// Refusals of a download that could not be trusted.
inline const QString vsixUrlNotHttps = QStringLiteral("VSIX-Download nur über HTTPS erlaubt: ");
// This text and the two after it hold no outcome word: a result line built from one counts as
// failed only if other text in the line brings "fehlgeschlagen".
inline const QString vsixChecksumMismatch = QStringLiteral("VSIX-Prüfsumme stimmt nicht überein.");
inline const QString vsixNoUrl = QStringLiteral("Keine VSIX-Download-URL konfiguriert.");
inline const QString vsixNotWritten = QStringLiteral("VSIX-Datei konnte nicht gespeichert werden.");
// A value the editor's tool would read as one of its options.
inline const QString editorRefusedOptionLikeValue = QStringLiteral("Ungültiger Wert für ein Editor-Kommando: ");

// The time limit goes between this prefix and the suffix below, which starts with its own space.
inline const QString editorCommandTimeoutPrefix = QStringLiteral("Editor-Kommando hat das Zeitlimit von ");
inline const QString editorCommandTimeoutSuffix = QStringLiteral(" überschritten.");
inline const QString editorOutputNotUtf8 = QStringLiteral("Editor-Ausgabe ist kein gültiges UTF-8.");

// The install and removal sessions.
inline const QString extensionInstallStarting =
    QStringLiteral("Installiere Application-Corvane-Extension in VS Code, Cursor, Antigravity und Code-Server...");
inline const QString extensionReinstallStarting = QStringLiteral(
    "Installiere Application-Corvane-Extension erneut in VS Code, Cursor, Antigravity und Code-Server...");
inline const QString extensionNoEditor =
    QStringLiteral("Kein unterstützter Editor (VS Code, Cursor, Antigravity, Code-Server) gefunden.");
inline const QString extensionInstallDone = QStringLiteral("Extension-Installation abgeschlossen.");
inline const QString extensionInstallPartly =
    QStringLiteral("Extension konnte nicht in allen Editoren installiert werden.");
// The session adds the error text and ")", as in "Extension-Installation fehlgeschlagen
// (Timeout)".
inline const QString extensionInstallErrorPrefix = QStringLiteral("Extension-Installation fehlgeschlagen (");
inline const QString extensionUninstallStarting =
    QStringLiteral("Entferne Application-Corvane-Extension aus VS Code, Cursor, Antigravity und Code-Server...");
// A closing message, not a result line: it contains "entfernt" and would match the word for a
// completed removal.
inline const QString extensionUninstallNowhere = QStringLiteral("Extension konnte in keinem Editor entfernt werden.");
inline const QString extensionUninstallDone = QStringLiteral("Extension-Deinstallation abgeschlossen.");
inline const QString extensionUninstallErrorPrefix = QStringLiteral("Extension-Deinstallation fehlgeschlagen (");

// Goes to the log as the label of a failed version check, not to a session.
inline const QString vscodePluginVersionCheckFailed = QStringLiteral("[VscodePluginVersionCheck] Version check failed");

// Words the outcome rules look for in the per-editor lines.
inline const QString lineFailedWord = QStringLiteral("fehlgeschlagen");
inline const QString lineRemovedWord = QStringLiteral("entfernt");
// Needs the "nicht": "installiert" alone would also match the line of a successful install.
inline const QString lineNotInstalledWord = QStringLiteral("nicht installiert");

} // namespace tooling::extension_texts
