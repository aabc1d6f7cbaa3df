#pragma once

#include <QString>

namespace core {

// The texts of the app core that leave it: shown to the developer, matched by other code or
// looked for in the log. Each is defined here once; code and tests use these names.
struct CoreTexts
{
    // Service texts (German, as the screens show them).
    static inline const QString connectionFailedBefore = QStringLiteral("Die Verbindung zum Backend unter ");
    static inline const QString connectionFailedAfter = QStringLiteral(" konnte nicht hergestellt werden.");
    static inline const QString sessionExpired = QStringLiteral("Die Authentik-Session ist abgelaufen.");
    // A request whose session was signed out while it waited.
    static inline const QString signedOut = QStringLiteral("Die Sitzung wurde abgemeldet.");
    static inline const QString browserNotOpened =
        QStringLiteral("Der Authentik-Login konnte nicht im Browser geoeffnet werden.");
    static inline const QString signInNotConfirmed = QStringLiteral("Der Authentik-Login wurde nicht bestaetigt.");
    static inline const QString tokenAnswerWithoutJwt = QStringLiteral("OIDC-Tokenantwort ohne JWT.");
    static inline const QString projectIdMissing = QStringLiteral("Projekt-ID fehlt.");
    static inline const QString remoteDevelopmentSessionFailed =
        QStringLiteral("Remote-Entwicklungs-Session konnte nicht erstellt werden.");
    // An id that cannot be sent as one path segment ("." or "..").
    static inline const QString invalidId = QStringLiteral("Ungueltige ID: ");

    // The page the browser shows at the end of a sign-in.
    static inline const QString completionTitle = QStringLiteral("Application Corvane");
    static inline const QString completionText =
        QStringLiteral("Die Anmeldung wurde abgeschlossen. Dieses Fenster kann jetzt geschlossen werden.");

    // Generic backend errors (English).
    static inline const QString backendStatusBefore = QStringLiteral("Backend request failed with status ");
    static inline const QString backendStatusAfter = QStringLiteral(".");
    static inline const QString unexpectedBackendResponse = QStringLiteral("Unexpected backend response.");

    // Build-time settings.
    static inline const QString requiredSettingBefore = QStringLiteral("Required env ");
    static inline const QString requiredSettingUnset = QStringLiteral(" is not configured.");
    static inline const QString requiredSettingNotInteger = QStringLiteral(" must be an integer.");

    // The workspace bootstrap sign-in's device id: host name, "-", user name, then the suffix.
    static inline const QString bootstrapDeviceIdSuffix = QStringLiteral("-local-client");
    static inline const QString bootstrapFallbackUser = QStringLiteral("user");

    // Log lines that others look for.
    static inline const QString logWorkspaceOrganizationFailed =
        QStringLiteral("[AuthSession] selectOrganizationForWorkspaceCorvaneId failed");
    static inline const QString logSignInFailed = QStringLiteral("[AuthSession] sign-in failed: ");
    static inline const QString logRestoreWithoutStore =
        QStringLiteral("[AuthSession] restoreSession could not read the protected store; starting signed out, the "
                       "stored session is kept");

    static QString connectionFailed(const QString &backendUrl)
    {
        return connectionFailedBefore + backendUrl + connectionFailedAfter;
    }
    static QString backendStatus(int status)
    {
        return backendStatusBefore + QString::number(status) + backendStatusAfter;
    }
};

} // namespace core
