#pragma once

#include <QString>

namespace ui::RemoteDevelopmentTexts {

// The system's own texts of the section; other code and the developers' muscle memory match on
// them, so they stay German in every language.
inline const QString changeFailedPrefix = QStringLiteral("Remote-Entwicklung konnte nicht geändert werden: ");
inline const QString codeServerStartFailedPrefix = QStringLiteral("Code-Server konnte nicht gestartet werden: ");
inline const QString overviewLabel = QStringLiteral("Remote-Startseite");
inline const QString notInstalled = QStringLiteral("Nicht installiert");
inline const QString notChecked = QStringLiteral("Nicht geprüft");

// The statuses that stand in for a tool the snapshot does not list.
inline const QString codeServerName = QStringLiteral("Code-Server");
inline const QString codeServerExecutable = QStringLiteral("code-server");
inline const QString codeServerInstallLabel = QStringLiteral("Code-Server installieren");
inline const QString codeServerInstallHint =
    QStringLiteral("Startet VS Code im Browser für die lokale Remote-Entwicklung pro Projekt");
inline const QString extensionName = QStringLiteral("Application Corvane Extension");
inline const QString extensionExecutable = QStringLiteral("application-corvane-extension");
inline const QString extensionInstallLabel = QStringLiteral("Extension installieren");
inline const QString extensionInstallHint =
    QStringLiteral("VS-Code-Extension für Projekt-Workflows in VS Code, Cursor, Antigravity und Code-Server");

// Log lines.
inline const QString logStopFailed = QStringLiteral("[RemoteDevelopment] stopping a code server failed");
inline const QString logOperationFailed = QStringLiteral("[RemoteDevelopment] enabling or disabling failed");
inline const QString logOverviewUrlFailed = QStringLiteral("[RemoteDevelopment] overview address unavailable");
inline const QString logFlowFailed = QStringLiteral("[RemoteDevelopment] section action failed");

} // namespace ui::RemoteDevelopmentTexts
