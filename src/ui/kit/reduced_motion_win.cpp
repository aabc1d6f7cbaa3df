#include "ui/kit/reduced_motion.h"

#include <windows.h>

namespace ui {

std::optional<bool> readSystemReducedMotion()
{
    // "Show animations in Windows" off clears the client-area animation setting; that is the
    // user's request for less motion inside applications.
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0))
        return std::nullopt;
    return enabled == FALSE;
}

} // namespace ui
