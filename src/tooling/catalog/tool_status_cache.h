#pragma once

#include "core/models/workspace_models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class KeyValueStore;
}

namespace tooling {

// The last tool check's results, in memory for this process and in the key-value store for the
// next start. The store is read at most once per process; after that memory answers, and every
// write replaces memory and store together.
class ToolStatusCache
{
public:
    static inline const QString storeKey = QStringLiteral("corvane_tool_status_cache");
    static inline const QString platformName = QStringLiteral("windows");

    // `store` is looked up on first use so that the process-wide store need not exist yet;
    // `appVersion` gives the running app's version without the build number.
    ToolStatusCache(std::function<platform::KeyValueStore &()> store, std::function<QString()> appVersion);

    // Memory first, then the store; false when the store refuses the write (memory is updated
    // regardless).
    bool persist(const QList<core::DeveloperToolStatus> &statuses);
    std::optional<QList<core::DeveloperToolStatus>> load();
    bool hasPersisted() { return load().has_value(); }
    // When the cached list was written; none before a load or for a cache without the time.
    std::optional<QDateTime> savedAt() const { return m_savedAt; }

    // Local time as the cache writes it: milliseconds always, microseconds only when not zero.
    static QString formatSavedAt(const QDateTime &time);
    // The stored text for these statuses at this time.
    static QByteArray encode(const QList<core::DeveloperToolStatus> &statuses, const QString &appVersion,
                             const QDateTime &savedAt);

private:
    std::function<platform::KeyValueStore &()> m_store;
    std::function<QString()> m_appVersion;
    std::optional<QList<core::DeveloperToolStatus>> m_statuses;
    bool m_loaded = false;
    std::optional<QDateTime> m_savedAt;
};

} // namespace tooling
