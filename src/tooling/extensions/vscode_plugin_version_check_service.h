#pragma once

#include "platform/ordered_json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace core {
class BackendHttpClient;
}

namespace tooling {

// The published extension manifest as the version check reads it: only the version is kept.
struct RemoteVscodePluginVersionInfo
{
    QString version;

    // "version" and "download_url" must be strings when present, and so must "updated_at";
    // throws core::JsonTypeError otherwise.
    static RemoteVscodePluginVersionInfo fromJson(const platform::OrderedJson &json);
};

// Exists only when an update is available.
struct VscodePluginVersionCheckResult
{
    QString localVersion;
    QString remoteVersion;

    bool operator==(const VscodePluginVersionCheckResult &) const = default;
};

struct VscodePluginVersionCheckServiceOptions
{
    // Empty: the homepage's extension manifest.
    QUrl manifestUrl;
    std::chrono::milliseconds timeout{8000};
};

class VscodePluginVersionCheckService
{
public:
    explicit VscodePluginVersionCheckService(VscodePluginVersionCheckServiceOptions options = {});
    ~VscodePluginVersionCheckService();

    // Never raises: failures are logged and give none.
    QCoro::Task<std::optional<VscodePluginVersionCheckResult>> checkForUpdate(std::optional<QString> installed);

private:
    QCoro::Task<std::optional<RemoteVscodePluginVersionInfo>> fetchRemoteVersion();

    QUrl m_manifestUrl;
    std::unique_ptr<core::BackendHttpClient> m_client;
};

} // namespace tooling
