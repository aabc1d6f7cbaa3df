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

// One place for the rules every request to the backend and its identity provider follows:
// a total time-out per request, and redirects that never leave the request's origin when the
// request carries a secret (a bearer token, a refresh token, a code or a bootstrap token).
class BackendHttpClient : public QObject
{
    Q_OBJECT
public:
    enum class Redirects { sameOriginOnly, noLessSafe };

    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    explicit BackendHttpClient(std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~BackendHttpClient() override;

    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Any HTTP status is an answer, a final 3xx included; only failures without one raise
    // BackendConnectionError. With `sameOriginOnly` (requests that carry a secret) a redirect
    // to another origin is not followed and raises BackendConnectionError::Kind::redirectRefused.
    QCoro::Task<HttpAnswer> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                 Redirects redirects);

    // The URL without query and fragment, for messages: queries may carry secrets.
    static QString describe(const QUrl &url);

private:
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager *m_network;
};

} // namespace core
