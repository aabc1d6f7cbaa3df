#pragma once

#include <QString>

namespace remote {

// The workspace agent's log lines about its reports to the backend.
inline const QString kAgentHeartbeatFailedLog = QStringLiteral("[WorkspaceAgent] heartbeat failed");
inline const QString kAgentConfigFetchFailedLog = QStringLiteral("[WorkspaceAgent] config fetch failed");
inline const QString kAgentStatusReportFailedLog = QStringLiteral("[WorkspaceAgent] status report failed");
inline const QString kAgentOrganizationAutoSelectFailedLog =
    QStringLiteral("[WorkspaceAgent] organization auto-select from config failed");
inline const QString kAgentGatewaySyncFailedLog =
    QStringLiteral("[WorkspaceAgent] Workspace configuration sync failed");
inline const QString kAgentOverviewNotSyncedLog =
    QStringLiteral("[WorkspaceAgent] cloud overview URL not synced after retries (still ");

// What the heartbeat names as the agent's version: the agent kind, not the app's version.
inline const QString kAgentHeartbeatVersion = QStringLiteral("local-client");
inline const QString kWorkspaceAgentTokenHeader = QStringLiteral("X-Workspace-Agent-Token");

} // namespace remote
