#pragma once

#include <QString>

namespace remote::agent_reports_names {

// What the heartbeat names as the agent's version: the agent kind, not the app's version.
inline const QString heartbeatVersion = QStringLiteral("local-client");
inline const QString workspaceAgentTokenHeader = QStringLiteral("X-Workspace-Agent-Token");

} // namespace remote::agent_reports_names
