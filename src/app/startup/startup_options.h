#pragma once

#include "app/startup/agent_port_setting.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class KeyValueStore;
class ProtectedStore;
class ProcessRunner;
} // namespace platform

namespace core {
class DeepLinkReceiver;
}

namespace app {

// What the start-up sequence hands to the services it builds. The defaults are the process's
// own (its stores and runner, the build's backend URL, port 9400); tests bring their own.
struct StartupOptions
{
    // Null: the process's stores and runner (platform/process_defaults.h).
    platform::KeyValueStore *keyValueStore = nullptr;
    platform::ProtectedStore *protectedStore = nullptr;
    std::shared_ptr<platform::ProcessRunner> processRunner;
    // The build's backend URL when absent.
    std::optional<QString> compiledBackendUrl;
    // Where deep links come from; required for the deep-link service (not owned, lives for
    // the whole process).
    core::DeepLinkReceiver *deepLinkReceiver = nullptr;
    // Brings the main window to the front (the tray service's window control).
    std::function<void()> showMainWindow;
    // The workspace agent's port; tests use 0.
    quint16 workspaceAgentPort = kDefaultWorkspaceAgentPort;
};

} // namespace app
