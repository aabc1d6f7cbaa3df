/*
 * Downloads the version manifest, compares its version and build with the running app's and picks
 * a matching installer. checkVersionStatus() does the whole job and turns standard exceptions into
 * an empty result; checkForUpdate() only filters what it returns. The comparison and selection
 * functions are static and depend on nothing but their arguments and the build's architecture.
 * Unless the options name a current version, AppVersionInfo::initialize() has to run before a
 * check, or the defaults are compared.
 */
#include "core/version/app_version_check_service.h"

#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/models/json_errors.h"
#include "core/settings/corvane_homepage.h"
#include "core/version/version_names.h"
#include "core/version/version_texts.h"

#include <QStringList>

namespace core {

AppVersionCheckService::Options::Options()
    : manifestUrl(&corvaneLocalClientVersionManifestUri)
{
}

AppVersionCheckService::AppVersionCheckService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // From here on m_options.http is set, whoever owns the client. The service's own one is held
    // by m_ownHttp and goes away with the service.
    if (!m_options.http) {
        m_ownHttp = std::make_unique<BackendHttpClient>(m_options.timeout);
        m_options.http = m_ownHttp.get();
    }
}

AppVersionCheckService::~AppVersionCheckService() = default;

QCoro::Task<std::optional<AppVersionCheckResult>> AppVersionCheckService::checkVersionStatus()
{
    std::optional<AppVersionCheckResult> result;
    try {
        const QUrl url = m_options.manifestUrl();
        // The coroutine is suspended here and reads m_options again afterwards, so the service
        // must outlive a running check.
        const HttpAnswer answer = co_await m_options.http->send(
            QByteArrayLiteral("GET"), url, {}, {}, BackendHttpClient::Redirects::noLessSafe, m_options.timeout);
        // Another status, a manifest that is not an object or one without a version falls through
        // to the empty result without an exception.
        if (answer.status == 200) {
            QString parseError;
            const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(answer.body, &parseError);
            // Caught by the handler below, so the parser's message ends up in the log.
            if (!json)
                throw JsonFormatError(QStringLiteral("version manifest is no JSON: ") + parseError);
            if (json->isObject()) {
                const RemoteAppVersionInfo manifest = RemoteAppVersionInfo::fromJson(*json);
                if (!manifest.version.isEmpty()) {
                    const AppVersion current = m_options.currentVersion.value_or(AppVersionInfo::current());
                    bool ok = false;
                    qint64 currentBuild = current.buildNumber.trimmed().toLongLong(&ok, 10);
                    // A build that is no integer counts as 0, so with equal versions a manifest
                    // build of 1 or more is an update.
                    if (!ok)
                        currentBuild = 0;
                    AppVersionCheckResult checked;
                    checked.currentVersionLabel = current.versionLabel();
                    checked.latestVersionLabel = manifest.versionLabel;
                    checked.updateAvailable =
                        isUpdateAvailable(current.version, currentBuild, manifest.version, manifest.build);
                    // Chosen whether or not there is an update, and possibly none even when there
                    // is one; callers have to check both fields.
                    checked.asset = selectBestAsset(manifest.assets, m_options.architecture);
                    result = std::move(checked);
                }
            }
        }
    } catch (const std::exception &error) {
        BvLogger::error(version_texts::logCheckFailed, error);
        result.reset();
    }
    co_return result;
}

QCoro::Task<std::optional<AppVersionCheckResult>> AppVersionCheckService::checkForUpdate()
{
    std::optional<AppVersionCheckResult> result = co_await checkVersionStatus();
    if (result && !result->updateAvailable)
        result.reset();
    co_return result;
}

int AppVersionCheckService::compareSemver(const QString &left, const QString &right)
{
    const QStringList leftParts = left.split(QLatin1Char('.'));
    const QStringList rightParts = right.split(QLatin1Char('.'));
    // Lets the loop run to the longer list: "1.2" against "1.2.0" compares 2 with 2, then 0 with
    // 0, and is equal. "1.10.0" is above "1.9.3" because 10 and 9 are compared as numbers, not as
    // text.
    const auto partAt = [](const QStringList &parts, qsizetype index) -> qint64 {
        if (index >= parts.size())
            return 0;
        bool ok = false;
        const qint64 value = parts.at(index).trimmed().toLongLong(&ok, 10);
        return ok ? value : 0;
    };
    const qsizetype length = std::max(leftParts.size(), rightParts.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 l = partAt(leftParts, i);
        const qint64 r = partAt(rightParts, i);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool AppVersionCheckService::isUpdateAvailable(const QString &currentVersion, qint64 currentBuild,
                                               const QString &remoteVersion, qint64 remoteBuild)
{
    // The remote version is the left operand, so 1 means that it is newer. The build decides only
    // between equal versions: 0.14.2 build 95 replaces build 94, but 0.14.1 build 200 does not
    // replace 0.14.2.
    const int comparison = compareSemver(remoteVersion, currentVersion);
    if (comparison != 0)
        return comparison > 0;
    return currentBuild < remoteBuild;
}

std::optional<RemoteAppUpdateAsset> AppVersionCheckService::selectBestAsset(const QList<RemoteAppUpdateAsset> &assets)
{
    return selectBestAsset(assets, buildArchitecture());
}

std::optional<RemoteAppUpdateAsset> AppVersionCheckService::selectBestAsset(const QList<RemoteAppUpdateAsset> &assets,
                                                                            const QString &architecture)
{
    // A build for an architecture without a manifest key gets no installer at all.
    if (architecture.isEmpty())
        return std::nullopt;
    for (const RemoteAppUpdateAsset &asset : assets) {
        if (asset.platform == version_names::platformWindows && asset.arch == architecture)
            return asset;
    }
    return std::nullopt;
}

QString AppVersionCheckService::buildArchitecture()
{
#if defined(Q_PROCESSOR_ARM_64)
    return version_names::archArm64;
#elif defined(Q_PROCESSOR_X86_64)
    return version_names::archX64;
#else
    return QString();
#endif
}

} // namespace core
