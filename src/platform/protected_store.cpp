#include "platform/protected_store.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <memory>

namespace platform {

ProtectedStoreError::ProtectedStoreError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString ProtectedStoreError::message() const
{
    return QString::fromStdString(what());
}

ProtectedStore::~ProtectedStore() = default;

namespace {

// The job may still be inside its own finished() emission when our continuation runs.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, DeleteLater> makeJob(const QString &service, const QString &name)
{
    std::unique_ptr<JobType, DeleteLater> job(new JobType(service));
    job->setAutoDelete(false);
    // Without a keyring service the library could otherwise keep secrets in a clear-text
    // settings file.
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}

// Starts the job from the event loop so that the finished() connection made by co_await is
// in place even when the job finishes at once. False when it did not finish in time.
QCoro::Task<bool> run(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    QTimer::singleShot(0, job, &QKeychain::Job::start);
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    co_return finished.has_value();
}

// A job that never answered may still be called back by the keyring library later, so it is
// not deleted under it: it deletes itself if it ever finishes.
template <typename JobPtr>
[[noreturn]] void abandon(JobPtr &job, const QString &operation, const QString &name)
{
    job.release()->setAutoDelete(true);
    throw ProtectedStoreError(QStringLiteral("Protected store: could not %1 \"%2\": the keyring service did not answer")
                                  .arg(operation, name));
}

[[noreturn]] void fail(const QString &operation, const QString &name, QKeychain::Job *job)
{
    throw ProtectedStoreError(QStringLiteral("Protected store: could not %1 \"%2\" (error %3): %4")
                                  .arg(operation, name)
                                  .arg(int(job->error()))
                                  .arg(job->errorString()));
}

} // namespace

KeychainProtectedStore::KeychainProtectedStore(QString service, std::chrono::milliseconds timeout, qsizetype entryLimit)
    : m_service(std::move(service))
    , m_timeout(timeout)
    , m_entryLimit(entryLimit <= 0 ? 0 : std::max(entryLimit, minimumEntryLimit))
{
}

QString KeychainProtectedStore::chunkName(const QString &name, int index)
{
    return name + QStringLiteral(".chunk-") + QString::number(index);
}

namespace {

const QString &chunkMarker()
{
    static const QString marker = QStringLiteral("\u0001corvane-chunks/1");
    return marker;
}

struct ChunkHeader
{
    int count = 0;
    qsizetype bytes = 0;
    QByteArray sha256; // hex
};

QString headerText(const ChunkHeader &header)
{
    return QStringLiteral("%1 count=%2 bytes=%3 sha256=%4")
        .arg(chunkMarker())
        .arg(header.count)
        .arg(header.bytes)
        .arg(QString::fromLatin1(header.sha256));
}

// None when the text is no header; a header with count 0 when it is a damaged one.
std::optional<ChunkHeader> parseHeader(const QString &text)
{
    if (!text.startsWith(chunkMarker()))
        return std::nullopt;
    static const QRegularExpression form(
        QStringLiteral("^ count=([1-9][0-9]{0,5}) bytes=([0-9]{1,9}) sha256=([0-9a-f]{64})$"));
    const QRegularExpressionMatch match = form.match(QStringView(text).mid(chunkMarker().size()));
    if (!match.hasMatch())
        return ChunkHeader{};
    return ChunkHeader{match.captured(1).toInt(), match.captured(2).toLongLong(), match.captured(3).toLatin1()};
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Pieces of at most `limit` bytes that never split a UTF-8 sequence, so each piece is text.
QList<QByteArray> splitUtf8(const QByteArray &utf8, qsizetype limit)
{
    QList<QByteArray> pieces;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min(start + limit, utf8.size());
        // Step back over continuation bytes (10xxxxxx) to the start of a sequence.
        while (end < utf8.size() && end > start && (quint8(utf8[end]) & 0xC0) == 0x80)
            --end;
        pieces.append(utf8.mid(start, end - start));
        start = end;
    }
    return pieces;
}

[[noreturn]] void damaged(const QString &name, const QString &what)
{
    throw ProtectedStoreError(
        QStringLiteral("Protected store: the chunks of \"%1\" are damaged (%2); the entry is not used")
            .arg(name, what));
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainProtectedStore::read(QString name)
{
    const std::optional<QString> stored = co_await readEntry(name);
    if (!stored)
        co_return std::nullopt;
    const std::optional<ChunkHeader> header = parseHeader(*stored);
    if (!header)
        co_return stored;
    if (header->count == 0)
        damaged(name, QStringLiteral("unreadable header"));
    QByteArray utf8;
    for (int index = 1; index <= header->count; ++index) {
        QString chunkEntry = chunkName(name, index);
        const std::optional<QString> chunk = co_await readEntry(std::move(chunkEntry));
        if (!chunk)
            damaged(name, QStringLiteral("chunk %1 of %2 is missing").arg(index).arg(header->count));
        utf8 += chunk->toUtf8();
    }
    if (utf8.size() != header->bytes || sha256Hex(utf8) != header->sha256)
        damaged(name, QStringLiteral("the chunks do not add up to the stored value"));
    co_return QString::fromUtf8(utf8);
}

QCoro::Task<int> KeychainProtectedStore::chunkCount(QString name)
{
    const std::optional<QString> stored = co_await readEntry(name);
    const std::optional<ChunkHeader> header = stored ? parseHeader(*stored) : std::nullopt;
    co_return header ? header->count : 0;
}

QCoro::Task<void> KeychainProtectedStore::write(QString name, QString value)
{
    int before = 0;
    try {
        before = co_await chunkCount(name);
    } catch (const ProtectedStoreError &error) {
        throw ProtectedStoreError(
            QStringLiteral("Protected store: could not write \"%1\": %2").arg(name, error.message()));
    }
    const QByteArray utf8 = value.toUtf8();
    int after = 0;
    if (value.startsWith(chunkMarker()) || (m_entryLimit > 0 && utf8.size() > m_entryLimit)) {
        const QList<QByteArray> pieces = splitUtf8(utf8, m_entryLimit > 0 ? m_entryLimit : utf8.size());
        after = int(pieces.size());
        // Chunks first and the header last: until the header is in place a reader sees the
        // old header, whose hash then no longer matches, and refuses rather than mixes.
        for (int index = 1; index <= after; ++index) {
            QString chunkEntry = chunkName(name, index);
            QString piece = QString::fromUtf8(pieces[index - 1]);
            co_await writeEntry(std::move(chunkEntry), std::move(piece));
        }
        QString header = headerText(ChunkHeader{after, utf8.size(), sha256Hex(utf8)});
        co_await writeEntry(name, std::move(header));
    } else {
        co_await writeEntry(name, value);
    }
    for (int index = after + 1; index <= before; ++index) {
        QString chunkEntry = chunkName(name, index);
        co_await removeEntry(std::move(chunkEntry));
    }
}

QCoro::Task<void> KeychainProtectedStore::remove(QString name)
{
    // A header that cannot be parsed names no chunks; then the header alone goes.
    const int count = co_await chunkCount(name);
    // Chunks first: if this stops half-way, the header remains and a later removal finishes.
    for (int index = 1; index <= count; ++index) {
        QString chunkEntry = chunkName(name, index);
        co_await removeEntry(std::move(chunkEntry));
    }
    co_await removeEntry(name);
}

QCoro::Task<std::optional<QString>> KeychainProtectedStore::readEntry(QString name)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
    if (!co_await run(job.get(), m_timeout))
        abandon(job, QStringLiteral("read"), name);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(QStringLiteral("read"), name, job.get());
    co_return job->textData();
}

QCoro::Task<void> KeychainProtectedStore::writeEntry(QString name, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
    job->setTextData(value);
    if (!co_await run(job.get(), m_timeout))
        abandon(job, QStringLiteral("write"), name);
    if (job->error() != QKeychain::NoError)
        fail(QStringLiteral("write"), name, job.get());
}

QCoro::Task<void> KeychainProtectedStore::removeEntry(QString name)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    if (!co_await run(job.get(), m_timeout))
        abandon(job, QStringLiteral("remove"), name);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(QStringLiteral("remove"), name, job.get());
}

} // namespace platform
