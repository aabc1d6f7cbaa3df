#include "engine/engine_native.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <windows.h>
// Needs windows.h first.
#include <shellscalingapi.h>

namespace engine {

namespace {

std::wstring widen(const std::string &text)
{
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

} // namespace

void *loadLibraryByAbsolutePath(const std::string &path, std::string &error)
{
    const std::wstring wide = widen(path);
    // A relative name would be searched for along the DLL search path, current folder included.
    const bool absolute = wide.size() > 2 &&
        ((wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/')) || (wide[0] == L'\\' && wide[1] == L'\\'));
    if (!absolute) {
        error = "the app library path is not absolute: " + path;
        return nullptr;
    }
    // Its imports (Qt's DLLs) lie beside the program, not beside the library in data\: they are
    // looked up in the library's folder, the program's folder and the system folder, never in
    // the current folder or along PATH.
    HMODULE library = LoadLibraryExW(wide.c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                         LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        error = "the app library could not be loaded (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void *>(library);
}

void *librarySymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::uintptr_t nativeWindowOf(QWidget *view)
{
    // The host makes this window the content of its own (SetParent): a child without a frame.
    view->setWindowFlag(Qt::FramelessWindowHint);
    const auto window = reinterpret_cast<HWND>(view->winId());
    const LONG_PTR frame = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    SetWindowLongPtrW(window, GWL_STYLE, (GetWindowLongPtrW(window, GWL_STYLE) & ~frame) | WS_CHILD);
    return reinterpret_cast<std::uintptr_t>(window);
}

void showEmbeddedView(QWidget *view)
{
    // Inside the host window, which stays hidden until the first frame; a view never shown
    // would leave the host's client area empty.
    if (!view->isVisible())
        view->show();
}

unsigned monitorDpi(std::uintptr_t monitor)
{
    UINT dpiX = 96;
    UINT dpiY = 96;
    if (!monitor || FAILED(GetDpiForMonitor(reinterpret_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return 96;
    return dpiX;
}

void endHostLoop(QWidget *view, int exitCode, void (*tearDown)())
{
    HWND host = nullptr;
    if (view && view->internalWinId()) {
        const auto own = reinterpret_cast<HWND>(view->internalWinId());
        const HWND root = GetAncestor(own, GA_ROOT);
        if (root && root != own)
            host = root;
    }
    // The host's window procedure releases the controller on WM_DESTROY (which tears the app
    // down) and, as the main window, posts the quit message; the one posted after it carries
    // the exit code, the last one posted being the one the loop gets.
    if (host)
        DestroyWindow(host);
    else
        tearDown();
    PostQuitMessage(exitCode);
}

void afterAppTeardown()
{
    // Qt's loop, which would run them, never runs again: what the services handed to
    // deleteLater (sockets among them) would still be registered with Qt when the process
    // ends, and Qt's clean-up at thread exit can spin on such sockets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void forwardTopLevelMessage(std::uintptr_t window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    // Changes of a setting (the app mode among them), of the system colours and of the theme.
    const bool followed = message == WM_SETTINGCHANGE || message == WM_SYSCOLORCHANGE || message == WM_THEMECHANGED ||
        message == WM_DWMCOLORIZATIONCOLORCHANGED;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!followed || !dispatcher)
        return;
    MSG native{};
    native.hwnd = reinterpret_cast<HWND>(window);
    native.message = message;
    native.wParam = static_cast<WPARAM>(wparam);
    native.lParam = static_cast<LPARAM>(lparam);
    native.time = static_cast<DWORD>(GetMessageTime());
    GetCursorPos(&native.pt);
    qintptr result = 0;
    dispatcher->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &native, &result);
}

} // namespace engine
