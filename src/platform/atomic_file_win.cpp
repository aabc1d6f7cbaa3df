/*
 * Examines and reads files through Win32 handles, giving an atomic rewrite its input and its
 * check. fileState() opens a path for its attributes alone, while readFileForRewrite() follows the
 * link chain, opens its end for reading and takes type and identity from that same handle before
 * reading. Both fill the state through the same helper, so writeFileAtomically() can compare an
 * earlier state with a fresh one. Each path out of these functions closes the handle it opened.
 */
#include "platform/atomic_file.h"

#include <QDir>

#include <windows.h>

namespace platform {

namespace {

// FILETIME counts 100-nanosecond steps.
qint64 nanoseconds(const FILETIME &time)
{
    return qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100;
}

FileState stateOf(HANDLE handle)
{
    FileState state;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        state.kind = FileState::Kind::unknown;
        state.error = QStringLiteral("error %1").arg(GetLastError());
        return state;
    }
    // A folder's handle also counts as a disk file, so its attribute has to rule it out; pipes and
    // consoles already fail the type test.
    const bool regular =
        GetFileType(handle) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    state.kind = regular ? FileState::Kind::regular : FileState::Kind::other;
    state.device = info.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves: high 1 and low 2 give 4294967298.
    state.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    state.modifiedNs = nanoseconds(info.ftLastWriteTime);
    return state;
}

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

QString systemError(DWORD error)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast. IGNORE_INSERTS leaves placeholders alone, as no arguments
    // are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message =
        length ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("error %1").arg(error);
    // The message already holds its own copy. After a failed format the pointer is still null,
    // which LocalFree accepts.
    LocalFree(text);
    return message;
}

// Others may go on reading, writing and replacing the file while it is open here.
HANDLE openShared(const QString &path, DWORD access)
{
    // Kept in a variable so that the UTF-16 pointer stays valid during the call. The backup flag
    // lets folders open too, so stateOf() can report them as other.
    const QString native = QDir::toNativeSeparators(path);
    return CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

FileState fileState(const QString &path)
{
    // Asking for attributes alone also works while another program has the file open without
    // sharing its content.
    const HANDLE handle = openShared(path, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        FileState state;
        if (!isMissing(error)) {
            state.kind = FileState::Kind::unknown;
            state.error = systemError(error);
        }
        return state;
    }
    const FileState state = stateOf(handle);
    CloseHandle(handle);
    return state;
}

FileContent readFileForRewrite(const QString &path)
{
    FileContent result;
    const std::optional<QString> target = resolveSymlinks(path);
    if (!target) {
        result.status = FileContent::Status::unreadable;
        result.state.kind = FileState::Kind::unknown;
        result.error = QStringLiteral("%1: too many levels of symbolic links").arg(path);
        return result;
    }
    const HANDLE handle = openShared(*target, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // The default result already says missing, with a state that matches a later fileState()
        // if there is still no file.
        if (isMissing(error))
            return result;
        result.status = FileContent::Status::unreadable;
        result.state.kind = FileState::Kind::unknown;
        result.state.error = systemError(error);
        result.error = QStringLiteral("%1 cannot be opened (%2)").arg(*target, result.state.error);
        return result;
    }
    result.state = stateOf(handle);
    if (result.state.kind != FileState::Kind::regular) {
        CloseHandle(handle);
        result.status = FileContent::Status::unreadable;
        result.error = result.state.kind == FileState::Kind::unknown
            ? QStringLiteral("%1 cannot be examined (%2)").arg(*target, result.state.error)
            : QStringLiteral("%1 is not a regular file").arg(*target);
        return result;
    }
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(handle);
            result.status = FileContent::Status::unreadable;
            // Part of a file must not pass for the whole, and the unknown kind makes a write based
            // on this state refuse.
            result.data.clear();
            result.state = FileState{FileState::Kind::unknown, 0, 0, -1, 0, systemError(error)};
            result.error = QStringLiteral("%1 cannot be read (%2)").arg(*target, result.state.error);
            return result;
        }
        // A successful read of zero bytes marks the end of the file.
        if (n == 0)
            break;
        result.data.append(buffer, qsizetype(n));
    }
    CloseHandle(handle);
    result.status = FileContent::Status::read;
    return result;
}

} // namespace platform
