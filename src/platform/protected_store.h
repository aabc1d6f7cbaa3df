#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace platform {

// A failure of the protected store itself (no keyring service, store locked, access denied),
// as opposed to an entry that simply does not exist.
class ProtectedStoreError : public std::runtime_error
{
public:
    explicit ProtectedStoreError(const QString &message);
    QString message() const;
};

// The user's protected storage for secrets (session tokens). Entries are text values under a
// name; reading a missing entry gives none and removing one succeeds. Failures raise
// ProtectedStoreError.
class ProtectedStore
{
public:
    virtual ~ProtectedStore();

    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<void> write(QString name, QString value) = 0;
    virtual QCoro::Task<void> remove(QString name) = 0;
};

// The operating system's credential store (Windows credential manager, Secret Service on
// Linux, Keychain on macOS), one entry per name under the service "application-corvane".
// It never falls back to storing secrets in clear text.
//
// The keyring library does not always answer when the keyring service is missing or cannot
// show its unlock prompt, so every operation gives up after `timeout` with
// ProtectedStoreError. The default leaves time for the user to answer an unlock prompt.
//
// Long secrets: the Windows credential manager holds at most 2,560 bytes per entry, which ID
// and access tokens can exceed. With an entry limit set, a value whose UTF-8 form is longer
// is kept in chunks:
//   <name>            a header: "\u0001corvane-chunks/1 count=<n> bytes=<b> sha256=<hex>"
//   <name>.chunk-1 .. <name>.chunk-<n>
//                     the UTF-8 form split at character boundaries, each at most the limit
// A value that begins with the header's marker is chunked whatever its length (and whatever
// the limit), so that a header is never mistaken for a value or the other way round. Writing removes chunks that
// a longer earlier value left behind; removing removes every chunk and then the header.
// Reading a header whose chunks are missing, or do not add up to its length and hash, fails
// with ProtectedStoreError: never a truncated or mixed secret. Headers are read whatever the
// limit, so a store without one still reads what one with a limit wrote.
class KeychainProtectedStore : public ProtectedStore
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{120000};
    // Bytes per entry; 0 keeps every value in one entry.
    static constexpr qsizetype windowsEntryLimit = 2560;
    static constexpr qsizetype defaultEntryLimit =
#ifdef Q_OS_WIN
        windowsEntryLimit;
#else
        0;
#endif
    // A smaller limit is raised to this, which leaves room for the header.
    static constexpr qsizetype minimumEntryLimit = 256;

    explicit KeychainProtectedStore(QString service = QStringLiteral("application-corvane"),
                                    std::chrono::milliseconds timeout = defaultTimeout,
                                    qsizetype entryLimit = defaultEntryLimit);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;

    QString service() const
    {
        return m_service;
    }

    std::chrono::milliseconds timeout() const
    {
        return m_timeout;
    }

    qsizetype entryLimit() const
    {
        return m_entryLimit;
    }

    // The name under which chunk `index` (from 1) of `name` is kept.
    static QString chunkName(const QString &name, int index);

private:
    QCoro::Task<std::optional<QString>> readEntry(QString name);
    QCoro::Task<void> writeEntry(QString name, QString value);
    QCoro::Task<void> removeEntry(QString name);
    // The number of chunks the entry under `name` names; 0 for a plain value or none.
    QCoro::Task<int> chunkCount(QString name);

    QString m_service;
    std::chrono::milliseconds m_timeout;
    qsizetype m_entryLimit;
};

} // namespace platform
