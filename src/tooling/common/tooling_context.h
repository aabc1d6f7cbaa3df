#pragma once

#include <chrono>
#include <memory>

namespace platform {
class KeyValueStore;
class ProcessRunner;
} // namespace platform

namespace tooling {

// What every topic behind the developer workspace service shares: how processes are started,
// how long a probe is waited for, and where preferences are stored. The service owns it and
// hands it to each topic; no topic reaches into the service itself.
struct ToolingContext
{
    std::shared_ptr<platform::ProcessRunner> processRunner;
    // How long a probe or tool run is waited for before its process tree is ended.
    std::chrono::milliseconds probeTimeout{15000};
    // Null: the process-wide store, looked up when first needed.
    platform::KeyValueStore *keyValueStore = nullptr;

    platform::KeyValueStore &store() const;
};

} // namespace tooling
