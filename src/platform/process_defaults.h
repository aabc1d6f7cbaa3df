#pragma once

#include <memory>

namespace platform {

class KeyValueStore;
class ProtectedStore;
class ProcessRunner;

// The real stores and process runner of this process. The start-up sequence creates them once
// and installs them here; a service whose Options leave one of them empty falls back to these.
// Tests pass their own through Options and never install anything.
struct ProcessDefaults
{
    KeyValueStore *keyValueStore = nullptr;
    ProtectedStore *protectedStore = nullptr;
    std::shared_ptr<ProcessRunner> processRunner;
};

// Throws AppError for a dependency that was asked for before the start-up sequence installed it,
// so a forgotten Options field in a test fails loudly instead of touching the user's real files.
KeyValueStore &defaultKeyValueStore();
ProtectedStore &defaultProtectedStore();
std::shared_ptr<ProcessRunner> defaultProcessRunner();

void installProcessDefaults(ProcessDefaults defaults);
// For the tests of this mechanism only.
void clearProcessDefaults();

} // namespace platform
