#include "tooling/docker_desktop/docker_desktop_window.h"

namespace tooling {

bool activateDockerDesktopWindowsNatively()
{
    // No window calls of our own here: the PowerShell activation is started by name, as every
    // Windows program without a native counterpart is.
    return false;
}

} // namespace tooling
