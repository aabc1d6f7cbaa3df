#pragma once
// The app library's one entry point, as the engine looks it up by name after loading the
// library from the host's "data" folder.

#if defined(_WIN32)
#define CORVANE_APP_EXPORT __declspec(dllexport)
#else
#define CORVANE_APP_EXPORT __attribute__((visibility("default")))
#endif

#define CORVANE_APP_ENTRY_POINT_NAME "corvane_app_main"

#ifdef __cplusplus
extern "C" {
#endif

// Receives the entry-point arguments (UTF-8, without the program name), creates the application
// object, starts the start-up sequence on its event loop and returns the root view (a QWidget),
// or null when there is none. The engine runs the loop.
typedef void *(*CorvaneAppEntryPoint)(int argumentCount, const char *const *arguments);

#ifdef __cplusplus
}
#endif
