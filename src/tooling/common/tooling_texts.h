#pragma once

#include <QString>

namespace tooling::tooling_texts {

// The developer tooling's own texts: status texts that the screens map to their language and
// messages that other code matches on. Each is defined once, here; code and tests use the names.

// Status texts shared by the inspectors.
inline const QString toolStatusNotFound = QStringLiteral("Nicht gefunden");
inline const QString toolStatusNotInstalled = QStringLiteral("Nicht installiert");
inline const QString toolStatusInstalled = QStringLiteral("Installiert");
inline const QString toolStatusShellPathMissing = QStringLiteral("Shell-PATH fehlt");
// Followed by the installed version, an arrow and the available one, or by editor counts.
inline const QString toolStatusUpdatePrefix = QStringLiteral("Update verfügbar (");
inline const QString toolConfigureLabel = QStringLiteral("Konfigurieren");

// The catalog entry of nvm-windows.
inline const QString nvmInstallHint = QStringLiteral("Node Version Manager für Node.js und npm-basierte KI-Tools");
inline const QString nvmInstallLabel = QStringLiteral("nvm installieren");
inline const QString nvmPinnedInstalledNotActive = QStringLiteral("Version installiert, nicht aktiv");
inline const QString nvmPinnedVersionMissing = QStringLiteral("Node.js-Version fehlt");
inline const QString nvmManageVersionsLabel = QStringLiteral("Versionen verwalten");
inline const QString nvmSetUpPinnedLabel = QStringLiteral("Node.js 22.14.0 einrichten");
inline const QString nvmInfoText =
    QStringLiteral("Verwaltet Node.js-Versionen (Ziel: 22.14.0). Versionen können über das Zahnrad eingesehen werden.");

} // namespace tooling::tooling_texts
