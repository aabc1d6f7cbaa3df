/*
 * Wraps a top-level Win32 window in an object. openWindow registers the shared window class when
 * needed, scales the bounds and creates the window hidden; WM_NCCREATE ties the handle to the
 * object, and windowProcedure then passes later messages to the virtual handleMessage. Subclasses
 * hook in through onWindowCreated and onWindowDestroyed. A count of live objects decides when the
 * window class is unregistered.
 */
#include "host/win32/win32_window_win.h"

#include "engine/corvane_engine.h"

#include <dwmapi.h>

namespace host {

namespace {

// Counts Win32Window objects, whether or not they have a window open.
int g_liveWindowObjects = 0;

// Whether ENGINE_HOST_WINDOW is registered with the system.
struct WindowClassRegistry
{
    static bool registered;

    static void ensureRegistered()
    {
        if (registered)
            return;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = Win32Window::windowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResourceId));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClassName;
        RegisterClassExW(&windowClass);
        registered = true;
    }

    static void unregister()
    {
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
        // Cleared so that a later openWindow registers the class again.
        registered = false;
    }
};

bool WindowClassRegistry::registered = false;

constexpr DWORD kImmersiveDarkModeAttribute = 20;

} // namespace

Win32Window::Win32Window()
{
    ++g_liveWindowObjects;
}

Win32Window::~Win32Window()
{
    // Counted down first, so that closeWindow sees zero for the last object and unregisters the
    // class.
    --g_liveWindowObjects;
    closeWindow();
}

bool Win32Window::openWindow(const std::wstring &title, Point origin, Size size)
{
    closeWindow();
    WindowClassRegistry::ensureRegistered();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // An origin outside every screen still yields the nearest monitor, and so a DPI to scale by.
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const unsigned dpi = corvane_engine_monitor_dpi(reinterpret_cast<uintptr_t>(monitor));
    // At 144 DPI, 1280 x 720 at (10, 10) becomes 1920 x 1080 at (15, 15).
    const Bounds bounds = scaledWindowBounds(origin, size, dpi);

    // The last argument comes back in WM_NCCREATE, where m_window is set, so the handle is stored
    // before this call returns. The style lacks WS_VISIBLE, which keeps the window hidden until
    // revealWindow.
    const HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, bounds.x, bounds.y,
                                        bounds.width, bounds.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    // If this is false the window still exists; closeWindow or the destructor removes it.
    return onWindowCreated();
}

bool Win32Window::revealWindow()
{
    // ShowWindow tells whether the window was visible before, so the first reveal returns false.
    return ShowWindow(m_window, SW_SHOWNORMAL) != 0;
}

void Win32Window::closeWindow()
{
    // Lets a subclass release its resources while the window still exists. DestroyWindow then
    // sends WM_DESTROY, which calls the hook again, so overrides must bear a second call.
    onWindowDestroyed();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    // Comes after DestroyWindow because Windows refuses to unregister a class that still has a
    // window.
    if (g_liveWindowObjects == 0)
        WindowClassRegistry::unregister();
}

void Win32Window::setContent(HWND child)
{
    m_content = child;
    // A child's position is relative to its parent, so the parent is set before the move.
    SetParent(child, m_window);
    const RECT frame = clientArea();
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child);
}

void Win32Window::setExitOnClose(bool exitOnClose)
{
    m_exitOnClose = exitOnClose;
}

RECT Win32Window::clientArea() const
{
    RECT frame{};
    GetClientRect(m_window, &frame);
    return frame;
}

HWND Win32Window::windowHandle() const
{
    return m_window;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (HMODULE user32 = LoadLibraryW(L"User32.dll")) {
            using EnableScaling = BOOL(WINAPI *)(HWND);
            // Looked up at run time because older Windows lacks this function, and a direct import
            // would keep the program from starting there.
            if (auto enable = reinterpret_cast<EnableScaling>(
                    reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
                enable(window);
            FreeLibrary(user32);
        }
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // The object may be gone by the time stray messages arrive for this handle.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // self was read before the slot was cleared, so this message still reaches the object.
        if (self)
            return self->handleMessage(window, message, wparam, lparam);
    }
    if (self)
        return self->handleMessage(window, message, wparam, lparam);
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, have no object yet.
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The handle is about to become invalid; null keeps a later closeWindow from destroying it
        // again.
        m_window = nullptr;
        onWindowDestroyed();
        if (g_liveWindowObjects == 0)
            WindowClassRegistry::unregister();
        if (m_exitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        // The suggested rectangle is already scaled for the new DPI. A change of size brings
        // WM_SIZE, which refits the content.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_content) {
            const RECT frame = clientArea();
            MoveWindow(m_content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Moves keyboard focus to the child, so that keys go to it rather than to the frame.
        if (m_content)
            SetFocus(m_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::onWindowCreated()
{
    return true;
}

void Win32Window::onWindowDestroyed()
{
}

void Win32Window::applyTitleBarTheme(HWND window)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value, or one that is not a DWORD, gives no decision and leaves the title bar as
    // it is.
    const std::optional<bool> dark =
        titleBarUsesDarkMode(status == ERROR_SUCCESS ? std::optional<std::uint32_t>(value) : std::nullopt);
    if (!dark)
        return;
    // The attribute is read as a four-byte BOOL, so a C++ bool would have the wrong size.
    const BOOL useDarkMode = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &useDarkMode, sizeof(useDarkMode));
}

} // namespace host
