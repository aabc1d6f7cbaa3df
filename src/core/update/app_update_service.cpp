/*
 * Runs an update as a background coroutine: check the asset, download it, verify its checksum,
 * then write and start a relaunch script and end the app. install() copies everything the run
 * needs into a shared job, so the coroutine never touches the service object. Progress goes out
 * through the job's stream, and cancellation comes back through a flag in the same job. Errors are
 * thrown as exceptions and turned into one failed event in run(), after which the stream is
 * closed. On the next start, consumePendingUpdateFailure() reads and removes the marker of a
 * failed attempt.
 */
#include "core/update/app_update_service.h"

#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/update/update_messages.h"
#include "core/update/update_names.h"
#include "core/update/update_texts.h"
#include "core/update/windows_update_script.h"
#include "platform/app_error.h"
#include "platform/app_exit.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/platform_names.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

namespace core {

namespace {

// Also sets how often hashing yields to the event loop: a 10 MiB file is read in ten blocks.
constexpr qint64 kHashBlock = 1024 * 1024;
// A failure marker is a few hundred bytes; anything far beyond is not one.
constexpr qint64 kMarkerLimit = 64 * 1024;
// What a download may have beyond its announced size: a percent, and never less than this.
constexpr qint64 kMinimumSizeMargin = 64 * 1024;

QString defaultPowerShell()
{
    // Off Windows there is no such path; the program is looked up by its name, so tests
    // answer it with a fake.
    return platform::isWindows() ? platform::platform_names::windowsPowerShell : QStringLiteral("powershell.exe");
}

void deleteFolderLater(const QString &folder, std::chrono::milliseconds delay)
{
    QObject *context = QCoreApplication::instance();
    if (!context || folder.isEmpty())
        return;
    // The application object is the timer's context, so if the app ends before the delay is over,
    // the folder stays on disk.
    QTimer::singleShot(delay, context, [folder] { QDir(folder).removeRecursively(); });
}

} // namespace

// The state of one installation. The coroutines and the download callbacks share ownership of it,
// so it lives until the last of them is gone.
struct AppUpdateService::Job
{
    Options options;
    // Keeps the service's own client alive, since options.http is only a raw pointer. A client
    // supplied by the caller is not held here and must outlive the download.
    std::shared_ptr<BackendHttpClient> ownHttp;
    RemoteAppUpdateAsset asset;
    std::shared_ptr<AppUpdateProgressStream> stream;
    // Set by the session's cancel function and read during the download and once right after it.
    bool cancelled = false;
};

AppUpdateService::Options::Options()
    : powerShellProgram(defaultPowerShell())
    , exitProcess([](int exitCode) { platform::exitApp(exitCode); })
{
}

AppUpdateService::AppUpdateService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.http) {
        m_ownHttp = std::make_shared<BackendHttpClient>();
        m_options.http = m_ownHttp.get();
    }
}

AppUpdateService::~AppUpdateService() = default;

QString AppUpdateService::tempFolder() const
{
    return m_options.tempFolder.isEmpty() ? platform::tempFolder() : m_options.tempFolder;
}

QString AppUpdateService::windowsUpdateFailedMarkerPath() const
{
    return platform::joinPath(tempFolder(), update_names::failedMarkerFile);
}

QString AppUpdateService::windowsUpdateResultLogPath() const
{
    return platform::joinPath(tempFolder(), update_names::resultLogFile);
}

bool AppUpdateService::windowsRequiresElevation(const QString &executablePath)
{
    // The core:: prefix picks the free function; without it the name would find this member and
    // call itself forever. The same holds for the script builder below.
    return core::windowsRequiresElevation(executablePath);
}

QString AppUpdateService::buildWindowsUpdateRelaunchScript(const QString &applicationExecutable, qint64 processId,
                                                           const QString &installerPath)
{
    return core::buildWindowsUpdateRelaunchScript(applicationExecutable, processId, installerPath);
}

bool AppUpdateService::isAllowedDownloadUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// Upper-case digits are refused, because run() compares the text exactly with the lower-case
// digest from sha256ForFile().
bool AppUpdateService::isSha256Hex(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const bool hex =
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex)
            return false;
    }
    return true;
}

qint64 AppUpdateService::downloadByteLimit(std::optional<qint64> contentLength, qint64 manifestSize)
{
    // With 100,000,000 bytes announced, one percent is the margin and the limit is 101,000,000.
    // With 1,000,000 announced, one percent is only 10,000, so the minimum of 65,536 applies and
    // the limit is 1,065,536.
    const qint64 announced = std::max(contentLength.value_or(0), manifestSize);
    return announced + std::max(kMinimumSizeMargin, announced / 100);
}

QCoro::Task<QString> AppUpdateService::sha256ForFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppUpdateException(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kHashBlock);
        // An empty block alone is not an error; only an empty block together with an error state
        // ends the hashing.
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            throw AppUpdateException(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        hash.addData(block);
        // A large installer must not hold the event loop for the whole of its hashing.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    co_return QString::fromLatin1(hash.result().toHex());
}

AppUpdateSession AppUpdateService::install(RemoteAppUpdateAsset asset)
{
    auto job = std::make_shared<Job>();
    job->options = m_options;
    // Resolved now, because run() is static and has no service to ask for the folder.
    job->options.tempFolder = tempFolder();
    job->ownHttp = m_ownHttp;
    job->asset = std::move(asset);
    job->stream = std::make_shared<AppUpdateProgressStream>();

    AppUpdateSession session;
    session.progress = job->stream;
    // A weak pointer, so a session that is kept for long does not hold the job, and cancelling
    // after the end does nothing.
    const std::weak_ptr<Job> weak = job;
    session.cancel = [weak] {
        if (const auto running = weak.lock())
            running->cancelled = true;
    };
    // Runs on by itself; the task keeps the job alive until it ends.
    run(job);
    return session;
}

QCoro::Task<void> AppUpdateService::run(std::shared_ptr<Job> job)
{
    // The reference stays valid across every suspension, because the coroutine's frame holds the
    // job parameter.
    const RemoteAppUpdateAsset &asset = job->asset;
    QString folder;
    QString installerPath;
    // Becomes true only once the script has been started and the exit requested; it decides below
    // whether the download is kept or removed.
    bool handedOver = false;
    // The first co_await below must come after install() has returned its session.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    try {
        // Nothing unchecked is ever run: the checksum, the address and the file name are
        // checked before anything is fetched.
        if (!isSha256Hex(asset.sha256))
            throw AppUpdateException(update_texts::checksumMissing);
        const QUrl url(asset.url);
        if (!isAllowedDownloadUrl(url))
            throw AppUpdateException(update_texts::insecureAddressBefore + BackendHttpClient::describe(url));
        const std::optional<QString> fileName = installerFileName(asset.fileName);
        if (!fileName)
            throw AppUpdateException(update_texts::unusableFileNameBefore + asset.fileName);

        // QTemporaryDir replaces the XXXXXX with random characters, so each installation gets a
        // folder of its own.
        QTemporaryDir dir(
            platform::joinPath(job->options.tempFolder, update_names::downloadFolderPrefix + QStringLiteral("XXXXXX")));
        if (!dir.isValid())
            throw AppUpdateException(QStringLiteral("cannot create a download folder in %1: %2")
                                         .arg(job->options.tempFolder, dir.errorString()));
        // The object is destroyed at the end of the try block, when the installer must still be
        // there for the script. Removal is therefore done by hand below.
        dir.setAutoRemove(false);
        folder = QDir::toNativeSeparators(dir.path());
        installerPath = platform::joinPath(folder, *fileName);

        DownloadOptions download;
        download.responseTimeout = job->options.responseTimeout;
        download.stallTimeout = job->options.stallTimeout;
        download.stopRequested = [job] { return job->cancelled; };
        download.progress = [job](const DownloadProgress &p) {
            // A missing or zero Content-Length falls back to the manifest's size, so that a
            // fraction can still be shown.
            const qint64 total = p.contentLength && *p.contentLength >= 1 ? *p.contentLength : job->asset.sizeBytes;
            job->stream->push({AppUpdateState::downloading, p.receivedBytes, total, std::nullopt});
        };
        // A host that streams without end must not fill the disk.
        download.byteLimit = [job](std::optional<qint64> contentLength) -> std::optional<qint64> {
            return downloadByteLimit(contentLength, job->asset.sizeBytes);
        };
        const DownloadResult result = co_await job->options.http->download(
            url, {}, installerPath, BackendHttpClient::Redirects::sameOriginOrHttps, download);
        if (result.stopped)
            throw AppUpdateCancelledException();
        if (!result.succeeded())
            throw AppUpdateException(updateDownloadFailedText(result.status));
        // Catches a cancellation that came too late for the download to stop. This is the last
        // look at the flag, so cancelling during verification or later has no effect.
        if (job->cancelled)
            throw AppUpdateCancelledException();

        // Zero totals make progress() return none, so this phase has no fraction.
        job->stream->push({AppUpdateState::verifying, 0, 0, std::nullopt});
        const QString digest = co_await sha256ForFile(installerPath);
        if (digest != asset.sha256)
            throw AppUpdateException(updateChecksumMismatchText(asset.sha256, digest));

        job->stream->push({AppUpdateState::installing, 0, 0, std::nullopt});
        // Only an exe is handed over; the other types throw and end as a failed event.
        switch (asset.installerType) {
        case AppUpdateInstallerType::exe:
            co_await handOverToScript(job, installerPath);
            handedOver = true;
            break;
        case AppUpdateInstallerType::dmg:
            throw AppUpdateException(update_texts::diskImageOnOtherHost);
        case AppUpdateInstallerType::deb:
            throw AppUpdateException(update_texts::linuxPackageOnOtherHost);
        case AppUpdateInstallerType::unknown:
            throw AppUpdateException(update_texts::unsupportedArtifact);
        }
    } catch (const AppUpdateCancelledException &) {
        // This handler must stay ahead of the general ones, so that a cancellation is logged as
        // information and not as an error.
        BvLogger::info(update_texts::logUpdateCancelled);
        job->stream->push({AppUpdateState::failed, 0, 0, update_texts::cancelled});
    } catch (const std::exception &error) {
        BvLogger::error(update_texts::logUpdateFailed, error);
        job->stream->push({AppUpdateState::failed, 0, 0, platform::errorText(error)});
    } catch (...) {
        BvLogger::error(update_texts::logUpdateFailed, std::current_exception());
        job->stream->push({AppUpdateState::failed, 0, 0, update_texts::unknownFailure});
    }
    if (handedOver)
        co_return; // the installer still lies in the folder, and the app is ending
    // What was downloaded of an installation that did not go ahead goes at once; only the
    // emptied folder waits for the delayed clean-up.
    if (!installerPath.isEmpty())
        QFile::remove(installerPath);
    // Closed after the failed event was pushed, as push() ignores anything that comes after
    // close().
    job->stream->close();
    deleteFolderLater(folder, job->options.folderCleanupDelay);
}

QCoro::Task<void> AppUpdateService::handOverToScript(std::shared_ptr<Job> job, QString installerPath)
{
    const Options &options = job->options;
    // The overrides let another executable and process id stand in for the running app; an empty
    // path or an id of 0 or less selects this process.
    const QString executable = options.applicationExecutable.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                       : options.applicationExecutable;
    const qint64 processId = options.processId > 0 ? options.processId : QCoreApplication::applicationPid();
    // Qt reports paths with forward slashes; on Windows "C:/App/app.exe" becomes "C:\App\app.exe"
    // before it goes into the script.
    const QString script =
        buildWindowsUpdateRelaunchScript(QDir::toNativeSeparators(executable), processId, installerPath);
    // The time in milliseconds keeps the script of one attempt from replacing that of an earlier
    // one.
    const QString scriptPath = platform::joinPath(options.tempFolder,
                                                  update_names::scriptPrefix + update_names::scriptName + u'-' +
                                                      QString::number(QDateTime::currentMSecsSinceEpoch()) + u'.' +
                                                      update_names::scriptExtension);

    // A cut or empty script would still be started and end the app with no installer run.
    const platform::AtomicWriteResult written =
        platform::writeFileAtomically(scriptPath, windowsUpdateScriptBytes(script));
    if (!written)
        throw AppUpdateException(written.error);

    platform::ProcessRequest request;
    request.program = options.powerShellProgram;
    request.arguments = windowsUpdatePowerShellArguments(scriptPath);
    const std::shared_ptr<platform::ProcessRunner> runner =
        options.processRunner ? options.processRunner : platform::defaultProcessRunner();
    // Started detached because the script has to outlive this process, whose end it waits for.
    if (!runner->startDetached(request))
        throw AppUpdateException(update_texts::powerShellNotStarted + options.powerShellProgram);
    BvLogger::info(update_texts::logInstallerStarted + scriptPath);

    // The event loop keeps running during this delay, so the queued installing event can still
    // reach its listener before the app ends.
    co_await QCoro::sleepFor(options.exitDelay);
    options.exitProcess(0);
}

QCoro::Task<std::optional<AppUpdateFailureInfo>> AppUpdateService::consumePendingUpdateFailure()
{
    const QString path = windowsUpdateFailedMarkerPath();
    std::optional<AppUpdateFailureInfo> failure;
    if (!QFileInfo::exists(path))
        co_return failure;
    {
        // The inner scope closes the file before it is removed below; Windows generally refuses to
        // delete a file that is still open.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Reading one byte more than the limit tells a marker of exactly 65,536 bytes, which
            // is parsed, from a larger one, which is ignored without loading the rest.
            const QByteArray content = file.read(kMarkerLimit + 1);
            if (content.size() <= kMarkerLimit)
                failure = AppUpdateFailureInfo::fromMarker(content);
        }
    }
    // Each failure is reported once, a malformed marker not at all.
    QFile::remove(path);
    co_return failure;
}

} // namespace core
