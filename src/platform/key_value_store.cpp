#include "platform/key_value_store.h"

#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QtDebug>

#include <memory>
#include <vector>

namespace platform {

namespace {

KeyValueStore::ProblemReporter &problemReporter()
{
    static KeyValueStore::ProblemReporter reporter;
    return reporter;
}

std::function<void()> &beforeCommitHook()
{
    static std::function<void()> hook;
    return hook;
}

void report(const QString &message)
{
    const QString text = QStringLiteral("[KeyValueStore] ") + message;
    if (const auto &reporter = problemReporter())
        reporter(text);
    else
        qWarning().noquote() << text;
}

KeyValueStore *&sharedInstance()
{
    static KeyValueStore *instance = nullptr;
    return instance;
}

// Instances dropped by resetShared() stay alive: callers may still hold references.
std::vector<std::unique_ptr<KeyValueStore>> &retiredInstances()
{
    static std::vector<std::unique_ptr<KeyValueStore>> retired;
    return retired;
}

// How long a writer waits for another process's read-modify-write of the same file.
constexpr int lockTimeoutMs = 5000;
constexpr int maxSymlinkHops = 32;

} // namespace

KeyValueStore::KeyValueStore(QString filePath) : m_filePath(std::move(filePath)) {}

KeyValueStore &KeyValueStore::shared()
{
    KeyValueStore *&instance = sharedInstance();
    if (!instance) {
        retiredInstances().emplace_back(
            new KeyValueStore(joinPath(appDataFolder(), QStringLiteral("preferences.json"))));
        instance = retiredInstances().back().get();
    }
    return *instance;
}

void KeyValueStore::resetShared()
{
    sharedInstance() = nullptr;
}

void KeyValueStore::setProblemReporter(ProblemReporter reporter)
{
    problemReporter() = std::move(reporter);
}

void KeyValueStore::setBeforeCommitHookForTests(std::function<void()> hook)
{
    beforeCommitHook() = std::move(hook);
}

QString KeyValueStore::filePath() const
{
    return m_filePath;
}

std::optional<QString> KeyValueStore::value(const QString &key) const
{
    refresh();
    const OrderedJson v = m_content.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

QString KeyValueStore::valueOr(const QString &key, const QString &fallback) const
{
    return value(key).value_or(fallback);
}

bool KeyValueStore::contains(const QString &key) const
{
    refresh();
    return m_content.contains(key);
}

QStringList KeyValueStore::keys() const
{
    refresh();
    return m_content.keys();
}

bool KeyValueStore::setValue(const QString &key, const QString &value)
{
    return modify([&](OrderedJson &content) {
        const OrderedJson current = content.value(key);
        if (current.isString() && current.toString() == value)
            return false;
        content.insert(key, value);
        return true;
    });
}

bool KeyValueStore::remove(const QString &key)
{
    return modify([&](OrderedJson &content) { return content.remove(key); });
}

// A user may keep the file elsewhere and link it into the app folder; writing through the
// link keeps that arrangement instead of replacing the link with a plain file.
QString KeyValueStore::targetPath() const
{
    QString path = m_filePath;
    for (int hop = 0; hop < maxSymlinkHops; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymbolicLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
}

// Size and modification time tell whether another process replaced the file since we last
// read it, without reading it on every lookup.
KeyValueStore::Snapshot KeyValueStore::snapshotOf(const QString &path)
{
    const QFileInfo info(path);
    Snapshot s;
    s.exists = info.exists();
    if (s.exists) {
        s.size = info.size();
        s.modified = info.fileTime(QFileDevice::FileModificationTime);
    }
    return s;
}

void KeyValueStore::refresh() const
{
    const QString path = targetPath();
    const Snapshot now = snapshotOf(path);
    if (m_loadedFrom && *m_loadedFrom == now)
        return;
    OrderedJson content;
    if (load(path, content) != LoadResult::Loaded)
        content = OrderedJson::object();
    m_content = content;
    // Taken again: a corrupt file has been moved aside in the meantime.
    m_loadedFrom = snapshotOf(path);
}

KeyValueStore::LoadResult KeyValueStore::load(const QString &path, OrderedJson &into) const
{
    QFile file(path);
    if (!file.exists())
        return LoadResult::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(path, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return LoadResult::Failed;
    }
    const QByteArray data = file.readAll();
    file.close();
    QString error;
    const std::optional<OrderedJson> parsed = OrderedJson::parse(data, &error);
    if (!parsed) {
        moveAside(path, QStringLiteral("is not valid JSON (%1)").arg(error));
        return LoadResult::Failed;
    }
    if (!parsed->isObject()) {
        moveAside(path, QStringLiteral("does not hold a JSON object"));
        return LoadResult::Failed;
    }
    for (const OrderedJson::Member &member : parsed->members()) {
        if (!member.value.isString()) {
            moveAside(path, QStringLiteral("holds a value that is not a string under \"%1\"")
                                .arg(member.key));
            return LoadResult::Failed;
        }
    }
    into = *parsed;
    return LoadResult::Loaded;
}

// A damaged file is kept for inspection instead of being overwritten by the next write.
bool KeyValueStore::moveAside(const QString &path, const QString &reason) const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path, aside)) {
        report(QStringLiteral("%1 %2; moved aside to %3").arg(path, reason, aside));
        return true;
    }
    report(QStringLiteral("%1 %2 and could not be moved aside; it is left in place and not written")
               .arg(path, reason));
    return false;
}

bool KeyValueStore::modify(const std::function<bool(OrderedJson &)> &change)
{
    const QString path = targetPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        report(QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }

    // Another process (a second app instance, the workspace agent) may be doing its own
    // read-modify-write; without the lock one of the two changes would be lost.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockTimeoutMs)) {
        report(QStringLiteral("cannot lock %1 for writing (lock error %2)")
                   .arg(path)
                   .arg(int(lock.error())));
        return false;
    }

    OrderedJson content = OrderedJson::object();
    const LoadResult loaded = load(path, content);
    if (loaded == LoadResult::Failed) {
        if (QFileInfo::exists(path))
            return false; // already reported; the damaged file is never overwritten
        content = OrderedJson::object();
    }
    const OrderedJson before = content;
    const bool changed = change(content);
    const bool saved = !changed || save(path, content);

    m_content = saved ? content : before;
    m_loadedFrom = snapshotOf(path);
    return saved;
}

bool KeyValueStore::save(const QString &path, const OrderedJson &content) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        report(QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    file.write(content.toPretty() + '\n');
    if (const auto &hook = beforeCommitHook())
        hook();
    if (!file.commit()) {
        report(QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace platform
