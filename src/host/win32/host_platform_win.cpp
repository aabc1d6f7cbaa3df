/*
 * Carries out the start-up's steps with Win32 and COM calls, converting between its UTF-8 strings
 * and the system's UTF-16. A small adapter lets an EngineWindow be driven as a HostWindow. Window
 * creation and the message loop must stay on one thread, because GetMessageW only retrieves
 * messages for the calling thread's windows.
 */
#include "host/win32/host_platform_win.h"

#include "host/win32/engine_window_win.h"
#include "host/win32/text_win.h"

#include <windows.h>
// Needs windows.h first.
#include <objbase.h>
#include <shobjidl.h>

namespace host {

namespace {

class EngineWindowHandle : public HostWindow
{
public:
    explicit EngineWindowHandle(const EngineProject &project)
        : m_window(project)
    {
    }

    bool openWindow(std::string_view title, Point origin, Size size) override
    {
        return m_window.openWindow(toWide(std::string(title)), origin, size);
    }

    void setExitOnClose(bool exitOnClose) override { m_window.setExitOnClose(exitOnClose); }

private:
    EngineWindow m_window;
};

} // namespace

bool WindowsHostPlatform::attachToParentConsole()
{
    // Fails when the parent has no console, as for a start from the desktop; runHostStartup then
    // asks about a debugger.
    return AttachConsole(ATTACH_PARENT_PROCESS) != 0;
}

bool WindowsHostPlatform::debuggerPresent()
{
    return IsDebuggerPresent() != 0;
}

void WindowsHostPlatform::openDebugConsole()
{
    // The qualifier picks the free function; without it the method would call itself.
    host::openDebugConsole();
}

void WindowsHostPlatform::initializeCom()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void WindowsHostPlatform::registerForRestart()
{
    // The two flags rule out a restart after a crash or a hang, leaving those after an update or a
    // reboot.
    RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG);
}

std::string WindowsHostPlatform::executableFolder()
{
    // The program's own path, never the current folder: "data" is looked for beside it.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit returns the full buffer size, so the buffer doubles, from 260
        // to 520 and on, until the length is smaller.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return {};
    // C:\Apps\host.exe becomes C:\Apps, without the separator.
    path.resize(separator);
    return toUtf8(path.c_str());
}

std::vector<std::string> WindowsHostPlatform::entryPointArguments()
{
    return host::entryPointArguments();
}

void WindowsHostPlatform::setAppUserModelId(std::string_view id)
{
    SetCurrentProcessExplicitAppUserModelID(toWide(std::string(id)).c_str());
}

std::unique_ptr<HostWindow> WindowsHostPlatform::createEngineWindow(const EngineProject &project)
{
    return std::make_unique<EngineWindowHandle>(project);
}

int WindowsHostPlatform::runMessageLoop()
{
    // GetMessageW answers -1 on an error: that ends the loop rather than being dispatched.
    MSG message{};
    BOOL got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Zero means WM_QUIT, whose wParam is the value given to PostQuitMessage.
    return got == 0 ? static_cast<int>(message.wParam) : 0;
}

void WindowsHostPlatform::uninitializeCom()
{
    CoUninitialize();
}

} // namespace host
