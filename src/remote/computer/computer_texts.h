/*
 * Collects the user-facing German texts and the log prefixes of the computer registration,
 * including one text that is compared with backend messages.
 */
#pragma once

#include <QString>

namespace remote::computer_texts {

// Texts the remote-development section shows.
inline const QString noOrganizationSelected = QStringLiteral("Keine Organisation ausgewählt.");
// Searched for inside backend error messages to recognise an unknown computer, so it has to match
// the backend's wording and is not free to be rephrased.
inline const QString computerNotFoundMarker = QStringLiteral("Computer nicht gefunden");
inline const QString staleComputerRegistration =
    QStringLiteral("Die lokale Computer-Registrierung ist veraltet. Bitte Remote-Entwicklung erneut einrichten.");
inline const QString registrationNotStored =
    QStringLiteral("Die Computer-Registrierung konnte nicht gespeichert werden.");
// Raised while the heartbeat address is built, where reportHeartbeat catches and logs it.
inline const QString invalidComputerId = QStringLiteral("Ungültige Computer-ID.");

// Log lines.
inline const QString logHeartbeatFailed = QStringLiteral("[DeveloperComputer] heartbeat failed");
inline const QString logAgentTokenReadFailed = QStringLiteral("[DeveloperComputer] agent token could not be read");
// Also logged when the token of a fresh registration cannot be written.
inline const QString logAgentTokenMigrationFailed =
    QStringLiteral("[DeveloperComputer] agent token could not be moved to the protected store");

} // namespace remote::computer_texts
