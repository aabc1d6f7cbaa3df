/*
 * Supplies the remote side of sign-in tests: a loopback server with canned backend and
 * identity-provider answers, a simulated browser, and a protected store that hangs. SessionRig
 * joins the server and private stores to a real session service. In a sign-in the authorize URL
 * reaches FakeBrowser through the global URL opener, the browser then requests the redirect
 * address, and the token endpoint gives the queued answer. The browser's return depends on a
 * running event loop.
 */
#include "support/fake_backend.h"
#include "support/await_task.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <coroutine>

#include "platform/environment.h"
#include "platform/url_opener.h"

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

FakeBackend::FakeBackend() = default;

// An empty URL argument selects this server's own endpoint. The token URL is this server's in
// either case, so enqueueTokens() also works with a foreign authorize URL.
void FakeBackend::serveOidcConfig(const QString &clientId, const QString &logoutUrl, const QString &authorizeUrl)
{
    QJsonObject config{
        {QStringLiteral("authorizeUrl"),
         authorizeUrl.isEmpty() ? server.url(QStringLiteral("/idp/authorize")).toString() : authorizeUrl},
        {QStringLiteral("clientId"), clientId},
        {QStringLiteral("logoutUrl"),
         logoutUrl.isEmpty()
             ? server.url(QStringLiteral("/idp/logout?post_logout_redirect_uri=app%3A%2F%2Fdone")).toString()
             : logoutUrl},
        {QStringLiteral("tokenUrl"), server.url(QStringLiteral("/idp/token")).toString()},
    };
    serveOidcConfigJson(config);
}

void FakeBackend::serveOidcConfigJson(const QJsonObject &config)
{
    server.setResponse("GET", QStringLiteral("/auth/oidc/config"), FakeHttpResponse::json(compact(config)));
}

// Projects are keyed by organization id, not slug: "o1" becomes /my/organizations/o1/projects. An
// organization without an entry gets no project answer here.
void FakeBackend::serveAccount(const QJsonArray &organizations, const QHash<QString, QJsonArray> &projects)
{
    server.setResponse("GET", QStringLiteral("/auth/me"), FakeHttpResponse::json(compact(user())));
    server.setResponse("GET", QStringLiteral("/my/organizations"), FakeHttpResponse::json(compact(organizations)));
    for (auto it = projects.cbegin(); it != projects.cend(); ++it)
        server.setResponse("GET", QStringLiteral("/my/organizations/%1/projects").arg(it.key()),
                           FakeHttpResponse::json(compact(it.value())));
}

void FakeBackend::enqueueTokens(const QJsonObject &answer, int delayMs)
{
    server.enqueue("POST", QStringLiteral("/idp/token"), FakeHttpResponse::json(compact(answer)).withDelay(delayMs));
}

QJsonArray FakeBackend::defaultOrganizations()
{
    return QJsonArray{organization(QStringLiteral("o1"), QStringLiteral("first")),
                      organization(QStringLiteral("o2"), QStringLiteral("second"))};
}

QHash<QString, QJsonArray> FakeBackend::defaultProjects()
{
    return {
        {QStringLiteral("o1"),
         QJsonArray{project(QStringLiteral("p1"), QStringLiteral("Alpha")),
                    project(QStringLiteral("p2"), QStringLiteral("Beta"))}},
        {QStringLiteral("o2"), QJsonArray{project(QStringLiteral("p3"), QStringLiteral("Gamma"))}},
    };
}

QJsonObject FakeBackend::user()
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                       {QStringLiteral("username"), QStringLiteral("dev")},
                       {QStringLiteral("email"), QStringLiteral("dev@example.test")},
                       {QStringLiteral("name"), QStringLiteral("Dev Eloper")}};
}

QJsonObject FakeBackend::organization(const QString &id, const QString &slug)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), slug.toUpper()},
                       {QStringLiteral("slug"), slug},
                       {QStringLiteral("role"), QStringLiteral("member")}};
}

QJsonObject FakeBackend::project(const QString &id, const QString &name, const QString &iconUrl)
{
    QJsonObject p{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("slug"), name.toLower()},
                  {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
    if (!iconUrl.isEmpty())
        p.insert(QStringLiteral("iconUrl"), iconUrl);
    return p;
}

// Joins header, payload and signature with dots, each in URL-safe base64 without padding, as the
// JWT format demands. The signature is only the text "sig", encoded as "c2ln".
QString FakeBackend::jwt(const QJsonObject &payload)
{
    const auto encode = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(encode(R"({"alg":"none","typ":"JWT"})") + '.' + encode(compact(payload)) + '.' +
                               encode("sig"));
}

// A negative number gives a token that has already expired: -60 puts exp one minute in the past.
// An exp in the claims is overwritten, a sub is kept.
QString FakeBackend::jwtExpiringIn(qint64 seconds, QJsonObject claims)
{
    claims.insert(QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + seconds);
    if (!claims.contains(QStringLiteral("sub")))
        claims.insert(QStringLiteral("sub"), QStringLiteral("u1"));
    return jwt(claims);
}

QStringList FakeBackend::trail() const
{
    QStringList lines;
    for (const FakeHttpRequest &r : server.requests())
        lines.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
    return lines;
}

FakeBrowser::FakeBrowser(Behaviour behaviour, QString code)
    : m_behaviour(behaviour)
    , m_code(std::move(code))
{
    // The handler is global and captures this, so the destructor has to clear it, and two browsers
    // cannot be in effect at the same time.
    platform::UrlOpener::setHandler([this](const QUrl &url) {
        opened.append(url);
        if (m_behaviour == Behaviour::failToOpen)
            return false;
        const QUrlQuery query(url);
        // The return is queued so that the opener's call ends first. With m_network as context it
        // is dropped if this object goes before the timer fires. A logout URL that has only
        // post_logout_redirect_uri is recorded and not followed.
        if (query.hasQueryItem(QStringLiteral("redirect_uri")) && m_behaviour != Behaviour::neverReturn)
            QTimer::singleShot(0, &m_network, [this, url] { comeBack(url); });
        return true;
    });
}

FakeBrowser::~FakeBrowser()
{
    platform::UrlOpener::setHandler({});
}

void FakeBrowser::comeBack(const QUrl &authorizeUrl)
{
    const QUrlQuery query(authorizeUrl);
    QUrl callback(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);

    // Real browsers open spare connections that stay idle; the callback must still get through.
    auto spare = std::make_unique<QTcpSocket>();
    spare->connectToHost(callback.host(), quint16(callback.port()));
    m_speculative.push_back(std::move(spare));

    QUrlQuery back;
    // Encoded by hand because addQueryItem() expects an encoded value: a code "a&b" has to go out
    // as "a%26b" to stay one parameter.
    if (m_behaviour != Behaviour::withoutCode)
        back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(m_code)));
    // Replaces the last character with one sure to differ and keeps the length: "xyz" becomes
    // "xya", "xya" becomes "xyb". Needs a non-empty state.
    if (m_behaviour == Behaviour::wrongState)
        state[state.size() - 1] = state.back() == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    if (m_behaviour == Behaviour::longerState)
        state += QLatin1Char('a');
    if (m_behaviour == Behaviour::shorterState)
        state.chop(1);
    back.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    if (m_behaviour == Behaviour::repeatedState)
        back.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    callback.setQuery(back);

    QNetworkReply *reply = m_network.get(QNetworkRequest(callback));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        callbackAnswered = true;
        callbackStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        callbackBody = reply->readAll();
        reply->deleteLater();
    });
}

// The key-value file lies in env's folder, so env has to be built before keyValues. tweak runs
// after the defaults are set and before the session exists, so it can override them; nextStart()
// uses the tweaked options too.
SessionRig::SessionRig(std::function<void(core::AuthSessionService::Options &)> tweak)
    : keyValues(
          platform::joinPath(env.appData(), QStringLiteral("application-corvane"), QStringLiteral("preferences.json")))
{
    options.compiledBackendUrl = backend.url();
    options.keyValueStore = &keyValues;
    options.protectedStore = &secrets;
    // Generous: a loaded CI machine (a provider starting cold) must not turn into a failure;
    // tests of the time-outs themselves set short ones.
    options.requestTimeout = std::chrono::milliseconds(20000);
    options.signInTimeout = std::chrono::milliseconds(30000);
    if (tweak)
        tweak(options);
    session = std::make_unique<core::AuthSessionService>(options);
    QObject::connect(session.get(), &core::AuthSessionService::changed, [this] { ++changes; });
}

std::unique_ptr<core::AuthSessionService> SessionRig::nextStart() const
{
    return std::make_unique<core::AuthSessionService>(options);
}

// Suspends without handing the coroutine to anyone who could resume it, so the callers below do
// not get past their co_await.
QCoro::Task<void> StallingProtectedStore::stall()
{
    // The answer that never comes.
    co_await std::suspend_always{};
}

QCoro::Task<std::optional<QString>> StallingProtectedStore::read(QString name)
{
    // Recorded before the wait, and QCoro tasks start at once, so the call is listed even if its
    // task is not awaited.
    reads.append(name);
    co_await stall();
    co_return std::nullopt;
}

QCoro::Task<void> StallingProtectedStore::write(QString name, QString)
{
    writes.append(name);
    co_await stall();
}

QCoro::Task<void> StallingProtectedStore::remove(QString name)
{
    removes.append(name);
    co_await stall();
}

// Blocks until each write has finished. A token given as nullopt is skipped, not removed, so one
// stored earlier stays. Tokens go to the protected store, the session type to the key-value file.
void SessionRig::storeSession(const QString &accessToken, const std::optional<QString> &refreshToken,
                              const QString &sessionType, const std::optional<QString> &idToken)
{
    awaitTask(secrets.write(kStoredAccessToken, accessToken));
    if (refreshToken)
        awaitTask(secrets.write(kStoredRefreshToken, *refreshToken));
    if (idToken)
        awaitTask(secrets.write(kStoredIdToken, *idToken));
    keyValues.setValue(kStoredSessionType, sessionType);
}

// Reads the file itself, not the store's view of it. A file that cannot be opened gives the same
// empty text as an empty one.
QString SessionRig::keyValueFileText() const
{
    QFile file(keyValues.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
