/*
 * Runs the shared start-up on the Windows platform and returns its exit code.
 */
#include "host/core/host_startup.h"
#include "host/win32/host_platform_win.h"

#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    host::WindowsHostPlatform platform;
    return host::runHostStartup(platform);
}
