#pragma once
// What the engine needs of the operating system, one file per platform.

#include <cstdint>
#include <string>

class QWidget;

namespace engine {

// Loads a library by its absolute path only; null (and the reason in error) otherwise.
void *loadLibraryByAbsolutePath(const std::string &path, std::string &error);
void *librarySymbol(void *library, const char *name);

std::uintptr_t nativeWindowOf(QWidget *view);
// Before the view's first frame, once the host holds the window nativeWindowOf gave it.
void showEmbeddedView(QWidget *view);
unsigned monitorDpi(std::uintptr_t monitor);

// Ends the loop that runs the app with the exit code. Where the host runs the loop (Windows),
// its window is destroyed first, which releases the controller and so tears the app down;
// `tearDown` runs when there is no such window. Elsewhere Qt's loop ends and the teardown
// follows it (aboutToQuit).
void endHostLoop(QWidget *view, int exitCode, void (*tearDown)());
// Right after the app's teardown, while the application object still exists.
void afterAppTeardown();
// Hands a broadcast that reached the host's top-level window (a changed setting, colour or
// theme) to the app's native event filters, as Qt would had the window been its own.
void forwardTopLevelMessage(std::uintptr_t window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

} // namespace engine
