#pragma once

#include "platform/ordered_json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace core {
class BackendHttpClient;
}

namespace tooling {

// Exists only when an update is available.
struct CvCliVersionCheckResult
{
    QString localVersion;
    QString remoteVersion;

    bool operator==(const CvCliVersionCheckResult &) const = default;
};

// The homepage's "/cv-cli-version.json" as far as the app reads it.
struct RemoteCvCliVersionInfo
{
    QString version;
    // The text form of "build" (numbers and strings alike), trimmed; empty when missing.
    QString build;
    std::optional<QString> versionLabel;

    // The version to compare and show: the label, else version-build (build neither empty nor
    // "0"), else the version.
    QString label() const;

    // Fails (core::JsonTypeError) for a present "version", "version_label" or "updated_at"
    // that is not a string.
    static RemoteCvCliVersionInfo fromJson(const platform::OrderedJson &json);
};

// Compares the installed cv client's version with the homepage's manifest. Never fails
// outward; keeps no state and caches nothing.
class CvCliVersionCheckService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The client to send through; null: the service makes its own. A given one must
        // outlive the service.
        core::BackendHttpClient *http = nullptr;
        // The whole request, answer included: every inspection of the client waits for it.
        std::chrono::milliseconds timeout{8000};
        // By default the homepage's "/cv-cli-version.json".
        std::function<QUrl()> manifestUrl;

        Options();
    };

    explicit CvCliVersionCheckService(Options options = Options(), QObject *parent = nullptr);
    ~CvCliVersionCheckService() override;

    QCoro::Task<std::optional<CvCliVersionCheckResult>> checkForUpdate(std::optional<QString> localVersion);

    // A higher remote version, or the same version with a higher build ("1.4.2-17" below
    // "1.4.2-18"). With a build on one side only, the versions without it are compared.
    static bool isUpdateAvailable(const QString &local, const QString &remote);

    QUrl manifestUrl() const { return m_options.manifestUrl(); }

private:
    Options m_options;
    std::unique_ptr<core::BackendHttpClient> m_ownHttp;
};

} // namespace tooling
