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

} // namespace engine
