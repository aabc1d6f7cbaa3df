/*
 * Compares the installed cv client's version with the one published in a JSON manifest. The
 * manifest is fetched on each check, reduced to a label such as "1.4.2-18" and compared with the
 * local version. A result exists only when the remote side is newer; a standard exception on the
 * way is logged and counts as no update, so an inspection never fails because of it.
 */
#include "tooling/cv_cli/cv_cli_version_check_service.h"

#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/models/json_errors.h"
#include "core/settings/corvane_homepage.h"
#include "core/version/app_version_check_service.h"
#include "tooling/cv_cli/cv_cli_texts.h"

#include <QStringList>

namespace tooling {

namespace {

std::optional<QString> optionalString(const platform::OrderedJson &json, const char *key)
{
    const platform::OrderedJson value = json.value(QString::fromLatin1(key));
    // Null counts as not given. Any other type than a string throws, which makes checkForUpdate
    // drop the whole manifest.
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw core::JsonTypeError(
            QStringLiteral("\"%1\" of the cv CLI version manifest is no string").arg(QString::fromLatin1(key)));
    return value.toString();
}

qint64 buildNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Text that is no decimal number, or one too large for 64 bits, counts as build 0.
    return ok ? value : 0;
}

} // namespace

// The manifest's own label wins. Otherwise version "1.4.2" with build "18" gives "1.4.2-18", while
// an empty build or "0" gives "1.4.2". Without a version the result is empty, and checkForUpdate
// then reports nothing.
QString RemoteCvCliVersionInfo::label() const
{
    const QString trimmedLabel = versionLabel.value_or(QString()).trimmed();
    if (!trimmedLabel.isEmpty())
        return trimmedLabel;
    if (!version.isEmpty() && !build.isEmpty() && build != QLatin1String("0"))
        return version + QLatin1Char('-') + build;
    return version;
}

RemoteCvCliVersionInfo RemoteCvCliVersionInfo::fromJson(const platform::OrderedJson &json)
{
    RemoteCvCliVersionInfo info;
    info.version = optionalString(json, "version").value_or(QString()).trimmed();
    info.versionLabel = optionalString(json, "version_label");
    if (info.versionLabel)
        info.versionLabel = info.versionLabel->trimmed();
    // Only its type matters; the date itself is not used.
    optionalString(json, "updated_at");
    const platform::OrderedJson build = json.value(QStringLiteral("build"));
    // The build may be a JSON number or a string: 18 and "18" both end up as "18".
    if (!build.isNull())
        info.build = (build.isString() ? build.toString() : QString::fromUtf8(build.toCompact())).trimmed();
    return info;
}

// Holds the function, not its result, so the address is worked out anew for each check.
CvCliVersionCheckService::Options::Options()
    : manifestUrl(&core::corvaneCvCliVersionManifestUri)
{
}

CvCliVersionCheckService::CvCliVersionCheckService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // A client passed in is not owned and must outlive this service; one is created only when none
    // was given.
    if (!m_options.http) {
        m_ownHttp = std::make_unique<core::BackendHttpClient>(m_options.timeout);
        m_options.http = m_ownHttp.get();
    }
}

CvCliVersionCheckService::~CvCliVersionCheckService() = default;

QCoro::Task<std::optional<CvCliVersionCheckResult>>
CvCliVersionCheckService::checkForUpdate(std::optional<QString> localVersion)
{
    std::optional<CvCliVersionCheckResult> result;
    // With no local version there is nothing to compare, so no request is sent.
    if (!localVersion || localVersion->isEmpty())
        co_return result;
    try {
        const core::HttpAnswer answer =
            co_await m_options.http->send(QByteArrayLiteral("GET"), m_options.manifestUrl(), {}, {},
                                          core::BackendHttpClient::Redirects::noLessSafe, m_options.timeout);
        // Any other status ends as no update, without a log entry.
        if (answer.status == 200) {
            QString parseError;
            const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(answer.body, &parseError);
            if (!json)
                throw core::JsonFormatError(QStringLiteral("cv CLI version manifest is no JSON: ") + parseError);
            if (json->isObject()) {
                const QString remote = RemoteCvCliVersionInfo::fromJson(*json).label();
                if (!remote.isEmpty() && isUpdateAvailable(*localVersion, remote))
                    result = CvCliVersionCheckResult{*localVersion, remote};
            }
        }
    } catch (const std::exception &error) {
        core::BvLogger::error(cv_cli_texts::logCheckFailed, error);
        result.reset();
    }
    co_return result;
}

bool CvCliVersionCheckService::isUpdateAvailable(const QString &local, const QString &remote)
{
    if (local == remote)
        return false;
    // "1.4.2-18" is version "1.4.2" with build 18. A build on one side only says nothing about
    // which is newer, so then the versions alone decide, whichever side carries it.
    const QStringList localParts = local.split(QLatin1Char('-'));
    const QStringList remoteParts = remote.split(QLatin1Char('-'));
    // Exactly one hyphen marks a build. "1.4.2-beta-3" splits into three parts and is therefore
    // compared whole.
    const bool localHasBuild = localParts.size() == 2;
    const bool remoteHasBuild = remoteParts.size() == 2;
    const QString localBase = localHasBuild ? localParts.at(0) : local;
    const QString remoteBase = remoteHasBuild ? remoteParts.at(0) : remote;
    // Builds are compared as numbers, so 1.4.2-9 is older than 1.4.2-18, although as text "9"
    // sorts after "18".
    if (localHasBuild && remoteHasBuild && localBase == remoteBase)
        return buildNumber(localParts.at(1)) < buildNumber(remoteParts.at(1));
    return core::AppVersionCheckService::compareSemver(remoteBase, localBase) > 0;
}

} // namespace tooling
