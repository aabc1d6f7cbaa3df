#include "host/core/host_startup.h"

namespace host {

int runHostStartup(HostPlatform &platform)
{
    // A console only when there is someone to read it: the parent's, or a fresh one for a
    // debugger session started from the desktop.
    if (!platform.attachToParentConsole() && platform.debuggerPresent())
        platform.openDebugConsole();

    platform.initializeCom();
    platform.registerForRestart();

    const EngineProject project =
        EngineProject::inExecutableFolder(platform.executableFolder(), platform.entryPointArguments());

    platform.setAppUserModelId(kAppUserModelId);

    std::unique_ptr<HostWindow> window = platform.createEngineWindow(project);
    if (!window || !window->openWindow(kMainWindowTitle, kMainWindowOrigin, kMainWindowSize)) {
        // COM stays initialised on this path; the process ends right away.
        window.reset();
        return 1;
    }

    window->setExitOnClose(true);
    const int exitCode = platform.runMessageLoop();

    platform.uninitializeCom();
    window.reset();
    return exitCode;
}

} // namespace host
