#pragma once

#include "core/session/auth_session_service.h"
#include "platform/key_value_store.h"
#include "support/fake_http_server.h"
#include "support/in_memory_protected_store.h"
#include "support/test_environment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

// The names under which the session is stored, written out here rather than taken from the
// code: a renamed key would lose every developer's stored session at the next update.
inline const QString kStoredAccessToken = QStringLiteral("corvane_access_token");
inline const QString kStoredRefreshToken = QStringLiteral("corvane_refresh_token");
inline const QString kStoredIdToken = QStringLiteral("corvane_oidc_id_token");
inline const QString kStoredSessionType = QStringLiteral("corvane_session_type");

// The service's backend and its identity provider on one loopback fake server, with the
// answers a signed-in developer normally gets. Tests replace single answers as they need.
class FakeBackend
{
public:
    FakeBackend();

    FakeHttpServer server;

    QString url() const { return server.baseUrl().toString(); }

    // "/auth/oidc/config" pointing at this server's "/idp/..." endpoints, or at `provider`.
    void serveOidcConfig(const QString &clientId = QStringLiteral("corvane-app"), const QString &logoutUrl = QString(),
                         const QString &authorizeUrl = QString());
    void serveOidcConfigJson(const QJsonObject &config);
    // "/auth/me", "/my/organizations" and each organization's "/projects".
    void serveAccount(const QJsonArray &organizations = defaultOrganizations(),
                      const QHash<QString, QJsonArray> &projects = defaultProjects());
    // The next answer of the token endpoint.
    void enqueueTokens(const QJsonObject &answer, int delayMs = 0);

    static QJsonArray defaultOrganizations();
    static QHash<QString, QJsonArray> defaultProjects();
    static QJsonObject user();
    static QJsonObject organization(const QString &id, const QString &slug);
    static QJsonObject project(const QString &id, const QString &name, const QString &iconUrl = QString());

    // Unsigned JWTs are all the app reads.
    static QString jwt(const QJsonObject &payload);
    static QString jwtExpiringIn(qint64 seconds, QJsonObject claims = {});

    // "GET /auth/me" style lines of every request so far, in arrival order (query left out).
    QStringList trail() const;
    QList<FakeHttpRequest> requests(const QByteArray &method, const QString &path) const
    {
        return server.requests(method, path);
    }
};

// Plays the developer's browser for the app's URL opener: it records what was opened and,
// for an authorization URL, comes back to the loopback callback like the identity provider
// would after a login.
class FakeBrowser
{
public:
    enum class Behaviour {
        returnCode, // code and the right state
        wrongState, // the state with its last character changed
        withoutCode, // only the state
        neverReturn, // the developer closes the tab
        failToOpen, // no browser could be started
        longerState, // the state with a character added
        shorterState, // the state without its last character
        repeatedState, // the right state, then a second "state" parameter
    };

    explicit FakeBrowser(Behaviour behaviour = Behaviour::returnCode, QString code = QStringLiteral("the-code"));
    ~FakeBrowser();

    void setBehaviour(Behaviour behaviour) { m_behaviour = behaviour; }

    QList<QUrl> opened;
    // What the loopback server answered the callback.
    int callbackStatus = 0;
    QByteArray callbackBody;
    bool callbackAnswered = false;

private:
    void comeBack(const QUrl &authorizeUrl);

    Behaviour m_behaviour;
    QString m_code;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<QTcpSocket>> m_speculative;
};

// A keyring that never answers: every call waits forever (as a Secret Service without its
// unlock prompt does). Counts the calls that were started.
class StallingProtectedStore : public platform::ProtectedStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;

    QStringList reads;
    QStringList writes;
    QStringList removes;

private:
    QCoro::Task<void> stall();
};

// One session wired to a fake backend, a private key-value file and an in-memory protected
// store.
struct SessionRig
{
    explicit SessionRig(std::function<void(core::AuthSessionService::Options &)> tweak = {});

    // A new session on the same stores and backend: what the next start of the app sees.
    std::unique_ptr<core::AuthSessionService> nextStart() const;

    TestEnvironment env;
    FakeBackend backend;
    platform::KeyValueStore keyValues;
    platform::InMemoryProtectedStore secrets;
    core::AuthSessionService::Options options;
    std::unique_ptr<core::AuthSessionService> session;
    int changes = 0;

    // Puts a stored session in place as an earlier run would have left it.
    void storeSession(const QString &accessToken, const std::optional<QString> &refreshToken,
                      const QString &sessionType = QStringLiteral("oidc"),
                      const std::optional<QString> &idToken = std::nullopt);
    QString keyValueFileText() const;
};
