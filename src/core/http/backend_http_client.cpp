#include "core/http/backend_http_client.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace core {

BackendHttpClient::BackendHttpClient(std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_timeout(timeout)
    , m_network(new QNetworkAccessManager(this))
{
    // Session requests must not pick up cookies the backend or the provider set elsewhere.
    m_network->setCookieJar(nullptr);
}

BackendHttpClient::~BackendHttpClient() = default;

QString BackendHttpClient::describe(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QCoro::Task<HttpAnswer> BackendHttpClient::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                                Redirects redirects)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         redirects == Redirects::sameOriginOnly ? QNetworkRequest::SameOriginRedirectPolicy
                                                                : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setMaximumRedirectsAllowed(5);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(nullptr, [](QNetworkReply *r) {
        if (r)
            r->deleteLater();
    });
    if (method == "GET")
        reply.reset(m_network->get(request));
    else if (method == "POST")
        reply.reset(m_network->post(request, body));
    else
        reply.reset(m_network->sendCustomRequest(request, method, body));

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QNetworkReply *raw = reply.get();
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    deadline.start(m_timeout);

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    deadline.stop();

    const QString where = describe(url);
    if (timedOut)
        throw BackendConnectionError(
            BackendConnectionError::Kind::timeout,
            QStringLiteral("no answer from %1 within %2 ms").arg(where).arg(m_timeout.count()));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // Qt reports a redirect its policy forbids (another origin for a secret-carrying request,
    // https to http otherwise) as an insecure redirect; that is the one refused redirect.
    if (error == QNetworkReply::InsecureRedirectError)
        throw BackendConnectionError(BackendConnectionError::Kind::redirectRefused,
                                     QStringLiteral("redirect from %1 not followed").arg(where));
    if (error == QNetworkReply::TooManyRedirectsError)
        throw BackendConnectionError(BackendConnectionError::Kind::connection,
                                     QStringLiteral("request to %1 was redirected too often").arg(where));
    // A connection that breaks after the status line still leaves a status behind; the body
    // is then cut short and must not pass for the backend's answer.
    const bool transportFailed = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
        error == QNetworkReply::ProtocolFailure;
    if (!status.isValid() || status.toInt() <= 0 || transportFailed) {
        const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
        throw BackendConnectionError(
            BackendConnectionError::Kind::connection,
            QStringLiteral("request to %1 failed (%2)").arg(where, QString::fromLatin1(name ? name : "unknown")));
    }
    // A 3xx that is still there after the redirects were followed (304, 300, one without a
    // Location) is the backend's answer like any other status outside 2xx.
    co_return HttpAnswer{status.toInt(), raw->readAll(), raw->rawHeaderPairs()};
}

} // namespace core
