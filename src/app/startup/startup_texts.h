/*
 * Log texts of the start-up steps, kept as shared constants so that the code that logs a line and
 * whatever searches for it use the same wording.
 */
#pragma once

#include "remote/agent/agent_texts.h"

#include <QString>

namespace app::startup_texts {

// The start-up sequence's log lines; others look for them in the log.
inline const QString logWorkspaceBootstrapFailed =
    QStringLiteral("[main] Workspace agent pre-UI bootstrap failed; StartupScreen may retry");
inline const QString logTrayInitFailed = QStringLiteral("[main] Tray icon init failed; continuing without system tray");
inline const QString logRegistrationFailed = QStringLiteral("[main] Service registration failed");
inline const QString logContextLoadFailed = QStringLiteral("[main] Workspace context could not be loaded");
inline const QString logBootstrapTokenNotDeleted =
    QStringLiteral("[main] Workspace bootstrap token file could not be deleted");
// A reference rather than a second literal: the wording is defined once among the agent's texts,
// and a change there shows here too.
inline const QString &logAgentStartFailed = remote::agent_texts::agentStartFailedLog;
inline const QString logStartupFailed = QStringLiteral("[main] Start-up failed");

} // namespace app::startup_texts
