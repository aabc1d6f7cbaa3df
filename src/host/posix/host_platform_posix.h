#pragma once

#include "host/core/host_startup.h"

namespace host {

// Linux and other POSIX systems: there is no console to attach, no COM and no restart
// registration, so those steps do nothing; the engine makes the top-level window.
class PosixHostPlatform : public HostPlatform
{
public:
    PosixHostPlatform(int argc, char **argv);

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

private:
    std::vector<std::string> m_arguments;
};

} // namespace host
