/*
 * Converts between UTF-16 and UTF-8, splits the command line and opens a console for output. Both
 * conversions ask for the length first, then fill a string of exactly that size.
 */
#include "host/win32/text_win.h"

#include "engine/corvane_engine.h"

#include <cstdio>
#include <io.h>
#include <iostream>

#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>

namespace host {

std::string toUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    const int withTerminator =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // The -1 above makes the count include the terminator: "ab" reports 3, leaving 2. The second
    // call passes wcslen, so no terminator is written.
    const int length = withTerminator - 1;
    if (withTerminator == 0 || length <= 0)
        return {};
    std::string result(static_cast<size_t>(length), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)),
                                              result.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return result;
}

std::wstring toWide(const std::string &text)
{
    if (text.empty())
        return {};
    // Flags of 0 turn invalid UTF-8 into replacement characters, where toUtf8 gives an empty
    // string for invalid input.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::vector<std::string> argumentsOfCommandLine(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    // Index 0 is the program name. An argument with invalid UTF-16 stays as an empty string, so
    // later ones keep their positions.
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(split[i]));
    // The array and its strings share one block, so one call frees them all.
    LocalFree(split);
    return arguments;
}

std::vector<std::string> entryPointArguments()
{
    return argumentsOfCommandLine(GetCommandLineW());
}

void openDebugConsole()
{
    // Fails if the process already has a console; the streams then stay as they are.
    if (!AllocConsole())
        return;
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    corvane_engine_resync_output_streams();
}

} // namespace host
