// Single sign-on: the provider's client configuration, the authorization-code flow with PKCE
// through the default browser and the loopback callback, and the workspace bootstrap sign-in.
#include "core/services/auth_session_service.h"

#include "core/logger.h"
#include "core/models/json_read.h"
#include "platform/ordered_json.h"
#include "platform/url_opener.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

// Used when the configuration answer has no scope string. In OpenID Connect, offline_access is the
// scope that asks for a refresh token.
const QString kDefaultScope = QStringLiteral("openid profile email offline_access");

// The loopback server sends this page as soon as it has a complete callback request, before
// startSignIn has looked at state and code.
QByteArray completionPage()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Application Corvane</title></head>"
                             "<body style=\"font-family:sans-serif;padding:24px;\"><h2>Application Corvane</h2>"
                             "<p>Die Anmeldung wurde abgeschlossen. Dieses Fenster kann jetzt geschlossen werden.</p>"
                             "</body></html>");
}

// A configuration without an authorizeUrl leaves an address with neither scheme nor host, so this
// check also catches that case.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Encodes everything outside the unreserved characters, so a space becomes %20 and a "+" inside a
// value becomes %2B instead of being read as a space at the other end. The order of the items is
// kept.
QString encodeQuery(const QList<QPair<QString, QString>> &items)
{
    QStringList parts;
    for (const auto &[name, value] : items)
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
    return parts.join(QLatin1Char('&'));
}

// Why a sign-in failed, for the log. Never the exception's own text of a failed request
// body: only our own messages, which carry no secrets.
QString describeFailure(std::exception_ptr failure)
{
    // Rethrowing is how the stored exception gets its type back. BackendConnectionError derives
    // from std::runtime_error, so its handler has to stand before the one for std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const BackendRequestException &e) {
        return e.message();
    } catch (const BackendConnectionError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// Not a BackendRequestException, so startSignIn logs this text but shows the user the general
// connection message.
class SignInTimedOut : public std::runtime_error
{
public:
    SignInTimedOut()
        : std::runtime_error("the browser did not come back to the sign-in callback in time")
    {
    }
};

} // namespace

// Makes both the PKCE verifier and the state value. The 66 characters are the ones a verifier may
// contain, and they need no escaping in a URL.
QString AuthSessionService::generateRandomString(int length)
{
    static const QByteArray alphabet = QByteArrayLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
    const quint32 size = quint32(alphabet.size());
    // Rejection sampling keeps every character equally likely.
    const quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % size;
    QString result;
    result.reserve(length);
    // The system generator draws from the operating system's cryptographic source; an ordinary
    // seeded generator could make the verifier and state predictable.
    QRandomGenerator *random = QRandomGenerator::system();
    while (result.size() < length) {
        const quint32 value = random->generate();
        // For 66 characters the limit is 4294967292, so just the top four 32-bit values are drawn
        // again. Without this the first four characters would turn up slightly more often than the
        // rest.
        if (value >= limit)
            continue;
        result.append(QLatin1Char(alphabet.at(value % size)));
    }
    return result;
}

// Hashes the verifier's text and encodes the raw 32-byte digest, not its hex form. That gives 44
// base64 characters, or 43 without the padding, which is the form the S256 method compares.
QString AuthSessionService::codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<AuthSessionService::OidcClientConfig> AuthSessionService::loadOidcConfig()
{
    QUrl url = backendPathUrl(QStringLiteral("/auth/oidc/config"));
    url.setQuery(QStringLiteral("native=1"));
    const HttpHeaders configHeaders{{"Content-Type", "application/json"}};
    // This request carries no token, so it can do without the same-origin redirect rule that the
    // bootstrap exchange needs.
    const HttpAnswer answer = co_await m_http->send("GET", url, configHeaders, QByteArray(), BackendHttpClient::Redirects::noLessSafe);
    const QJsonObject json = decodeObjectResponse(answer);
    OidcClientConfig config;
    config.authorizeUrl = JsonRead::optionalString(json, QStringLiteral("authorizeUrl")).value_or(QString());
    config.clientId = JsonRead::optionalString(json, QStringLiteral("clientId")).value_or(QString());
    config.logoutUrl = JsonRead::optionalString(json, QStringLiteral("logoutUrl")).value_or(QString());
    config.scope = JsonRead::optionalString(json, QStringLiteral("scope")).value_or(kDefaultScope);
    config.tokenUrl = JsonRead::optionalString(json, QStringLiteral("tokenUrl")).value_or(QString());
    co_return config;
}

// A failure inside the try block ends as m_errorMessage and a false result, not as an exception.
// The busy flag is set and announced before the first suspension, so observers see it while the
// browser is open.
QCoro::Task<bool> AuthSessionService::startSignIn()
{
    m_isBusy = true;
    m_errorMessage.reset();
    Q_EMIT changed();

    std::exception_ptr failure;
    std::unique_ptr<OAuthLoopbackServer> server;
    try {
        const OidcClientConfig config = co_await loadOidcConfig();

        server = std::make_unique<OAuthLoopbackServer>(completionPage(), m_options.loopback);
        // Has to come before port() is read, which is 0 until then, and before the browser opens,
        // so that the redirect finds an open port.
        server->listen();

        // The browser gets just the hash of the verifier; the verifier itself goes out with the
        // token request. PKCE allows 43 to 128 characters.
        const QString verifier = generateRandomString(64);
        const QString state = generateRandomString(32);
        // The same string goes into the authorization and the token request, because OAuth
        // requires the two to match.
        const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/auth/callback").arg(server->port());

        QUrl authorizeUrl(config.authorizeUrl, QUrl::StrictMode);
        QList<QPair<QString, QString>> query;
        query.append({QStringLiteral("client_id"), config.clientId});
        query.append({QStringLiteral("redirect_uri"), redirectUri});
        query.append({QStringLiteral("response_type"), QStringLiteral("code")});
        query.append({QStringLiteral("scope"), config.scope});
        query.append({QStringLiteral("code_challenge"), codeChallenge(verifier)});
        query.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
        query.append({QStringLiteral("state"), state});
        authorizeUrl.setQuery(encodeQuery(query), QUrl::StrictMode);

        // Only a web address goes to the operating system's handler: the backend's answer
        // must not be able to start some other registered program.
        if (!isWebUrl(authorizeUrl) || !platform::UrlOpener::open(authorizeUrl))
            throw BackendRequestException(QStringLiteral("Der Authentik-Login konnte nicht im Browser geoeffnet werden."));

        const std::optional<OAuthLoopbackServer::Request> callback = co_await server->waitForRequest(m_options.signInTimeout);
        if (!callback)
            throw SignInTimedOut();

        // A refusal by the provider, such as "?error=access_denied", has no code and so ends in
        // the exception below.
        const QString code = callback->queryValue(QStringLiteral("code")).value_or(QString()).trimmed();
        const std::optional<QString> returnedState = callback->queryValue(QStringLiteral("state"));
        // A callback without a state counts as a mismatch, so a response that does not belong to
        // this attempt is not redeemed.
        const bool stateMatches = returnedState && returnedState->trimmed() == state;
        if (code.isEmpty() || !stateMatches)
            throw BackendRequestException(QStringLiteral("Der Authentik-Login wurde nicht bestaetigt."));

        QList<QPair<QString, QString>> fields;
        fields.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
        fields.append({QStringLiteral("client_id"), config.clientId});
        fields.append({QStringLiteral("code"), code});
        fields.append({QStringLiteral("redirect_uri"), redirectUri});
        fields.append({QStringLiteral("code_verifier"), verifier});
        const HttpAnswer answer = co_await postForm(config.tokenUrl, fields);
        const QJsonObject tokens = decodeObjectResponse(answer);
        co_await storeTokens(tokens, std::nullopt);
        co_await refreshSession();
    } catch (...) {
        failure = std::current_exception();
    }
    // Frees the port and drops open sockets before changed() is emitted. The pointer is still null
    // if loading the configuration failed, which reset() accepts.
    server.reset();

    if (failure) {
        BvLogger::error(QStringLiteral("[AuthSession] sign-in failed: ") + describeFailure(failure));
        // BackendRequestException carries a text meant for the user; a time-out, an unopened port
        // or an unreachable backend gets the general message.
        try {
            std::rethrow_exception(failure);
        } catch (const BackendRequestException &e) {
            m_errorMessage = e.message();
        } catch (...) {
            m_errorMessage = connectionFailedMessage();
        }
    }
    m_isBusy = false;
    Q_EMIT changed();
    co_return !failure;
}

// Unlike startSignIn, this leaves the busy flag and m_errorMessage alone: a refused or unusable
// answer gives false, while a connection failure reaches the caller as an exception.
QCoro::Task<bool> AuthSessionService::restoreWorkspaceBootstrapSession(QString bootstrapToken, QString deviceId)
{
    platform::OrderedJson body = platform::OrderedJson::object();
    body.insert(QStringLiteral("bootstrapToken"), bootstrapToken);
    body.insert(QStringLiteral("deviceId"), deviceId);
    const HttpHeaders exchangeHeaders{{"Content-Type", "application/json"}};
    const HttpAnswer answer = co_await m_http->send("POST", backendPathUrl(QStringLiteral("/auth/workspace-bootstrap/exchange")),
                                                    exchangeHeaders, body.toCompact(), BackendHttpClient::Redirects::sameOriginOnly);
    if (answer.status < 200 || answer.status > 299)
        co_return false;
    // A success status is not enough: an answer that is not a JSON object, such as an array, also
    // gives false, and nothing is stored.
    const std::optional<QJsonValue> value = decodeResponse(answer);
    if (!value || !value->isObject())
        co_return false;
    co_await storeTokens(value->toObject(), QStringLiteral("corvane"));
    co_await refreshSession();
    // Reached after both the tokens and the session are in place, since an exception from either
    // step skips it.
    m_isRestored = true;
    Q_EMIT changed();
    co_return true;
}
