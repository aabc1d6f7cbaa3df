// The session's own request client: bearer token, refresh ahead of expiry with one refresh in
// flight, one retry after a 401, the decoding of answers into values or errors, and the
// stored session values.
#include "core/session/backend_session.h"

#include "core/core_messages.h"
#include "core/core_texts.h"
#include "core/logger.h"
#include "core/models/json_errors.h"
#include "core/models/json_read.h"
#include "core/session/bounded_store_calls.h"
#include "core/session/failure_summary.h"
#include "core/session/pending_operation.h"
#include "core/session/session_jwt.h"
#include "core/session/workspace_backend_url.h"
#include "core/session/workspace_context_service.h"
#include "core/settings/build_settings.h"
#include "core/settings/settings_names.h"
#include "platform/key_value_store.h"
#include "platform/process_defaults.h"
#include "platform/protected_store.h"

#include <QTimer>
#include <QUrlQuery>

namespace core {

using platform::OrderedJson;

const QString BackendSession::accessTokenKey = QStringLiteral("corvane_access_token");
const QString BackendSession::refreshTokenKey = QStringLiteral("corvane_refresh_token");
const QString BackendSession::idTokenKey = QStringLiteral("corvane_oidc_id_token");
const QString BackendSession::sessionTypeKey = QStringLiteral("corvane_session_type");
const QString BackendSession::signedOutKey = QStringLiteral("corvane_signed_out");

namespace {

const QString kDefaultScope = QStringLiteral("openid profile email offline_access");

QByteArray formEncode(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString trimmedOr(const std::optional<QString> &value)
{
    return value.value_or(QString()).trimmed();
}

// Free functions, so that a store call still running after its bound touches nothing but
// the stores, which live for the whole process.
QCoro::Task<void> writeToken(platform::ProtectedStore *secrets, platform::KeyValueStore *values, QString name,
                             QString value)
{
    co_await secrets->write(name, value);
    if (values->contains(name))
        values->remove(name);
}

QCoro::Task<void> readToken(platform::ProtectedStore *secrets, QString name,
                            std::shared_ptr<std::optional<QString>> into)
{
    *into = co_await secrets->read(name);
}

// As readToken; a token that earlier versions kept in the key-value file is moved where it
// belongs.
QCoro::Task<void> readTokenMovingLegacy(platform::ProtectedStore *secrets, platform::KeyValueStore *values,
                                        QString name, std::shared_ptr<std::optional<QString>> into)
{
    std::optional<QString> value = co_await secrets->read(name);
    if (!value) {
        value = values->value(name);
        bool moved = false;
        if (value) {
            try {
                co_await secrets->write(name, *value);
                moved = true;
            } catch (const platform::ProtectedStoreError &e) {
                BvLogger::error(QStringLiteral("[AuthSession] could not move a stored token to the protected store"),
                                e);
            }
        }
        if (moved)
            values->remove(name);
    }
    *into = std::move(value);
}

const QStringList &tokenNames()
{
    static const QStringList names{BackendSession::accessTokenKey, BackendSession::refreshTokenKey,
                                   BackendSession::idTokenKey};
    return names;
}

} // namespace

BackendSession::BackendSession(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(new BackendHttpClient(m_options.requestTimeout, this))
{
}

BackendSession::~BackendSession() = default;

SignedOutException::SignedOutException()
    : BackendRequestException(core_texts::signedOut)
{
}

void BackendSession::throwIfSignedOutSince(quint64 generation) const
{
    if (m_generation != generation)
        throw SignedOutException();
}

platform::KeyValueStore &BackendSession::keyValueStore() const
{
    return m_options.keyValueStore ? *m_options.keyValueStore : platform::defaultKeyValueStore();
}

platform::ProtectedStore &BackendSession::protectedStore() const
{
    return m_options.protectedStore ? *m_options.protectedStore : platform::defaultProtectedStore();
}

// ---- backend URL

QString BackendSession::backendUrl() const
{
    if (m_backendUrlOverride)
        return *m_backendUrlOverride;
    if (!m_compiledBackendUrl) {
        m_compiledBackendUrl = WorkspaceBackendUrl::normalizeBackendBaseUrl(
            m_options.compiledBackendUrl.value_or(BuildSettings::value(settings_names::backendBaseUrl)));
    }
    return *m_compiledBackendUrl;
}

QCoro::Task<void> BackendSession::configureWorkspaceBackendUrl(WorkspaceContextService *context)
{
    backendUrl();
    const QString compiled = *m_compiledBackendUrl;
    m_backendUrlOverride = co_await context->apiBackendUrl(compiled);
}

QString BackendSession::connectionFailedMessage() const
{
    return connectionFailedText(backendUrl());
}

// ---- requests

HttpHeaders BackendSession::headers() const
{
    HttpHeaders result{{"Content-Type", "application/json"}};
    if (m_accessToken)
        result.append({"Authorization", "Bearer " + m_accessToken->toUtf8()});
    return result;
}

QUrl BackendSession::backendPathUrl(const QString &path) const
{
    return QUrl(backendUrl() + path, QUrl::TolerantMode);
}

QCoro::Task<HttpAnswer> BackendSession::sendAuthenticatedRequest(QByteArray method, QString path, QByteArray body)
{
    // An answer for a session that was signed out meanwhile is not handed to anyone, and a
    // signed-out session sends nothing more: the next send would go without a bearer token.
    const quint64 generation = m_generation;
    co_await refreshTokenIfNeeded(false);
    throwIfSignedOutSince(generation);
    HttpAnswer answer = co_await m_http->send(method, backendPathUrl(path), headers(), body,
                                              BackendHttpClient::Redirects::sameOriginOnly);
    throwIfSignedOutSince(generation);
    if (answer.status == 401 && m_refreshToken && !m_refreshToken->trimmed().isEmpty()) {
        co_await refreshTokenIfNeeded(true);
        throwIfSignedOutSince(generation);
        answer = co_await m_http->send(method, backendPathUrl(path), headers(), body,
                                       BackendHttpClient::Redirects::sameOriginOnly);
        throwIfSignedOutSince(generation);
    }
    co_return answer;
}

std::optional<OrderedJson> BackendSession::decodeResponse(const HttpAnswer &answer)
{
    std::optional<OrderedJson> decoded;
    if (!answer.body.isEmpty()) {
        QString error;
        decoded = OrderedJson::parse(answer.body, &error);
        if (!decoded)
            throw JsonFormatError(
                QStringLiteral("The answer (status %1) is not JSON: %2").arg(answer.status).arg(error));
    }
    if (answer.status >= 200 && answer.status <= 299)
        return decoded;
    if (decoded && decoded->isObject()) {
        const OrderedJson message = decoded->value(QStringLiteral("message"));
        if (message.isString())
            throw BackendRequestException(message.toString(), answer.status);
        if (message.isArray() && !message.isEmpty()) {
            const OrderedJson &first = message.at(0);
            const QString text = first.isString() ? first.toString() : QString::fromUtf8(first.toCompact());
            throw BackendRequestException(text, answer.status);
        }
    }
    throw BackendRequestException(backendStatusText(answer.status), answer.status);
}

OrderedJson BackendSession::decodeObjectResponse(const HttpAnswer &answer)
{
    std::optional<OrderedJson> value = decodeResponse(answer);
    if (!value || !value->isObject())
        throw BackendRequestException(core_texts::unexpectedBackendResponse);
    return std::move(*value);
}

QCoro::Task<OrderedJson> BackendSession::getJson(QString path)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("GET", path, QByteArray());
    co_return decodeObjectResponse(answer);
}

QCoro::Task<QList<OrderedJson>> BackendSession::getJsonList(QString path)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("GET", path, QByteArray());
    const std::optional<OrderedJson> value = decodeResponse(answer);
    if (!value || !value->isArray())
        throw BackendRequestException(core_texts::unexpectedBackendResponse);
    QList<OrderedJson> items;
    const std::vector<OrderedJson> &elements = value->elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i].isObject())
            throw JsonTypeError(QStringLiteral("Entry %1 of the list is not a JSON object").arg(i));
        items.append(elements[i]);
    }
    co_return items;
}

QCoro::Task<OrderedJson> BackendSession::postJson(QString path, OrderedJson body)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("POST", path, body.toCompact());
    co_return decodeObjectResponse(answer);
}

QCoro::Task<OrderedJson> BackendSession::patchJson(QString path, OrderedJson body)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("PATCH", path, body.toCompact());
    co_return decodeObjectResponse(answer);
}

QCoro::Task<HttpAnswer> BackendSession::postForm(QString url, QList<QPair<QString, QString>> fields)
{
    const HttpHeaders formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};
    co_return co_await m_http->send("POST", QUrl(url, QUrl::TolerantMode), formHeaders, formEncode(fields),
                                    BackendHttpClient::Redirects::sameOriginOnly);
}

QCoro::Task<HttpAnswer> BackendSession::postUnauthenticatedJson(QString path, OrderedJson body)
{
    const HttpHeaders jsonHeaders{{"Content-Type", "application/json"}};
    co_return co_await m_http->send("POST", backendPathUrl(path), jsonHeaders, body.toCompact(),
                                    BackendHttpClient::Redirects::sameOriginOnly);
}

QCoro::Task<OidcClientConfig> BackendSession::loadOidcConfig()
{
    QUrl url = backendPathUrl(QStringLiteral("/auth/oidc/config"));
    url.setQuery(QStringLiteral("native=1"));
    const HttpHeaders configHeaders{{"Content-Type", "application/json"}};
    const HttpAnswer answer =
        co_await m_http->send("GET", url, configHeaders, QByteArray(), BackendHttpClient::Redirects::noLessSafe);
    const OrderedJson json = decodeObjectResponse(answer);
    OidcClientConfig config;
    config.authorizeUrl = JsonRead::optionalString(json, QStringLiteral("authorizeUrl")).value_or(QString());
    config.clientId = JsonRead::optionalString(json, QStringLiteral("clientId")).value_or(QString());
    config.logoutUrl = JsonRead::optionalString(json, QStringLiteral("logoutUrl")).value_or(QString());
    config.scope = JsonRead::optionalString(json, QStringLiteral("scope")).value_or(kDefaultScope);
    config.tokenUrl = JsonRead::optionalString(json, QStringLiteral("tokenUrl")).value_or(QString());
    co_return config;
}

// ---- token refresh

QCoro::Task<void> BackendSession::refreshTokenIfNeeded(bool force)
{
    const QString token = trimmedOr(m_accessToken);
    if (token.isEmpty())
        co_return;
    if (!force && !SessionJwt::shouldRefresh(token))
        co_return;

    if (m_refreshInFlight) {
        // Someone else is already refreshing: their outcome is ours.
        while (m_refreshInFlight) {
            const std::shared_ptr<PendingOperation> running = m_refreshInFlight;
            co_await PendingOperation::wait(running);
        }
        if (!force)
            co_return;
        if (!SessionJwt::shouldRefresh(trimmedOr(m_accessToken)))
            co_return;
    }

    auto flight = std::make_shared<PendingOperation>();
    m_refreshInFlight = flight;
    std::exception_ptr failure;
    try {
        co_await performTokenRefresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_refreshInFlight == flight)
        m_refreshInFlight.reset();
    flight->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> BackendSession::performTokenRefresh()
{
    if (isCorvaneSession())
        co_return;
    const QString refresh = trimmedOr(m_refreshToken);
    if (refresh.isEmpty()) {
        if (m_sessionEnded)
            co_await m_sessionEnded();
        // The session has ended, not failed to reach anyone: callers must treat it as refused.
        throw TokenRefreshRefusedException(core_texts::sessionExpired);
    }

    // A refresh that ends after a sign-out stores nothing, whatever the provider answered:
    // the new tokens would sign the developer in again, here and at the next start.
    const quint64 generation = m_generation;
    HttpAnswer answer;
    try {
        const OidcClientConfig config = co_await loadOidcConfig();
        QList<QPair<QString, QString>> fields;
        fields.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
        fields.append({QStringLiteral("client_id"), config.clientId});
        fields.append({QStringLiteral("refresh_token"), refresh});
        answer = co_await postForm(config.tokenUrl, fields);
    } catch (...) {
        throwIfSignedOutSince(generation);
        throw;
    }
    throwIfSignedOutSince(generation);

    OrderedJson tokens;
    try {
        tokens = decodeObjectResponse(answer);
    } catch (const BackendRequestException &e) {
        // A token endpoint turns a dead refresh token away with 400 ("invalid_grant") or 401/403.
        // Anything else (rate limiting, a request time-out, a wrong endpoint, a 5xx) is trouble
        // on the provider's side, and the stored session may well be fine on the next start.
        const int status = e.statusCode().value_or(0);
        if (status == 400 || status == 401 || status == 403)
            throw TokenRefreshRefusedException(e.message(), e.statusCode());
        throw;
    }
    co_await storeTokens(tokens, std::nullopt);
}

// ---- stored session values

bool BackendSession::isCorvaneSession() const
{
    const QString type = keyValueStore().valueOr(sessionTypeKey).trimmed();
    if (type == QLatin1String("corvane"))
        return true;
    if (type == QLatin1String("oidc"))
        return false;
    return SessionJwt::hasCorvaneSession(trimmedOr(m_accessToken));
}

QCoro::Task<void> BackendSession::storeTokens(OrderedJson answer, std::optional<QString> sessionType)
{
    auto presentAndNotNull = [&answer](const QString &key) {
        return answer.contains(key) && !answer.value(key).isNull();
    };
    const QString idToken = trimmedOr(JsonRead::optionalString(answer, QStringLiteral("id_token")));
    const QString accessKey = presentAndNotNull(QStringLiteral("access_token")) ? QStringLiteral("access_token")
                                                                                : QStringLiteral("accessToken");
    const QString access = trimmedOr(JsonRead::optionalString(answer, accessKey));
    const QString refreshKey = presentAndNotNull(QStringLiteral("refresh_token")) ? QStringLiteral("refresh_token")
                                                                                  : QStringLiteral("refreshToken");
    const QString refresh = trimmedOr(JsonRead::optionalString(answer, refreshKey));

    const QString jwt = idToken.isEmpty() ? access : idToken;
    if (jwt.isEmpty())
        throw BackendRequestException(core_texts::tokenAnswerWithoutJwt);

    const quint64 generation = m_generation;
    m_accessToken = jwt;
    if (!refresh.isEmpty())
        m_refreshToken = refresh;

    QString type;
    if (sessionType)
        type = *sessionType;
    else if (!idToken.isEmpty())
        type = QStringLiteral("oidc");
    else
        type = SessionJwt::hasCorvaneSession(jwt) ? QStringLiteral("corvane") : QStringLiteral("oidc");

    // A sign-out that could not remove everything is finished first, so that no value of the
    // old session survives next to the new one.
    if (keyValueStore().contains(signedOutKey)) {
        try {
            co_await removeStoredValues();
            keyValueStore().remove(signedOutKey);
        } catch (...) {
            BvLogger::error(QStringLiteral("[AuthSession] the earlier sign-out is still not complete: ") +
                            describeFailureForLog(std::current_exception()));
        }
        if (m_generation != generation)
            co_return; // signed out meanwhile: nothing of this session goes into the stores
    }

    // The session goes on in memory when the protected store fails or does not answer; secrets
    // are never put anywhere less protected instead.
    platform::ProtectedStore *secrets = &protectedStore();
    platform::KeyValueStore *values = &keyValueStore();
    std::vector<StoreCall> writes;
    writes.push_back([=, token = *m_accessToken] { return writeToken(secrets, values, accessTokenKey, token); });
    if (!idToken.isEmpty())
        writes.push_back([=] { return writeToken(secrets, values, idTokenKey, idToken); });
    if (m_refreshToken && !m_refreshToken->isEmpty())
        writes.push_back([=, token = *m_refreshToken] { return writeToken(secrets, values, refreshTokenKey, token); });
    try {
        co_await runStoreCallsTogether(std::move(writes), m_options.keyringTimeout);
    } catch (...) {
        BvLogger::error(QStringLiteral("[AuthSession] could not keep the session tokens in the protected store: ") +
                        describeFailureForLog(std::current_exception()));
    }
    if (m_generation != generation) {
        // Signed out while the tokens were written: the sign-out's removals may have reached
        // the store before the writes did, so they go once more.
        if (!m_accessToken) {
            try {
                co_await removeStoredValues();
            } catch (...) {
                BvLogger::error(QStringLiteral("[AuthSession] could not remove tokens written after a sign-out: ") +
                                describeFailureForLog(std::current_exception()));
            }
        }
        co_return;
    }
    keyValueStore().setValue(sessionTypeKey, type);
}

QCoro::Task<void> BackendSession::restoreStoredTokens()
{
    if (keyValueStore().contains(signedOutKey)) {
        clearTokensInMemory();
        // The developer signed out; whatever is still stored must not sign them in again.
        try {
            co_await removeStoredValues();
            keyValueStore().remove(signedOutKey);
        } catch (...) {
            BvLogger::error(QStringLiteral("[AuthSession] restoreSession could not finish the earlier sign-out: ") +
                            describeFailureForLog(std::current_exception()));
        }
        co_return;
    }
    // The same bound as sign-in and sign-out: a keyring that does not answer must not hold the
    // start (in workspace mode the first screen) for its own long time-out, read after read.
    const quint64 generation = m_generation;
    auto access = std::make_shared<std::optional<QString>>();
    auto refresh = std::make_shared<std::optional<QString>>();
    platform::ProtectedStore *secrets = &protectedStore();
    platform::KeyValueStore *values = &keyValueStore();
    std::vector<StoreCall> reads;
    reads.push_back([=] { return readTokenMovingLegacy(secrets, values, accessTokenKey, access); });
    reads.push_back([=] { return readTokenMovingLegacy(secrets, values, refreshTokenKey, refresh); });
    bool read = false;
    try {
        co_await runStoreCallsTogether(std::move(reads), m_options.keyringTimeout);
        read = true;
    } catch (...) {
        // Nothing is removed: the stored session is taken up at the next attempt.
        BvLogger::error(core_texts::logRestoreWithoutStore, std::current_exception());
    }
    if (m_generation != generation)
        co_return; // signed out while the store was read
    if (!read) {
        clearTokensInMemory();
        co_return;
    }
    m_accessToken = *access;
    m_refreshToken = *refresh;
}

QCoro::Task<std::optional<QString>> BackendSession::storedIdTokenForSignOut()
{
    auto stored = std::make_shared<std::optional<QString>>();
    platform::ProtectedStore *secrets = &protectedStore();
    std::vector<StoreCall> reads;
    reads.push_back([=] { return readToken(secrets, idTokenKey, stored); });
    co_await runStoreCallsTogether(std::move(reads), m_options.keyringTimeout);
    if (*stored)
        co_return std::optional<QString>(**stored);
    co_return keyValueStore().value(idTokenKey);
}

void BackendSession::clearTokensInMemory()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    ++m_generation;
    if (m_refreshInFlight) {
        // The waiters hear of it from the event loop, not from inside the sign-out; the next
        // session's requests start a refresh of their own.
        std::shared_ptr<PendingOperation> ended = std::move(m_refreshInFlight);
        QTimer::singleShot(0, ended.get(), [ended] { ended->finish(std::make_exception_ptr(SignedOutException())); });
    }
}

QCoro::Task<void> BackendSession::removeStoredValues()
{
    keyValueStore().remove(sessionTypeKey);
    platform::ProtectedStore *secrets = &protectedStore();
    std::vector<StoreCall> removals;
    for (const QString &name : tokenNames()) {
        // Clear-text copies of earlier versions go too.
        keyValueStore().remove(name);
        removals.push_back([secrets, name] { return secrets->remove(name); });
    }
    co_await runStoreCallsTogether(std::move(removals), m_options.keyringTimeout);
}

QCoro::Task<void> BackendSession::removeStoredSession()
{
    if (!keyValueStore().setValue(signedOutKey, QStringLiteral("true")))
        BvLogger::error(QStringLiteral("[AuthSession] could not mark the sign-out in the key-value store"));
    co_await removeStoredValues();
    keyValueStore().remove(signedOutKey);
}

} // namespace core
