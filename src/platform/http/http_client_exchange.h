#pragma once

#include "platform/app_error.h"
#include "platform/http/http_message.h"
#include "platform/http/response_parser.h"

#include <QCoroTask>
#include <QHostAddress>

#include <chrono>
#include <memory>

namespace platform::http {

// Why an exchange has no answer. Both the single exchange and the pool's raise it, so that a
// caller handles a failed request the same way whichever it uses.
class HttpExchangeError : public platform::AppError
{
public:
    enum class Failure {
        unreachable, // no connection could be made, or not in time
        headTimeout, // the answer's head did not arrive within ExchangeOptions::headTimeout
        bodyTooLarge, // the body went over ResponseParser::Limits::maxBodyBytes
        broken, // the connection broke, or what came was no sound HTTP/1.x answer
    };

    HttpExchangeError(Failure failure, const QString &message)
        : AppError(message)
        , m_failure(failure)
    {
    }

    Failure failure() const { return m_failure; }

private:
    Failure m_failure;
};

struct ClientRequest
{
    QByteArray method;
    QByteArray target; // sent as given: a path and query already percent-encoded
    // Written in this order and with these values; nothing is added but a Content-Length that
    // matches a non-empty body (it replaces a given one).
    Headers headers;
    QByteArray body;
};

struct ExchangeOptions
{
    std::chrono::milliseconds connectTimeout{10000};
    // Longest wait from the request's sending to the answer's head; zero waits without end.
    std::chrono::milliseconds headTimeout{0};
    ResponseParser::Limits limits;
};

// One request and its answer on a connection of its own, closed (forcibly) afterwards, so
// nothing of one exchange can leak into another. Redirects are answers like any other and the
// body comes back as sent (no content decoding). Raises HttpExchangeError when the peer cannot
// be reached, breaks the connection or answers something that is not HTTP/1.x.
QCoro::Task<ClientResponse> exchange(QHostAddress address, quint16 port, ClientRequest request,
                                     ExchangeOptions options = {});

// Keeps connections to HTTP/1.1 servers open between exchanges, so that a proxy pays neither a
// connect per request nor the server an accept. A connection serves one exchange at a time: it
// leaves the pool for the exchange and goes back only after a complete answer that leaves it
// reusable. A failure, "Connection: close" from either side, a body that ran to the end of the
// connection, a protocol switch or bytes beyond the answer drop it instead.
class ClientConnectionPool
{
public:
    struct Options
    {
        // Idle connections kept per address and port; more are closed. Below the number of
        // requests a proxy has in flight at once, every burst would close connections only to
        // open them again for the next one.
        int maxIdlePerTarget = 64;
        // Beyond that number, a connection handed back is kept until it has been idle this long:
        // with more requests in flight than connections kept, it is about to be taken again, and
        // closing it would only make the next request connect anew. Their number stays bounded
        // by the requests that were in flight at once.
        std::chrono::milliseconds surplusIdleTime{1000};
        // Servers close idle connections on a time-out of their own (five seconds for Node's),
        // and a request sent as that happens is lost; an idle connection older than this is
        // closed instead of reused.
        std::chrono::milliseconds maxIdleTime{4000};
    };

    ClientConnectionPool();
    explicit ClientConnectionPool(Options options);
    // Closes the idle connections; exchanges in flight finish on their own.
    ~ClientConnectionPool();
    ClientConnectionPool(const ClientConnectionPool &) = delete;
    ClientConnectionPool &operator=(const ClientConnectionPool &) = delete;

    // One request and its answer over an idle connection to that peer, or a new one. A request
    // whose repetition is harmless (GET, HEAD, OPTIONS, PUT, DELETE, TRACE) is sent once more on
    // a new connection when a reused one broke before any of the answer arrived, since the
    // server may have closed it just then; any other request always gets a new connection, so
    // that it is never sent twice. Raises HttpExchangeError as exchange() does.
    QCoro::Task<ClientResponse> exchange(QHostAddress address, quint16 port, ClientRequest request,
                                         ExchangeOptions options = {});

    int idleConnectionCount() const;
    // The room of the large answers' buffers kept for the next answers.
    qsizetype heldBodyBytes() const;
    void clear();

    struct State;

private:
    std::shared_ptr<State> d;
};

// The request as it goes over the wire, and its part before the body.
QByteArray serializeRequest(const ClientRequest &request);
QByteArray serializeRequestHead(const ClientRequest &request);

} // namespace platform::http
