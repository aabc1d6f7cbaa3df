#pragma once

#include "host/core/engine_project.h"
#include "host/core/window_geometry.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The host's main window as the start-up drives it.
class HostWindow
{
public:
    virtual ~HostWindow() = default;
    // Creates the window, the engine and its view; false when any of them could not be made.
    virtual bool openWindow(std::string_view title, Point origin, Size size) = 0;
    virtual void setExitOnClose(bool exitOnClose) = 0;
};

// The operating system as the start-up needs it. Each platform has one; tests record calls.
class HostPlatform
{
public:
    virtual ~HostPlatform() = default;
    virtual bool attachToParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual void openDebugConsole() = 0;
    virtual void initializeCom() = 0;
    virtual void registerForRestart() = 0;
    // Absolute, from the running executable's own path.
    virtual std::string executableFolder() = 0;
    virtual std::vector<std::string> entryPointArguments() = 0;
    virtual void setAppUserModelId(std::string_view id) = 0;
    virtual std::unique_ptr<HostWindow> createEngineWindow(const EngineProject &project) = 0;
    // Until the quit message; the exit code it carries.
    virtual int runMessageLoop() = 0;
    virtual void uninitializeCom() = 0;
};

inline constexpr std::string_view kMainWindowTitle = "Corvane App";
inline constexpr Point kMainWindowOrigin{10, 10};
inline constexpr Size kMainWindowSize{1280, 720};
inline constexpr std::string_view kAppUserModelId = "brisvale.CorvaneApp";

// The program's start, step by step; returns the exit code: the message loop's (0 when the
// window was closed; the app's own exit gives its code), 1 when the main window could not be
// created.
int runHostStartup(HostPlatform &platform);

} // namespace host
