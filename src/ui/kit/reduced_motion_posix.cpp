/*
 * Reports the setting as unknown, which leaves the default to the caller.
 */
#include "ui/kit/reduced_motion.h"

namespace ui {

std::optional<bool> readSystemReducedMotion()
{
    return std::nullopt;
}

} // namespace ui
