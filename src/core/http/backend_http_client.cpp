/*
 * Sends HTTP requests as coroutines over one shared QNetworkAccessManager: send() gathers a whole
 * answer in memory, download() streams one to a file in bounded pieces. Both build the request
 * through makeRequest(), wait for the reply to finish, then turn its state into a result or an
 * exception. An answer with an HTTP status, such as 404, is a result; time-outs, refused redirects
 * and broken connections throw BackendConnectionError. Timers and callbacks record their reason
 * before calling abort(), so the code after the wait must test those records before Qt's own
 * error.
 */
#include "core/http/backend_http_client.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QFile>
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

namespace {

// Enough for one chunk of a download at a time: the body must never gather in memory.
constexpr qint64 kDownloadReadBuffer = 256 * 1024;
constexpr qint64 kDownloadChunk = 64 * 1024;

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)>;

// The deleter uses deleteLater() because the coroutine can resume from one of the reply's own
// signals, when deleting it at once would destroy an object still in use.
ReplyPtr emptyReply()
{
    return ReplyPtr(nullptr, [](QNetworkReply *r) {
        if (r)
            r->deleteLater();
    });
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
        a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
        a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
        b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QNetworkRequest makeRequest(const QUrl &url, const HttpHeaders &headers, BackendHttpClient::Redirects redirects)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // The default follows redirects to other origins but not from https down to http.
    // UserVerifiedRedirectPolicy follows nothing until redirectAllowed() is emitted, so a request
    // built with it also needs verifyRedirects().
    QNetworkRequest::RedirectPolicy policy = QNetworkRequest::NoLessSafeRedirectPolicy;
    if (redirects == BackendHttpClient::Redirects::sameOriginOnly)
        policy = QNetworkRequest::SameOriginRedirectPolicy;
    else if (redirects == BackendHttpClient::Redirects::sameOriginOrHttps)
        policy = QNetworkRequest::UserVerifiedRedirectPolicy;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setMaximumRedirectsAllowed(5);
    return request;
}

// For `sameOriginOrHttps`: Qt asks before each redirect; one to another origin over anything
// but https is refused, so a public file cannot be swapped on its way through plain http.
void verifyRedirects(QNetworkReply *reply, const QUrl &origin, QObject *context, bool *refused)
{
    // The target may be relative, so it is resolved first. It is compared with the URL first asked
    // for, not with the previous hop.
    QObject::connect(reply, &QNetworkReply::redirected, context, [reply, origin, refused](const QUrl &target) {
        const QUrl resolved = reply->url().resolved(target);
        if (sameOrigin(resolved, origin) || resolved.scheme() == QLatin1String("https")) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        *refused = true;
        reply->abort();
    });
}

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // A connection that breaks after the status line still leaves a status behind; the body
    // is then cut short and must not pass for the answer.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
        error == QNetworkReply::ProtocolFailure;
}

QString errorName(QNetworkReply::NetworkError error)
{
    // valueToKey() gives null for a value the enum does not name.
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return QString::fromLatin1(name ? name : "unknown");
}

bool isFollowedRedirect(QNetworkReply *reply)
{
    // A status without a Location header cannot be followed, so it counts as the final answer. A
    // missing status reads as 0 and matches none of these.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirectStatus = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirectStatus && reply->hasRawHeader("Location");
}

} // namespace

QCoro::Task<HttpAnswer> BackendHttpClient::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                                Redirects redirects, std::optional<std::chrono::milliseconds> timeout)
{
    const QNetworkRequest request = makeRequest(url, headers, redirects);
    // Covers the whole exchange, redirects and body included, because the timer is started once
    // and not renewed by arriving data.
    const std::chrono::milliseconds limit = timeout.value_or(m_timeout);

    ReplyPtr reply = emptyReply();
    // A body passed along with GET is not sent.
    if (method == "GET")
        reply.reset(m_network->get(request));
    else if (method == "POST")
        reply.reset(m_network->post(request, body));
    else
        reply.reset(m_network->sendCustomRequest(request, method, body));

    QObject context;
    bool refused = false;
    if (redirects == Redirects::sameOriginOrHttps)
        verifyRedirects(reply.get(), url, &context, &refused);

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QNetworkReply *raw = reply.get();
    // The flag is set before abort(), which can finish the reply and resume the coroutine before
    // it returns.
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    deadline.start(limit);

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    deadline.stop();

    const QString where = describe(url);
    // Tested first, because abort() leaves a cancelled-operation error that isTransportFailure()
    // would report as a broken connection.
    if (timedOut)
        throw BackendConnectionError(BackendConnectionError::Kind::timeout,
                                     QStringLiteral("no answer from %1 within %2 ms").arg(where).arg(limit.count()));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // Qt reports a redirect its policy forbids (another origin for a secret-carrying request,
    // https to http otherwise) as an insecure redirect; that is the one refused redirect.
    if (error == QNetworkReply::InsecureRedirectError || refused)
        throw BackendConnectionError(BackendConnectionError::Kind::redirectRefused,
                                     QStringLiteral("redirect from %1 not followed").arg(where));
    if (error == QNetworkReply::TooManyRedirectsError)
        throw BackendConnectionError(BackendConnectionError::Kind::connection,
                                     QStringLiteral("request to %1 was redirected too often").arg(where));
    // A 404 or 500 also sets an error in Qt, but those codes lie outside the transport range, so
    // such answers reach the caller with their status and body.
    if (!status.isValid() || status.toInt() <= 0 || isTransportFailure(error))
        throw BackendConnectionError(BackendConnectionError::Kind::connection,
                                     QStringLiteral("request to %1 failed (%2)").arg(where, errorName(error)));
    // A 3xx that is still there after the redirects were followed (304, 300, one without a
    // Location) is the backend's answer like any other status outside 2xx.
    co_return HttpAnswer{status.toInt(), raw->readAll(), raw->rawHeaderPairs()};
}

QCoro::Task<DownloadResult> BackendHttpClient::download(QUrl url, HttpHeaders headers, QString filePath,
                                                        Redirects redirects, DownloadOptions options)
{
    ReplyPtr reply = emptyReply();
    reply.reset(m_network->get(makeRequest(url, headers, redirects)));
    QNetworkReply *raw = reply.get();
    // With a bounded buffer Qt stops reading from the network while it is full, so a slow disk
    // slows the transfer instead of filling memory. One full buffer holds four chunks.
    raw->setReadBufferSize(kDownloadReadBuffer);

    // Shared by the signal handlers and the code after the wait. It lives in the coroutine's
    // frame, so references to it stay valid while the coroutine is suspended.
    struct State
    {
        bool headSeen = false;
        bool statusOnly = false; // an answer outside 2xx: its body is not wanted
        bool headTimedOut = false;
        bool stalled = false;
        bool refused = false;
        std::exception_ptr failure;
        DownloadResult result;
        std::optional<qint64> contentLength;
        std::optional<qint64> byteLimit;
        QFile file;
    } state;

    // Every connection below ends with this object, before `state` goes.
    QObject context;
    if (redirects == Redirects::sameOriginOrHttps)
        verifyRedirects(raw, url, &context, &state.refused);

    // Two limits follow each other: this one runs once until the final head arrives, then the
    // stall timer takes over and is renewed whenever data comes in. A long download may therefore
    // last far beyond either value.
    QTimer headDeadline;
    headDeadline.setSingleShot(true);
    QObject::connect(&headDeadline, &QTimer::timeout, &context, [raw, &state] {
        state.headTimedOut = true;
        raw->abort();
    });
    QTimer stallDeadline;
    stallDeadline.setSingleShot(true);
    QObject::connect(&stallDeadline, &QTimer::timeout, &context, [raw, &state] {
        state.stalled = true;
        raw->abort();
    });

    QTimer stopPoll;
    // Polling lets a stop take effect while no data arrives; takeBody() checks only when it has
    // bytes to read. Once statusOnly is set the outcome is settled, so a stop no longer changes
    // it.
    QObject::connect(&stopPoll, &QTimer::timeout, &context, [raw, &state, &options] {
        if (!state.result.stopped && !state.statusOnly && options.stopRequested()) {
            state.result.stopped = true;
            raw->abort();
        }
    });
    if (options.stopRequested)
        stopPoll.start(options.stopPollInterval);

    // Exceptions must not escape into Qt's signal delivery, so they are stored and rethrown after
    // the wait. The first one is kept, since later ones may only follow from the abort.
    const auto fail = [raw, &state](std::exception_ptr failure) {
        if (!state.failure)
            state.failure = failure;
        raw->abort();
    };

    // Runs on metaDataChanged and again at the start of each takeBody(), since either may come
    // first; headSeen makes it take effect once.
    const auto takeHead = [&] {
        if (state.headSeen || state.failure)
            return;
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The head of a redirect that Qt will follow is skipped, so the status and headers
        // recorded are those of the final answer.
        if (!status.isValid() || isFollowedRedirect(raw))
            return;
        state.headSeen = true;
        headDeadline.stop();
        state.result.status = status.toInt();
        state.result.headers = raw->rawHeaderPairs();
        // Returning before the file is opened leaves an existing file at filePath untouched when
        // the answer is not a success.
        if (!state.result.succeeded()) {
            state.statusOnly = true;
            raw->abort();
            return;
        }
        bool known = false;
        // An answer without a usable Content-Length leaves contentLength unset, and the byteLimit
        // callback and progress reports then see no length.
        const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            state.contentLength = length;
        try {
            if (options.byteLimit)
                state.byteLimit = options.byteLimit(state.contentLength);
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        state.file.setFileName(filePath);
        // Truncating discards earlier content, so from here on a failed download cannot leave the
        // old file in place.
        if (!state.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(std::make_exception_ptr(platform::AppError(
                QStringLiteral("cannot write the download to %1: %2").arg(filePath, state.file.errorString()))));
            return;
        }
        stallDeadline.start(options.stallTimeout);
        try {
            if (options.progress)
                options.progress(DownloadProgress{0, state.contentLength});
        } catch (...) {
            fail(std::current_exception());
        }
    };

    const auto takeBody = [&] {
        takeHead();
        // An open file is the sign that takeHead() accepted the answer; without it there is
        // nowhere to write.
        if (!state.file.isOpen() || state.failure || state.result.stopped)
            return;
        // Renewed only when bytes are there, so a call without data does not prolong a stall.
        if (raw->bytesAvailable() > 0)
            stallDeadline.start(options.stallTimeout);
        try {
            while (raw->bytesAvailable() > 0) {
                if (options.stopRequested && options.stopRequested()) {
                    state.result.stopped = true;
                    raw->abort();
                    return;
                }
                const QByteArray chunk = raw->read(kDownloadChunk);
                // Checked before writing, so the file never grows past the limit. With a limit of
                // 100000, a first chunk of 65536 is written and a second one, making 131072,
                // throws; a total equal to the limit passes.
                if (state.byteLimit && state.result.receivedBytes + chunk.size() > *state.byteLimit)
                    throw DownloadTooLargeError(QStringLiteral("the download from %1 is larger than %2 bytes")
                                                    .arg(describe(url))
                                                    .arg(*state.byteLimit));
                // A short write, as on a full disk, counts as failure; going on would leave a gap
                // in the file.
                if (state.file.write(chunk) != chunk.size())
                    throw platform::AppError(
                        QStringLiteral("cannot write the download to %1: %2").arg(filePath, state.file.errorString()));
                state.result.receivedBytes += chunk.size();
                if (options.progress)
                    options.progress(DownloadProgress{state.result.receivedBytes, state.contentLength});
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };

    QObject::connect(raw, &QNetworkReply::metaDataChanged, &context, takeHead);
    QObject::connect(raw, &QNetworkReply::readyRead, &context, takeBody);
    headDeadline.start(options.responseTimeout);

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    headDeadline.stop();
    stopPoll.stop();
    // Drains what is still buffered when the reply finishes, and takes the head if no signal has
    // led to it yet. The stall timer is stopped afterwards because this call can start it again.
    takeBody();
    stallDeadline.stop();

    // Remembered before close(), so the clean-up removes only a file this call opened.
    const bool wasOpen = state.file.isOpen();
    // QFile buffers writes, so a disk error may show only at the flush. An earlier failure is kept
    // as the more telling cause.
    if (wasOpen && !state.file.flush() && !state.failure)
        state.failure = std::make_exception_ptr(platform::AppError(
            QStringLiteral("cannot write the download to %1: %2").arg(filePath, state.file.errorString())));
    state.file.close();

    const QString where = describe(url);
    const QNetworkReply::NetworkError error = raw->error();
    try {
        // The order matters: the reasons recorded here come before Qt's error, which after any
        // abort() says only that the operation was cancelled.
        if (state.failure)
            std::rethrow_exception(state.failure);
        // A stopped download returns normally, so its partial file stays on disk and receivedBytes
        // tells how much was written.
        if (state.result.stopped || state.statusOnly)
            co_return state.result;
        if (state.headTimedOut)
            throw BackendConnectionError(
                BackendConnectionError::Kind::timeout,
                QStringLiteral("no answer from %1 within %2 ms").arg(where).arg(options.responseTimeout.count()));
        if (state.stalled)
            throw BackendConnectionError(
                BackendConnectionError::Kind::timeout,
                QStringLiteral("no data from %1 for %2 ms").arg(where).arg(options.stallTimeout.count()));
        if (state.refused || error == QNetworkReply::InsecureRedirectError)
            throw BackendConnectionError(BackendConnectionError::Kind::redirectRefused,
                                         QStringLiteral("redirect from %1 not followed").arg(where));
        if (error == QNetworkReply::TooManyRedirectsError)
            throw BackendConnectionError(BackendConnectionError::Kind::connection,
                                         QStringLiteral("request to %1 was redirected too often").arg(where));
        // Catches a body cut short after a good status, which would otherwise be returned as a
        // complete file.
        if (!state.headSeen || isTransportFailure(error))
            throw BackendConnectionError(BackendConnectionError::Kind::connection,
                                         QStringLiteral("download from %1 failed (%2)").arg(where, errorName(error)));
    } catch (...) {
        // A part of a file must not pass for the whole of it.
        if (wasOpen)
            QFile::remove(filePath);
        throw;
    }
    co_return state.result;
}

} // namespace core
