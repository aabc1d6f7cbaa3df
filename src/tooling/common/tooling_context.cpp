/*
 * Picks a topic's key-value store: its own pointer if set, else the process-wide one.
 */
#include "tooling/common/tooling_context.h"

#include "platform/process_defaults.h"

namespace tooling {

platform::KeyValueStore &ToolingContext::store() const
{
    return keyValueStore ? *keyValueStore : platform::defaultKeyValueStore();
}

} // namespace tooling
