#pragma once

#include "engine/corvane_engine.h"
#include "host/core/engine_project.h"
#include "host/win32/win32_window_win.h"

#include <vector>

namespace host {

// The main window: the engine's view as its only child, shown once the engine drew a frame.
class EngineWindow : public Win32Window
{
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onWindowCreated() override;
    void onWindowDestroyed() override;

private:
    EngineProject m_project;
    CorvaneEngineController *m_controller = nullptr;
};

} // namespace host
