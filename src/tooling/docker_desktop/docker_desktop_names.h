#pragma once

#include <QString>

namespace tooling::docker_desktop_names {

// Docker Desktop's own settings file and keys, spelled as Docker Desktop reads them.
inline const QString settingsFileName = QStringLiteral("settings-store.json");
inline const QString displayedOnboardingKey = QStringLiteral("DisplayedOnboarding");
// Older Docker Desktop releases spell the key this way; set only where it already exists.
inline const QString displayedOnboardingLegacyKey = QStringLiteral("displayedOnboarding");
inline const QString wslIntegrationKey = QStringLiteral("EnableIntegrationWithDefaultWslDistro");

// Process names matched by the window activation (PowerShell's -like pattern).
inline const QString windowProcessPattern = QStringLiteral("*Docker Desktop*");

} // namespace tooling::docker_desktop_names
