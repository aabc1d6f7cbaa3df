#pragma once

#include <filesystem>

// The operating system's own calls for the configuration links; never a command interpreter.
// Windows: a folder becomes a directory junction, or, when that fails, a directory symbolic
// link; a file becomes a hard link. POSIX: a folder becomes a directory symbolic link (there
// are no junctions); a file becomes a hard link.
namespace tooling::configuration_links::os {

// A symbolic link or a junction at `path`, not followed.
bool isLink(const std::filesystem::path &path);
// Removes the link itself; its target is never followed or touched.
bool removeLink(const std::filesystem::path &path);
// A link at `link` to the folder `source`, in the order above; false when none could be made.
bool createFolderLink(const std::filesystem::path &source, const std::filesystem::path &link);
bool createHardLink(const std::filesystem::path &source, const std::filesystem::path &link);

} // namespace tooling::configuration_links::os
