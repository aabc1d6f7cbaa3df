#include "platform/atomic_file.h"

#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

constexpr int maxSymlinkHops = 32;

AtomicWriteResult refused(AtomicWriteResult result, const QString &error)
{
    result.written = false;
    result.error = error;
    return result;
}

// Why the new content did not all reach the temporary file, or none when it did. A write that
// the disk cuts short ends without a reason, so the rest is written again until the system
// gives one. And the buffer is flushed here, before the commit: QSaveFile::commit() replaces
// the target even when its own last flush failed, which leaves a cut or empty file in place of
// the old one on a full disk.
std::optional<QString> writeAll(QSaveFile &file, const QByteArray &content)
{
    qint64 done = 0;
    while (done < content.size()) {
        const qint64 count = file.write(content.constData() + done, content.size() - done);
        if (count <= 0)
            break;
        done += count;
    }
    if (done == content.size() && file.flush())
        return std::nullopt;
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QStringLiteral("%1 of %2 bytes written").arg(done).arg(content.size());
}

} // namespace

std::optional<QString> resolveSymlinks(const QString &path)
{
    QString current = path;
    for (int hop = 0; hop <= maxSymlinkHops; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymbolicLink())
            return current;
        current = info.symLinkTarget();
    }
    return std::nullopt;
}

AtomicWriteResult writeFileAtomically(const QString &path, const QByteArray &content, const AtomicWriteOptions &options)
{
    AtomicWriteResult result;
    const std::optional<QString> target = resolveSymlinks(path);
    if (!target)
        return refused(result, QStringLiteral("%1: too many levels of symbolic links").arg(path));
    result.targetPath = *target;

    const FileState now = fileState(*target);
    if (now.kind == FileState::Kind::other)
        return refused(result, QStringLiteral("%1 is not a regular file").arg(*target));
    if (now.kind == FileState::Kind::unknown)
        return refused(result, QStringLiteral("%1 cannot be examined (%2)").arg(*target, now.error));
    if (options.basedOn) {
        const FileState::Kind read = options.basedOn->kind;
        if (read != FileState::Kind::regular && read != FileState::Kind::missing)
            return refused(result, QStringLiteral("%1 was not read; it is left as it is").arg(*target));
        if (*options.basedOn != now)
            return refused(result, QStringLiteral("%1 changed since it was read; it is left as it is").arg(*target));
    } else if (now.kind == FileState::Kind::regular) {
        const FileContent current = readFileForRewrite(*target);
        if (current.status != FileContent::Status::read)
            return refused(result, current.error + QStringLiteral("; it is left as it is"));
    }

    QSaveFile file(*target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return refused(result, QStringLiteral("cannot write %1 (%2)").arg(*target, file.errorString()));
    if (const std::optional<QString> error = writeAll(file, content)) {
        file.cancelWriting();
        return refused(result, QStringLiteral("cannot write %1 (%2)").arg(*target, *error));
    }
    if (options.beforeCommit)
        options.beforeCommit();
    if (!file.commit())
        return refused(result, QStringLiteral("cannot write %1 (%2)").arg(*target, file.errorString()));
    result.written = true;
    return result;
}

} // namespace platform
