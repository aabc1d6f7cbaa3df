/*
 * Puts the engine's view inside the Win32 window. The base class creates the window and calls
 * onWindowCreated, which builds the controller, registers the plug-ins and installs the view as
 * content; the window stays hidden until the frame callback reveals it. While a controller exists,
 * the engine is offered a message before the base class handles it.
 */
#include "host/win32/engine_window_win.h"

#include "host/engine_plugins.h"

namespace host {

EngineWindow::EngineWindow(EngineProject project)
    : m_project(std::move(project))
{
}

// Once ~Win32Window runs closeWindow, virtual calls no longer reach this class, so the controller
// has to be released here.
EngineWindow::~EngineWindow()
{
    if (m_controller) {
        CorvaneEngineController *controller = m_controller;
        // Cleared before the release, so that a message arriving during it finds no controller in
        // handleMessage.
        m_controller = nullptr;
        corvane_engine_release_controller(controller);
    }
}

bool EngineWindow::onWindowCreated()
{
    if (!Win32Window::onWindowCreated())
        return false;

    const RECT frame = clientArea();
    std::vector<const char *> arguments;
    arguments.reserve(m_project.entryPointArguments.size());
    for (const std::string &argument : m_project.entryPointArguments)
        arguments.push_back(argument.c_str());
    const CorvaneEngineProject project{m_project.assetsPath.c_str(), m_project.icuDataPath.c_str(),
                                       m_project.appLibraryPath.c_str(), static_cast<int>(arguments.size()),
                                       arguments.data()};
    CorvaneEngineController *controller =
        corvane_engine_create_view_controller(frame.right - frame.left, frame.bottom - frame.top, &project);
    if (m_controller)
        corvane_engine_release_controller(m_controller);
    m_controller = controller;

    CorvaneEngine *engine = corvane_engine_controller_engine(m_controller);
    CorvaneEngineView *view = corvane_engine_controller_view(m_controller);
    if (!engine || !view)
        return false;

    registerPlugins(engine);
    setContent(reinterpret_cast<HWND>(corvane_engine_view_window(view)));
    // Set before the forced redraw, so that the frame it brings can reveal the window.
    corvane_engine_set_next_frame_callback(
        engine, [](void *self) { static_cast<EngineWindow *>(self)->revealWindow(); }, this);
    corvane_engine_force_redraw(m_controller);
    return true;
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages sent while CreateWindowExW runs come before the controller exists and go to the
    // base class.
    if (m_controller) {
        intptr_t result = 0;
        if (corvane_engine_handle_top_level_message(m_controller, reinterpret_cast<uintptr_t>(window), message,
                                                    static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam),
                                                    &result))
            return static_cast<LRESULT>(result);
    }
    if (message == WM_FONTCHANGE && m_controller)
        corvane_engine_reload_system_fonts(corvane_engine_controller_engine(m_controller));
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

// Can run twice for one window, from closeWindow and again from WM_DESTROY; the null check makes
// the second call do nothing.
void EngineWindow::onWindowDestroyed()
{
    if (m_controller) {
        CorvaneEngineController *controller = m_controller;
        m_controller = nullptr;
        corvane_engine_release_controller(controller);
    }
}

} // namespace host
