#pragma once

#include <QString>

namespace app::startup_names {

// The stored setting of the workspace agent's port.
inline const QString workspaceAgentPortKey = QStringLiteral("workspace_agent_port");

} // namespace app::startup_names
