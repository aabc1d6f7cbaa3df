#pragma once

#include "core/update/app_update_models.h"
#include "core/version/app_version_models.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ProcessRunner;
}

namespace core {

class BackendHttpClient;

// Installs the installer that the version check picked: downloads it into a private folder
// with progress, verifies its SHA-256 checksum, and hands over to a PowerShell script that
// waits for the app to end, runs the installer and starts the app again; then ends the app.
// A failure that the script recorded is reported once at the next start.
class AppUpdateService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The client to download through; when null the service makes its own.
        BackendHttpClient *http = nullptr;
        // The answer must begin within this time; the body then has no time limit as a whole,
        // but a connection that delivers nothing for `stallTimeout` ends the download.
        std::chrono::milliseconds responseTimeout{30000};
        std::chrono::milliseconds stallTimeout{60000};
        // The temporary folder; empty: the system's (the script's "TEMP").
        QString tempFolder;
        // Starts the relaunch script; null: the process-wide runner.
        std::shared_ptr<platform::ProcessRunner> processRunner;
        QString powerShellProgram;
        // Ends the app once the script runs; by default the app's one exit (platform::exitApp).
        std::function<void(int exitCode)> exitProcess;
        std::chrono::milliseconds exitDelay{700};
        // A failed or cancelled installation's folder is deleted this long after.
        std::chrono::milliseconds folderCleanupDelay{std::chrono::minutes(30)};
        // The running app; empty / 0: this process's executable and id.
        QString applicationExecutable;
        qint64 processId = 0;

        Options();
    };

    explicit AppUpdateService(Options options = Options(), QObject *parent = nullptr);
    ~AppUpdateService() override;

    // Starts the installation in the background and returns its handle at once.
    AppUpdateSession install(RemoteAppUpdateAsset asset);

    // The failure marker of the last update attempt, once: the marker is deleted whenever
    // it existed.
    QCoro::Task<std::optional<AppUpdateFailureInfo>> consumePendingUpdateFailure();

    QString windowsUpdateFailedMarkerPath() const;
    QString windowsUpdateResultLogPath() const;

    // Lower-case hexadecimal SHA-256 of the file, read in pieces between which the event
    // loop runs. Throws AppUpdateException when the file cannot be read.
    static QCoro::Task<QString> sha256ForFile(QString path);
    static bool windowsRequiresElevation(const QString &executablePath);
    static QString buildWindowsUpdateRelaunchScript(const QString &applicationExecutable, qint64 processId,
                                                    const QString &installerPath);
    // https, or http to this computer itself (the tests' fake homepage).
    static bool isAllowedDownloadUrl(const QUrl &url);
    static bool isSha256Hex(const QString &text);
    // The most bytes the installer's download may have: the larger of the answer's
    // Content-Length and the manifest's size, with a small margin.
    static qint64 downloadByteLimit(std::optional<qint64> contentLength, qint64 manifestSize);

private:
    struct Job;
    static QCoro::Task<void> run(std::shared_ptr<Job> job);
    static QCoro::Task<void> handOverToScript(std::shared_ptr<Job> job, QString installerPath);

    QString tempFolder() const;

    Options m_options;
    // Shared with running installations, which may outlive the service.
    std::shared_ptr<BackendHttpClient> m_ownHttp;
};

} // namespace core
