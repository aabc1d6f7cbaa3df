#pragma once

#include "remote/config/config_names.h"

#include <QtGlobal>

namespace platform {
class KeyValueStore;
}

namespace app {

inline constexpr quint16 kDefaultWorkspaceAgentPort = remote::config_names::workspaceAgentPort;

// The workspace agent's port: the stored setting "workspace_agent_port" when it holds a
// port number (1 to 65535, decimal digits only), else 9400. The tunnel replays against the
// same port, so a value the agent could not listen on falls back rather than half-working.
quint16 workspaceAgentPortSetting(const platform::KeyValueStore &store);

} // namespace app
