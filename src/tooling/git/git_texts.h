/*
 * Supplies the German wording that the Git and GitLab code puts into its errors, progress steps
 * and status results, as shared constants without logic. Whole sentences stand alone, while names
 * ending in Before and After are two halves that enclose a value known only at run time. Blanks
 * and punctuation at the edges of a fragment belong to the finished sentence, so trimming one
 * changes what the user reads. One text is also compared in code: the token check recognises a
 * passed expiry by the label for it.
 */
#pragma once

#include "tooling/common/tooling_texts.h"

#include <QString>

namespace tooling::git_texts {

// The texts of the Git set-up, GitLab token and connection checks: shown to the developer,
// matched by other code or found in Git's files. Each is defined once, here.
inline const QString hookMissingCli = QStringLiteral("cv CLI is not installed.");

// Process errors.
inline const QString gitNotFound = QStringLiteral("Git wurde nicht gefunden.");
// The value goes between the halves without extra blanks: with user.name the result reads
// "Git-Konfiguration für user.name konnte nicht gesetzt werden."
inline const QString configSetFailedBefore = QStringLiteral("Git-Konfiguration für ");
inline const QString configSetFailedAfter = QStringLiteral(" konnte nicht gesetzt werden.");
// Serves two cases of storing a credential: a value that is refused before Git runs, and a Git
// failure that left nothing on standard error.
inline const QString credentialStoreFailed =
    QStringLiteral("GitLab Zugangsdaten konnten nicht in Git gespeichert werden.");
// Raised when no host can be taken from the configured web origin, without which no credential can
// be filed.
inline const QString webOriginUnreadable = QStringLiteral("GitLab Web-Origin konnte nicht gelesen werden.");

// The identity session.
inline const QString stepCreateFolder = QStringLiteral("Erstelle Konfigurationsverzeichnis…");
// Ends in the equals sign so that the value can follow directly.
inline const QString stepUserName = QStringLiteral("Setze user.name=");
inline const QString stepUserEmail = QStringLiteral("Setze user.email=");
inline const QString stepCredentialHelper = QStringLiteral("Setze credential.helper für Workspace…");
inline const QString stepPullRebaseForBefore = QStringLiteral("Setze pull.rebase=false für ");
inline const QString stepPullRebaseForAfter = QStringLiteral("…");
inline const QString stepPullRebase = QStringLiteral("Setze pull.rebase=false…");
inline const QString stepHooks = QStringLiteral("Richte Git Pre-Commit Hook ein…");
inline const QString stepPrepareToken = QStringLiteral("GitLab Token wird vorbereitet…");
inline const QString stepTokenProvidedBefore = QStringLiteral("GitLab PAT ");
inline const QString stepTokenProvidedAfter = QStringLiteral(" bereitgestellt.");
inline const QString stepSetBefore = QStringLiteral("Setze ");
inline const QString stepStoreCredentials = QStringLiteral("Speichere GitLab-Zugangsdaten…");
inline const QString stepSkipCredentials =
    QStringLiteral("Kein Git-Token lokal verfügbar – Credentials werden übersprungen.");
inline const QString stepScope = QStringLiteral("Aktualisiere Workspace-Scope in ~/.gitconfig…");
inline const QString stepRemoveLegacy = QStringLiteral("Entferne alte globale Corvane-Git-Einstellungen…");
inline const QString configurationDone = QStringLiteral("Git-Konfiguration abgeschlossen.");
inline const QString configurationCancelled = QStringLiteral("Konfiguration abgebrochen.");

// GitLab tokens.
inline const QString notSignedIn = QStringLiteral("Nicht angemeldet.");
inline const QString unexpectedBackendAnswer = QStringLiteral("Unerwartete Backend-Antwort.");
// The HTTP status goes between the halves; 503 gives "(HTTP 503)." at the end. It is the last
// resort, for an answer that brings no message of its own.
inline const QString tokenNotPreparedBefore = QStringLiteral("GitLab Token konnte nicht vorbereitet werden (HTTP ");
inline const QString tokenNotPreparedAfter = QStringLiteral(").");
inline const QString missingGitToken = QStringLiteral("Auf diesem Rechner ist noch kein Git Token hinterlegt.");
// The token check receives its missing-token text from the caller; the CLI connection check passes
// this one.
inline const QString missingGitlabToken = QStringLiteral("Auf diesem Rechner ist noch kein GitLab Token hinterlegt.");
inline const QString tokenValid = QStringLiteral("Der GitLab Token ist gültig.");
// Encloses a label of number and unit, so "3 Tage" gives "Der GitLab Token ist noch 3 Tage
// gültig."
inline const QString tokenValidForBefore = QStringLiteral("Der GitLab Token ist noch ");
inline const QString tokenValidForAfter = QStringLiteral(" gültig.");
inline const QString tokenValidWithoutExpiry =
    QStringLiteral("Der GitLab Token ist gültig. Ein Ablaufdatum wurde nicht übermittelt.");
// GitLab accepted a token whose reported expiry has passed (clock skew, or GitLab's own
// day granularity): still usable, but the developer should know it is at its end.
inline const QString tokenValidButExpired =
    QStringLiteral("Der GitLab Token ist gültig, sein Ablaufdatum ist aber bereits erreicht.");
inline const QString tokenInvalid = QStringLiteral("Der GitLab Token aus deinem Account ist ungültig oder abgelaufen.");
// A prefix: the text of the caught error is appended, hence the blank at the end.
inline const QString tokenCheckFailed = QStringLiteral("GitLab konnte nicht geprüft werden: ");
// Replaces the token check's own success message in the CLI connection check, so the remaining
// time is not part of that text.
inline const QString cliConnectionUsable =
    QStringLiteral("Der GitLab Token ist gültig und kann für Git sowie den Projekt-Clone verwendet werden.");
// The token is only ever sent over https (or to this computer, for tests).
inline const QString insecureGitlabApi = QStringLiteral("Die GitLab-API ist nicht über HTTPS erreichbar.");

// Remaining validity.
inline const QString expired = QStringLiteral("abgelaufen");
// The singular of each unit is used for exactly 1, the plural for larger numbers: "1 Tag", "2
// Tage".
inline const QString day = QStringLiteral("Tag");
inline const QString days = QStringLiteral("Tage");
inline const QString hour = QStringLiteral("Stunde");
inline const QString hours = QStringLiteral("Stunden");
inline const QString minute = QStringLiteral("Minute");
inline const QString minutes = QStringLiteral("Minuten");

// The Git tool's status.
inline const QString toolName = QStringLiteral("Git");
// A reference to the shared text, not a copy, so a change there shows here as well. The same holds
// for the other references below.
inline const QString &notInstalled = tooling_texts::toolStatusNotInstalled;
inline const QString gitBashMissing = QStringLiteral("Git Bash fehlt");
inline const QString installLabel = QStringLiteral("Git installieren");
inline const QString &configureLabel = tooling_texts::toolConfigureLabel;
inline const QString installHint =
    QStringLiteral("Versionsverwaltung, Klonen und Installationen (Git Bash unter Windows inklusive)");
inline const QString infoNotInstalled = QStringLiteral(
    "Git for Windows installiert Git und Git Bash. Git Bash wird für Tool-Installationen und weitere Aktionen "
    "in der Application Corvane benötigt.");
inline const QString infoInstalled = QStringLiteral(
    "Git und Git Bash sind installiert. Über „Konfigurieren“ kannst du Name und E-Mail für Commits setzen.");
inline const QString &versionInstalled = tooling_texts::toolStatusInstalled;
inline const QString identityMissing = QStringLiteral("Name und E-Mail fehlen");
// The hint of the Git status assumed where no check has seen Git yet.
inline const QString fallbackInstallHint = QStringLiteral("Git und Git Bash für Versionsverwaltung und Installationen");

} // namespace tooling::git_texts
