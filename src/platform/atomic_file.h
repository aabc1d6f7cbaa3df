#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Rewriting files that the app does not own alone (.gitconfig, editors' settings, Docker's
// settings, the key-value store, state files): read the current content, change it, and
// replace the file in one step, so that the user's other content survives and a crash leaves
// either the old or the new file, never a mix.
namespace platform {

// What a path names, and enough of its identity to tell that it was replaced or rewritten:
// device and inode on POSIX, volume serial and file index on Windows, plus size and
// modification time. A file replaced by a rename (as every atomic write does) gets a new
// identity even when size and time match.
struct FileState
{
    enum class Kind {
        missing, // nothing there (or a dangling link)
        regular, // a regular file
        other, // a folder, a FIFO, a device, ...: never read nor replaced
        unknown, // the system would not say (permissions of a parent folder, I/O error)
    };

    Kind kind = Kind::missing;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    // Why the state is unknown; empty otherwise.
    QString error;

    bool exists() const { return kind != Kind::missing; }
    friend bool operator==(const FileState &, const FileState &) = default;
};

// The state of what `path` names, following symbolic links.
FileState fileState(const QString &path);

// The end of a chain of symbolic links (relative links count from their own folder); `path`
// itself when it is no link. A dangling link gives the path it points to, so that writing
// creates the target. None for a loop or a chain too long to follow.
std::optional<QString> resolveSymlinks(const QString &path);

// The current content of a file that is about to be rewritten.
struct FileContent
{
    enum class Status {
        read, // `data` holds the whole file
        missing, // no file: a rewrite creates it
        unreadable, // it exists but could not be read, or is no regular file: keep it
    };

    Status status = Status::missing;
    QByteArray data;
    // The file that was read (its identity taken from the open file, so it is the one whose
    // content is in `data`); pass it to writeFileAtomically() as `basedOn`. For an unreadable
    // file its kind is `other` or `unknown`, which such a write refuses.
    FileState state;
    // Why it is unreadable, naming the path, never the content.
    QString error;
};

// Reads the file at the end of `path`'s symlink chain. Never blocks on a FIFO or a device:
// anything but a regular file is unreadable.
FileContent readFileForRewrite(const QString &path);

struct AtomicWriteOptions
{
    // The state of the file the caller built the new content from (FileContent::state).
    // When set, the write is refused if the file there is no longer that file (another
    // writer came in between) or was not readable. When not set, the helper reads an
    // existing file itself first and refuses to replace one it cannot read.
    std::optional<FileState> basedOn;
    // For tests that simulate a crash: runs after the new content is in the temporary file
    // and before it replaces the target.
    std::function<void()> beforeCommit;
};

struct AtomicWriteResult
{
    bool written = false;
    // Where the content went, or would have gone: the end of the symlink chain.
    QString targetPath;
    // Why nothing was written, naming the path, never the content.
    QString error;

    explicit operator bool() const { return written; }
};

// Replaces the content of the file at the end of `path`'s symlink chain with `content`,
// atomically: the new content goes to a temporary file in the target's folder, which then
// takes the target's place (QSaveFile). A link stays a link; the target keeps its
// permissions. Never writes when:
//  - the chain loops, or the target is not a regular file (a folder, a FIFO, a device);
//  - an existing target could not be read (see AtomicWriteOptions::basedOn), so content the
//    caller never saw is never replaced;
//  - the target's folder is missing (the caller decides whether to create folders).
AtomicWriteResult writeFileAtomically(const QString &path, const QByteArray &content,
                                      const AtomicWriteOptions &options = {});

} // namespace platform
