#pragma once

#include "tooling/extensions/extension_texts.h"
#include "tooling/git/git_texts.h"

#include <QString>

namespace tooling::clone_texts {

inline const QString kSourceMissing = QStringLiteral("local-configuration nicht gefunden – Links werden übersprungen.");
inline const QString kNoEntries = QStringLiteral("Keine Einträge in local-configuration gefunden.");
inline const QString kAbortPrefix = QStringLiteral("Abbruch: ");
inline const QString kAbortSuffix = QStringLiteral(" existiert bereits und ist kein Link.");
inline const QString kOkPrefix = QStringLiteral("OK ");
inline const QString kLinkFailedPrefix = QStringLiteral("Link fehlgeschlagen für ");
inline const QString kObsoleteRemoved = QStringLiteral("Entfernt: veralteter Link ");
inline const QString kObsoleteNotRemovedPrefix = QStringLiteral("Veralteter Link ");
inline const QString kObsoleteNotRemovedSuffix = QStringLiteral(" konnte nicht entfernt werden: ");
inline const QString kDirectoryLinkFailed = QStringLiteral(
    "Verzeichnis-Link konnte nicht erstellt werden. Bitte Windows-Entwicklermodus aktivieren oder die App als "
    "Administrator starten.");
inline const QString kSourceFileMissing = QStringLiteral("Quelldatei für Link nicht gefunden.");

// The clone session.
inline const QString kCloneCancelled = QStringLiteral("Klonen abgebrochen.");
inline const QString kGitRequired = QStringLiteral("Git muss installiert sein, bevor ein Projekt geklont werden kann.");
inline const QString kNoGitToken =
    QStringLiteral("Auf diesem Rechner ist noch kein Git-Token hinterlegt. Bitte Git zuerst konfigurieren.");
inline const QString kLoadingRepositoryList = QStringLiteral("Lade Repository-Liste...");
inline const QString kRepositoryListFailedPrefix = QStringLiteral("Repository-Liste konnte nicht geladen werden: ");
inline const QString kNoRepositories =
    QStringLiteral("Für dieses Projekt sind keine Repositories zum Klonen hinterlegt.");
inline const QString kCloningPrefix = QStringLiteral("Klone bzw. aktualisiere ");
inline const QString kCloningMiddle = QStringLiteral(" Repositories für ");
inline const QString kCloningSuffix = QStringLiteral("...");
inline const QString kInstallingCvCli = QStringLiteral("Installiere cv CLI und richte Git Pre-Commit Hook ein...");
inline const QString kCvCliNotInstalled =
    QStringLiteral("cv CLI konnte nicht installiert werden. Bitte manuell installieren, sonst schlagen Commits fehl.");
inline const QString kLinkingConfiguration = QStringLiteral("Richte lokale Konfigurations-Links ein...");
inline const QString &kInstallingExtension = kExtensionInstallStarting;
inline const QString kCloneSucceeded =
    QStringLiteral("Projekt-Repositories wurden geklont bzw. aktualisiert und Konfigurations-Links eingerichtet.");
inline const QString kCloneIncomplete = QStringLiteral("Projekt konnte nicht vollständig eingerichtet werden.");

// Step labels.
inline const QString kStepLoadRepos = QStringLiteral("Repository-Liste laden");
inline const QString kStepCvCli = QStringLiteral("cv CLI und Git-Hooks");
inline const QString kStepConfigLinks = QStringLiteral("Konfigurations-Links");
inline const QString kStepExtension = QStringLiteral("Editor-Extension");

// Log lines of the repository part; the session matches their beginnings.
inline const QString &kGitNotFound = GitTexts::gitNotFound;
inline const QString kWebOriginMissing = QStringLiteral("GIT_API_BASE_URL or GitLab web origin must be configured.");
inline const QString kSkippedLocalChanges = QStringLiteral("Übersprungen (lokale Änderungen): ");
inline const QString kSkippedUnsafeName = QStringLiteral("Übersprungen (ungültiger Pfad): ");
inline const QString kSkippedFolderTaken = QStringLiteral("Übersprungen (Ordner bereits vergeben): ");
inline const QString kUpdating = QStringLiteral("Aktualisiere: ");
inline const QString kUpdateFailed = QStringLiteral("Aktualisieren fehlgeschlagen: ");
inline const QString kCloning = QStringLiteral("Klonen: ");
inline const QString kCloneFailed = QStringLiteral("Klonen fehlgeschlagen: ");
inline const QString kProjectCloneFailedPrefix = QStringLiteral("Projekt konnte nicht geklont werden: ");
inline const QString kProjectFolderNotAbsolute = QStringLiteral("Der Projektordner ist kein absoluter Pfad: ");
inline const QString kNoCloneListSource = QStringLiteral("no clone list source is configured");

} // namespace tooling::clone_texts
