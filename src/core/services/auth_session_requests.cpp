// The session's own request client: bearer token, refresh ahead of expiry with one refresh in
// flight, one retry after a 401, and the decoding of answers into values or errors.
#include "core/services/auth_session_service.h"

#include "core/logger.h"
#include "core/models/json_errors.h"
#include "core/services/pending_operation.h"
#include "platform/ordered_json.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace {

// Joins the pairs with '&' in list order and percent-encodes both sides, so a separator inside a
// value cannot split the form: {"a", "x y"} and {"b", "1&2"} give a=x%20y&b=1%262. An empty list
// gives an empty body.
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

} // namespace

HttpHeaders AuthSessionService::headers() const
{
    // The token is read at the moment of the call, so a caller that has just refreshed must build
    // the headers again. Without a token the request goes out with no Authorization header.
    HttpHeaders result{{"Content-Type", "application/json"}};
    if (m_accessToken)
        result.append({"Authorization", "Bearer " + m_accessToken->toUtf8()});
    return result;
}

QUrl AuthSessionService::backendPathUrl(const QString &path) const
{
    // Base and path are joined as they stand; no slash is put between them.
    return QUrl(backendUrl() + path, QUrl::TolerantMode);
}

// Method, path and body are taken by value: they must outlive the suspensions and may be sent
// twice.
QCoro::Task<HttpAnswer> AuthSessionService::sendAuthenticatedRequest(QByteArray method, QString path, QByteArray body)
{
    co_await refreshTokenIfNeeded(false);
    HttpAnswer answer = co_await m_http->send(method, backendPathUrl(path), headers(), body,
                                              BackendHttpClient::Redirects::sameOriginOnly);
    // Without a usable refresh token the 401 goes straight back to the caller; a forced refresh
    // could only end in the sign-out inside performTokenRefresh.
    if (answer.status == 401 && m_refreshToken && !m_refreshToken->trimmed().isEmpty()) {
        co_await refreshTokenIfNeeded(true);
        // headers() runs again here to pick up the renewed token. This answer is returned whatever
        // its status, so a second 401 cannot start a loop.
        answer = co_await m_http->send(method, backendPathUrl(path), headers(), body,
                                       BackendHttpClient::Redirects::sameOriginOnly);
    }
    co_return answer;
}

std::optional<QJsonValue> AuthSessionService::decodeResponse(const HttpAnswer &answer)
{
    // Stays empty for an empty body, which is a valid result on a 2xx; a body of JSON null gives a
    // value that holds null instead. Parsing comes before the status check, so a 502 with an HTML
    // page ends as JsonFormatError.
    std::optional<QJsonValue> decoded;
    if (!answer.body.isEmpty()) {
        QString error;
        const std::optional<platform::OrderedJson> parsed = platform::OrderedJson::parse(answer.body, &error);
        if (!parsed)
            throw JsonFormatError(QStringLiteral("The answer (status %1) is not JSON: %2").arg(answer.status).arg(error));
        decoded = parsed->toQJsonValue();
    }
    if (answer.status >= 200 && answer.status <= 299)
        return decoded;
    if (decoded && decoded->isObject()) {
        const QJsonValue message = decoded->toObject().value(QStringLiteral("message"));
        if (message.isString())
            throw BackendRequestException(message.toString(), answer.status);
        if (message.isArray() && !message.toArray().isEmpty()) {
            // Only the first entry becomes the error text; one that is not a string is shown as
            // compact JSON, such as {"a":1}. An empty array falls through to the generic message
            // below.
            const QJsonValue first = message.toArray().first();
            QString text;
            if (first.isString())
                text = first.toString();
            else
                text = QString::fromUtf8(platform::OrderedJson::fromQJsonValue(first).toCompact());
            throw BackendRequestException(text, answer.status);
        }
    }
    throw BackendRequestException(QStringLiteral("Backend request failed with status %1.").arg(answer.status), answer.status);
}

QJsonObject AuthSessionService::decodeObjectResponse(const HttpAnswer &answer)
{
    const std::optional<QJsonValue> value = decodeResponse(answer);
    // An empty body, a list or a bare value on a 2xx ends here, in an exception that is given no
    // status code.
    if (!value || !value->isObject())
        throw BackendRequestException(QStringLiteral("Unexpected backend response."));
    return value->toObject();
}

QCoro::Task<QJsonObject> AuthSessionService::getJson(QString path)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("GET", path, QByteArray());
    co_return decodeObjectResponse(answer);
}

QCoro::Task<QList<QJsonObject>> AuthSessionService::getJsonList(QString path)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("GET", path, QByteArray());
    const std::optional<QJsonValue> value = decodeResponse(answer);
    if (!value || !value->isArray())
        throw BackendRequestException(QStringLiteral("Unexpected backend response."));
    QList<QJsonObject> items;
    const QJsonArray array = value->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // One entry of the wrong type fails the whole list; the index in the message counts from
        // 0.
        if (!array.at(i).isObject())
            throw JsonTypeError(QStringLiteral("Entry %1 of the list is not a JSON object").arg(i));
        items.append(array.at(i).toObject());
    }
    co_return items;
}

QCoro::Task<QJsonObject> AuthSessionService::postJson(QString path, platform::OrderedJson body)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("POST", path, body.toCompact());
    co_return decodeObjectResponse(answer);
}

QCoro::Task<QJsonObject> AuthSessionService::patchJson(QString path, platform::OrderedJson body)
{
    const HttpAnswer answer = co_await sendAuthenticatedRequest("PATCH", path, body.toCompact());
    co_return decodeObjectResponse(answer);
}

QCoro::Task<HttpAnswer> AuthSessionService::postForm(QString url, QList<QPair<QString, QString>> fields)
{
    // Built separately from headers(), so the bearer token does not go to the token endpoint.
    const HttpHeaders formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};
    co_return co_await m_http->send("POST", QUrl(url, QUrl::TolerantMode), formHeaders, formEncode(fields),
                                    BackendHttpClient::Redirects::sameOriginOnly);
}

QCoro::Task<void> AuthSessionService::refreshTokenIfNeeded(bool force)
{
    // Signed out means nothing to refresh: the request then simply goes out without a token.
    const QString token = m_accessToken.value_or(QString()).trimmed();
    if (token.isEmpty())
        co_return;
    if (!force && !shouldRefreshJwt(token))
        co_return;

    if (m_refreshInFlight) {
        // Someone else is already refreshing: their outcome is ours.
        while (m_refreshInFlight) {
            // The local copy keeps the operation alive, because the refreshing call resets the
            // member before it finishes. The loop checks again after waking, as another caller may
            // have started a new refresh by then.
            const std::shared_ptr<PendingOperation> running = m_refreshInFlight;
            co_await PendingOperation::wait(running);
        }
        if (!force)
            co_return;
        // A forced caller is content with the other call's new token and starts a refresh of its
        // own only if the current token is still close to expiry.
        if (!shouldRefreshJwt(m_accessToken.value_or(QString()).trimmed()))
            co_return;
    }

    // No suspension lies between the last check of m_refreshInFlight and this assignment, so two
    // callers on the same thread cannot both start a refresh.
    auto flight = std::make_shared<PendingOperation>();
    m_refreshInFlight = flight;
    std::exception_ptr failure;
    try {
        co_await performTokenRefresh();
    } catch (...) {
        failure = std::current_exception();
    }
    // The member is cleared before finish(), so a waiter resumed by it finds no flight and leaves
    // its loop. Both steps run after a failure too; otherwise later callers would wait on a
    // refresh that has already ended.
    if (m_refreshInFlight == flight)
        m_refreshInFlight.reset();
    flight->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AuthSessionService::performTokenRefresh()
{
    // This kind of session has no refresh here: the call succeeds and leaves the token as it is.
    if (isCorvaneSession())
        co_return;
    const QString refresh = m_refreshToken.value_or(QString()).trimmed();
    if (refresh.isEmpty()) {
        co_await logout(false);
        // The session has ended, not failed to reach anyone: callers must treat it as refused.
        throw TokenRefreshRefusedException(QStringLiteral("Die Authentik-Session ist abgelaufen."));
    }

    const OidcClientConfig config = co_await loadOidcConfig();
    QList<QPair<QString, QString>> fields;
    fields.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
    fields.append({QStringLiteral("client_id"), config.clientId});
    fields.append({QStringLiteral("refresh_token"), refresh});
    const HttpAnswer answer = co_await postForm(config.tokenUrl, fields);

    QJsonObject tokens;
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
    // With no session type given, storeTokens derives it from the answer; it also keeps the
    // present refresh token when the answer brings no new one.
    co_await storeTokens(tokens, std::nullopt);
}
