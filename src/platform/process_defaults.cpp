/*
 * Holds one ProcessDefaults for the whole process: installing or clearing replaces it as a unit,
 * and each getter checks its own member on every call, throwing while that is null.
 */
#include "platform/process_defaults.h"

#include "platform/app_error.h"

namespace platform {

namespace {

ProcessDefaults &installed()
{
    static ProcessDefaults defaults;
    return defaults;
}

[[noreturn]] void notInstalled(const char *what)
{
    throw AppError(QStringLiteral("The process-wide %1 was used before the start-up sequence created it")
                       .arg(QLatin1String(what)));
}

} // namespace

KeyValueStore &defaultKeyValueStore()
{
    if (!installed().keyValueStore)
        notInstalled("key-value store");
    return *installed().keyValueStore;
}

ProtectedStore &defaultProtectedStore()
{
    if (!installed().protectedStore)
        notInstalled("protected store");
    return *installed().protectedStore;
}

std::shared_ptr<ProcessRunner> defaultProcessRunner()
{
    if (!installed().processRunner)
        notInstalled("process runner");
    // Callers share ownership, so a runner in use survives clearProcessDefaults; the stores are
    // plain references that nothing here keeps alive.
    return installed().processRunner;
}

void installProcessDefaults(ProcessDefaults defaults)
{
    installed() = std::move(defaults);
}

void clearProcessDefaults()
{
    installed() = ProcessDefaults{};
}

} // namespace platform
