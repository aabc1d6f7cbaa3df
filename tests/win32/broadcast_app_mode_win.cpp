// Switches the user's app mode as the Settings app does: writes AppsUseLightTheme (0 dark,
// 1 light) and announces the change to every top-level window with WM_SETTINGCHANGE
// "ImmersiveColorSet". Usage: broadcast_app_mode <0|1>; exit code 0 once every window took it.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2 || (std::wcscmp(argv[1], L"0") != 0 && std::wcscmp(argv[1], L"1") != 0))
        return 2;
    const DWORD light = argv[1][0] == L'1' ? 1 : 0;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    const LSTATUS written =
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&light), sizeof(light));
    RegCloseKey(key);
    if (written != ERROR_SUCCESS)
        return 1;
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                            SMTO_ABORTIFHUNG, 10000, &answer);
    return sent ? 0 : 1;
}
