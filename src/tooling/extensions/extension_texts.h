#pragma once

#include "tooling/catalog/catalog_texts.h"

#include <QString>

namespace tooling {

// The editor extension of the service and the texts its manager and sessions report. The
// per-editor lines follow the editor id; other code decides outcomes by looking for
// "fehlgeschlagen", "entfernt" and "nicht installiert" in them, so their wording is fixed.
inline const QString kApplicationCorvaneExtensionId = QStringLiteral("brisvale.application-corvane");
inline const QString &kCodeServerEditorCli = catalog_texts::codeServerExecutablePath;
inline const QString kVsixTempFolderPrefix = QStringLiteral("application-corvane-vsix-");
inline const QString kVsixFileName = QStringLiteral("application-corvane.vsix");

inline const QString kEditorSearchingCli = QStringLiteral(": Suche Editor-CLI...");
inline const QString kEditorCliNotFound = QStringLiteral(": Editor-CLI nicht gefunden.");
inline const QString kEditorAlreadyCurrentPrefix =
    QStringLiteral(": Application-Corvane-Extension ist bereits aktuell (");
inline const QString kEditorInstalling = QStringLiteral(": Installiere Extension...");
inline const QString kEditorInstalled = QStringLiteral(": Application-Corvane-Extension installiert.");
inline const QString kEditorInstallFailed = QStringLiteral(": Extension-Installation fehlgeschlagen");
inline const QString kEditorRemoving = QStringLiteral(": Entferne Extension...");
inline const QString kEditorRemoved = QStringLiteral(": Application-Corvane-Extension entfernt.");
inline const QString kEditorRemoveFailed = QStringLiteral(": Extension-Deinstallation fehlgeschlagen");
inline const QString kEditorNotInstalled = QStringLiteral(": Application-Corvane-Extension nicht installiert.");

inline const QString kExtensionLatestVersionPrefix = QStringLiteral("Aktuelle Extension-Version: ");
inline const QString kUsingLocalVsixPrefix = QStringLiteral("Nutze lokale Application-Corvane-Extension (");
inline const QString kDownloadingVsix = QStringLiteral("Lade Application-Corvane-Extension herunter...");
inline const QString kVsixDownloaded = QStringLiteral("Application-Corvane-Extension heruntergeladen.");
inline const QString kVsixDownloadFailedPrefix = QStringLiteral("VSIX-Download fehlgeschlagen (");
// Refusals of a download that could not be trusted.
inline const QString kVsixUrlNotHttps = QStringLiteral("VSIX-Download nur über HTTPS erlaubt: ");
inline const QString kVsixChecksumMismatch = QStringLiteral("VSIX-Prüfsumme stimmt nicht überein.");
inline const QString kVsixNoUrl = QStringLiteral("Keine VSIX-Download-URL konfiguriert.");
inline const QString kVsixNotWritten = QStringLiteral("VSIX-Datei konnte nicht gespeichert werden.");
// A value the editor's tool would read as one of its options.
inline const QString kEditorRefusedOptionLikeValue = QStringLiteral("Ungültiger Wert für ein Editor-Kommando: ");

inline const QString kEditorCommandTimeoutPrefix = QStringLiteral("Editor-Kommando hat das Zeitlimit von ");
inline const QString kEditorCommandTimeoutSuffix = QStringLiteral(" überschritten.");
inline const QString kEditorOutputNotUtf8 = QStringLiteral("Editor-Ausgabe ist kein gültiges UTF-8.");

// The install and removal sessions.
inline const QString kExtensionInstallStarting =
    QStringLiteral("Installiere Application-Corvane-Extension in VS Code, Cursor, Antigravity und Code-Server...");
inline const QString kExtensionReinstallStarting = QStringLiteral(
    "Installiere Application-Corvane-Extension erneut in VS Code, Cursor, Antigravity und Code-Server...");
inline const QString kExtensionNoEditor =
    QStringLiteral("Kein unterstützter Editor (VS Code, Cursor, Antigravity, Code-Server) gefunden.");
inline const QString kExtensionInstallDone = QStringLiteral("Extension-Installation abgeschlossen.");
inline const QString kExtensionInstallPartly =
    QStringLiteral("Extension konnte nicht in allen Editoren installiert werden.");
inline const QString kExtensionInstallErrorPrefix = QStringLiteral("Extension-Installation fehlgeschlagen (");
inline const QString kExtensionUninstallStarting =
    QStringLiteral("Entferne Application-Corvane-Extension aus VS Code, Cursor, Antigravity und Code-Server...");
inline const QString kExtensionUninstallNowhere = QStringLiteral("Extension konnte in keinem Editor entfernt werden.");
inline const QString kExtensionUninstallDone = QStringLiteral("Extension-Deinstallation abgeschlossen.");
inline const QString kExtensionUninstallErrorPrefix = QStringLiteral("Extension-Deinstallation fehlgeschlagen (");

inline const QString kVscodePluginVersionCheckFailed =
    QStringLiteral("[VscodePluginVersionCheck] Version check failed");

// Words the outcome rules look for in the per-editor lines.
inline const QString kLineFailedWord = QStringLiteral("fehlgeschlagen");
inline const QString kLineRemovedWord = QStringLiteral("entfernt");
inline const QString kLineNotInstalledWord = QStringLiteral("nicht installiert");

} // namespace tooling
