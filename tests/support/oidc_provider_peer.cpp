/*
 * Runs the Node provider as a child process and walks its sign-in pages over plain HTTP. start()
 * launches the script, reads its output until it reports a port, and builds the issuer URL from
 * that port. The endpoint getters resolve against this issuer and playBrowser() compares origins
 * with it, so start() must have succeeded first. playBrowser() then loops over redirects and forms
 * until a request leaves the provider's origin, and reports that last request as the callback.
 */
#include "support/oidc_provider_peer.h"

#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrlQuery>

namespace {
QString peersDir()
{
    return QStringLiteral(CORVANE_TEST_PEERS_DIR);
}

struct HtmlForm
{
    // Absolute: already resolved against the address of the page.
    QUrl action;
    // Tells which step the page asks for; empty when the page has no such field.
    QString prompt;
};

// The provider's interaction pages are tiny and machine-made; a pattern is enough to find the
// one form and its hidden "prompt" field.
std::optional<HtmlForm> findForm(const QByteArray &html, const QUrl &base)
{
    const QString text = QString::fromUtf8(html);
    // Relies on action standing before method in the tag, as the next pattern relies on name
    // standing directly before value.
    static const QRegularExpression formRe(QStringLiteral("<form[^>]*action=\"([^\"]+)\"[^>]*method=\"post\""),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression promptRe(QStringLiteral("name=\"prompt\"\\s+value=\"([^\"]+)\""));
    const auto form = formRe.match(text);
    if (!form.hasMatch())
        return std::nullopt;
    const auto prompt = promptRe.match(text);
    // The attribute is HTML-escaped, so its ampersands are restored before the URL is read; a
    // relative action is then resolved against the page.
    return HtmlForm{base.resolved(QUrl(form.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")))),
                    prompt.hasMatch() ? prompt.captured(1) : QString()};
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // The app's callback is on the loopback host too, so the port is what tells it apart: ports
    // 4000 and 5000 on one host are two origins.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}
} // namespace

OidcProviderPeer::OidcProviderPeer()
    : OidcProviderPeer(Options{})
{
}

OidcProviderPeer::OidcProviderPeer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

OidcProviderPeer::~OidcProviderPeer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel(); // the provider exits when its stdin closes
        // The provider gets 3 s to leave by itself; after that it is killed and waited for again,
        // so that the child has ended before the QProcess member is destroyed.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool OidcProviderPeer::isAvailable(QString *why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        if (why)
            *why = QStringLiteral("node is not on PATH");
        return false;
    }
    if (!QFileInfo::exists(peersDir() + QStringLiteral("/node_modules/oidc-provider/package.json"))) {
        if (why)
            *why = QStringLiteral("oidc-provider is not installed in tests/peers (run scripts/setup.sh --tests)");
        return false;
    }
    return true;
}

bool OidcProviderPeer::start(QString *error)
{
    QString why;
    if (!isAvailable(&why)) {
        if (error)
            *error = why;
        return false;
    }
    m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("node")));
    m_process.setArguments({QStringLiteral("oidc_provider.mjs"), QStringLiteral("--client-id"), m_options.clientId,
                            QStringLiteral("--id-token-ttl"), QString::number(m_options.tokenTtlSeconds)});
    // The script is named without a folder, so node finds it only from here.
    m_process.setWorkingDirectory(peersDir());
    // What node writes to standard error lands in m_output too, and so in the failure message
    // below.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("node did not start: ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("^LISTENING (\\d+)$"),
                                              QRegularExpression::MultilineOption);
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Waits in slices of 200 ms so that the deadline and an early exit are noticed. Output is
        // accumulated because the line may come in pieces or behind other text.
        m_process.waitForReadyRead(200);
        m_output += m_process.readAll();
        const auto match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_issuer = QUrl(QStringLiteral("http://127.0.0.1:") + match.captured(1));
            // Keep collecting what it prints; it helps when a test fails.
            connect(&m_process, &QProcess::readyRead, this, [this] { m_output += m_process.readAll(); });
            return true;
        }
        // Checked after reading, so that what a provider printed before it died is in the error.
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    if (error)
        *error = QStringLiteral("the provider did not start listening: ") + QString::fromUtf8(m_output);
    return false;
}

QUrl OidcProviderPeer::authorizationEndpoint() const
{
    return m_issuer.resolved(QUrl(QStringLiteral("/auth")));
}

QUrl OidcProviderPeer::tokenEndpoint() const
{
    return m_issuer.resolved(QUrl(QStringLiteral("/token")));
}

QUrl OidcProviderPeer::endSessionEndpoint() const
{
    return m_issuer.resolved(QUrl(QStringLiteral("/session/end")));
}

QCoro::Task<OidcProviderPeer::BrowserResult> OidcProviderPeer::playBrowser(QUrl authorizationUrl, QString login)
{
    // A fresh browser profile per sign-in, as a private window would be.
    m_browser = std::make_unique<QNetworkAccessManager>();
    m_browser->setCookieJar(new QNetworkCookieJar(m_browser.get()));
    QNetworkAccessManager *nam = m_browser.get();

    BrowserResult result;
    QUrl url = std::move(authorizationUrl);
    QByteArray postBody;
    bool post = false;
    // Bounds the walk: a provider that keeps redirecting or repeating a form ends in an error
    // after 20 requests.
    for (int step = 0; step < 20; ++step) {
        QNetworkRequest request(url);
        // Redirects are followed by hand because the loop must see each address to notice the one
        // that leaves the provider.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(15000);
        QNetworkReply *reply = nullptr;
        if (post) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            reply = nam->post(request, postBody);
        } else {
            reply = nam->get(request);
        }
        co_await qCoro(reply).waitForFinished();
        // Without an HTTP answer the attribute is unset and the status is 0, which is an error
        // from the provider and a callbackStatus of 0 from the app.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        const QByteArray location = reply->rawHeader("Location");
        // Judged by the address just requested, not by the Location it returned, so the callback
        // has been fetched by the time it is reported.
        const bool leftProvider = !sameOrigin(url, m_issuer);
        reply->deleteLater();

        if (leftProvider) {
            // This request went to the app's loopback server.
            result.reachedCallback = true;
            result.callbackUrl = url;
            result.callbackStatus = status;
            result.callbackBody = body;
            co_return result;
        }
        // A redirect after a posted form is fetched with GET; only the form branch below sets this
        // again.
        post = false;
        if (status >= 300 && status < 400 && !location.isEmpty()) {
            // Location may be relative, so it is resolved against the address that sent it.
            url = url.resolved(QUrl::fromEncoded(location));
            continue;
        }
        if (status == 200) {
            const auto form = findForm(body, url);
            if (!form) {
                result.error = QStringLiteral("no form on the provider's page: ") + QString::fromUtf8(body.left(400));
                co_return result;
            }
            QUrlQuery fields;
            fields.addQueryItem(QStringLiteral("prompt"), form->prompt);
            // Only the login page gets credentials; another prompt, such as consent, is confirmed
            // by sending its name back.
            if (form->prompt == QLatin1String("login")) {
                fields.addQueryItem(QStringLiteral("login"), login);
                fields.addQueryItem(QStringLiteral("password"), QStringLiteral("any"));
            }
            url = form->action;
            postBody = fields.toString(QUrl::FullyEncoded).toUtf8();
            post = true;
            continue;
        }
        result.error = QStringLiteral("provider answered %1: %2").arg(status).arg(QString::fromUtf8(body.left(400)));
        co_return result;
    }
    result.error = QStringLiteral("too many steps without reaching the callback");
    co_return result;
}
