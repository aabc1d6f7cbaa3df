#pragma once

#include "core/http/backend_errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace core {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    HttpHeaders headers;

    // The first value of a header, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

// A download's view of its own progress.
struct DownloadProgress
{
    qint64 receivedBytes = 0;
    // The answer's Content-Length; none when it gave none.
    std::optional<qint64> contentLength;
};

struct DownloadOptions
{
    // How long the answer may take to begin, redirects included.
    std::chrono::milliseconds responseTimeout{30000};
    // How long the body may stay without a single byte once it began. The body as a whole has
    // no limit (installers are large and lines slow), but a hung connection must end.
    std::chrono::milliseconds stallTimeout{60000};
    // Asked before each chunk is written, and every `stopPollInterval` while no chunk comes
    // (a stop must not wait for a connection that has gone quiet); true ends the download
    // there (the result says so).
    std::function<bool()> stopRequested;
    std::chrono::milliseconds stopPollInterval{100};
    // Once the file is open (0 bytes) and after each chunk written.
    std::function<void(const DownloadProgress &)> progress;
    // Asked once the answer's head is in, with its Content-Length: the most bytes the body may
    // have. A body that goes beyond ends the download with DownloadTooLargeError before the
    // excess is written. Null or none: no bound.
    std::function<std::optional<qint64>(std::optional<qint64> contentLength)> byteLimit;
};

// The body went beyond DownloadOptions::byteLimit: a host that streams without end must not
// fill the disk.
class DownloadTooLargeError : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

struct DownloadResult
{
    int status = 0;
    HttpHeaders headers;
    qint64 receivedBytes = 0;
    // stopRequested() ended it; the file holds what came until then.
    bool stopped = false;

    bool succeeded() const { return status >= 200 && status <= 299; }
};

// One place for the rules every request to the backend and its identity provider follows:
// a total time-out per request, and redirects that never leave the request's origin when the
// request carries a secret (a bearer token, a refresh token, a code or a bootstrap token).
class BackendHttpClient : public QObject
{
    Q_OBJECT
public:
    // `sameOriginOrHttps`: within the request's origin, or to another origin over https only
    // (downloads of public files whose mirrors live elsewhere).
    enum class Redirects { sameOriginOnly, noLessSafe, sameOriginOrHttps };

    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    explicit BackendHttpClient(std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~BackendHttpClient() override;

    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Any HTTP status is an answer, a final 3xx included; only failures without one raise
    // BackendConnectionError. With `sameOriginOnly` (requests that carry a secret) a redirect
    // to another origin is not followed and raises BackendConnectionError::Kind::redirectRefused.
    // `timeout` replaces the client's own for this request.
    QCoro::Task<HttpAnswer> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body, Redirects redirects,
                                 std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // GET streamed to `filePath`: the body goes to the file as it arrives, never whole into
    // memory. The file is created (or emptied) only for an answer with a 2xx status; any other
    // status comes back in the result with nothing written. Failures without an answer, a
    // stalled body and a body cut short raise BackendConnectionError; a file that cannot be
    // written raises platform::AppError.
    QCoro::Task<DownloadResult> download(QUrl url, HttpHeaders headers, QString filePath, Redirects redirects,
                                         DownloadOptions options);

    // The URL without query and fragment, for messages: queries may carry secrets.
    static QString describe(const QUrl &url);

private:
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager *m_network;
};

} // namespace core
