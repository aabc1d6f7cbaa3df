#pragma once

#include "platform/app_error.h"
#include "platform/http/http_message.h"
#include "platform/http/request_parser.h"

#include <QCoroTask>

#include <exception>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <chrono>

namespace platform::http {

class Connection;

class HttpServerError : public platform::AppError
{
public:
    using AppError::AppError;
};

// What a server does with each complete request. A connection hands over one request at a
// time and reads no further input until the answer is written, so a slow handler holds its
// client back instead of piling up requests. A failure thrown from handle() is answered 500.
// An answer that is ready already, as a task: for a function that hands on another's task on
// most of its paths and so is no coroutine itself.
QCoro::Task<Response> answeredNow(Response response);

class Handler
{
public:
    virtual ~Handler() = default;
    virtual QCoro::Task<Response> handle(Request request) = 0;
    // The answer when handle() failed, whether it threw or its task did: a plain 500 unless the
    // handler says more. Having it here spares a handler a coroutine of its own only to catch.
    virtual Response failureAnswer(std::exception_ptr error);
};

// A small HTTP/1.1 server on QTcpServer: keep-alive and pipelining (answers in request order),
// bounded heads and bodies, and a cap on open connections. At the cap the connection that has
// been idle longest is dropped to make room, so idle connections cannot lock clients out; only
// when every connection is in the middle of an exchange is the new one refused.
class Server : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0; // 0: the system picks one
        int maxConnections = 32;
        RequestParser::Limits limits;
        // How long a closing connection may take to hand its last answer to the client.
        std::chrono::milliseconds flushTimeout{5000};
        // How long a connection may wait for a complete request head after it opened or after
        // its last answer (a body that keeps arriving extends it); zero waits for ever.
        std::chrono::milliseconds idleTimeout{60000};
    };

    // The handler must outlive the server.
    Server(Handler &handler, Options options, QObject *parent = nullptr);
    ~Server() override;

    // Raises HttpServerError when the address and port cannot be bound.
    void listen();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    int connectionCount() const;

    // Takes no more connections or requests: idle connections are dropped at once; requests
    // being handled still get their answers, then their connections close (drained()).
    void stopAccepting();
    // Stops listening and drops every connection at once.
    void close();

Q_SIGNALS:
    void connectionCountChanged(int count);
    // After stopAccepting() or close(): no connection is left open.
    void drained();

private:
    void acceptPending();
    void forget(Connection *connection);

    Handler &m_handler;
    Options m_options;
    QTcpServer m_tcp;
    // In the order they came; when the cap is reached, the idle one used least recently goes.
    QList<Connection *> m_connections;
    quint64 m_answers = 0; // of all connections, for their order of use
    bool m_stopping = false;
};

} // namespace platform::http
