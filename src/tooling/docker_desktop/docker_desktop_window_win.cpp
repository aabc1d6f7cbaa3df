#include "tooling/docker_desktop/docker_desktop_window.h"

#include <QSet>
#include <QString>

#include <windows.h>

#include <tlhelp32.h>

namespace tooling {

namespace {

// The ids of running processes whose image name holds "Docker Desktop" in any case, the
// same processes the PowerShell pattern *Docker Desktop* matches.
QSet<DWORD> dockerDesktopProcessIds()
{
    QSet<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const QString name = QString::fromWCharArray(entry.szExeFile);
        if (name.contains(QStringLiteral("Docker Desktop"), Qt::CaseInsensitive))
            ids.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

struct WindowSearch
{
    QSet<DWORD> processIds;
    HWND found = nullptr;
};

BOOL CALLBACK findTopLevelWindow(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<WindowSearch *>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (!search->processIds.contains(processId) || GetWindow(window, GW_OWNER) != nullptr || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

bool activateDockerDesktopWindowsNatively()
{
    WindowSearch search;
    search.processIds = dockerDesktopProcessIds();
    if (search.processIds.isEmpty())
        return true;
    EnumWindows(findTopLevelWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return true;
    if (IsIconic(search.found))
        ShowWindow(search.found, SW_RESTORE);
    // Windows may refuse the foreground to a process the user is not working in; the window
    // then flashes in the task bar, which is all the step needs.
    SetForegroundWindow(search.found);
    return true;
}

} // namespace tooling
