#pragma once

#include "core/version/app_version_info.h"
#include "core/version/app_version_models.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace core {

class BackendHttpClient;

// Compares the app's version with the version manifest that the product homepage publishes.
// Every failure gives "no information" (none), logged; the check keeps no state.
class AppVersionCheckService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The client to send through; when null the service makes its own. A given client
        // must outlive the service.
        BackendHttpClient *http = nullptr;
        // The whole request, answer included: the start-up screen waits for it.
        std::chrono::milliseconds timeout{8000};
        // Where the manifest lies; by default the homepage's "/local-client-version.json".
        std::function<QUrl()> manifestUrl;
        // The running app's version; by default AppVersionInfo's.
        std::optional<AppVersion> currentVersion;
        // The key this build's installers carry in the manifest ("x64", "arm64"; empty: none).
        QString architecture = buildArchitecture();

        Options();
    };

    explicit AppVersionCheckService(Options options = Options(), QObject *parent = nullptr);
    ~AppVersionCheckService() override;

    // The full result; none when the manifest cannot be had or names no version.
    QCoro::Task<std::optional<AppVersionCheckResult>> checkVersionStatus();
    // checkVersionStatus() when it found an update, otherwise none.
    QCoro::Task<std::optional<AppVersionCheckResult>> checkForUpdate();

    // -1, 0 or 1 for left below, equal to or above right: dotted parts compared as integers
    // from the left (a part that is no integer counts 0, a missing one too).
    static int compareSemver(const QString &left, const QString &right);
    // A higher remote version, or the same version with a higher build.
    static bool isUpdateAvailable(const QString &currentVersion, qint64 currentBuild, const QString &remoteVersion,
                                  qint64 remoteBuild);
    // The first Windows asset for this build's architecture.
    static std::optional<RemoteAppUpdateAsset> selectBestAsset(const QList<RemoteAppUpdateAsset> &assets);
    static std::optional<RemoteAppUpdateAsset> selectBestAsset(const QList<RemoteAppUpdateAsset> &assets,
                                                               const QString &architecture);
    static QString buildArchitecture();

private:
    Options m_options;
    std::unique_ptr<BackendHttpClient> m_ownHttp;
};

} // namespace core
