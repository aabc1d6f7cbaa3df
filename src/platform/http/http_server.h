#pragma once

#include "platform/app_error.h"
#include "platform/http/http_message.h"
#include "platform/http/request_parser.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace platform::http {

class Connection;
struct BodyBudget;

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

// What a handler makes of a request from its head alone, before any of its body is read.
struct HeadVerdict
{
    // Answered at once; the connection then closes with the body unread.
    std::optional<Response> refusal;
    // A tighter bound than the server's on this request's body: 413 beyond it.
    std::optional<qint64> maxBodyBytes;
};

class Handler
{
public:
    virtual ~Handler() = default;
    // Called when a request's head is complete. `bodyBytes` is the body's length as far as the
    // head tells it (0 for none), or -1 for a body in chunks, whose length is known at its end.
    // A refusal here costs no memory for a body that would only be dropped.
    virtual HeadVerdict screenHead(const Request &head, qint64 bodyBytes);
    virtual QCoro::Task<Response> handle(Request request) = 0;
    // The answer when handle() failed, whether it threw or its task did: a plain 500 unless the
    // handler says more. Having it here spares a handler a coroutine of its own only to catch.
    virtual Response failureAnswer(std::exception_ptr error);
};

// A small HTTP/1.1 server, listening through QTcpServer and serving each client on its bare
// descriptor: keep-alive and pipelining (answers in request order), bounded heads and bodies
// (each, and all together), "100 Continue" for a client that waits for it, and a cap on open
// connections. At the cap a connection that has sent nothing since it opened is dropped at once
// to make room, and so is one that has not finished a request head within a short time of its
// own: a client that means to ask sends its head as soon as it is connected, so connections that
// only sit there cannot lock clients out. A kept-alive client between two requests is about to
// send its next one, and dropping it would only make it connect again and drop another: it goes
// only once it has been idle for a while, the one used least recently first. When none may go,
// the server stops accepting until a slot frees, and new clients wait in the listen backlog.
class Server : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0; // 0: the system picks one
        int maxConnections = 32;
        // At the cap, how long a connection that has answered a request must have been idle to
        // be dropped for a new one.
        std::chrono::milliseconds evictIdleAfter{2000};
        // At the cap, how long a connection may take over a request head (since it opened or
        // last answered) before it may be dropped for a new one. One that has sent nothing at
        // all since it opened goes at once.
        std::chrono::milliseconds evictHeadAfter{250};
        // Connections the system completes while the server does not take them: at the cap,
        // new clients wait there for a free slot.
        int listenBacklog = 511;
        RequestParser::Limits limits;
        // How long a closing connection may take to hand its last answer to the client.
        std::chrono::milliseconds flushTimeout{5000};
        // How long a connection may wait for a complete request head after it opened or after
        // its last answer (a body that keeps arriving extends it); zero waits for ever.
        std::chrono::milliseconds idleTimeout{60000};
        // While more than this of its earlier answers waits to be sent, a connection takes no
        // further pipelined request: a client that sends and never reads is then held back by
        // TCP instead of piling answers up here.
        qint64 maxUnsentAnswerBytes = 1024 * 1024;
        // The request bodies all connections together may hold, from a request's head until its
        // answer; a request whose body would go beyond it is answered 503. Zero: no such bound.
        qint64 maxHeldBodyBytes = 64 * 1024 * 1024;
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
    friend class Connection; // reports its end through forget()

    void acceptPending();
    // Takes no clients for now: they wait in the backlog, looked at again after `retryIn` or
    // when a slot frees.
    void pauseAccepting(std::chrono::milliseconds retryIn);
    void stopListening();
    // The connection to drop for a new one, or null when none may go yet; then `retryIn` is how
    // long until one may.
    Connection *evictable(std::chrono::milliseconds &retryIn) const;
    // Called once by each connection as it ends, possibly from inside its own code.
    void forget(Connection *connection);
    void freeClosed();

    Handler &m_handler;
    Options m_options;
    // Binds and listens; the clients are accepted here, on its descriptor, not as its sockets.
    QTcpServer m_tcp;
    std::unique_ptr<QSocketNotifier> m_accepting;
    // Accepted at the cap, when no connection could make room: served first when one does.
    qintptr m_waitingClient = -1;
    // In the order they came: at the cap, the first silent one goes, else the idle one used
    // least recently.
    QList<Connection *> m_connections;
    // Closed and not yet freed: they go together on the event loop's next turn, one posted call
    // for all that closed in one turn rather than an event (and a wake-up of the loop) for each.
    QList<Connection *> m_closed;
    // Shared with the connections and the requests they hand on, which may outlive the server.
    std::shared_ptr<BodyBudget> m_bodyBudget;
    quint64 m_answers = 0; // of all connections, for their order of use
    // While the cap holds new clients back: looked at again when a connection may have become
    // evictable.
    QTimer m_acceptRetry;
    bool m_acceptPaused = false;
    bool m_stopping = false;
};

} // namespace platform::http
