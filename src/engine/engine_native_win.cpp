#include "engine/engine_native.h"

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

} // namespace engine
