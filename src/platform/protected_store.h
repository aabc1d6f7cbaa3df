#pragma once

#include <QCoroTask>
#include <QHash>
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

    // The process-wide store: the operating system's keychain unless a test put another in.
    static ProtectedStore &shared();
    // Not owned; nullptr restores the default.
    static void setShared(ProtectedStore *store);
};

// The operating system's credential store (Windows credential manager, Secret Service on
// Linux, Keychain on macOS), one entry per name under the service "application-corvane".
// It never falls back to storing secrets in clear text.
//
// The keyring library does not always answer when the keyring service is missing or cannot
// show its unlock prompt, so every operation gives up after `timeout` with
// ProtectedStoreError. The default leaves time for the user to answer an unlock prompt.
class KeychainProtectedStore : public ProtectedStore
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{120000};

    explicit KeychainProtectedStore(QString service = QStringLiteral("application-corvane"),
                                    std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;

    QString service() const { return m_service; }

    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

// For tests: keeps entries in memory and can be told to fail like a locked keyring.
class InMemoryProtectedStore : public ProtectedStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;

    // While failing, every operation raises ProtectedStoreError and changes nothing.
    void setFailing(bool failing) { m_failing = failing; }
    bool isFailing() const { return m_failing; }

    // Synchronous look at the content, for assertions.
    QHash<QString, QString> entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    void throwIfFailing(const QString &operation, const QString &name) const;

    QHash<QString, QString> m_entries;
    bool m_failing = false;
};

} // namespace platform
