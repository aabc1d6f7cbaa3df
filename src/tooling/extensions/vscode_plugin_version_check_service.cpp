/*
 * Finds out whether the published extension is newer than the installed one. checkForUpdate
 * fetches the remote manifest through fetchRemoteVersion, which returns either the parsed version,
 * an error text or neither, and then compares the two versions. Its caller gets a result only for
 * a newer version; an error is logged and otherwise looks the same as having no update.
 */
#include "tooling/extensions/vscode_plugin_version_check_service.h"

#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/models/json_read.h"
#include "core/settings/corvane_homepage.h"
#include "platform/app_error.h"
#include "tooling/extensions/application_corvane_extension_service.h"
#include "tooling/extensions/extension_texts.h"

namespace tooling {

// A missing version becomes an empty string, which checkForUpdate treats as nothing to compare.
// The values of the other two fields are dropped; an AppError from any of these reads becomes the
// error text in fetchRemoteVersion.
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

// Defined here because deleting the client through its unique_ptr needs the complete type, which
// this file includes.
VscodePluginVersionCheckService::~VscodePluginVersionCheckService() = default;

// Failures come back as values: g++ 12 destroys the frames and temporaries of an exception
// thrown across a co_await twice. The request task is a named local for the same reason.
QCoro::Task<VscodePluginVersionCheckService::RemoteVersion> VscodePluginVersionCheckService::fetchRemoteVersion()
{
    RemoteVersion remote;
    core::HttpAnswer answer;
    try {
        QCoro::Task<core::HttpAnswer> request =
            m_client->send(QByteArrayLiteral("GET"), m_manifestUrl, core::HttpHeaders(), QByteArray(),
                           core::BackendHttpClient::Redirects::noLessSafe);
        answer = co_await std::move(request);
    } catch (const std::exception &error) {
        remote.error = platform::errorText(error);
        co_return remote;
    }
    // Another status leaves both info and error empty, so the check ends without a log entry; the
    // same holds for JSON that isn't an object.
    if (answer.status != 200)
        co_return remote;
    QString parseError;
    const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(answer.body, &parseError);
    if (!json) {
        remote.error = parseError;
        co_return remote;
    }
    if (!json->isObject())
        co_return remote;
    try {
        remote.info = RemoteVscodePluginVersionInfo::fromJson(*json);
    } catch (const platform::AppError &error) {
        remote.error = error.message();
    }
    co_return remote;
}

QCoro::Task<std::optional<VscodePluginVersionCheckResult>>
VscodePluginVersionCheckService::checkForUpdate(std::optional<QString> installed)
{
    // Without an installed version there is nothing to update, so no request is sent.
    if (!installed || installed->isEmpty())
        co_return std::nullopt;
    QCoro::Task<RemoteVersion> fetch = fetchRemoteVersion();
    const RemoteVersion remote = co_await std::move(fetch);
    if (!remote.error.isEmpty()) {
        core::BvLogger::error(extension_texts::vscodePluginVersionCheckFailed, remote.error);
        co_return std::nullopt;
    }
    if (!remote.info || remote.info->version.isEmpty())
        co_return std::nullopt;
    // Equal versions and an installed version ahead of the manifest both give none.
    if (ApplicationCorvaneExtensionService::compareSemver(remote.info->version, *installed) <= 0)
        co_return std::nullopt;
    std::optional<VscodePluginVersionCheckResult> result =
        VscodePluginVersionCheckResult{*installed, remote.info->version};
    co_return result;
}

} // namespace tooling
