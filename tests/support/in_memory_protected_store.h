#pragma once

#include "platform/protected_store.h"

#include <QHash>
#include <QString>

namespace platform {

// A protected store for tests: keeps entries in memory and can be told to fail like a locked
// keyring.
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
