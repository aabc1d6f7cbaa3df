#pragma once

#include "platform/app_error.h"
#include "platform/http/http_server.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace core {

class OAuthLoopbackServerError : public platform::AppError
{
public:
    using AppError::AppError;
};

// The HTTP server that receives the browser's redirect at the end of a sign-in. It listens on
// 127.0.0.1 with a port chosen by the system and takes exactly one request: a GET of the
// callback path that carries a state. Anything else that reaches the port (a favicon fetch,
// another program probing it) is answered 404 and the wait goes on, so a stray request cannot
// end the sign-in. Browsers also open idle speculative connections; at the connection cap the
// one idle longest is dropped, so they cannot lock the real callback out either.
class OAuthLoopbackServer : public QObject, private platform::http::Handler
{
    Q_OBJECT
public:
    using Request = platform::http::Request;

    struct Options
    {
        // Larger request heads are refused; a real callback is a few hundred bytes.
        qsizetype maxRequestBytes = 16 * 1024;
        int maxConnections = 32;
        // How long the answer may take to reach the browser before the connection is dropped.
        std::chrono::milliseconds flushTimeout{5000};
        QString callbackPath = QStringLiteral("/auth/callback");
    };

    explicit OAuthLoopbackServer(QByteArray responsePage, Options options, QObject *parent = nullptr);
    explicit OAuthLoopbackServer(QByteArray responsePage, QObject *parent = nullptr)
        : OAuthLoopbackServer(std::move(responsePage), Options{}, parent)
    {
    }
    ~OAuthLoopbackServer() override;

    // Raises OAuthLoopbackServerError when no port could be opened.
    void listen();
    quint16 port() const { return m_port; }
    bool isListening() const { return m_server.isListening(); }
    int openConnectionCount() const { return m_server.connectionCount(); }

    // The callback request, after its answer was written out; none when it did not come
    // within the time-out. The server is closed when this returns, on every path.
    QCoro::Task<std::optional<Request>> waitForRequest(std::chrono::milliseconds timeout);

    // Stops listening and drops every connection.
    void close();

Q_SIGNALS:
    void requestTaken();
    void openConnectionCountChanged(int count);

private:
    QCoro::Task<platform::http::Response> handle(Request request) override;
    bool isCallback(const Request &request) const;

    QByteArray m_page;
    Options m_options;
    platform::http::Server m_server;
    quint16 m_port = 0;
    std::optional<Request> m_request;
};

} // namespace core
