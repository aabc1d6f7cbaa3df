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

// The app's life as the engine and the app share it. The engine fills in exitApp before the
// call; the entry point fills in tearDown.
typedef struct CorvaneAppLifecycle
{
    // Ends the loop that runs the app with the exit code, once control is back in that loop (so
    // it may be called before the loop runs, or from deep inside a service): the host's message
    // loop on Windows, Qt's elsewhere. The host window goes first, which tears the app down.
    void (*exitApp)(int exitCode);
    // Ends the app while its application object still exists: the root view, then the
    // services in reverse order of registration. Runs once; later calls do nothing. The engine
    // calls it when the host window is destroyed, before the host's loop ends.
    void (*tearDown)(void);
} CorvaneAppLifecycle;

// Receives the entry-point arguments (UTF-8, without the program name), creates the application
// object, starts the start-up sequence on its event loop and returns the root view (a QWidget),
// or null when there is none. The engine runs the loop; the lifecycle lives for the process.
typedef void *(*CorvaneAppEntryPoint)(int argumentCount, const char *const *arguments, CorvaneAppLifecycle *lifecycle);

#ifdef __cplusplus
}
#endif
