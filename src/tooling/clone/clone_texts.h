/*
 * Holds the texts that the configuration linking and the clone session show or log, so that
 * wording lives in one place. Many are fragments that the callers join with a name, a path or an
 * error message. Some also steer the program: the session's line handler compares lines with their
 * beginnings or with single words to choose a step's status, so rewording those changes behaviour
 * too.
 */
#pragma once

#include "tooling/extensions/extension_texts.h"
#include "tooling/git/git_texts.h"

#include <QString>

namespace tooling::clone_texts {

inline const QString sourceMissing = QStringLiteral("local-configuration nicht gefunden – Links werden übersprungen.");
inline const QString noEntries = QStringLiteral("Keine Einträge in local-configuration gefunden.");
// Goes before the full path of the link whose place is taken; abortSuffix follows the path.
inline const QString abortPrefix = QStringLiteral("Abbruch: ");
inline const QString abortSuffix = QStringLiteral(" existiert bereits und ist kein Link.");
// Followed by the entry and its source, as in "OK settings.json ->
// local-configuration\settings.json".
inline const QString okPrefix = QStringLiteral("OK ");
inline const QString linkFailedPrefix = QStringLiteral("Link fehlgeschlagen für ");
inline const QString obsoleteRemoved = QStringLiteral("Entfernt: veralteter Link ");
// Joined as prefix, entry name, suffix and the system's error message.
inline const QString obsoleteNotRemovedPrefix = QStringLiteral("Veralteter Link ");
inline const QString obsoleteNotRemovedSuffix = QStringLiteral(" konnte nicht entfernt werden: ");
inline const QString directoryLinkFailed = QStringLiteral(
    "Verzeichnis-Link konnte nicht erstellt werden. Bitte Windows-Entwicklermodus aktivieren oder die App als "
    "Administrator starten.");
inline const QString sourceFileMissing = QStringLiteral("Quelldatei für Link nicht gefunden.");

// The clone session.
inline const QString cloneCancelled = QStringLiteral("Klonen abgebrochen.");
inline const QString gitRequired = QStringLiteral("Git muss installiert sein, bevor ein Projekt geklont werden kann.");
inline const QString noGitToken =
    QStringLiteral("Auf diesem Rechner ist noch kein Git-Token hinterlegt. Bitte Git zuerst konfigurieren.");
inline const QString loadingRepositoryList = QStringLiteral("Lade Repository-Liste...");
inline const QString repositoryListFailedPrefix = QStringLiteral("Repository-Liste konnte nicht geladen werden: ");
inline const QString noRepositories =
    QStringLiteral("Für dieses Projekt sind keine Repositories zum Klonen hinterlegt.");
// With 3 repositories and the group "acme/shop" the pieces give "Klone bzw. aktualisiere 3
// Repositories für acme/shop...".
inline const QString cloningPrefix = QStringLiteral("Klone bzw. aktualisiere ");
inline const QString cloningMiddle = QStringLiteral(" Repositories für ");
inline const QString cloningSuffix = QStringLiteral("...");
inline const QString installingCvCli = QStringLiteral("Installiere cv CLI und richte Git Pre-Commit Hook ein...");
inline const QString cvCliNotInstalled =
    QStringLiteral("cv CLI konnte nicht installiert werden. Bitte manuell installieren, sonst schlagen Commits fehl.");
inline const QString linkingConfiguration = QStringLiteral("Richte lokale Konfigurations-Links ein...");
// A reference to the extension part's own text, so both places show the same line.
inline const QString &installingExtension = extension_texts::extensionInstallStarting;
inline const QString cloneSucceeded =
    QStringLiteral("Projekt-Repositories wurden geklont bzw. aktualisiert und Konfigurations-Links eingerichtet.");
inline const QString cloneIncomplete = QStringLiteral("Projekt konnte nicht vollständig eingerichtet werden.");

// Step labels.
inline const QString stepLoadRepos = QStringLiteral("Repository-Liste laden");
inline const QString stepCvCli = QStringLiteral("cv CLI und Git-Hooks");
inline const QString stepConfigLinks = QStringLiteral("Konfigurations-Links");
inline const QString stepExtension = QStringLiteral("Editor-Extension");

// Log lines of the repository part; the session matches their beginnings.
inline const QString &gitNotFound = git_texts::gitNotFound;
// Written to the application log, not sent to the session's listener.
inline const QString webOriginMissing = QStringLiteral("GIT_API_BASE_URL or GitLab web origin must be configured.");
// The leading word "Übersprungen" is what the line handler takes as a skip. This text passes
// through it; the next two are sent as events directly and mark no step by their wording.
inline const QString skippedLocalChanges = QStringLiteral("Übersprungen (lokale Änderungen): ");
inline const QString skippedUnsafeName = QStringLiteral("Übersprungen (ungültiger Pfad): ");
inline const QString skippedFolderTaken = QStringLiteral("Übersprungen (Ordner bereits vergeben): ");
inline const QString updating = QStringLiteral("Aktualisiere: ");
// The handler looks for "fehlgeschlagen" anywhere in a line, so the word has to stay in the
// failure texts.
inline const QString updateFailed = QStringLiteral("Aktualisieren fehlgeschlagen: ");
// Compared with its colon and space, so "Klonen fehlgeschlagen: " is not taken for the start of a
// clone.
inline const QString cloning = QStringLiteral("Klonen: ");
inline const QString cloneFailed = QStringLiteral("Klonen fehlgeschlagen: ");
inline const QString projectCloneFailedPrefix = QStringLiteral("Projekt konnte nicht geklont werden: ");
inline const QString projectFolderNotAbsolute = QStringLiteral("Der Projektordner ist kein absoluter Pfad: ");
inline const QString noCloneListSource = QStringLiteral("no clone list source is configured");

} // namespace tooling::clone_texts
