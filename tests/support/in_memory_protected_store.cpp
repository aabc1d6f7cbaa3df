/*
 * Answers reads, writes and removals from one in-memory hash, with each operation passing the
 * shared failure check before it touches an entry.
 */
#include "support/in_memory_protected_store.h"

namespace platform {

void InMemoryProtectedStore::throwIfFailing(const QString &operation, const QString &name) const
{
    if (m_failing)
        throw ProtectedStoreError(
            QStringLiteral("Protected store: could not %1 \"%2\": store is locked").arg(operation, name));
}

QCoro::Task<std::optional<QString>> InMemoryProtectedStore::read(QString name)
{
    // The throw happens inside the coroutine, so the caller meets it on awaiting the task.
    throwIfFailing(QStringLiteral("read"), name);
    const auto it = m_entries.constFind(name);
    // An unknown name gives nullopt, which keeps it apart from a stored empty string.
    if (it == m_entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemoryProtectedStore::write(QString name, QString value)
{
    throwIfFailing(QStringLiteral("write"), name);
    m_entries.insert(name, value);
    co_return;
}

QCoro::Task<void> InMemoryProtectedStore::remove(QString name)
{
    throwIfFailing(QStringLiteral("remove"), name);
    m_entries.remove(name);
    co_return;
}

} // namespace platform
