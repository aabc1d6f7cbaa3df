/*
 * Keeps the last list of tool statuses in memory and mirrors it as one JSON text in the key-value
 * store. A write updates memory first and then the store; a read goes to the store once and
 * afterwards answers from memory, even when that one read found nothing usable. The stored text
 * carries the platform and the app version, and a text that disagrees with the running app on
 * either is treated as absent, so results do not outlive an app update.
 */
#include "tooling/catalog/tool_status_cache.h"

#include "core/models/iso_date_time.h"
#include "platform/key_value_store.h"
#include "platform/ordered_json.h"

namespace tooling {

ToolStatusCache::ToolStatusCache(std::function<platform::KeyValueStore &()> store, std::function<QString()> appVersion)
    : m_store(std::move(store))
    , m_appVersion(std::move(appVersion))
{
}

QString ToolStatusCache::formatSavedAt(const QDateTime &time)
{
    // QDateTime keeps milliseconds only, so the microsecond digits never apply here.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QByteArray ToolStatusCache::encode(const QList<core::DeveloperToolStatus> &statuses, const QString &appVersion,
                                   const QDateTime &savedAt)
{
    platform::OrderedJson tools = platform::OrderedJson::array();
    for (const core::DeveloperToolStatus &status : statuses)
        tools.append(status.toOrderedJson());
    platform::OrderedJson root = platform::OrderedJson::object();
    root.insert(QStringLiteral("appVersion"), appVersion);
    root.insert(QStringLiteral("platform"), platformName);
    root.insert(QStringLiteral("savedAt"), formatSavedAt(savedAt));
    root.insert(QStringLiteral("tools"), tools);
    return root.toCompact();
}

bool ToolStatusCache::persist(const QList<core::DeveloperToolStatus> &statuses)
{
    // One timestamp serves memory and the stored text, so both name the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    m_statuses = statuses;
    m_loaded = true;
    m_savedAt = now;
    return m_store().setValue(storeKey, QString::fromUtf8(encode(statuses, m_appVersion(), now)));
}

std::optional<QList<core::DeveloperToolStatus>> ToolStatusCache::load()
{
    if (m_loaded)
        return m_statuses;
    // Set before the checks below: a missing or rejected text is remembered as "nothing" and not
    // parsed again on the next call.
    m_loaded = true;
    m_statuses.reset();
    m_savedAt.reset();

    const std::optional<QString> text = m_store().value(storeKey);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const std::optional<platform::OrderedJson> root = platform::OrderedJson::parse(text->toUtf8());
    if (!root || !root->isObject())
        return std::nullopt;
    if (root->value(QStringLiteral("platform")) != platform::OrderedJson(platformName))
        return std::nullopt;
    if (root->value(QStringLiteral("appVersion")) != platform::OrderedJson(m_appVersion()))
        return std::nullopt;
    const platform::OrderedJson tools = root->value(QStringLiteral("tools"));
    if (!tools.isArray())
        return std::nullopt;
    const bool hasSavedAt = root->contains(QStringLiteral("savedAt"));
    const platform::OrderedJson savedAt = root->value(QStringLiteral("savedAt"));
    // A missing time is tolerated and leaves savedAt() empty, but a time that is not a string
    // rejects the whole text.
    if (hasSavedAt && !savedAt.isString())
        return std::nullopt;

    QList<core::DeveloperToolStatus> statuses;
    try {
        for (const platform::OrderedJson &element : tools.elements()) {
            if (!element.isObject())
                continue;
            core::DeveloperToolStatus status = core::DeveloperToolStatus::fromJson(element);
            // A record without an executable is dropped alone: of three records with one such, two
            // remain.
            if (!status.executable.isEmpty())
                statuses.append(std::move(status));
        }
    } catch (const std::exception &) {
        // A record of the wrong shape makes the whole cache unusable; the next check rewrites it.
        return std::nullopt;
    }
    if (statuses.isEmpty())
        return std::nullopt;
    if (hasSavedAt)
        m_savedAt = core::parseIsoDateTime(savedAt.toString());
    m_statuses = statuses;
    return m_statuses;
}

} // namespace tooling
