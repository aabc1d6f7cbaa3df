/*
 * Examines and reads files through POSIX calls, giving an atomic rewrite its input and its check.
 * fileState() asks about a path, while readFileForRewrite() follows the link chain, opens its end
 * and takes type and identity from the open descriptor before reading. Both fill the state through
 * the same helper, so writeFileAtomically() can compare an earlier state with a fresh one. An
 * absent file is an ordinary result, not an error.
 */
#include "platform/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileState stateOf(const struct stat &info)
{
    FileState state;
    state.kind = S_ISREG(info.st_mode) ? FileState::Kind::regular : FileState::Kind::other;
    state.device = quint64(info.st_dev);
    state.inode = quint64(info.st_ino);
    state.size = qint64(info.st_size);
    // Seconds and the remainder become one count: 2 s and 5 ns give 2000000005.
    state.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

bool isMissing(int error)
{
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
    return error == ENOENT || error == ENOTDIR;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileState fileState(const QString &path)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return stateOf(info);
    const int error = errno;
    FileState state;
    // A missing path keeps the default state. Two such states compare equal, so a write based on a
    // missing file goes ahead as long as nothing has appeared there.
    if (!isMissing(error)) {
        state.kind = FileState::Kind::unknown;
        state.error = systemError(error);
    }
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
    // Non-blocking, so that opening a FIFO does not wait for a writer; the type is checked
    // on the open file, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(*target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (isMissing(error))
            return result;
        result.status = FileContent::Status::unreadable;
        result.state.kind = FileState::Kind::unknown;
        result.state.error = systemError(error);
        result.error = QStringLiteral("%1 cannot be opened (%2)").arg(*target, result.state.error);
        return result;
    }
    struct stat info
    { };
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        result.status = FileContent::Status::unreadable;
        result.state.kind = FileState::Kind::unknown;
        result.error = QStringLiteral("%1 cannot be examined (%2)").arg(*target, systemError(error));
        return result;
    }
    // Taken before the first read, so a change of size or time during the reading differs from
    // this state at the later check.
    result.state = stateOf(info);
    if (result.state.kind != FileState::Kind::regular) {
        ::close(fd);
        result.status = FileContent::Status::unreadable;
        result.error = QStringLiteral("%1 is not a regular file").arg(*target);
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.data.append(buffer, qsizetype(n));
            continue;
        }
        if (n == 0)
            break;
        // A signal came before any byte was read; the same read is tried again.
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        result.status = FileContent::Status::unreadable;
        // Part of a file must not pass for the whole, and the unknown kind makes a write based on
        // this state refuse.
        result.data.clear();
        result.state = FileState{FileState::Kind::unknown, 0, 0, -1, 0, systemError(error)};
        result.error = QStringLiteral("%1 cannot be read (%2)").arg(*target, result.state.error);
        return result;
    }
    ::close(fd);
    result.status = FileContent::Status::read;
    return result;
}

} // namespace platform
