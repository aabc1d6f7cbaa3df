#pragma once
// The user-interface engine as the host program sees it: a plain C interface, one function per
// role, so that the host neither links Qt nor depends on how the engine is built. The engine
// loads the app library named in the project and runs its entry point; the host only hands over
// the project and its own window.

#include <stdint.h>

#if defined(_WIN32)
#if defined(CORVANE_ENGINE_BUILDING)
#define CORVANE_ENGINE_API __declspec(dllexport)
#else
#define CORVANE_ENGINE_API __declspec(dllimport)
#endif
#else
#define CORVANE_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneEngineController CorvaneEngineController;
typedef struct CorvaneEngine CorvaneEngine;
typedef struct CorvaneEngineView CorvaneEngineView;
typedef struct CorvaneEnginePluginRegistrar CorvaneEnginePluginRegistrar;

// What the engine loads; every string is UTF-8 and stays valid for the call only.
typedef struct CorvaneEngineProject
{
    const char *assetsPath;
    const char *icuDataPath;
    const char *appLibraryPath;
    int argumentCount;
    const char *const *arguments;
} CorvaneEngineProject;

typedef void (*CorvaneEngineFrameCallback)(void *userData);
typedef void (*CorvaneEnginePluginRegistration)(CorvaneEnginePluginRegistrar *registrar);

// A controller that owns the engine and its view, sized in physical pixels. Never null: a
// controller whose engine or view could not be created answers null to the two getters below.
CORVANE_ENGINE_API CorvaneEngineController *corvane_engine_create_view_controller(int width, int height,
                                                                                  const CorvaneEngineProject *project);
CORVANE_ENGINE_API CorvaneEngine *corvane_engine_controller_engine(CorvaneEngineController *controller);
CORVANE_ENGINE_API CorvaneEngineView *corvane_engine_controller_view(CorvaneEngineController *controller);
// The native window of the view: an HWND on Windows; elsewhere the engine's own handle.
CORVANE_ENGINE_API uintptr_t corvane_engine_view_window(CorvaneEngineView *view);
CORVANE_ENGINE_API CorvaneEnginePluginRegistrar *corvane_engine_plugin_registrar(CorvaneEngine *engine,
                                                                                 const char *registrarName);
// The callback runs once, after the next frame has been drawn.
CORVANE_ENGINE_API void corvane_engine_set_next_frame_callback(CorvaneEngine *engine,
                                                               CorvaneEngineFrameCallback callback, void *userData);
CORVANE_ENGINE_API void corvane_engine_reload_system_fonts(CorvaneEngine *engine);
// Non-zero when the engine handled a message of the top-level window; its answer in *result.
CORVANE_ENGINE_API int corvane_engine_handle_top_level_message(CorvaneEngineController *controller, uintptr_t window,
                                                               unsigned message, uintptr_t wparam, intptr_t lparam,
                                                               intptr_t *result);
CORVANE_ENGINE_API void corvane_engine_force_redraw(CorvaneEngineController *controller);
// The DPI of a monitor (96 = 100 %); 96 when the monitor is unknown.
CORVANE_ENGINE_API unsigned corvane_engine_monitor_dpi(uintptr_t monitor);
CORVANE_ENGINE_API void corvane_engine_release_controller(CorvaneEngineController *controller);
// Re-attaches the engine's own output streams after the process's standard streams moved.
CORVANE_ENGINE_API void corvane_engine_resync_output_streams(void);

// The native plug-ins the host registers, in this order, with the registrar of their name.
#define CORVANE_DEEP_LINK_PLUGIN_REGISTRAR "CorvaneDeepLinkPlugin"
#define CORVANE_URL_OPENER_PLUGIN_REGISTRAR "CorvaneUrlOpenerPlugin"
CORVANE_ENGINE_API void corvane_deep_link_plugin_register(CorvaneEnginePluginRegistrar *registrar);
CORVANE_ENGINE_API void corvane_url_opener_plugin_register(CorvaneEnginePluginRegistrar *registrar);

// Where there is no native top-level window for the host to own (everywhere but Windows), the
// engine makes it: a top-level window holding the view, hidden until revealed.
CORVANE_ENGINE_API int corvane_engine_open_host_window(CorvaneEngineController *controller, const char *title, int x,
                                                       int y, int width, int height);
CORVANE_ENGINE_API int corvane_engine_reveal_host_window(CorvaneEngineController *controller);
CORVANE_ENGINE_API void corvane_engine_set_exit_on_close(CorvaneEngineController *controller, int exitOnClose);
// Runs the engine's event loop until the host window is closed; the loop's exit code.
CORVANE_ENGINE_API int corvane_engine_run_event_loop(void);

#ifdef __cplusplus
}
#endif
