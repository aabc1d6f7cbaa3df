#pragma once

#include <QString>

namespace tooling {

// The developer tooling's own texts: status texts that the screens map to their language and
// messages that other code matches on. Each is defined once, here; code and tests use the names.

// Status texts shared by the inspectors.
inline const QString kToolStatusNotFound = QStringLiteral("Nicht gefunden");
inline const QString kToolStatusNotInstalled = QStringLiteral("Nicht installiert");
inline const QString kToolStatusInstalled = QStringLiteral("Installiert");
inline const QString kToolStatusShellPathMissing = QStringLiteral("Shell-PATH fehlt");
// Followed by the installed version, an arrow and the available one, or by editor counts.
inline const QString kToolStatusUpdatePrefix = QStringLiteral("Update verfügbar (");
inline const QString kToolConfigureLabel = QStringLiteral("Konfigurieren");

// The catalog entry of nvm-windows.
inline const QString kNvmInstallHint = QStringLiteral("Node Version Manager für Node.js und npm-basierte KI-Tools");
inline const QString kNvmInstallLabel = QStringLiteral("nvm installieren");
inline const QString kNvmPinnedInstalledNotActive = QStringLiteral("Version installiert, nicht aktiv");
inline const QString kNvmPinnedVersionMissing = QStringLiteral("Node.js-Version fehlt");
inline const QString kNvmManageVersionsLabel = QStringLiteral("Versionen verwalten");
inline const QString kNvmSetUpPinnedLabel = QStringLiteral("Node.js 22.14.0 einrichten");
inline const QString kNvmInfoText =
    QStringLiteral("Verwaltet Node.js-Versionen (Ziel: 22.14.0). Versionen können über das Zahnrad eingesehen werden.");

} // namespace tooling
