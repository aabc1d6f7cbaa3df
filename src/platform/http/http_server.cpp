#include "platform/http/http_server.h"

#include "platform/http/detail/socket_write.h"
#include "platform/http/http_connection.h"

namespace platform::http {

QCoro::Task<Response> answeredNow(Response response)
{
    co_return response;
}

HeadVerdict Handler::screenHead(const Request &, qint64)
{
    return {};
}

Response Handler::failureAnswer(std::exception_ptr)
{
    return Response::text(500, reasonPhrase(500));
}

Server::Server(Handler &handler, Options options, QObject *parent)
    : QObject(parent)
    , m_handler(handler)
    , m_options(std::move(options))
    , m_bodyBudget(std::make_shared<BodyBudget>(BodyBudget{m_options.maxHeldBodyBytes, 0}))
{
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, &Server::acceptPending);
}

Server::~Server()
{
    stopListening();
    const QList<Connection *> open = m_connections;
    m_connections.clear();
    for (Connection *c : open)
        delete c; // ends without reporting back
    qDeleteAll(std::exchange(m_closed, {}));
}

void Server::listen()
{
    m_stopping = false;
    m_tcp.setListenBacklogSize(m_options.listenBacklog);
    if (!m_tcp.listen(m_options.address, m_options.port)) {
        throw HttpServerError(QStringLiteral("HTTP server could not listen on %1:%2: %3")
                                  .arg(m_options.address.toString())
                                  .arg(m_options.port)
                                  .arg(m_tcp.errorString()));
    }
    // Qt's server would make a socket of every client, set up and torn down through the event
    // loop; it keeps listening and the clients are taken from its descriptor here. Paused, it
    // never reads that descriptor itself.
    m_tcp.pauseAccepting();
    m_accepting = std::make_unique<QSocketNotifier>(m_tcp.socketDescriptor(), QSocketNotifier::Read);
    connect(m_accepting.get(), &QSocketNotifier::activated, this, &Server::acceptPending);
}

void Server::stopListening()
{
    m_acceptPaused = false;
    m_acceptRetry.stop();
    m_accepting.reset(); // before the descriptor goes with the close
    m_tcp.close();
    if (m_waitingClient != -1)
        detail::closeDescriptor(std::exchange(m_waitingClient, -1));
}

bool Server::isListening() const
{
    return m_tcp.isListening();
}

QHostAddress Server::address() const
{
    return m_tcp.serverAddress();
}

quint16 Server::port() const
{
    return m_tcp.serverPort();
}

int Server::connectionCount() const
{
    return int(m_connections.size());
}

void Server::acceptPending()
{
    if (!m_accepting)
        return;
    if (m_acceptPaused) {
        m_acceptPaused = false;
        m_acceptRetry.stop();
        m_accepting->setEnabled(true);
    }
    // A newcomer is read on the loop's next turn: one that a later newcomer of the same turn
    // pushed out again would never be served. So a turn makes room for at most half the cap and
    // leaves the rest in the backlog, for the notifier's next call; and a flood that reconnects
    // as fast as it is dropped cannot keep the loop here.
    const int evictionsPerTurn = std::max(1, m_options.maxConnections / 2);
    for (int evicted = 0;;) {
        const bool full = connectionCount() >= m_options.maxConnections;
        if (full && evicted == evictionsPerTurn)
            return;
        const qintptr client = m_waitingClient != -1 ? std::exchange(m_waitingClient, -1)
                                                     : detail::acceptWithoutBlocking(m_tcp.socketDescriptor());
        if (client == detail::kWouldBlock)
            return;
        if (client < 0) {
            // Out of descriptors: the clients wait until a connection has closed.
            pauseAccepting(m_options.evictIdleAfter);
            return;
        }
        if (full) {
            std::chrono::milliseconds retryIn{0};
            Connection *victim = evictable(retryIn);
            if (!victim) {
                // This one waits here, the others in the backlog, until a connection closes or
                // one may go.
                m_waitingClient = client;
                pauseAccepting(retryIn);
                return;
            }
            victim->abort();
            ++evicted;
        }
        m_connections.append(new Connection(client, *this, m_handler, m_options, m_bodyBudget, m_answers));
        Q_EMIT connectionCountChanged(connectionCount());
    }
}

void Server::pauseAccepting(std::chrono::milliseconds retryIn)
{
    m_acceptPaused = true;
    m_accepting->setEnabled(false);
    m_acceptRetry.start(std::max(retryIn, std::chrono::milliseconds(10)));
}

Connection *Server::evictable(std::chrono::milliseconds &retryIn) const
{
    // Looked for only here, at the cap: keeping the connections in their order of use instead
    // would cost every answer a look through the list.
    Connection *victim = nullptr;
    retryIn = m_options.evictIdleAfter; // when none is idle: a busy one answers, then waits that long
    const auto readSoon = [&retryIn] { retryIn = std::chrono::milliseconds(0); };
    for (Connection *c : std::as_const(m_connections)) {
        if (!c->isIdle())
            continue;
        const bool input = c->hasInput();
        if (!input && !c->hasAnswered()) {
            // Connected and silent: a client that meant to ask would have sent its head with
            // its connection. The first in the list has been silent longest. Bytes the system
            // holds for it and the loop has not read yet are a request on its way.
            if (!c->inputWaiting())
                return c;
            readSoon();
            continue;
        }
        // A head under way has a short time of its own; a kept-alive client between two
        // requests has the longer grace.
        const std::chrono::milliseconds grace = input ? m_options.evictHeadAfter : m_options.evictIdleAfter;
        const std::chrono::milliseconds idle = c->idleFor();
        if (idle < grace) {
            retryIn = std::min(retryIn, grace - idle);
            continue;
        }
        if (victim && c->lastUse() >= victim->lastUse())
            continue;
        if (!input && c->inputWaiting()) {
            readSoon();
            continue;
        }
        victim = c;
    }
    return victim;
}

void Server::forget(Connection *connection)
{
    if (!m_connections.removeOne(connection))
        return;
    // It may be closing from inside its own code: freed only once that has returned.
    if (m_closed.isEmpty())
        QMetaObject::invokeMethod(this, &Server::freeClosed, Qt::QueuedConnection);
    m_closed.append(connection);
    Q_EMIT connectionCountChanged(connectionCount());
    if (m_stopping && m_connections.isEmpty())
        Q_EMIT drained();
    else if (m_acceptPaused)
        acceptPending(); // a slot is free for a client waiting in the backlog
}

void Server::freeClosed()
{
    qDeleteAll(std::exchange(m_closed, {}));
}

void Server::stopAccepting()
{
    m_stopping = true;
    stopListening();
    const QList<Connection *> open = m_connections;
    for (Connection *c : open)
        c->finish();
    if (open.isEmpty())
        Q_EMIT drained();
}

void Server::close()
{
    m_stopping = true;
    stopListening();
    const QList<Connection *> open = m_connections;
    for (Connection *c : open)
        c->abort();
    if (open.isEmpty())
        Q_EMIT drained();
}

} // namespace platform::http
