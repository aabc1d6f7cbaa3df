/*
 * Obtains a GitLab token, stores it for Git and checks it against GitLab. A token comes from the
 * local credentials file or, failing that, from the backend, and is then stored through
 * GitWorkspaceConfig. The GitLab addresses come from the backend with the build settings as
 * fallback and are cached after the first load, which the local lookup, the storing and the checks
 * share. Fetching and storing report failure by exception, while the inspect methods turn standard
 * exceptions into a status with a message.
 */
#include "tooling/git/gitlab_access.h"

#include "core/http/backend_errors.h"
#include "core/logger.h"
#include "core/models/iso_date_time.h"
#include "core/models/json_errors.h"
#include "core/session/auth_session_service.h"
#include "core/settings/build_setting_readers.h"
#include "core/settings/settings_names.h"
#include "platform/app_error.h"
#include "platform/ordered_json.h"
#include "tooling/git/git_config_files.h"
#include "tooling/git/git_messages.h"
#include "tooling/git/git_names.h"
#include "tooling/git/git_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

namespace tooling {

namespace {

const QString kContentType = QStringLiteral("application/json");
const QString kPublicConfigFailedLog =
    QStringLiteral("[GitlabAccess] the backend's GitLab settings are unavailable; the build's own are used: ");
const QString kPublicConfigNotLoadedLog =
    QStringLiteral("[GitlabAccess] GitLab settings not loaded before the token check, which reports it: ");

} // namespace

GitlabAccess::GitlabAccess(const GitOptions &options, GitWorkspaceConfig &config)
    : m_options(options)
    , m_config(config)
    , m_http(std::make_unique<core::BackendHttpClient>(options.requestTimeout))
{
}

GitlabAccess::~GitlabAccess() = default;

// An injected clock takes precedence, which lets the remaining validity be computed for a fixed
// moment.
QDateTime GitlabAccess::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

// An AppError raised here is handled differently by the callers: gitlabPublicConfig answers with
// an empty configuration, while fetchGitlabPublicConfig lets it through.
core::GitlabPublicConfig GitlabAccess::configFromBuildSettings()
{
    return core::GitlabPublicConfig::fromApiBaseUrl(core::requireEnvUrl(core::settings_names::gitApiBaseUrl));
}

// Decides by scheme and host alone, without any network access. https passes with every host, http
// only with this computer, and other schemes do not pass.
bool GitlabAccess::mayCarryToken(const QUrl &apiBase)
{
    if (!apiBase.isValid() || apiBase.host().isEmpty())
        return false;
    if (apiBase.scheme() == QLatin1String("https"))
        return true;
    if (apiBase.scheme() != QLatin1String("http"))
        return false;
    // Only this computer: tests and a developer's own GitLab on loopback.
    const QString host = apiBase.host();
    if (host == QLatin1String("localhost"))
        return true;
    // The constructor only parses a literal address and resolves no names, so a host name other
    // than localhost gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Whatever the first successful load yields is kept, including the build's fallback, so the
// backend is not asked again by later calls. A load that throws leaves the cache empty, and the
// next call tries again. Callers that overlap before the first load ends each fetch for
// themselves.
QCoro::Task<core::GitlabPublicConfig> GitlabAccess::ensureGitlabPublicConfigLoaded()
{
    if (m_cached) {
        // A copy on purpose: g++ 12 moves out of a dereferenced member in `co_return`, which
        // would empty the cache.
        core::GitlabPublicConfig cached = *m_cached;
        co_return cached;
    }
    core::GitlabPublicConfig config = co_await fetchGitlabPublicConfig();
    m_cached = config;
    co_return config;
}

// Answers at once and never starts a request. Before the first load it gives the build's values,
// and these can differ from what the backend later reports.
core::GitlabPublicConfig GitlabAccess::gitlabPublicConfig() const
{
    if (m_cached)
        return *m_cached;
    try {
        return configFromBuildSettings();
    } catch (const platform::AppError &) {
        return {};
    }
}

// Prefers the backend's answer and falls back step by step: no session, a status outside 200 to
// 299, a body that is not a JSON object or an invalid configuration all lead to the build
// settings.
QCoro::Task<core::GitlabPublicConfig> GitlabAccess::fetchGitlabPublicConfig()
{
    try {
        if (m_options.session) {
            const QUrl url(m_options.session->backendUrl().trimmed() + QStringLiteral("/auth/gitlab/config"));
            core::HttpHeaders headers;
            headers.append({QByteArray("Content-Type"), kContentType.toUtf8()});
            const QByteArray method("GET");
            const QByteArray noBody;
            // This request carries no token, unlike the later ones, which are limited to redirects
            // within the same origin.
            const core::HttpAnswer answer =
                co_await m_http->send(method, url, headers, noBody, core::BackendHttpClient::Redirects::noLessSafe);
            if (answer.status >= 200 && answer.status <= 299) {
                const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(answer.body);
                if (json && json->isObject()) {
                    const core::GitlabPublicConfig config = core::GitlabPublicConfig::fromJson(*json);
                    if (config.isValid())
                        co_return config;
                }
            }
        }
    } catch (...) {
        // A backend that cannot say it leaves the build's own GitLab.
        core::BvLogger::info(kPublicConfigFailedLog + platform::errorText(std::current_exception()));
    }
    // Stands outside the try block, so an error in the build settings reaches the caller and is
    // not logged as a backend failure.
    co_return configFromBuildSettings();
}

// Reads the file of Git's store helper, one URL per line with user name and token in front of the
// host, and returns the first usable token for the configured GitLab host. No file, no host and no
// matching line all give an empty result; an unreadable file or a broken line throws.
QCoro::Task<std::optional<QString>> GitlabAccess::loadLocalGitAccessToken()
{
    const QString path = git_files::corvaneGitCredentialsPath();
    // Tested first, so that a computer without stored credentials needs no request for the GitLab
    // settings.
    if (!QFileInfo::exists(path))
        co_return std::nullopt;
    const core::GitlabPublicConfig config = co_await ensureGitlabPublicConfigLoaded();
    const QString host = git_files::hostOf(config.webOrigin);
    if (host.isEmpty())
        co_return std::nullopt;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::AppError(QStringLiteral("Could not read the Git credentials file ") + path);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(file.readAll());
    // Counts blank lines too, so the number in an error is the one an editor shows: a bad line
    // after a URL and a blank line is number 3.
    int lineNumber = 0;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // Strict mode rejects a malformed line, where the tolerant default would try to repair it.
        // The check comes before the host comparison, so a broken line for another host also ends
        // the search if it stands before the match.
        const QUrl url(line, QUrl::StrictMode);
        // The line holds a token: the error names its number, never its text.
        if (!url.isValid())
            throw platform::AppError(
                QStringLiteral("Line %1 of the Git credentials file is not a URL.").arg(lineNumber));
        // Host names do not depend on case. User name and port are not compared, so the order of
        // the lines decides between several entries for one host.
        if (url.host().compare(host, Qt::CaseInsensitive) != 0)
            continue;
        // Kept encoded for the split: a colon inside the user name appears as %3A and is not
        // mistaken for the separator before the token.
        const QString userInfo = url.userInfo(QUrl::FullyEncoded);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        // Skips entries without a token: "name" has no colon, and in "name:" the colon at index 4
        // is the last of 5 characters.
        if (userInfo.isEmpty() || colon < 0 || colon == userInfo.size() - 1)
            continue;
        // Decoded only after the split, so that %2B in the file becomes the plus sign of the real
        // token.
        const QString token = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8()).trimmed();
        if (!token.isEmpty())
            co_return token;
    }
    co_return std::nullopt;
}

// Errors from reading the file pass through, so an unreadable file is not reported as a missing
// token.
QCoro::Task<bool> GitlabAccess::hasLocalGitAccessToken()
{
    const std::optional<QString> token = co_await loadLocalGitAccessToken();
    co_return token && !token->trimmed().isEmpty();
}

// Needs a signed-in session and reports every unsuccessful status as an exception. The answer is
// only returned; storing the token is left to the caller.
QCoro::Task<core::NativeAppGitTokenResult> GitlabAccess::ensureNativeAppGitToken()
{
    QString accessToken;
    if (m_options.session && m_options.session->accessToken())
        accessToken = m_options.session->accessToken()->trimmed();
    if (accessToken.isEmpty())
        throw core::BackendRequestException(git_texts::notSignedIn);

    // An unreadable credentials file throws here, before the token request is sent.
    const bool hasLocal = co_await hasLocalGitAccessToken();
    platform::OrderedJson body = platform::OrderedJson::object();
    body.insert(QStringLiteral("hostname"), m_options.hostName ? m_options.hostName() : QSysInfo::machineHostName());
    body.insert(QStringLiteral("hasLocalToken"), hasLocal);

    const QUrl url(m_options.session->backendUrl() + QStringLiteral("/my/gitlab-tokens/ensure-native-app"));
    core::HttpHeaders headers;
    headers.append({QByteArray("Content-Type"), kContentType.toUtf8()});
    headers.append({QByteArray("Authorization"), QByteArray("Bearer ") + accessToken.toUtf8()});
    const QByteArray method("POST");
    const QByteArray payload = body.toCompact();
    // The header holds the session's bearer token, so a redirect must not carry it to another
    // origin.
    const core::HttpAnswer answer =
        co_await m_http->send(method, url, headers, payload, core::BackendHttpClient::Redirects::sameOriginOnly);

    // Shared by the success and the error path. A body that is not JSON throws with the status in
    // the text, so an HTML error page with status 502 ends as a format error and not as the
    // general message below.
    auto decode = [&answer]() {
        QString error;
        std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(answer.body, &error);
        if (!json)
            throw core::JsonFormatError(
                QStringLiteral("The answer (status %1) is not JSON: %2").arg(answer.status).arg(error));
        return std::move(*json);
    };
    if (answer.status >= 200 && answer.status <= 299) {
        const platform::OrderedJson json = decode();
        if (!json.isObject())
            throw core::BackendRequestException(git_texts::unexpectedBackendAnswer);
        co_return core::NativeAppGitTokenResult::fromJson(json);
    }
    // An error body may explain itself. Its message is used if it is a non-blank string; an empty
    // body goes straight to the general text with the status.
    if (!answer.body.isEmpty()) {
        const platform::OrderedJson json = decode();
        const platform::OrderedJson message = json.value(QStringLiteral("message"));
        if (message.isString() && !message.toString().trimmed().isEmpty())
            throw core::BackendRequestException(message.toString(), answer.status);
    }
    throw core::BackendRequestException(gitTokenNotPreparedText(answer.status), answer.status);
}

// Sets up everything Git needs to use the token and hands over the token last. If a step throws,
// the settings written before it stay, but the token has not been given to Git.
QCoro::Task<void> GitlabAccess::storeGitAccessTokenLocally(QString token, QString credentialUserName)
{
    const QStringList configArguments{QStringLiteral("config")};
    const std::optional<QString> git = co_await m_config.resolveGitExecutable();
    // 127 is the exit code shells use for a command that was not found; no process has run here.
    if (!git)
        throw GitProcessError(QStringLiteral("git"), configArguments, git_texts::gitNotFound, 127);

    m_config.ensureCorvaneGitConfigDirectory();
    const QString configPath = git_files::corvaneGitConfigPath();
    // The same helper text goes into the configuration file and into the storing call, so Git
    // later looks for the token where it was put.
    const QString helper = git_files::credentialHelperFor(git_files::corvaneGitCredentialsPath());
    co_await m_config.setGitConfigFileValue(*git, configPath, git_names::credentialHelperKey, helper);

    const core::GitlabPublicConfig config = co_await ensureGitlabPublicConfigLoaded();
    const QString origin = git_files::originForKey(config.webOrigin);
    const QString host = git_files::hostOf(config.webOrigin);
    // Checked before the remaining settings, because without a host neither the user name key nor
    // the credential could be tied to a server.
    if (host.isEmpty())
        throw GitProcessError(QStringLiteral("git"), configArguments, git_texts::webOriginUnreadable, 1);

    const QString userName = credentialUserName.trimmed();
    const QString userNameKey = git_files::credentialUserNameKey(origin);
    co_await m_config.setGitConfigFileValue(*git, configPath, userNameKey, userName);
    co_await m_config.configureCorvaneGitPullRebase(configPath, *git);
    co_await m_config.configureCorvaneGitHooks(configPath, *git);
    // From here on repositories in the workspace see the new configuration, which is complete by
    // now except for the token.
    m_config.syncWorkspaceGitScope();
    const QString password = token.trimmed();
    co_await m_config.storeGitCredential(helper, *git, host, password, userName);
}

// A local token is used as it is, without asking GitLab whether it still works. Only when there is
// none does the backend supply one, which is stored for the next call; if storing throws, the
// token is not returned either.
QCoro::Task<std::optional<QString>> GitlabAccess::resolveGitAccessTokenForOperations(QString credentialUserName)
{
    const std::optional<QString> stored = co_await loadLocalGitAccessToken();
    if (stored && !stored->trimmed().isEmpty())
        co_return stored->trimmed();
    const core::NativeAppGitTokenResult answer = co_await ensureNativeAppGitToken();
    // A missing token and a blank one are treated alike: an empty result, and nothing is stored.
    const QString token = answer.token.value_or(QString()).trimmed();
    if (token.isEmpty())
        co_return std::nullopt;
    co_await storeGitAccessTokenLocally(token, credentialUserName);
    co_return token;
}

// Turns each standard exception on the way into a status with a message, so the caller can show
// the outcome directly.
QCoro::Task<GitConnectionStatus> GitlabAccess::inspectGitToken(QString token, QString missingTokenMessage)
{
    core::GitlabPublicConfig config;
    try {
        config = co_await ensureGitlabPublicConfigLoaded();
    } catch (const std::exception &error) {
        // The web origin is unknown at this point and stays empty, but the status still says
        // whether a token was given.
        co_return GitConnectionStatus{QString(), !token.trimmed().isEmpty(), false,
                                      git_texts::tokenCheckFailed + platform::errorText(error), std::nullopt};
    }
    const QString trimmed = token.trimmed();
    // Comes after the configuration is loaded, so that even the status for a missing token can
    // name the web origin.
    if (trimmed.isEmpty())
        co_return GitConnectionStatus{config.webOrigin, false, false, missingTokenMessage, std::nullopt};
    try {
        GitConnectionStatus checked = co_await checkToken(config, trimmed);
        co_return checked;
    } catch (const std::exception &error) {
        co_return GitConnectionStatus{config.webOrigin, true, false,
                                      git_texts::tokenCheckFailed + platform::errorText(error), std::nullopt};
    }
}

// Asks for the token's own record first, since that can hold the expiry, and for the user second.
// Exceptions are left to inspectGitToken.
QCoro::Task<GitConnectionStatus> GitlabAccess::checkToken(core::GitlabPublicConfig config, QString token)
{
    const QUrl selfUrl(config.apiBaseUrl + QStringLiteral("/personal_access_tokens/self"));
    const QUrl userUrl(config.apiBaseUrl + QStringLiteral("/user"));
    // Checking one address is enough: both are built from the same base, so scheme and host agree.
    // It has to happen before the token is put into a request.
    if (!mayCarryToken(selfUrl))
        throw platform::AppError(git_texts::insecureGitlabApi);
    core::HttpHeaders headers;
    headers.append({QByteArray("PRIVATE-TOKEN"), token.toUtf8()});

    const QByteArray method("GET");
    const QByteArray noBody;
    const core::HttpAnswer self =
        co_await m_http->send(method, selfUrl, headers, noBody, core::BackendHttpClient::Redirects::sameOriginOnly);
    if (self.status == 200) {
        const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(self.body);
        if (!json || !json->isObject())
            throw core::JsonTypeError(QStringLiteral("The token answer of GitLab is not a JSON object."));
        // A null value means a token without a reported expiry and is valid. A number or an object
        // is not guessed at but raises an error.
        const platform::OrderedJson expires = json->value(QStringLiteral("expires_at"));
        std::optional<QDateTime> expiresAt;
        if (expires.isString())
            expiresAt = core::parseIsoDateTime(expires.toString());
        else if (!expires.isNull())
            throw core::JsonTypeError(QStringLiteral("\"expires_at\" of GitLab's token answer is not a string."));
        QString message = git_texts::tokenValid;
        if (expiresAt) {
            const QString label = remainingValidityLabel(*expiresAt, now());
            // The label doubles as the signal for a passed expiry, so it must stay the same
            // constant that remainingValidityLabel returns.
            message = label == git_texts::expired
                ? git_texts::tokenValidButExpired
                : git_texts::tokenValidForBefore + label + git_texts::tokenValidForAfter;
        }
        co_return GitConnectionStatus{config.webOrigin, true, true, message, expiresAt};
    }

    // Another status than 200 is not yet a verdict on the token. If GitLab accepts it for the user
    // request, it counts as valid, only without an expiry.
    const core::HttpAnswer user =
        co_await m_http->send(method, userUrl, headers, noBody, core::BackendHttpClient::Redirects::sameOriginOnly);
    if (user.status == 200)
        co_return GitConnectionStatus{config.webOrigin, true, true, git_texts::tokenValidWithoutExpiry, std::nullopt};
    co_return GitConnectionStatus{config.webOrigin, true, false, git_texts::tokenInvalid, std::nullopt};
}

// Reduces the token status to three outcomes: no token, usable, or present but not usable.
QCoro::Task<GitlabCliConnectionStatus> GitlabAccess::inspectGitlabCliConnection(QString token)
{
    try {
        // A failure here is only logged. The cache then stays empty, so the check below loads
        // again and can report the error itself.
        co_await ensureGitlabPublicConfigLoaded();
    } catch (...) {
        // inspectGitToken asks again and turns the failure into the status it shows.
        core::BvLogger::info(kPublicConfigNotLoadedLog + platform::errorText(std::current_exception()));
    }
    const QString missingMessage = git_texts::missingGitlabToken;
    const GitConnectionStatus status = co_await inspectGitToken(token, missingMessage);
    if (!status.hasToken)
        co_return GitlabCliConnectionStatus{false, false, false, status.message, std::nullopt};
    // The message is replaced by one about usability, while the expiry is still passed on for the
    // caller to show.
    if (status.valid)
        co_return GitlabCliConnectionStatus{true, true, true, git_texts::cliConnectionUsable, status.expiresAt};
    co_return GitlabCliConnectionStatus{true, false, false, status.message, status.expiresAt};
}

// Names only the largest unit that fits and rounds down, so the label does not promise more time
// than is left, except below one minute.
QString GitlabAccess::remainingValidityLabel(const QDateTime &expiresAt, const QDateTime &now)
{
    // Compares moments, so different time zones in the two values do no harm. Only a negative
    // difference counts as expired; exactly 0 ends as "1 Minute".
    const qint64 ms = now.msecsTo(expiresAt);
    if (ms < 0)
        return git_texts::expired;
    const qint64 seconds = ms / 1000;
    // Whole days only: 172799 seconds, one second short of two days, divided by 86400 gives 1 and
    // therefore "1 Tag".
    const qint64 days = seconds / 86400;
    if (days >= 1)
        return QString::number(days) + QLatin1Char(' ') + (days == 1 ? git_texts::day : git_texts::days);
    // Reached with less than a day left, so the result is at most 23. 7199 seconds give "1
    // Stunde".
    const qint64 hours = seconds / 3600;
    if (hours >= 1)
        return QString::number(hours) + QLatin1Char(' ') + (hours == 1 ? git_texts::hour : git_texts::hours);
    // Less than an hour is left here. 30 seconds would give 0 and are raised to 1, so a token that
    // is still valid is not shown with no time left.
    const qint64 minutes = std::clamp<qint64>(seconds / 60, 1, 59);
    return QString::number(minutes) + QLatin1Char(' ') + (minutes == 1 ? git_texts::minute : git_texts::minutes);
}

} // namespace tooling
