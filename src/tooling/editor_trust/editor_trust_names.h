#pragma once

#include <QString>

namespace tooling::editor_trust_names {

// The editors' own setting keys that turn workspace trust off, and where an editor keeps its
// user settings below its settings folder. The editors define these names; the desktop editors
// and code-server's profile get the same keys.
inline const QString trustEnabledKey = QStringLiteral("security.workspace.trust.enabled");
inline const QString trustStartupPromptKey = QStringLiteral("security.workspace.trust.startupPrompt");
inline const QString trustEmptyWindowKey = QStringLiteral("security.workspace.trust.emptyWindow");
inline const QString userFolder = QStringLiteral("User");
inline const QString settingsFile = QStringLiteral("settings.json");

} // namespace tooling::editor_trust_names
