#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/ordered_json.h"

namespace platform {

// The app's persistent store of strings: one JSON file holding an object of string values.
// Other processes (a second app instance, the workspace agent) may write the same file, so
// every read checks whether the file changed on disk (its identity, size and time: a
// replacement of the same size within the same clock tick is still seen) and every write is
// a read-modify-write of the current file content, saved atomically (under a lock file next
// to it, so that two writers cannot lose each other's change). The file is written as
// two-space pretty JSON with a final newline, keys in the order they were first stored.
//
// A file that was read and does not hold an object of strings is renamed to
// "<name>.corrupt-<UTC time>" and reported, and the store starts empty; it is never
// overwritten. A file that cannot be opened or read at the moment (a passing error, no file
// descriptors left), or a path that names no regular file (a folder, a FIFO), is left as it
// is: reads serve the content last read from it (empty when none), writes are refused, and
// the next access tries again. Reports name paths and keys, never values.
class KeyValueStore
{
public:
    using ProblemReporter = std::function<void(const QString &message)>;

    explicit KeyValueStore(QString filePath);
    KeyValueStore(const KeyValueStore &) = delete;
    KeyValueStore &operator=(const KeyValueStore &) = delete;

    // "preferences.json" in the app data folder, from the environment of the moment; the
    // start-up sequence opens the process's store there.
    static QString defaultFilePath();

    // Where problems with the file (unreadable, corrupt, not writable) are reported; the
    // default writes a warning. An empty reporter restores the default.
    static void setProblemReporter(ProblemReporter reporter);

    std::optional<QString> value(const QString &key) const;
    QString valueOr(const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Both return false, after reporting, when the file could not be written; the stored
    // content is then unchanged.
    bool setValue(const QString &key, const QString &value);
    bool remove(const QString &key);

    QString filePath() const;

    // For tests that simulate a crash: called after the new content was written to the
    // temporary file and before it replaces the store file.
    static void setBeforeCommitHookForTests(std::function<void()> hook);

private:
    enum class LoadResult { loaded, missing, corrupt, unavailable };

    QString targetPath() const;
    void refresh() const;
    LoadResult load(const QString &path, OrderedJson &into, FileState &readFrom, QString &problem) const;
    bool moveAside(const QString &path, const QString &reason) const;
    bool modify(const std::function<bool(OrderedJson &)> &change);

    QString m_filePath;
    // The file's content as last read or written, and the state of the file at that moment.
    mutable OrderedJson m_content = OrderedJson::object();
    mutable std::optional<FileState> m_loadedFrom;
    // The last problem reported on a read, so that one that persists is reported once.
    mutable QString m_readProblem;
};

} // namespace platform
