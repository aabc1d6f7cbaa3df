#pragma once

#include "platform/process_runner.h"
#include "tooling/common/tooling_context.h"
#include "tooling/desktop_apps/desktop_app_locator.h"
#include "tooling/nvm/nvm_windows.h"
#include "tooling/resolve/executable_resolver.h"

#include <chrono>
#include <memory>

// The topics behind the developer workspace service, wired the way the service wires them,
// for tests of a topic's own operations.
struct ToolingTopics
{
    explicit ToolingTopics(std::shared_ptr<platform::ProcessRunner> runner,
                           std::chrono::milliseconds probeTimeout = std::chrono::milliseconds(15000))
        : context{std::move(runner), probeTimeout, nullptr}
    {
    }

    tooling::ToolingContext context;
    tooling::ExecutableResolver resolve{context};
    tooling::DesktopAppLocator desktopApps{context, resolve};
    tooling::NvmWindows nvm{context, resolve};
};
