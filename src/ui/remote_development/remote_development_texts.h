#pragma once

#include "remote/agent_projects/agent_projects_texts.h"
#include "tooling/catalog/catalog_texts.h"

#include <QString>

namespace ui::remote_development_texts {

// The system's own texts of the section; other code and the developers' muscle memory match on
// them, so they stay German in every language.
inline const QString changeFailedPrefix = QStringLiteral("Remote-Entwicklung konnte nicht geändert werden: ");
inline const QString codeServerStartFailedPrefix = QStringLiteral("Code-Server konnte nicht gestartet werden: ");
inline const QString overviewLabel = QStringLiteral("Remote-Startseite");
inline const QString &notInstalled = tooling::catalog_texts::notInstalled;
inline const QString &notChecked = tooling::catalog_texts::notChecked;

// The statuses that stand in for a tool the snapshot does not list.
inline const QString &codeServerName = remote::agent_projects_texts::codeServerToolLabel;
inline const QString &codeServerInstallLabel = tooling::catalog_texts::codeServerInstallLabel;
inline const QString &codeServerInstallHint = tooling::catalog_texts::codeServerPlaceholderHint;
inline const QString &extensionName = tooling::catalog_texts::extensionName;
inline const QString &extensionInstallLabel = tooling::catalog_texts::extensionInstallLabel;
inline const QString &extensionInstallHint = tooling::catalog_texts::extensionPlaceholderHint;

// Log lines.
inline const QString logStopFailed = QStringLiteral("[RemoteDevelopment] stopping a code server failed");
inline const QString logOperationFailed = QStringLiteral("[RemoteDevelopment] enabling or disabling failed");
inline const QString logOverviewUrlFailed = QStringLiteral("[RemoteDevelopment] overview address unavailable");
inline const QString logFlowFailed = QStringLiteral("[RemoteDevelopment] section action failed");

} // namespace ui::remote_development_texts
