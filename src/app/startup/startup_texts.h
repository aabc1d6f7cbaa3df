#pragma once

#include "remote/agent/agent_texts.h"

#include <QString>

namespace app {

// The start-up sequence's log lines; others look for them in the log.
struct StartupTexts
{
    static inline const QString logWorkspaceBootstrapFailed =
        QStringLiteral("[main] Workspace agent pre-UI bootstrap failed; StartupScreen may retry");
    static inline const QString logTrayInitFailed =
        QStringLiteral("[main] Tray icon init failed; continuing without system tray");
    static inline const QString logRegistrationFailed = QStringLiteral("[main] Service registration failed");
    static inline const QString logContextLoadFailed = QStringLiteral("[main] Workspace context could not be loaded");
    static inline const QString logBootstrapTokenNotDeleted =
        QStringLiteral("[main] Workspace bootstrap token file could not be deleted");
    static inline const QString &logAgentStartFailed = remote::kAgentStartFailedLog;
    static inline const QString logStartupFailed = QStringLiteral("[main] Start-up failed");

    static inline const QString bootstrapTokenFileName = QStringLiteral("workspace-bootstrap.token");
    // The stored setting of the workspace agent's port.
    static inline const QString workspaceAgentPortKey = QStringLiteral("workspace_agent_port");
};

} // namespace app
