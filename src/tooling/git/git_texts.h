#pragma once

#include "core/models/workspace_models.h"
#include "platform/platform_names.h"
#include "tooling/common/tooling_names.h"
#include "tooling/common/tooling_texts.h"

#include <QString>

namespace tooling {

// The texts of the Git set-up, GitLab token and connection checks: shown to the developer,
// matched by other code or found in Git's files. Each is defined once, here.
struct GitTexts
{
    // File and folder names below the profile folder.
    static inline const QString &configFolder = platform::platform_names::configFolder;
    static inline const QString &corvaneFolder = platform::platform_names::appFolder;
    static inline const QString workspaceConfigFile = QStringLiteral("workspace-git.config");
    static inline const QString workspaceCredentialsFile = QStringLiteral("workspace-git-credentials");
    static inline const QString hooksFolder = QStringLiteral("git-hooks");
    static inline const QString preCommitHookFile = QStringLiteral("pre-commit");
    static inline const QString globalConfigFile = QStringLiteral(".gitconfig");

    // The marked block in the user's ".gitconfig".
    static inline const QString scopeBeginMarker = QStringLiteral("# BEGIN application-corvane workspace git scope");
    static inline const QString scopeEndMarker = QStringLiteral("# END application-corvane workspace git scope");

    static inline const QString hookMissingCli = QStringLiteral("cv CLI is not installed.");

    // Process errors.
    static inline const QString gitNotFound = QStringLiteral("Git wurde nicht gefunden.");
    static inline const QString configSetFailedBefore = QStringLiteral("Git-Konfiguration für ");
    static inline const QString configSetFailedAfter = QStringLiteral(" konnte nicht gesetzt werden.");
    static inline const QString credentialStoreFailed =
        QStringLiteral("GitLab Zugangsdaten konnten nicht in Git gespeichert werden.");
    static inline const QString webOriginUnreadable = QStringLiteral("GitLab Web-Origin konnte nicht gelesen werden.");

    // The identity session.
    static inline const QString stepCreateFolder = QStringLiteral("Erstelle Konfigurationsverzeichnis…");
    static inline const QString stepUserName = QStringLiteral("Setze user.name=");
    static inline const QString stepUserEmail = QStringLiteral("Setze user.email=");
    static inline const QString stepCredentialHelper = QStringLiteral("Setze credential.helper für Workspace…");
    static inline const QString stepPullRebaseForBefore = QStringLiteral("Setze pull.rebase=false für ");
    static inline const QString stepPullRebaseForAfter = QStringLiteral("…");
    static inline const QString stepPullRebase = QStringLiteral("Setze pull.rebase=false…");
    static inline const QString stepHooks = QStringLiteral("Richte Git Pre-Commit Hook ein…");
    static inline const QString stepPrepareToken = QStringLiteral("GitLab Token wird vorbereitet…");
    static inline const QString stepTokenProvidedBefore = QStringLiteral("GitLab PAT ");
    static inline const QString stepTokenProvidedAfter = QStringLiteral(" bereitgestellt.");
    static inline const QString stepSetBefore = QStringLiteral("Setze ");
    static inline const QString stepStoreCredentials = QStringLiteral("Speichere GitLab-Zugangsdaten…");
    static inline const QString stepSkipCredentials =
        QStringLiteral("Kein Git-Token lokal verfügbar – Credentials werden übersprungen.");
    static inline const QString stepScope = QStringLiteral("Aktualisiere Workspace-Scope in ~/.gitconfig…");
    static inline const QString stepRemoveLegacy = QStringLiteral("Entferne alte globale Corvane-Git-Einstellungen…");
    static inline const QString configurationDone = QStringLiteral("Git-Konfiguration abgeschlossen.");
    static inline const QString configurationCancelled = QStringLiteral("Konfiguration abgebrochen.");

    // GitLab tokens.
    static inline const QString notSignedIn = QStringLiteral("Nicht angemeldet.");
    static inline const QString unexpectedBackendAnswer = QStringLiteral("Unerwartete Backend-Antwort.");
    static inline const QString tokenNotPreparedBefore =
        QStringLiteral("GitLab Token konnte nicht vorbereitet werden (HTTP ");
    static inline const QString tokenNotPreparedAfter = QStringLiteral(").");
    static inline const QString missingGitToken =
        QStringLiteral("Auf diesem Rechner ist noch kein Git Token hinterlegt.");
    static inline const QString missingGitlabToken =
        QStringLiteral("Auf diesem Rechner ist noch kein GitLab Token hinterlegt.");
    static inline const QString tokenValid = QStringLiteral("Der GitLab Token ist gültig.");
    static inline const QString tokenValidForBefore = QStringLiteral("Der GitLab Token ist noch ");
    static inline const QString tokenValidForAfter = QStringLiteral(" gültig.");
    static inline const QString tokenValidWithoutExpiry =
        QStringLiteral("Der GitLab Token ist gültig. Ein Ablaufdatum wurde nicht übermittelt.");
    // GitLab accepted a token whose reported expiry has passed (clock skew, or GitLab's own
    // day granularity): still usable, but the developer should know it is at its end.
    static inline const QString tokenValidButExpired =
        QStringLiteral("Der GitLab Token ist gültig, sein Ablaufdatum ist aber bereits erreicht.");
    static inline const QString tokenInvalid =
        QStringLiteral("Der GitLab Token aus deinem Account ist ungültig oder abgelaufen.");
    static inline const QString tokenCheckFailed = QStringLiteral("GitLab konnte nicht geprüft werden: ");
    static inline const QString cliConnectionUsable =
        QStringLiteral("Der GitLab Token ist gültig und kann für Git sowie den Projekt-Clone verwendet werden.");
    // The token is only ever sent over https (or to this computer, for tests).
    static inline const QString insecureGitlabApi = QStringLiteral("Die GitLab-API ist nicht über HTTPS erreichbar.");

    // Remaining validity.
    static inline const QString expired = QStringLiteral("abgelaufen");
    static inline const QString day = QStringLiteral("Tag");
    static inline const QString days = QStringLiteral("Tage");
    static inline const QString hour = QStringLiteral("Stunde");
    static inline const QString hours = QStringLiteral("Stunden");
    static inline const QString minute = QStringLiteral("Minute");
    static inline const QString minutes = QStringLiteral("Minuten");

    // The Git tool's status.
    static inline const QString toolName = QStringLiteral("Git");
    static inline const QString &notInstalled = kToolStatusNotInstalled;
    static inline const QString gitBashMissing = QStringLiteral("Git Bash fehlt");
    static inline const QString installLabel = QStringLiteral("Git installieren");
    static inline const QString &configureLabel = kToolConfigureLabel;
    static inline const QString installHint =
        QStringLiteral("Versionsverwaltung, Klonen und Installationen (Git Bash unter Windows inklusive)");
    static inline const QString infoNotInstalled = QStringLiteral(
        "Git for Windows installiert Git und Git Bash. Git Bash wird für Tool-Installationen und weitere Aktionen "
        "in der Application Corvane benötigt.");
    static inline const QString infoInstalled = QStringLiteral(
        "Git und Git Bash sind installiert. Über „Konfigurieren“ kannst du Name und E-Mail für Commits setzen.");
    static inline const QString &versionInstalled = kToolStatusInstalled;
    static inline const QString identityMissing = QStringLiteral("Name und E-Mail fehlen");
    // The hint of the Git status assumed where no check has seen Git yet.
    static inline const QString fallbackInstallHint =
        QStringLiteral("Git und Git Bash für Versionsverwaltung und Installationen");

    // What the app assumes of Git where a snapshot has no Git entry (or there is no snapshot):
    // missing and installable, so the Git Bash gate can queue its installation.
    static core::DeveloperToolStatus fallbackToolStatus()
    {
        core::DeveloperToolStatus status;
        status.name = toolName;
        status.executable = tooling_names::gitToolId;
        status.category = core::DeveloperToolCategory::system;
        status.installLabel = installLabel;
        status.installed = false;
        status.versionLabel = notInstalled;
        status.installHint = fallbackInstallHint;
        status.required = true;
        status.installEnabled = true;
        status.needsAttention = false;
        return status;
    }

    static QString configSetFailed(const QString &key) { return configSetFailedBefore + key + configSetFailedAfter; }
    static QString tokenNotPrepared(int status)
    {
        return tokenNotPreparedBefore + QString::number(status) + tokenNotPreparedAfter;
    }
};

} // namespace tooling
