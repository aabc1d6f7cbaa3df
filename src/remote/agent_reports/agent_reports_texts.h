/*
 * Holds fixed log messages as inline constants, so the source files that include them share one
 * object for each; the error detail is added where the message is logged.
 */
#pragma once

#include <QString>

namespace remote::agent_reports_texts {

// The workspace agent's log lines about its reports to the backend.
inline const QString agentHeartbeatFailedLog = QStringLiteral("[WorkspaceAgent] heartbeat failed");
inline const QString agentConfigFetchFailedLog = QStringLiteral("[WorkspaceAgent] config fetch failed");
inline const QString agentStatusReportFailedLog = QStringLiteral("[WorkspaceAgent] status report failed");
inline const QString agentOrganizationAutoSelectFailedLog =
    QStringLiteral("[WorkspaceAgent] organization auto-select from config failed");
inline const QString agentGatewaySyncFailedLog = QStringLiteral("[WorkspaceAgent] Workspace configuration sync failed");
// Ends inside an open parenthesis: the caller appends the current overview URL and the closing
// ")".
inline const QString agentOverviewNotSyncedLog =
    QStringLiteral("[WorkspaceAgent] cloud overview URL not synced after retries (still ");

} // namespace remote::agent_reports_texts
