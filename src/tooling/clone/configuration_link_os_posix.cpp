#include "tooling/clone/configuration_link_os.h"

#include <system_error>

namespace fs = std::filesystem;

namespace tooling::configuration_links::os {

bool isLink(const fs::path &path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

bool removeLink(const fs::path &path)
{
    // remove() on a symbolic link deletes the link, never what it points to.
    std::error_code ec;
    return isLink(path) && fs::remove(path, ec) && !ec;
}

bool createFolderLink(const fs::path &source, const fs::path &link)
{
    std::error_code ec;
    fs::create_directory_symlink(source, link, ec);
    return !ec;
}

bool createHardLink(const fs::path &source, const fs::path &link)
{
    std::error_code ec;
    fs::create_hard_link(source, link, ec);
    return !ec;
}

} // namespace tooling::configuration_links::os
