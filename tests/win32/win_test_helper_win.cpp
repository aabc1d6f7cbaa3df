// A child for the Windows process tests.
//   win_test_helper args <word>...     writes each argument on a line of its own (UTF-8)
//   win_test_helper spawn <pid-file>   starts "win_test_helper wait", writes its process id to
//                                      <pid-file>, then waits itself
//   win_test_helper spawn-exit <pid-file>   the same, but ends at once after writing the id
//   win_test_helper wait               waits (at most two minutes, so nothing lingers for ever)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD longestWait = 120000;

void writeUtf8(const wchar_t *text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    std::fputs(bytes.c_str(), stdout);
    std::fputc('\n', stdout);
}

int spawn(const wchar_t *pidFile, bool stay)
{
    wchar_t self[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, self, MAX_PATH))
        return 3;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" wait";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return 4;
    CloseHandle(info.hThread);
    // Written whole or not at all: the test reads the file as soon as it appears.
    const std::wstring temporary = std::wstring(pidFile) + L".part";
    if (FILE *file = _wfopen(temporary.c_str(), L"w")) {
        std::fprintf(file, "%lu\n", static_cast<unsigned long>(info.dwProcessId));
        std::fclose(file);
        MoveFileExW(temporary.c_str(), pidFile, MOVEFILE_REPLACE_EXISTING);
    }
    CloseHandle(info.hProcess);
    if (stay)
        Sleep(longestWait);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    const std::wstring mode = argv[1];
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i)
            writeUtf8(argv[i]);
        std::fflush(stdout);
        return 0;
    }
    if ((mode == L"spawn" || mode == L"spawn-exit") && argc == 3)
        return spawn(argv[2], mode == L"spawn");
    if (mode == L"wait") {
        Sleep(longestWait);
        return 0;
    }
    return 2;
}
