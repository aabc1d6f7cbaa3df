#pragma once

#include <functional>

namespace platform {

// The one way the app ends itself (a second start that handed its link over, the self-update).
// It returns at once; the loop that runs the app ends with `exitCode` once control is back in
// it. Which loop that is only the engine knows: on Windows the host program runs its own
// message loop and Qt's never runs, so QCoreApplication::exit alone would do nothing there.
void exitApp(int exitCode);

// The entry point installs the engine's exit once; until then, and without an engine, the
// exit ends Qt's loop.
void installAppExit(std::function<void(int exitCode)> exit);

} // namespace platform
