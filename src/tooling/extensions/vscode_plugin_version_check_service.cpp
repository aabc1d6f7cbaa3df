#include "tooling/extensions/vscode_plugin_version_check_service.h"

#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/models/json_read.h"
#include "core/settings/corvane_homepage.h"
#include "tooling/extensions/application_corvane_extension_service.h"
#include "tooling/extensions/extension_texts.h"

namespace tooling {

RemoteVscodePluginVersionInfo RemoteVscodePluginVersionInfo::fromJson(const platform::OrderedJson &json)
{
    RemoteVscodePluginVersionInfo info;
    info.version = core::JsonRead::optionalString(json, QStringLiteral("version")).value_or(QString()).trimmed();
    core::JsonRead::optionalString(json, QStringLiteral("download_url"));
    core::JsonRead::optionalString(json, QStringLiteral("updated_at"));
    return info;
}

VscodePluginVersionCheckService::VscodePluginVersionCheckService(VscodePluginVersionCheckServiceOptions options)
    : m_manifestUrl(options.manifestUrl.isEmpty() ? core::corvaneVscodePluginVersionManifestUri() : options.manifestUrl)
    , m_client(std::make_unique<core::BackendHttpClient>(options.timeout))
{
}

VscodePluginVersionCheckService::~VscodePluginVersionCheckService() = default;

QCoro::Task<std::optional<RemoteVscodePluginVersionInfo>> VscodePluginVersionCheckService::fetchRemoteVersion()
{
    const core::HttpAnswer answer =
        co_await m_client->send("GET", m_manifestUrl, {}, {}, core::BackendHttpClient::Redirects::noLessSafe);
    if (answer.status != 200)
        co_return std::nullopt;
    QString parseError;
    const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(answer.body, &parseError);
    if (!json)
        throw platform::AppError(parseError);
    if (!json->isObject())
        co_return std::nullopt;
    co_return RemoteVscodePluginVersionInfo::fromJson(*json);
}

QCoro::Task<std::optional<VscodePluginVersionCheckResult>>
VscodePluginVersionCheckService::checkForUpdate(std::optional<QString> installed)
{
    if (!installed || installed->isEmpty())
        co_return std::nullopt;
    try {
        const std::optional<RemoteVscodePluginVersionInfo> remote = co_await fetchRemoteVersion();
        if (!remote || remote->version.isEmpty())
            co_return std::nullopt;
        if (ApplicationCorvaneExtensionService::compareSemver(remote->version, *installed) > 0)
            co_return VscodePluginVersionCheckResult{*installed, remote->version};
    } catch (const std::exception &error) {
        core::BvLogger::error(kVscodePluginVersionCheckFailed, error);
    }
    co_return std::nullopt;
}

} // namespace tooling
