#include "platform/protected_store.h"

#include <QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>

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

ProtectedStore *&overrideStore()
{
    static ProtectedStore *store = nullptr;
    return store;
}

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
    throw ProtectedStoreError(
        QStringLiteral("Protected store: could not %1 \"%2\": the keyring service did not answer")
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

ProtectedStore &ProtectedStore::shared()
{
    if (ProtectedStore *store = overrideStore())
        return *store;
    static KeychainProtectedStore keychain;
    return keychain;
}

void ProtectedStore::setShared(ProtectedStore *store)
{
    overrideStore() = store;
}

KeychainProtectedStore::KeychainProtectedStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> KeychainProtectedStore::read(QString name)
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

QCoro::Task<void> KeychainProtectedStore::write(QString name, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
    job->setTextData(value);
    if (!co_await run(job.get(), m_timeout))
        abandon(job, QStringLiteral("write"), name);
    if (job->error() != QKeychain::NoError)
        fail(QStringLiteral("write"), name, job.get());
}

QCoro::Task<void> KeychainProtectedStore::remove(QString name)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    if (!co_await run(job.get(), m_timeout))
        abandon(job, QStringLiteral("remove"), name);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(QStringLiteral("remove"), name, job.get());
}

void InMemoryProtectedStore::throwIfFailing(const QString &operation, const QString &name) const
{
    if (m_failing)
        throw ProtectedStoreError(
            QStringLiteral("Protected store: could not %1 \"%2\": store is locked").arg(operation, name));
}

QCoro::Task<std::optional<QString>> InMemoryProtectedStore::read(QString name)
{
    throwIfFailing(QStringLiteral("read"), name);
    const auto it = m_entries.constFind(name);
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
