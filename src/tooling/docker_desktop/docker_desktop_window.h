#pragma once

namespace tooling {

// Brings the windows of running Docker Desktop processes to the front with the system's own
// window calls. False where the platform has none, and the PowerShell command is used instead.
bool activateDockerDesktopWindowsNatively();

} // namespace tooling
