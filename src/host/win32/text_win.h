#pragma once

#include <string>
#include <vector>

namespace host {

// UTF-16 from Windows to UTF-8; empty for a missing input and for invalid UTF-16 such as a lone
// surrogate.
std::string toUtf8(const wchar_t *text);
std::wstring toWide(const std::string &text);
// The arguments after the program name of a command line, split the system's way.
std::vector<std::string> argumentsOfCommandLine(const wchar_t *commandLine);
std::vector<std::string> entryPointArguments();
void openDebugConsole();

} // namespace host
