#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <stdexcept>

class QNetworkAccessManager;

// The HTTP client failed before an answer arrived: no connection, a broken one, a time-out,
// or a redirect that was not followed. Distinct from BackendRequestException, which stands
// for an answer the backend gave.
class BackendConnectionError : public std::runtime_error
{
public:
    enum class Kind { connection, timeout, redirectRefused };

    BackendConnectionError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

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

    // Any HTTP status is an answer; only failures without one raise BackendConnectionError.
    QCoro::Task<HttpAnswer> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body, Redirects redirects);

    // The URL without query and fragment, for messages: queries may carry secrets.
    static QString describe(const QUrl &url);

private:
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager *m_network;
};
