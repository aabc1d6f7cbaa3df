/*
 * Uses the context's own key-value store, else the platform default.
 */
#include "tooling/tooling_context.h"

#include "platform/process_defaults.h"

platform::KeyValueStore &ToolingContext::store() const
{
    return keyValueStore ? *keyValueStore : platform::defaultKeyValueStore();
}
