#include "platform/key_value_store.h"

#include "platform/environment.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>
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

// How long a writer waits for another process's read-modify-write of the same file.
constexpr int lockTimeoutMs = 5000;

// QLockFile's own waiting doubles its pauses (0.1 s, 0.2 s, ... 1.6 s), so a writer that
// keeps writing can hold the lock across every retry of another one until it gives up. Short
// random pauses give each writer its turn.
bool acquire(QLockFile &lock)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() >= lockTimeoutMs)
            return false;
        QThread::msleep(QRandomGenerator::global()->bounded(2, 20));
    }
}

} // namespace

KeyValueStore::KeyValueStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString KeyValueStore::defaultFilePath()
{
    return joinPath(appDataFolder(), QStringLiteral("preferences.json"));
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
    // A loop is left to the reads and writes, which refuse it.
    return resolveSymlinks(m_filePath).value_or(m_filePath);
}

void KeyValueStore::refresh() const
{
    const QString path = targetPath();
    if (m_loadedFrom && *m_loadedFrom == fileState(path))
        return;
    OrderedJson content;
    FileState readFrom;
    QString problem;
    switch (load(path, content, readFrom, problem)) {
    case LoadResult::loaded:
    case LoadResult::missing:
        m_content = content;
        m_loadedFrom = readFrom;
        m_readProblem.clear();
        return;
    case LoadResult::corrupt:
        m_content = OrderedJson::object();
        // Taken again: the file has been moved aside in the meantime (or, when that failed,
        // it stays and is not reported again).
        m_loadedFrom = fileState(path);
        return;
    case LoadResult::unavailable:
        // The last good content stays, and the file is tried again on the next access.
        if (problem != m_readProblem)
            report(problem);
        m_readProblem = problem;
        return;
    }
}

KeyValueStore::LoadResult KeyValueStore::load(const QString &path, OrderedJson &into, FileState &readFrom,
                                              QString &problem) const
{
    const FileContent file = readFileForRewrite(path);
    readFrom = file.state;
    switch (file.status) {
    case FileContent::Status::missing:
        into = OrderedJson::object();
        return LoadResult::missing;
    case FileContent::Status::unreadable:
        // Not a verdict on the content: the file may be perfectly good and merely out of
        // reach for a moment, so it is neither moved aside nor replaced.
        problem = file.error + QStringLiteral("; it is kept and tried again on the next access");
        return LoadResult::unavailable;
    case FileContent::Status::read:
        break;
    }
    QString error;
    const std::optional<OrderedJson> parsed = OrderedJson::parse(file.data, &error);
    if (!parsed) {
        moveAside(path, QStringLiteral("is not valid JSON (%1)").arg(error));
        return LoadResult::corrupt;
    }
    if (!parsed->isObject()) {
        moveAside(path, QStringLiteral("does not hold a JSON object"));
        return LoadResult::corrupt;
    }
    for (const OrderedJson::Member &member : parsed->members()) {
        if (!member.value.isString()) {
            moveAside(path, QStringLiteral("holds a value that is not a string under \"%1\"").arg(member.key));
            return LoadResult::corrupt;
        }
    }
    into = *parsed;
    return LoadResult::loaded;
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
    report(QStringLiteral("%1 %2 and could not be moved aside; it is left in place and not written").arg(path, reason));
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
    if (!acquire(lock)) {
        report(QStringLiteral("cannot lock %1 for writing (lock error %2)").arg(path).arg(int(lock.error())));
        return false;
    }

    OrderedJson content;
    FileState readFrom;
    QString problem;
    switch (load(path, content, readFrom, problem)) {
    case LoadResult::loaded:
    case LoadResult::missing:
        break;
    case LoadResult::corrupt:
        readFrom = fileState(path);
        if (readFrom.exists())
            return false; // already reported; the damaged file is never overwritten
        content = OrderedJson::object();
        break;
    case LoadResult::unavailable:
        // What the file holds is unknown, so writing would throw it away.
        report(QStringLiteral("not written: ") + problem);
        return false;
    }
    const OrderedJson before = content;
    if (!change(content)) {
        m_content = content;
        m_loadedFrom = readFrom;
        return true;
    }

    AtomicWriteOptions options;
    options.basedOn = readFrom;
    options.beforeCommit = beforeCommitHook();
    const AtomicWriteResult written = writeFileAtomically(path, content.toPretty() + '\n', options);
    if (!written)
        report(written.error);
    m_content = written ? content : before;
    m_loadedFrom = written ? fileState(path) : readFrom;
    return written.written;
}

} // namespace platform
