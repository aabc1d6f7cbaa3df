#pragma once

#include "core/http/backend_http_client.h"
#include "platform/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class KeyValueStore;
class ProtectedStore;
} // namespace platform

namespace core {

class PendingOperation;
class WorkspaceContextService;

// The identity provider answered a refresh with an error: the refresh token is no longer
// valid, so the stored session is dead (unlike a provider that cannot be reached).
class TokenRefreshRefusedException : public BackendRequestException
{
public:
    using BackendRequestException::BackendRequestException;
};

// The session the request or the refresh belonged to was signed out while it waited: its
// answer is dropped, and the caller sees the session as signed out.
class SignedOutException : public BackendRequestException
{
public:
    SignedOutException();
};

// The provider's client configuration as the backend hands it out (a public client: there
// is no secret).
struct OidcClientConfig
{
    QString authorizeUrl;
    QString clientId;
    QString logoutUrl;
    QString scope;
    QString tokenUrl;
};

// The session's link to the backend: the backend URL, the tokens and where they are kept, and
// the only requests that carry the session's bearer token (refresh shortly before expiry with
// one refresh in flight, one retry after a 401).
class BackendSession : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The build's backend URL when absent.
        std::optional<QString> compiledBackendUrl;
        std::chrono::milliseconds requestTimeout = BackendHttpClient::defaultTimeout;
        // How long sign-in and sign-out wait for the protected store.
        std::chrono::milliseconds keyringTimeout{5000};
        // The process's stores when null.
        platform::KeyValueStore *keyValueStore = nullptr;
        platform::ProtectedStore *protectedStore = nullptr;
    };

    // Names of the persisted session values.
    static const QString accessTokenKey;
    static const QString refreshTokenKey;
    static const QString idTokenKey;
    static const QString sessionTypeKey;
    // Set in the key-value store while a sign-out has not removed every stored value yet.
    static const QString signedOutKey;

    explicit BackendSession(Options options, QObject *parent = nullptr);
    ~BackendSession() override;

    QString backendUrl() const;
    QCoro::Task<void> configureWorkspaceBackendUrl(WorkspaceContextService *context);
    QString connectionFailedMessage() const;

    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    // Counts the sign-outs: work that began under one generation and ends under another
    // belongs to a session that no longer exists and must store nothing.
    quint64 generation() const { return m_generation; }
    // Throws SignedOutException when the session has been signed out since `generation`.
    void throwIfSignedOutSince(quint64 generation) const;

    // Called when the refresh finds no refresh token: the session has ended and the owner signs
    // out without the browser.
    void setSessionEndedHandler(std::function<QCoro::Task<void>()> handler) { m_sessionEnded = std::move(handler); }

    // ---- requests with the bearer token
    QCoro::Task<platform::OrderedJson> getJson(QString path);
    QCoro::Task<QList<platform::OrderedJson>> getJsonList(QString path);
    QCoro::Task<platform::OrderedJson> postJson(QString path, platform::OrderedJson body);
    QCoro::Task<platform::OrderedJson> patchJson(QString path, platform::OrderedJson body);
    QCoro::Task<void> refreshTokenIfNeeded(bool force = false);

    // ---- requests without it
    QCoro::Task<OidcClientConfig> loadOidcConfig();
    // A form POST that never follows a redirect to another origin.
    QCoro::Task<HttpAnswer> postForm(QString url, QList<QPair<QString, QString>> fields);
    QCoro::Task<HttpAnswer> postUnauthenticatedJson(QString path, platform::OrderedJson body);

    // The one reading of every answer: none for an empty body, JsonFormatError for a body that
    // is no JSON, BackendRequestException for a status outside 2xx.
    static std::optional<platform::OrderedJson> decodeResponse(const HttpAnswer &answer);
    static platform::OrderedJson decodeObjectResponse(const HttpAnswer &answer);

    // ---- the stored session
    // Takes the token answer of the provider or the bootstrap exchange into memory and into the
    // stores. A protected store that fails or does not answer within the bound leaves the
    // session in memory only; the tokens never go anywhere less protected.
    QCoro::Task<void> storeTokens(platform::OrderedJson answer, std::optional<QString> sessionType);
    // Reads the stored tokens into memory. After a sign-out that could not remove everything
    // the session stays signed out, and the removals are tried again.
    QCoro::Task<void> restoreStoredTokens();
    QCoro::Task<std::optional<QString>> storedIdTokenForSignOut();
    bool isCorvaneSession() const;
    // Ends the session's generation: the tokens go, and whoever waits for a running refresh
    // is released as signed out at once (the refresh itself stores nothing when it ends).
    void clearTokensInMemory();
    // Marks the stored session as signed out at once, then removes every stored value; the
    // mark goes only when every removal succeeded. Throws the first failure.
    QCoro::Task<void> removeStoredSession();

    BackendHttpClient &http() { return *m_http; }

private:
    HttpHeaders headers() const;
    QUrl backendPathUrl(const QString &path) const;
    QCoro::Task<HttpAnswer> sendAuthenticatedRequest(QByteArray method, QString path, QByteArray body);
    QCoro::Task<void> performTokenRefresh();
    QCoro::Task<void> writeStoredToken(QString name, QString value);
    QCoro::Task<void> removeStoredValues();

    platform::KeyValueStore &keyValueStore() const;
    platform::ProtectedStore &protectedStore() const;

    Options m_options;
    BackendHttpClient *m_http;
    std::function<QCoro::Task<void>()> m_sessionEnded;

    mutable std::optional<QString> m_compiledBackendUrl;
    std::optional<QString> m_backendUrlOverride;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::shared_ptr<PendingOperation> m_refreshInFlight;
    quint64 m_generation = 0;
};

} // namespace core
