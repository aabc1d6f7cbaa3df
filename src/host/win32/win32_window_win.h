#pragma once

#include "host/core/window_geometry.h"

#include <string>

#include <windows.h>

namespace host {

inline constexpr const wchar_t *kWindowClassName = L"ENGINE_HOST_WINDOW";
inline constexpr int kIconResourceId = 101;

// A per-monitor-DPI-aware top-level window with one child filling its client area, a title bar
// that follows the user's app theme, and an optional end of the message loop when destroyed.
class Win32Window
{
public:
    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // origin and size in logical pixels; scaled by the DPI of the nearest monitor.
    bool openWindow(const std::wstring &title, Point origin, Size size);
    bool revealWindow();
    void closeWindow();
    void setContent(HWND child);
    void setExitOnClose(bool exitOnClose);
    RECT clientArea() const;
    HWND windowHandle() const;

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void applyTitleBarTheme(HWND window);

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onWindowCreated();
    virtual void onWindowDestroyed();

private:
    bool m_exitOnClose = false;
    HWND m_window = nullptr;
    HWND m_content = nullptr;
};

} // namespace host
