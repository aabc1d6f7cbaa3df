#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/ordered_json.h"

namespace platform {

// The app's persistent store of strings: one JSON file holding an object of string values.
// Other processes (a second app instance, the workspace agent) may write the same file, so
// every read checks whether the file changed on disk and every write is a read-modify-write
// of the current file content, saved atomically (under a lock file next to it, so that two
// writers cannot lose each other's change). The file is written as two-space pretty JSON
// with a final newline, keys in the order they were first stored.
//
// A file that cannot be read or does not hold an object of strings is renamed to
// "<name>.corrupt-<UTC time>" and reported, and the store starts empty; it is never
// overwritten. Reports name paths and keys, never values.
class KeyValueStore
{
public:
    using ProblemReporter = std::function<void(const QString &message)>;

    explicit KeyValueStore(QString filePath);
    KeyValueStore(const KeyValueStore &) = delete;
    KeyValueStore &operator=(const KeyValueStore &) = delete;

    // "preferences.json" in the app data folder, created on first use from the environment
    // of that moment.
    static KeyValueStore &shared();
    // For tests: the next shared() starts over from the current environment. The previous
    // instance stays alive (references to it may still be held) but is no longer shared.
    static void resetShared();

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
    struct Snapshot
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    enum class LoadResult { Loaded, Missing, Failed };

    QString targetPath() const;
    static Snapshot snapshotOf(const QString &path);
    void refresh() const;
    LoadResult load(const QString &path, OrderedJson &into) const;
    bool moveAside(const QString &path, const QString &reason) const;
    bool modify(const std::function<bool(OrderedJson &)> &change);
    bool save(const QString &path, const OrderedJson &content) const;

    QString m_filePath;
    // The file's content as last read or written, and the state of the file at that moment.
    mutable OrderedJson m_content = OrderedJson::object();
    mutable std::optional<Snapshot> m_loadedFrom;
};

} // namespace platform
