#include "engine/engine_native.h"

#include <QCoreApplication>

#include <dlfcn.h>

namespace engine {

void *loadLibraryByAbsolutePath(const std::string &path, std::string &error)
{
    // dlopen resolves a name with a slash against the current folder: only absolute paths.
    if (path.empty() || path.front() != '/') {
        error = "the app library path is not absolute: " + path;
        return nullptr;
    }
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *reason = dlerror();
        error = reason ? reason : "the app library could not be loaded";
    }
    return library;
}

void *librarySymbol(void *library, const char *name)
{
    return dlsym(library, name);
}

std::uintptr_t nativeWindowOf(QWidget *view)
{
    // No foreign parent window here: the host gets the view itself back through the engine.
    return reinterpret_cast<std::uintptr_t>(view);
}

void showEmbeddedView(QWidget *)
{
    // The view is shown with the host window the engine opens for it.
}

unsigned monitorDpi(std::uintptr_t)
{
    // Qt applies the screen's scale to logical pixels by itself.
    return 96;
}

void endHostLoop(QWidget *, int exitCode, void (*)())
{
    // Qt runs the loop here; the app tears itself down once it has ended.
    QCoreApplication::exit(exitCode);
}

void afterAppTeardown()
{
}

void forwardTopLevelMessage(std::uintptr_t, unsigned, std::uintptr_t, std::intptr_t)
{
    // The host window is Qt's own, so Qt sees its messages itself.
}

} // namespace engine
