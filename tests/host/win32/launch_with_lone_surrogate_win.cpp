// Starts the program named by its argument with the arguments a, a lone UTF-16 surrogate and b,
// and ends with the program's exit code.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 100;
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" a ";
    commandLine.push_back(static_cast<wchar_t>(0xD800));
    commandLine += L" b";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 101;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 102;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
