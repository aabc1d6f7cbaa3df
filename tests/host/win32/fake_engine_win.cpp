// The engine's exports, for the host's tests: each call is written to the file named by
// FAKE_ENGINE_LOG. FAKE_ENGINE_DPI sets the monitor DPI, FAKE_ENGINE_NO_VIEW=1 makes a
// controller without a view. After the first frame it notes what the window looked like and
// asks the window to close, as a user would.
#include "engine/corvane_engine.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct CorvaneEngineController
{
    HWND view = nullptr;
};
struct CorvaneEnginePluginRegistrar
{
    std::string name;
};

namespace {

CorvaneEngineController g_controller;
CorvaneEnginePluginRegistrar g_registrars[4];
int g_registrarCount = 0;
CorvaneEngineFrameCallback g_frameCallback = nullptr;
void *g_frameData = nullptr;

void note(const std::string &line)
{
    const char *path = std::getenv("FAKE_ENGINE_LOG");
    if (!path)
        return;
    if (FILE *log = std::fopen(path, "ab")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

void CALLBACK firstFrame(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    const HWND top = GetAncestor(g_controller.view, GA_ROOT);
    note("visible-before-frame " + std::to_string(IsWindowVisible(top) ? 1 : 0));
    if (g_frameCallback) {
        const CorvaneEngineFrameCallback callback = g_frameCallback;
        g_frameCallback = nullptr;
        callback(g_frameData);
    }
    note("visible-after-frame " + std::to_string(IsWindowVisible(top) ? 1 : 0));
    RECT frame{};
    GetWindowRect(top, &frame);
    note("rect " + std::to_string(frame.left) + " " + std::to_string(frame.top) + " " + std::to_string(frame.right) +
         " " + std::to_string(frame.bottom));
    PostMessageW(top, WM_CLOSE, 0, 0);
}

} // namespace

extern "C" {

CorvaneEngineController *corvane_engine_create_view_controller(int width, int height,
                                                               const CorvaneEngineProject *project)
{
    note("create " + std::to_string(width) + "x" + std::to_string(height));
    note(std::string("library ") + project->appLibraryPath);
    for (int i = 0; i < project->argumentCount; ++i)
        note(std::string("arg ") + project->arguments[i]);
    const char *noView = std::getenv("FAKE_ENGINE_NO_VIEW");
    if (!(noView && std::string(noView) == "1"))
        g_controller.view = CreateWindowExW(0, L"STATIC", L"view", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
    return &g_controller;
}

CorvaneEngine *corvane_engine_controller_engine(CorvaneEngineController *controller)
{
    return reinterpret_cast<CorvaneEngine *>(controller);
}

CorvaneEngineView *corvane_engine_controller_view(CorvaneEngineController *controller)
{
    return reinterpret_cast<CorvaneEngineView *>(controller->view);
}

uintptr_t corvane_engine_view_window(CorvaneEngineView *view)
{
    return reinterpret_cast<uintptr_t>(view);
}

CorvaneEnginePluginRegistrar *corvane_engine_plugin_registrar(CorvaneEngine *, const char *name)
{
    note(std::string("registrar ") + name);
    g_registrars[g_registrarCount].name = name;
    return &g_registrars[g_registrarCount++ % 4];
}

void corvane_deep_link_plugin_register(CorvaneEnginePluginRegistrar *registrar)
{
    note("plugin deep-link " + registrar->name);
}

void corvane_url_opener_plugin_register(CorvaneEnginePluginRegistrar *registrar)
{
    note("plugin url-opener " + registrar->name);
}

void corvane_engine_set_next_frame_callback(CorvaneEngine *, CorvaneEngineFrameCallback callback, void *userData)
{
    g_frameCallback = callback;
    g_frameData = userData;
    SetTimer(nullptr, 0, 100, firstFrame);
}

void corvane_engine_reload_system_fonts(CorvaneEngine *)
{
    note("reload-fonts");
}

int corvane_engine_handle_top_level_message(CorvaneEngineController *, uintptr_t, unsigned, uintptr_t, intptr_t,
                                            intptr_t *)
{
    return 0;
}

void corvane_engine_force_redraw(CorvaneEngineController *)
{
    note("redraw");
}

unsigned corvane_engine_monitor_dpi(uintptr_t)
{
    const char *dpi = std::getenv("FAKE_ENGINE_DPI");
    return dpi ? static_cast<unsigned>(std::atoi(dpi)) : 96;
}

void corvane_engine_release_controller(CorvaneEngineController *controller)
{
    note("release");
    if (controller->view && IsWindow(controller->view))
        DestroyWindow(controller->view);
    controller->view = nullptr;
}

void corvane_engine_resync_output_streams(void)
{
    note("resync");
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        const bool registered = GetClassInfoExW(GetModuleHandleW(nullptr), L"ENGINE_HOST_WINDOW", &windowClass) != 0;
        note("class-registered-at-exit " + std::to_string(registered ? 1 : 0));
    }
    return TRUE;
}
