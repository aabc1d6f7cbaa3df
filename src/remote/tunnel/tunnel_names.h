#pragma once

#include <QString>

namespace remote::tunnel_names {

// The backend's tunnel endpoint and the header that carries the developer computer's token; the
// backend knows them by these exact names. A workspace agent sends its own token under
// agent_reports_names::workspaceAgentTokenHeader, the header its reports use as well.
inline const QString tunnelPath = QStringLiteral("/remote-development-tunnel");
inline const QString computerAgentTokenHeader = QStringLiteral("X-Computer-Agent-Token");

} // namespace remote::tunnel_names
