/*
 * Win32 versions of the start-up's steps. The class holds no state of its own: the arguments and
 * the executable's folder are read from the system at each call, and the caller owns the window it
 * gets.
 */
#pragma once

#include "host/core/host_startup.h"

namespace host {

class WindowsHostPlatform : public HostPlatform
{
public:
    bool attachToParentConsole() override;
    bool debuggerPresent() override;
    void openDebugConsole() override;
    void initializeCom() override;
    void registerForRestart() override;
    std::string executableFolder() override;
    std::vector<std::string> entryPointArguments() override;
    void setAppUserModelId(std::string_view id) override;
    std::unique_ptr<HostWindow> createEngineWindow(const EngineProject &project) override;
    int runMessageLoop() override;
    void uninitializeCom() override;
};

} // namespace host
