#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::string_view kAppLibraryRefusedLog = "[host] The app library cannot be loaded: ";

// Why the file at `path` is not a whole ELF shared library of this machine, none when it is:
// this machine's class, byte order and architecture, and a header, program headers, segments
// and section table that all lie inside the file. Loading a cut-off library (an interrupted
// copy or update) maps segments past the file's end, and the first touch of those pages kills
// the process with a bus error instead of an exit code; so this is asked before loading.
std::optional<std::string> elfSharedLibraryProblem(const std::string &path);

} // namespace host
