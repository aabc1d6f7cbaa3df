/*
 * Reports neither a system setting nor a watcher, so PlatformBrightnessProvider relies on the
 * override variable and the sampled window colour.
 */
#include "ui/theme/brightness_provider.h"

namespace ui {

std::optional<Brightness> readSystemAppsBrightness()
{
    return std::nullopt;
}

std::unique_ptr<QObject> watchSystemBrightness(PlatformBrightnessProvider *)
{
    return nullptr;
}

} // namespace ui
