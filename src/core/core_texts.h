#pragma once

#include <QString>

namespace core::core_texts {

// The texts of the app core that leave it: shown to the developer, matched by other code or
// looked for in the log. Each is defined here once; code and tests use these names.

// Service texts (German, as the screens show them).
inline const QString connectionFailedBefore = QStringLiteral("Die Verbindung zum Backend unter ");
inline const QString connectionFailedAfter = QStringLiteral(" konnte nicht hergestellt werden.");
inline const QString sessionExpired = QStringLiteral("Die Authentik-Session ist abgelaufen.");
// A request whose session was signed out while it waited.
inline const QString signedOut = QStringLiteral("Die Sitzung wurde abgemeldet.");
inline const QString browserNotOpened = QStringLiteral("Der Authentik-Login konnte nicht im Browser geoeffnet werden.");
inline const QString signInNotConfirmed = QStringLiteral("Der Authentik-Login wurde nicht bestaetigt.");
inline const QString tokenAnswerWithoutJwt = QStringLiteral("OIDC-Tokenantwort ohne JWT.");
inline const QString projectIdMissing = QStringLiteral("Projekt-ID fehlt.");
inline const QString remoteDevelopmentSessionFailed =
    QStringLiteral("Remote-Entwicklungs-Session konnte nicht erstellt werden.");
// An id that cannot be sent as one path segment ("." or "..").
inline const QString invalidId = QStringLiteral("Ungueltige ID: ");

// The page the browser shows at the end of a sign-in.
inline const QString completionTitle = QStringLiteral("Application Corvane");
inline const QString completionText =
    QStringLiteral("Die Anmeldung wurde abgeschlossen. Dieses Fenster kann jetzt geschlossen werden.");

// Generic backend errors (English).
inline const QString backendStatusBefore = QStringLiteral("Backend request failed with status ");
inline const QString backendStatusAfter = QStringLiteral(".");
inline const QString unexpectedBackendResponse = QStringLiteral("Unexpected backend response.");

// Build-time settings.
inline const QString requiredSettingBefore = QStringLiteral("Required env ");
inline const QString requiredSettingUnset = QStringLiteral(" is not configured.");
inline const QString requiredSettingNotInteger = QStringLiteral(" must be an integer.");

// Log lines that others look for.
inline const QString logWorkspaceOrganizationFailed =
    QStringLiteral("[AuthSession] selectOrganizationForWorkspaceCorvaneId failed");
inline const QString logSignInFailed = QStringLiteral("[AuthSession] sign-in failed: ");
inline const QString logRestoreWithoutStore =
    QStringLiteral("[AuthSession] restoreSession could not read the protected store; starting signed out, the "
                   "stored session is kept");

} // namespace core::core_texts
