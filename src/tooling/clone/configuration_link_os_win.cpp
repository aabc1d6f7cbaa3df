/*
 * Creates, recognises and removes links through Win32 calls and reports each outcome as a bool. A
 * folder link is tried as a junction first, made by creating an empty directory and writing a
 * mount point into it, and then as a directory symbolic link. Recognition and removal go by the
 * reparse-point attribute of the path itself, so an ordinary file or folder is refused.
 */
#include "tooling/clone/configuration_link_os.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tooling::configuration_links::os {

namespace {

// The mount-point layout of REPARSE_DATA_BUFFER, which the SDK headers of user mode do not
// declare.
struct MountPointReparseBuffer
{
    DWORD reparseTag;
    // Counts only the bytes after the first three fields.
    WORD reparseDataLength;
    WORD reserved;
    // Offsets and lengths are in bytes, offsets count from pathBuffer, and lengths leave out the
    // terminating null.
    WORD substituteNameOffset;
    WORD substituteNameLength;
    WORD printNameOffset;
    WORD printNameLength;
    WCHAR pathBuffer[1];
};

constexpr DWORD kReparseHeaderSize = 8;

bool createJunction(const fs::path &source, const fs::path &link)
{
    std::error_code ec;
    const fs::path target = fs::absolute(source, ec);
    if (ec)
        return false;
    // The substitute name is the NT form of the target; the print name what "dir" shows.
    const std::wstring printName = target.wstring();
    const std::wstring substituteName = L"\\??\\" + printName;
    const size_t substituteBytes = substituteName.size() * sizeof(WCHAR);
    const size_t printBytes = printName.size() * sizeof(WCHAR);
    // Each name has a terminating null. For "C:\p\src" that is 24 + 2 + 16 + 2 = 44 bytes, 60 with
    // the fields before them.
    const size_t pathBytes = substituteBytes + sizeof(WCHAR) + printBytes + sizeof(WCHAR);
    const size_t total = offsetof(MountPointReparseBuffer, pathBuffer) + pathBytes;
    // The limit also keeps the casts to WORD below from cutting a value off.
    if (total > MAXIMUM_REPARSE_DATA_BUFFER_SIZE)
        return false;

    // Fails when something already stands at the link, so the cleanup below can only remove a
    // directory made here.
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    // The zero fill supplies both terminating nulls and the reserved field.
    std::vector<char> buffer(total, 0);
    auto *data = reinterpret_cast<MountPointReparseBuffer *>(buffer.data());
    data->reparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    data->reparseDataLength = static_cast<WORD>(total - kReparseHeaderSize);
    data->substituteNameOffset = 0;
    data->substituteNameLength = static_cast<WORD>(substituteBytes);
    data->printNameOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));
    data->printNameLength = static_cast<WORD>(printBytes);
    std::memcpy(data->pathBuffer, substituteName.c_str(), substituteBytes);
    std::memcpy(reinterpret_cast<char *>(data->pathBuffer) + data->printNameOffset, printName.c_str(), printBytes);

    // Backup semantics are needed to open a directory at all.
    HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool ok = handle != INVALID_HANDLE_VALUE;
    if (ok) {
        DWORD returned = 0;
        ok = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(total), nullptr, 0,
                             &returned, nullptr) != 0;
        CloseHandle(handle);
    }
    // An empty folder left behind would block the symbolic link that is tried next.
    if (!ok)
        RemoveDirectoryW(link.c_str());
    return ok;
}

} // namespace

bool isLink(const fs::path &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool removeLink(const fs::path &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    // A junction or a directory symbolic link goes with RemoveDirectoryW, which removes the
    // reparse point and never enters its target; a file symbolic link with DeleteFileW.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(path.c_str()) != 0;
    return DeleteFileW(path.c_str()) != 0;
}

bool createFolderLink(const fs::path &source, const fs::path &link)
{
    if (createJunction(source, link))
        return true;
    return CreateSymbolicLinkW(link.c_str(), source.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

bool createHardLink(const fs::path &source, const fs::path &link)
{
    // Fails across volumes; the caller then copies the file.
    return CreateHardLinkW(link.c_str(), source.c_str(), nullptr) != 0;
}

} // namespace tooling::configuration_links::os
