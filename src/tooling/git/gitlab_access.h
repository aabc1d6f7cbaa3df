#pragma once

#include "core/http/backend_http_client.h"
#include "core/models/auth_models.h"
#include "tooling/git/git_options.h"
#include "tooling/git/git_workspace_config.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace tooling {

struct GitConnectionStatus
{
    QString webOrigin;
    bool hasToken = false;
    bool valid = false;
    QString message;
    std::optional<QDateTime> expiresAt;
};

struct GitlabCliConnectionStatus
{
    bool hasToken = false;
    bool valid = false;
    // The token can be used for Git and for cloning.
    bool usable = false;
    QString message;
    std::optional<QDateTime> expiresAt;
};

// The personal access token the backend creates for this computer: asked for, stored where Git
// finds it (the app's credentials file, owner-only), read back for cloning, and checked against
// GitLab. The token is sent only in the "PRIVATE-TOKEN" header to an https GitLab API (or one on
// this computer), never through a redirect to another origin, and never shows in an argument,
// a URL, a log line or an error text.
class GitlabAccess
{
public:
    GitlabAccess(const GitOptions &options, GitWorkspaceConfig &config);
    ~GitlabAccess();

    // The cached configuration, loaded from the backend on first use; a broken answer falls
    // back to the build-time setting.
    QCoro::Task<core::GitlabPublicConfig> ensureGitlabPublicConfigLoaded();
    // The cached configuration, else the build-time one, without loading.
    core::GitlabPublicConfig gitlabPublicConfig() const;

    QCoro::Task<std::optional<QString>> loadLocalGitAccessToken();
    QCoro::Task<bool> hasLocalGitAccessToken();
    // Throws BackendRequestException for a refusal, JsonFormatError for an answer that is no
    // JSON, BackendConnectionError when the backend cannot be reached.
    QCoro::Task<core::NativeAppGitTokenResult> ensureNativeAppGitToken();
    QCoro::Task<void> storeGitAccessTokenLocally(QString token, QString credentialUserName);
    QCoro::Task<std::optional<QString>> resolveGitAccessTokenForOperations(QString credentialUserName);
    // Never throws: every failure is a status with a message.
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token, QString missingTokenMessage);
    QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token);

    // "3 Tage", "1 Stunde", "59 Minuten", "abgelaufen": whole units, truncated.
    static QString remainingValidityLabel(const QDateTime &expiresAt, const QDateTime &now);
    // The build-time configuration (GIT_API_BASE_URL); throws StateError when it is unset.
    static core::GitlabPublicConfig configFromBuildSettings();
    // Whether a token may be sent to this API base: https, or a loopback host.
    static bool mayCarryToken(const QUrl &apiBase);

private:
    QCoro::Task<core::GitlabPublicConfig> fetchGitlabPublicConfig();
    QCoro::Task<GitConnectionStatus> checkToken(core::GitlabPublicConfig config, QString token);
    QDateTime now() const;

    const GitOptions &m_options;
    GitWorkspaceConfig &m_config;
    std::unique_ptr<core::BackendHttpClient> m_http;
    std::optional<core::GitlabPublicConfig> m_cached;
};

} // namespace tooling
