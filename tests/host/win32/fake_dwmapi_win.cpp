// In place of the system's dwmapi.dll: records each title-bar attribute the host sets.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    if (const char *path = std::getenv("FAKE_ENGINE_LOG")) {
        if (FILE *log = std::fopen(path, "ab")) {
            const long shown =
                size == sizeof(BOOL) && value ? static_cast<long>(*static_cast<const BOOL *>(value)) : -1;
            std::fprintf(log, "dwm %lu %ld\n", static_cast<unsigned long>(attribute), shown);
            std::fclose(log);
        }
    }
    return S_OK;
}
