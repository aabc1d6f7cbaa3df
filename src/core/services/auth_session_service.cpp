// Session state, token storage, restore at start and sign-out.
#include "core/services/auth_session_service.h"

#include "core/logger.h"
#include "core/models/json_read.h"
#include "core/services/pending_operation.h"
#include "core/services/workspace_backend_url.h"
#include "core/services/workspace_context_service.h"
#include "core/utils/build_settings.h"
#include "platform/key_value_store.h"
#include "platform/ordered_json.h"
#include "platform/protected_store.h"
#include "platform/url_opener.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <limits>

// These names address the values in the stores, so changing one would leave an existing session
// unfound. The three tokens belong in the protected store; the session type lives in the key-value
// store.
const QString AuthSessionService::accessTokenKey = QStringLiteral("corvane_access_token");
const QString AuthSessionService::refreshTokenKey = QStringLiteral("corvane_refresh_token");
const QString AuthSessionService::idTokenKey = QStringLiteral("corvane_oidc_id_token");
const QString AuthSessionService::sessionTypeKey = QStringLiteral("corvane_session_type");

namespace {

// The backend no longer accepts the stored session, as opposed to not being reachable.
bool sessionWasRejected(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TokenRefreshRefusedException &) {
        // This handler must stand before the one for the base class: a refused refresh often
        // carries status 400, which the next handler would answer with false.
        return true;
    } catch (const BackendRequestException &e) {
        // A missing status equals neither number, so it does not count as a rejection.
        return e.statusCode() == 401 || e.statusCode() == 403;
    } catch (...) {
        return false;
    }
}

QString trimmedOr(const std::optional<QString> &value)
{
    return value.value_or(QString()).trimmed();
}

std::optional<platform::OrderedJson> jwtPayload(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;
    // The second dot-separated part holds the claims. JWT parts come without padding, so '=' is
    // added up to a multiple of four: 10 characters become 12.
    QByteArray text = parts.at(1).toLatin1();
    while (text.size() % 4 != 0)
        text += '=';
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(*bytes);
    if (!json || !json->isObject())
        return std::nullopt;
    return json;
}

} // namespace

AuthSessionService::AuthSessionService()
    : AuthSessionService(Options{})
{
}

// The timeout is read from m_options because the parameter has already been moved from; this
// relies on m_options being declared before m_http. The client is a child of this object and is
// deleted with it.
AuthSessionService::AuthSessionService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(new BackendHttpClient(m_options.requestTimeout, this))
{
}

AuthSessionService::~AuthSessionService() = default;

platform::KeyValueStore &AuthSessionService::keyValueStore() const
{
    // A store passed in through the options is not owned here and must outlive the session object.
    return m_options.keyValueStore ? *m_options.keyValueStore : platform::KeyValueStore::shared();
}

platform::ProtectedStore &AuthSessionService::protectedStore() const
{
    return m_options.protectedStore ? *m_options.protectedStore : platform::ProtectedStore::shared();
}

QString AuthSessionService::backendUrl() const
{
    if (m_backendUrlOverride)
        return *m_backendUrlOverride;
    // Normalized once, on first use, then kept; the member is mutable so that this const getter
    // can fill it.
    if (!m_compiledBackendUrl) {
        m_compiledBackendUrl = WorkspaceBackendUrl::normalizeBackendBaseUrl(
            m_options.compiledBackendUrl.value_or(BuildSettings::value(QStringLiteral("BACKEND_BASE_URL"))));
    }
    return *m_compiledBackendUrl;
}

QCoro::Task<void> AuthSessionService::configureWorkspaceBackendUrl(WorkspaceContextService *context)
{
    // Called for its side effect of filling m_compiledBackendUrl, which the next line
    // dereferences. On a second call the override returns early, but the value is still there from
    // the first.
    backendUrl();
    const QString compiled = *m_compiledBackendUrl;
    // The workspace's answer is worked out from the compiled URL, not from an earlier override, so
    // repeated calls do not build on each other. If the call throws, the previous override stays.
    m_backendUrlOverride = co_await context->apiBackendUrl(compiled);
}

QString AuthSessionService::connectionFailedMessage() const
{
    return QStringLiteral("Die Verbindung zum Backend unter ") + backendUrl() + QStringLiteral(" konnte nicht hergestellt werden.");
}

// ---- the session JWT

std::optional<QDateTime> AuthSessionService::jwtExp(const QString &token)
{
    const std::optional<platform::OrderedJson> payload = jwtPayload(token);
    if (!payload)
        return std::nullopt;
    const platform::OrderedJson exp = payload->value(QStringLiteral("exp"));
    // Only a JSON integer is an expiry ("exp": 1.5e9 is not); the range keeps the
    // milliseconds inside qint64.
    if (!exp.isInteger())
        return std::nullopt;
    const qint64 seconds = exp.toInteger();
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    if (seconds > limit || seconds < -limit)
        return std::nullopt;
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!expiry.isValid())
        return std::nullopt;
    return expiry;
}

bool AuthSessionService::jwtHasCorvaneSession(const QString &token)
{
    if (token.isEmpty())
        return false;
    const std::optional<platform::OrderedJson> payload = jwtPayload(token);
    if (!payload)
        return false;
    // Only a JSON true counts; the string "true" or the number 1 does not.
    const platform::OrderedJson claim = payload->value(QStringLiteral("corvaneSession"));
    return claim.isBool() && claim.toBool();
}

bool AuthSessionService::shouldRefreshJwt(const QString &token, const QDateTime &now)
{
    // A token whose expiry cannot be read is not refreshed ahead of time; for it, the forced
    // refresh after a 401 is what remains.
    const std::optional<QDateTime> expiry = jwtExp(token);
    if (!expiry)
        return false;
    // Five minutes' lead: a token expiring at 12:00:00 is due from just after 11:55:00, and not
    // yet at 11:55:00 itself.
    return now > expiry->addSecs(-300);
}

bool AuthSessionService::isCorvaneSession() const
{
    // The stored type decides when it is one of the two known words. For a missing or different
    // value the claim inside the current token is asked instead.
    const QString type = keyValueStore().valueOr(sessionTypeKey).trimmed();
    if (type == QLatin1String("corvane"))
        return true;
    if (type == QLatin1String("oidc"))
        return false;
    return jwtHasCorvaneSession(trimmedOr(m_accessToken));
}

// ---- stored tokens

QCoro::Task<std::optional<QString>> AuthSessionService::readStoredToken(QString name)
{
    std::optional<QString> value = co_await protectedStore().read(name);
    if (value)
        co_return value;
    // Earlier versions kept tokens in the key-value file; move them where they belong.
    const std::optional<QString> legacy = keyValueStore().value(name);
    if (!legacy)
        co_return std::nullopt;
    // The old copy is removed only once the write has succeeded, so a failed move loses nothing
    // and is tried again on the next read. The caller gets the value either way. An error from the
    // read above is not caught here; it goes to the caller.
    bool moved = false;
    try {
        co_await protectedStore().write(name, *legacy);
        moved = true;
    } catch (const platform::ProtectedStoreError &e) {
        BvLogger::error(QStringLiteral("[AuthSession] could not move a stored token to the protected store"), e);
    }
    if (moved)
        keyValueStore().remove(name);
    co_return legacy;
}

QCoro::Task<void> AuthSessionService::writeStoredToken(QString name, QString value)
{
    // The new value is written before the old copy goes, so a failing write leaves that copy in
    // place.
    co_await protectedStore().write(name, value);
    if (keyValueStore().contains(name))
        keyValueStore().remove(name);
}

QCoro::Task<void> AuthSessionService::storeTokens(QJsonObject answer, std::optional<QString> sessionType)
{
    // Chooses between the two spellings of a key: {"access_token": null, "accessToken": "abc"}
    // gives "abc". An empty string counts as present, so the second spelling is not tried then.
    auto presentAndNotNull = [&answer](const QString &key) {
        return answer.contains(key) && !answer.value(key).isNull();
    };
    const QString idToken = JsonRead::optionalString(answer, QStringLiteral("id_token")).value_or(QString()).trimmed();
    const QString accessKey = presentAndNotNull(QStringLiteral("access_token")) ? QStringLiteral("access_token") : QStringLiteral("accessToken");
    const QString access = JsonRead::optionalString(answer, accessKey).value_or(QString()).trimmed();
    const QString refreshKey = presentAndNotNull(QStringLiteral("refresh_token")) ? QStringLiteral("refresh_token") : QStringLiteral("refreshToken");
    const QString refresh = JsonRead::optionalString(answer, refreshKey).value_or(QString()).trimmed();

    // The ID token is preferred as the session's bearer token, so m_accessToken may hold an ID
    // token rather than the answer's access token.
    const QString jwt = idToken.isEmpty() ? access : idToken;
    // Thrown before any member changes, so an answer without a token leaves the current session as
    // it was.
    if (jwt.isEmpty())
        throw BackendRequestException(QStringLiteral("OIDC-Tokenantwort ohne JWT."));

    m_accessToken = jwt;
    // A refresh answer may leave the refresh token out; the one already held then stays in use.
    if (!refresh.isEmpty())
        m_refreshToken = refresh;

    // The caller's type wins, then the presence of an ID token, and only then the claim in the
    // token itself.
    QString type;
    if (sessionType)
        type = *sessionType;
    else if (!idToken.isEmpty())
        type = QStringLiteral("oidc");
    else
        type = jwtHasCorvaneSession(jwt) ? QStringLiteral("corvane") : QStringLiteral("oidc");

    // The session goes on in memory when the protected store fails; secrets are never put
    // anywhere less protected instead.
    try {
        co_await writeStoredToken(accessTokenKey, *m_accessToken);
        if (!idToken.isEmpty())
            co_await writeStoredToken(idTokenKey, idToken);
        if (m_refreshToken && !m_refreshToken->isEmpty())
            co_await writeStoredToken(refreshTokenKey, *m_refreshToken);
    } catch (const platform::ProtectedStoreError &e) {
        BvLogger::error(QStringLiteral("[AuthSession] could not keep the session tokens in the protected store"), e);
    }
    // Written even when the protected store has failed, because isCorvaneSession reads it for the
    // session that goes on in memory.
    keyValueStore().setValue(sessionTypeKey, type);
}

// Touches memory only: the stored tokens stay, and no signal is sent, so the caller has to emit
// changed() afterwards.
void AuthSessionService::clearSessionInMemory()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    m_user.reset();
    m_selectedOrganizationId.reset();
    m_errorMessage.reset();
    m_organizations.clear();
    m_projects.clear();
}

// ---- restore and sign-out

QCoro::Task<void> AuthSessionService::restoreSession()
{
    bool storeReadable = true;
    std::optional<QString> access;
    std::optional<QString> refresh;
    try {
        access = co_await readStoredToken(accessTokenKey);
        refresh = co_await readStoredToken(refreshTokenKey);
    } catch (const platform::ProtectedStoreError &e) {
        storeReadable = false;
        BvLogger::error(QStringLiteral("[AuthSession] restoreSession could not read the protected store; starting signed out"), e);
    }
    // Both tokens are dropped if either read failed; an access token read before the refresh
    // token's read threw is not used alone.
    m_accessToken = storeReadable ? access : std::nullopt;
    m_refreshToken = storeReadable ? refresh : std::nullopt;

    std::exception_ptr logoutFailure;
    // Without an access token the backend is not asked at all, even if a refresh token was found.
    if (m_accessToken) {
        std::exception_ptr failure;
        try {
            co_await refreshSession();
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure is handled outside the catch block because co_await is not allowed inside a
        // handler.
        if (failure && sessionWasRejected(failure)) {
            try {
                co_await logout(false);
            } catch (...) {
                // Held back so that the restored flag and the signal below still come; it is
                // rethrown at the very end.
                logoutFailure = std::current_exception();
            }
        } else if (failure) {
            // Unreachable backend, a time-out or a server fault: the stored session may be
            // perfectly valid, so it stays stored for the next attempt.
            BvLogger::error(QStringLiteral("[AuthSession] restoreSession could not reach the backend; the stored session is kept"),
                            failure);
            clearSessionInMemory();
        }
    }
    // Set whether the restore succeeded, was refused or could not reach the backend, so that
    // whoever waits for the end of the start phase is not left hanging.
    m_isRestored = true;
    Q_EMIT changed();
    if (logoutFailure)
        std::rethrow_exception(logoutFailure);
}

QCoro::Task<void> AuthSessionService::logout(bool openBrowser)
{
    // The sign-out URL is only built to be opened; without the browser there is no reason to
    // ask the backend anything, and a backend that is down cannot delay the sign-out.
    std::optional<QUrl> signOutUrl;
    if (openBrowser) {
        try {
            // The hint has to be collected here, before the memory and the stores are emptied
            // below. The stored ID token comes first, then the token in memory.
            QString hint = trimmedOr(co_await readStoredToken(idTokenKey));
            if (hint.isEmpty())
                hint = trimmedOr(m_accessToken);
            const OidcClientConfig config = co_await loadOidcConfig();
            QUrl url(config.logoutUrl, QUrl::StrictMode);
            if (url.isValid()) {
                // The existing parameters are fully decoded and encoded afresh below, so none is
                // encoded twice.
                QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
                // Replaces the first parameter of that name or appends a new one:
                // client_id=old&x=1 becomes client_id=new&x=1, not a query with two client_id
                // entries.
                auto put = [&items](const QString &name, const QString &value) {
                    for (auto &item : items) {
                        if (item.first == name) {
                            item.second = value;
                            return;
                        }
                    }
                    items.append({name, value});
                };
                if (!config.clientId.isEmpty())
                    put(QStringLiteral("client_id"), config.clientId);
                if (!hint.isEmpty())
                    put(QStringLiteral("id_token_hint"), hint);
                QStringList encoded;
                for (const auto &[name, value] : items)
                    encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
                // A null string removes the query altogether, so no bare '?' is left at the end of
                // the URL.
                if (items.isEmpty())
                    url.setQuery(QString());
                else
                    url.setQuery(encoded.join(QLatin1Char('&')), QUrl::StrictMode);
                signOutUrl = url;
            }
        } catch (...) {
            // Any failure above leaves signOutUrl empty, and the local sign-out goes on without
            // the browser.
            BvLogger::info(QStringLiteral("[AuthSession] sign-out page unavailable; signing out locally"));
        }
    }

    // Cleared before the store calls suspend, so code that runs in the meantime already sees a
    // signed-out session.
    clearSessionInMemory();

    std::exception_ptr storeFailure;
    keyValueStore().remove(sessionTypeKey);
    const QStringList tokenNames{accessTokenKey, refreshTokenKey, idTokenKey};
    for (const QString &name : tokenNames) {
        // The key-value copy must go as well, or readStoredToken would find it at the next start
        // and bring the token back.
        keyValueStore().remove(name);
        try {
            co_await protectedStore().remove(name);
        } catch (...) {
            // The first failure is remembered and the loop goes on, so one token that cannot be
            // removed does not keep the others stored.
            if (!storeFailure)
                storeFailure = std::current_exception();
        }
    }
    Q_EMIT changed();

    if (signOutUrl) {
        // The address comes from the loaded configuration, so only web schemes are handed to the
        // system's opener.
        const QString scheme = signOutUrl->scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            platform::UrlOpener::open(*signOutUrl);
        else
            BvLogger::info(QStringLiteral("[AuthSession] sign-out page not opened: it is not a web address"));
    }
    // Reported last: by now the memory is empty, each removal has been tried, changed() has been
    // sent and the browser step is done.
    if (storeFailure)
        std::rethrow_exception(storeFailure);
}
