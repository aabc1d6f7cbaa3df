#pragma once

#include "core/models/auth_models.h"
#include "core/models/developer_computer_models.h"
#include "core/services/backend_http_client.h"
#include "core/services/oauth_loopback_server.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class PendingOperation;
class WorkspaceContextService;

namespace platform {
class KeyValueStore;
class OrderedJson;
class ProtectedStore;
} // namespace platform

// The identity provider answered a refresh with an error: the refresh token is no longer
// valid, so the stored session is dead (unlike a provider that cannot be reached).
class TokenRefreshRefusedException : public BackendRequestException
{
public:
    using BackendRequestException::BackendRequestException;
};

// The developer's signed-in session with the backend: the backend URL, the tokens and what
// the backend knows about the developer. The only client that sends the session's bearer
// token, with a refresh shortly before the token expires and one retry after a 401.
class AuthSessionService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The build's backend URL when absent.
        std::optional<QString> compiledBackendUrl;
        std::chrono::milliseconds requestTimeout = BackendHttpClient::defaultTimeout;
        // How long the browser may take to come back to the loopback server.
        std::chrono::milliseconds signInTimeout{180000};
        OAuthLoopbackServer::Options loopback;
        // The shared stores when null.
        platform::KeyValueStore *keyValueStore = nullptr;
        platform::ProtectedStore *protectedStore = nullptr;
    };

    AuthSessionService();
    explicit AuthSessionService(Options options, QObject *parent = nullptr);
    ~AuthSessionService() override;

    // ---- state
    QString backendUrl() const;
    QCoro::Task<void> configureWorkspaceBackendUrl(WorkspaceContextService *context);
    bool isAuthenticated() const { return m_accessToken.has_value() && m_user.has_value(); }
    bool isRestored() const { return m_isRestored; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    const std::optional<AuthenticatedUser> &user() const { return m_user; }
    const QList<UserOrganization> &organizations() const { return m_organizations; }
    const QList<UserProject> &projects() const { return m_projects; }
    const std::optional<QString> &selectedOrganizationId() const { return m_selectedOrganizationId; }

    // ---- sign-in, tokens, sign-out
    QCoro::Task<bool> startSignIn();
    QCoro::Task<void> restoreSession();
    QCoro::Task<bool> restoreWorkspaceBootstrapSession(QString bootstrapToken, QString deviceId);
    QCoro::Task<void> logout(bool openBrowser = true);

    // ---- account data and computer registration
    QCoro::Task<void> refreshSession();
    std::optional<UserOrganization> selectedOrganization() const;
    QCoro::Task<void> selectOrganization(QString organizationId);
    QCoro::Task<void> refreshOrganizations();
    QCoro::Task<bool> refreshProjectsForSelectedOrganization();
    QCoro::Task<bool> selectOrganizationForWorkspaceCorvaneId(QString workspaceId);
    QCoro::Task<ProjectCloneRepositoriesPayload> fetchProjectCloneRepositories(QString projectId);
    QCoro::Task<QString> establishRemoteDevelopmentBrowserSession(QString returnUrl);
    QCoro::Task<DeveloperComputerRegistration> registerDeveloperComputer(QString deviceId, QString displayName,
                                                                        QString organizationId, QString appVersionLabel);
    QCoro::Task<void> updateDeveloperComputer(QString computerId, bool remoteDevEnabled);
    QString resolveBackendMediaUrl(const std::optional<QString> &value) const;

    // ---- pure helpers of the sign-in and the token handling
    static QString generateRandomString(int length);
    static QString codeChallenge(const QString &verifier);
    static std::optional<QDateTime> jwtExp(const QString &token);
    static bool jwtHasCorvaneSession(const QString &token);
    static bool shouldRefreshJwt(const QString &token, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The text shown when the backend or the provider could not be reached.
    QString connectionFailedMessage() const;

    // Names of the persisted session values.
    static const QString accessTokenKey;
    static const QString refreshTokenKey;
    static const QString idTokenKey;
    static const QString sessionTypeKey;

Q_SIGNALS:
    void changed();

private:
    struct OidcClientConfig
    {
        QString authorizeUrl;
        QString clientId;
        QString logoutUrl;
        QString scope;
        QString tokenUrl;
    };

    // requests
    HttpHeaders headers() const;
    QUrl backendPathUrl(const QString &path) const;
    QCoro::Task<HttpAnswer> sendAuthenticatedRequest(QByteArray method, QString path, QByteArray body);
    QCoro::Task<QJsonObject> getJson(QString path);
    QCoro::Task<QList<QJsonObject>> getJsonList(QString path);
    QCoro::Task<QJsonObject> postJson(QString path, platform::OrderedJson body);
    QCoro::Task<QJsonObject> patchJson(QString path, platform::OrderedJson body);
    static std::optional<QJsonValue> decodeResponse(const HttpAnswer &answer);
    static QJsonObject decodeObjectResponse(const HttpAnswer &answer);
    QCoro::Task<void> refreshTokenIfNeeded(bool force = false);
    QCoro::Task<void> performTokenRefresh();
    QCoro::Task<HttpAnswer> postForm(QString url, QList<QPair<QString, QString>> fields);

    // single sign-on and tokens
    QCoro::Task<OidcClientConfig> loadOidcConfig();
    QCoro::Task<void> storeTokens(QJsonObject answer, std::optional<QString> sessionType);
    bool isCorvaneSession() const;
    QCoro::Task<std::optional<QString>> readStoredToken(QString name);
    QCoro::Task<void> writeStoredToken(QString name, QString value);
    void clearSessionInMemory();

    // account data
    QCoro::Task<QList<UserProject>> loadProjects(QString organizationId);

    platform::KeyValueStore &keyValueStore() const;
    platform::ProtectedStore &protectedStore() const;

    Options m_options;
    BackendHttpClient *m_http;

    mutable std::optional<QString> m_compiledBackendUrl;
    std::optional<QString> m_backendUrlOverride;
    bool m_isRestored = false;
    bool m_isBusy = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<AuthenticatedUser> m_user;
    QList<UserOrganization> m_organizations;
    QList<UserProject> m_projects;
    std::optional<QString> m_selectedOrganizationId;
    std::shared_ptr<PendingOperation> m_refreshInFlight;
};
