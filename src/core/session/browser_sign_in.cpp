// Single sign-on: the authorization-code flow with PKCE through the default browser and the
// loopback callback, the workspace bootstrap exchange and the provider's sign-out page.
#include "core/session/browser_sign_in.h"

#include "core/core_texts.h"
#include "core/logger.h"
#include "core/session/backend_session.h"
#include "platform/ordered_json.h"
#include "platform/url_opener.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <limits>

namespace core {

namespace {

QByteArray completionPage()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
        core_texts::completionTitle.toUtf8() +
        QByteArrayLiteral("</title></head><body style=\"font-family:sans-serif;padding:24px;\"><h2>") +
        core_texts::completionTitle.toUtf8() + QByteArrayLiteral("</h2><p>") + core_texts::completionText.toUtf8() +
        QByteArrayLiteral("</p></body></html>");
}

// Escapes all but the unreserved characters, so a value cannot split the query: "a b&c" goes out
// as "a%20b%26c".
QString encodeQuery(const QList<QPair<QString, QString>> &items)
{
    QStringList parts;
    for (const auto &[name, value] : items)
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
    return parts.join(QLatin1Char('&'));
}

// Every value of a query parameter of the callback, percent-decoded, in order.
QStringList callbackValues(const OAuthLoopbackServer::Request &request, const QString &name)
{
    const QByteArray target = request.target;
    // A target without a question mark gives an empty list, which then fails the state check in
    // signIn.
    const qsizetype mark = target.indexOf('?');
    if (mark < 0)
        return {};
    const QUrlQuery query(QString::fromUtf8(target.mid(mark + 1)));
    return query.allQueryItemValues(name, QUrl::FullyDecoded);
}

class SignInTimedOut : public platform::AppError
{
public:
    SignInTimedOut()
        : platform::AppError(QStringLiteral("the browser did not come back to the sign-in callback in time"))
    {
    }
};

} // namespace

BrowserSignIn::BrowserSignIn(BackendSession &backend, Options options)
    : m_backend(backend)
    , m_options(std::move(options))
{
}

bool BrowserSignIn::isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString BrowserSignIn::generateRandomString(int length)
{
    static const QByteArray alphabet =
        QByteArrayLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
    // With 66 characters the limit comes to 4294967292, a multiple of 66. The four values from
    // there up are drawn again, since they would favour the first four characters.
    const quint32 size = quint32(alphabet.size());
    // Rejection sampling keeps every character equally likely.
    const quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % size;
    QString result;
    result.reserve(length);
    // The system generator is needed because the results serve as PKCE verifier and as state,
    // which nobody may be able to guess.
    QRandomGenerator *random = QRandomGenerator::system();
    while (result.size() < length) {
        const quint32 value = random->generate();
        if (value >= limit)
            continue;
        result.append(QLatin1Char(alphabet.at(value % size)));
    }
    return result;
}

QString BrowserSignIn::codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    // The 32-byte digest gives 44 Base64 characters, the last of them padding. S256 expects the 43
    // that remain, in the URL alphabet.
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Verifier, state and redirect address live in this coroutine from the browser's start to the
// token request, so one run cannot complete another's sign-in. A failure before storeTokens leaves
// without storing anything.
QCoro::Task<void> BrowserSignIn::signIn()
{
    const OidcClientConfig config = co_await m_backend.loadOidcConfig();

    OAuthLoopbackServer server(completionPage(), m_options.loopback);
    // Has to come before the redirect address is built: the system picks the port only when the
    // server starts to listen.
    server.listen();

    // PKCE allows 43 to 128 characters. The browser sees only the hash; the verifier itself goes
    // out with the token request.
    const QString verifier = generateRandomString(64);
    const QString state = generateRandomString(32);
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/auth/callback").arg(server.port());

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

    // The order matters: an address that is not a web URL must not reach the opener at all.
    if (!isWebUrl(authorizeUrl) || !platform::UrlOpener::open(authorizeUrl))
        throw BackendRequestException(core_texts::browserNotOpened);

    const std::optional<OAuthLoopbackServer::Request> callback =
        co_await server.waitForRequest(m_options.signInTimeout);
    if (!callback)
        throw SignInTimedOut();

    // A refusal by the provider comes back with a state but no code, so it becomes an empty string
    // here and ends in the same message as a wrong state.
    const QString code = callback->queryValue(QStringLiteral("code")).value_or(QString()).trimmed();
    // Exactly one state, equal to ours: a second "state" could smuggle a forged one past a
    // check of the first.
    const QStringList states = callbackValues(*callback, QStringLiteral("state"));
    const bool stateMatches = states.size() == 1 && states.first().trimmed() == state;
    if (code.isEmpty() || !stateMatches)
        throw BackendRequestException(core_texts::signInNotConfirmed);

    QList<QPair<QString, QString>> fields;
    fields.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
    fields.append({QStringLiteral("client_id"), config.clientId});
    fields.append({QStringLiteral("code"), code});
    // The provider compares this with the address in the authorization request, so it must be the
    // same string, port included.
    fields.append({QStringLiteral("redirect_uri"), redirectUri});
    fields.append({QStringLiteral("code_verifier"), verifier});
    const HttpAnswer answer = co_await m_backend.postForm(config.tokenUrl, fields);
    const platform::OrderedJson tokens = BackendSession::decodeObjectResponse(answer);
    co_await m_backend.storeTokens(tokens, std::nullopt);
}

// An error status or an answer without a JSON object is reported as false. A lost connection, a
// body that is no JSON or a failure while storing still reaches the caller as an exception.
QCoro::Task<bool> BrowserSignIn::exchangeBootstrapToken(QString bootstrapToken, QString deviceId)
{
    platform::OrderedJson body = platform::OrderedJson::object();
    body.insert(QStringLiteral("bootstrapToken"), bootstrapToken);
    body.insert(QStringLiteral("deviceId"), deviceId);
    const HttpAnswer answer =
        co_await m_backend.postUnauthenticatedJson(QStringLiteral("/auth/workspace-bootstrap/exchange"), body);
    // Tested ahead of decodeResponse, which would throw for such a status.
    if (answer.status < 200 || answer.status > 299)
        co_return false;
    const std::optional<platform::OrderedJson> value = BackendSession::decodeResponse(answer);
    if (!value || !value->isObject())
        co_return false;
    co_await m_backend.storeTokens(*value, QStringLiteral("corvane"));
    co_return true;
}

// Has to run while the ID token is still stored, that is before removeStoredSession. Query
// parameters already in the provider's address are kept.
QCoro::Task<std::optional<QUrl>> BrowserSignIn::signOutUrl(std::optional<QString> accessToken)
{
    try {
        const std::optional<QString> storedHint = co_await m_backend.storedIdTokenForSignOut();
        QString hint = storedHint.value_or(QString()).trimmed();
        if (hint.isEmpty())
            hint = accessToken.value_or(QString()).trimmed();
        const OidcClientConfig config = co_await m_backend.loadOidcConfig();
        QUrl url(config.logoutUrl, QUrl::StrictMode);
        if (!isWebUrl(url)) {
            BvLogger::info(QStringLiteral("[AuthSession] sign-out page not opened: it is not a web address"));
            co_return std::nullopt;
        }
        QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        // Replaces the first parameter of that name or appends a new one: client_id=a in the
        // address and a configured b give client_id=b in the old place.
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
        // A null string removes the query altogether; an empty one would leave a lone question
        // mark.
        if (items.isEmpty())
            url.setQuery(QString());
        else
            url.setQuery(encodeQuery(items), QUrl::StrictMode);
        co_return url;
    } catch (...) {
        // Local sign-out must go on when the store or the backend fails, so the exception ends
        // here and its text stays out of the log.
        BvLogger::info(QStringLiteral("[AuthSession] sign-out page unavailable; signing out locally"));
    }
    co_return std::nullopt;
}

} // namespace core
