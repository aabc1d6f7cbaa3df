#pragma once

#include "core/core_texts.h"
#include "remote/config/config_texts.h"

#include <QString>

namespace remote {

// Stored names of this computer's registration. They keep their exact form: a renamed key
// would make every registered computer register anew after an update.
inline const QString kComputerIdKey = QStringLiteral("developer_computer_id");
// The agent token's name in the protected store, and the plain key under which an earlier
// installation kept it.
inline const QString kComputerAgentTokenKey = QStringLiteral("developer_computer_agent_token");
inline const QString kComputerRandomHostnameKey = QStringLiteral("developer_computer_random_hostname");
inline const QString &kComputerPublicHostnameKey = kPublicHostnameKey;
inline const QString &kComputerOverviewUrlKey = kOverviewUrlKey;
inline const QString kComputerDeviceIdKey = QStringLiteral("developer_computer_stable_device_id");

inline const QString &kDeviceIdSuffix = core::CoreTexts::bootstrapDeviceIdSuffix;

// Texts the remote-development section shows.
inline const QString kNoOrganizationSelected = QStringLiteral("Keine Organisation ausgewählt.");
inline const QString kComputerNotFoundMarker = QStringLiteral("Computer nicht gefunden");
inline const QString kStaleComputerRegistration =
    QStringLiteral("Die lokale Computer-Registrierung ist veraltet. Bitte Remote-Entwicklung erneut einrichten.");
inline const QString kRegistrationNotStored =
    QStringLiteral("Die Computer-Registrierung konnte nicht gespeichert werden.");
inline const QString kInvalidComputerId = QStringLiteral("Ungültige Computer-ID.");

// Log lines.
inline const QString kLogHeartbeatFailed = QStringLiteral("[DeveloperComputer] heartbeat failed");
inline const QString kLogAgentTokenReadFailed = QStringLiteral("[DeveloperComputer] agent token could not be read");
inline const QString kLogAgentTokenMigrationFailed =
    QStringLiteral("[DeveloperComputer] agent token could not be moved to the protected store");

} // namespace remote
