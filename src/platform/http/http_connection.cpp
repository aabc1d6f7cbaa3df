#include "platform/http/http_connection.h"

#include "platform/http/detail/byte_writer.h"
#include "platform/http/detail/socket_write.h"
#include "platform/http/http_server.h"

#include <QTcpSocket>

#include <limits>
#include <string_view>

namespace platform::http {

namespace {

// The most input a connection holds before it is used. A client that sends faster than it is
// served is then held back by TCP.
constexpr qint64 kReadChunk = 64 * 1024;

// The largest body that is copied behind its head into one buffer; a larger one goes out beside
// its head in the same send, without that copy.
constexpr qsizetype kBodyWithHead = 16 * 1024;

// The answer as it goes over the wire, or only its head when `withBody` is false.
QByteArray serialize(const Response &response, bool headOnly, bool keepOpen, bool http10, bool withBody)
{
    const auto ownField = [](const Header &h) {
        return sameFieldName(h.name, "Content-Length") || sameFieldName(h.name, "Connection");
    };
    const detail::Decimal status(response.status);
    const QByteArray reason = reasonPhrase(response.status);
    const qint64 length =
        headOnly && response.headContentLength ? *response.headContentLength : qint64(response.body.size());
    const detail::Decimal lengthText(length);
    const QByteArrayView connection = !keepOpen ? QByteArrayView("Connection: close\r\n")
        : http10                                ? QByteArrayView("Connection: keep-alive\r\n")
                                                : QByteArrayView();
    // Sized once, so that the answer is copied together without the buffer growing on the way.
    qsizetype size =
        9 + status.view().size() + 1 + reason.size() + 2 + 16 + lengthText.view().size() + 2 + connection.size() + 2;
    for (const Header &h : response.headers.entries())
        size += h.name.size() + 2 + h.value.size() + 2;
    if (!headOnly && withBody)
        size += response.body.size();
    detail::ByteWriter out(size);
    out << "HTTP/1.1 " << status.view() << ' ' << reason << "\r\n";
    for (const Header &h : response.headers.entries()) {
        if (!ownField(h))
            out << h.name << ": " << h.value << "\r\n";
    }
    out << "Content-Length: " << lengthText.view() << "\r\n";
    out << connection << "\r\n";
    if (!headOnly && withBody)
        out << response.body;
    return out.take();
}

} // namespace

Connection::Connection(qintptr descriptor, Server &server, Handler &handler, const Server::Options &options,
                       std::shared_ptr<BodyBudget> bodyBudget, quint64 &answers)
    : QObject(&server)
    , m_server(server)
    , m_handler(handler)
    , m_parser(options.limits)
    , m_flushTimeout(options.flushTimeout)
    , m_idleTimeout(options.idleTimeout)
    , m_maxUnsentAnswerBytes(options.maxUnsentAnswerBytes)
    , m_bodyBudget(std::move(bodyBudget))
    , m_answers(answers)
    , m_lastUse(answers)
    , m_socket(descriptor, kReadChunk, *this)
{
    waitForRequest();
}

Connection::~Connection()
{
    releaseBody();
    m_closed = true;
    m_socket.abort();
}

bool Connection::isIdle() const
{
    return !m_busy && !m_closing && !m_closed;
}

void Connection::finish()
{
    m_finishing = true;
    if (isIdle())
        abort();
}

void Connection::abort()
{
    if (m_closed)
        return;
    m_closed = true;
    releaseBody();
    m_flushTimer.stop();
    m_idleTimer.stop();
    m_socket.abort();
    m_server.forget(this);
}

bool Connection::wrote()
{
    if (m_closed)
        return false;
    // A send that failed has closed the socket without a call back: the caller is in the
    // middle of its own work and learns it here.
    if (!m_socket.isOpen()) {
        abort();
        return false;
    }
    return true;
}

void Connection::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_idleTimer.timerId())
        idleTimeout();
    else if (event->timerId() == m_flushTimer.timerId())
        abort();
    else
        QObject::timerEvent(event);
}

// The whole head, from its first byte to its end, must arrive within the idle time; only a
// body that keeps arriving extends it. A client trickling its head holds a connection no
// longer than that.
void Connection::waitForRequest()
{
    m_idleSince = std::chrono::steady_clock::now();
    if (m_idleTimeout.count() <= 0)
        return;
    // The timer keeps running across requests and only the deadline moves: starting and
    // stopping it per request cost more than the rest of the connection's bookkeeping. The
    // deadline is the idle time after m_idleSince, so a request reads the clock once.
    m_waitingForRequest = true;
    if (!m_idleTimer.isActive())
        m_idleTimer.start(int(m_idleTimeout.count()), this);
}

std::chrono::milliseconds Connection::idleFor() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_idleSince);
}

bool Connection::inputWaiting() const
{
    return m_socket.isOpen() && detail::inputWaiting(m_socket.descriptor());
}

void Connection::idleTimeout()
{
    m_idleTimer.stop();
    if (!m_waitingForRequest)
        return; // a request is being handled; the next wait starts the timer again
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_idleSince + m_idleTimeout - std::chrono::steady_clock::now());
    if (left.count() > 0) {
        m_idleTimer.start(int(left.count()), this);
        return;
    }
    abort();
}

namespace {

// The end of a request head in what has arrived; the head bound is checked by the parser.
bool holdsWholeHead(QByteArrayView data)
{
    // Qt's search sets up a skip table for every call, which for a head of a few hundred bytes
    // costs more than the search itself.
    const std::string_view text(data.data(), size_t(data.size()));
    return text.find("\r\n\r\n") != std::string_view::npos || text.find("\n\n") != std::string_view::npos;
}

} // namespace

void Connection::processInput()
{
    while (!m_busy && !m_closing && !m_closed && !m_finishing && !m_answerUnsent) {
        // Input is looked at before it is used up: an upgrade request's head stays in it for
        // whoever takes the connection over to read it again.
        const QByteArrayView input = m_socket.input();
        if (input.isEmpty())
            return;
        const bool inHead = !m_parser.isHeadComplete();
        if (inHead && input.size() <= m_parser.limits().maxHeadBytes && !holdsWholeHead(input) &&
            input.size() < kReadChunk) {
            // A head that cannot become a request is refused now rather than at its end.
            RequestParser probe(m_parser.limits());
            probe.feed(input);
            if (probe.failure() == RequestParser::Failure::none)
                return;
        }
        if (!inHead)
            waitForRequest();
        const qsizetype used = m_parser.feed(input);
        switch (m_parser.failure()) {
        case RequestParser::Failure::none:
            break;
        case RequestParser::Failure::malformed:
            refuse(400);
            return;
        case RequestParser::Failure::headTooLarge:
            refuse(431);
            return;
        case RequestParser::Failure::bodyTooLarge:
            refuse(413);
            return;
        }
        if (inHead && m_parser.isHeadComplete() && !admitHead())
            return;
        // At most one read's worth past either bound is held before the request is refused.
        const qint64 bodyBytes = m_parser.current().body.size();
        if (bodyBytes > m_maxBodyBytes) {
            refuse(413);
            return;
        }
        if (bodyBytes > m_heldBody && !holdBody(bodyBytes))
            return;
        if (m_parser.isComplete()) {
            Request request = m_parser.takeRequest();
            if (request.upgrade && inHead) {
                request.takeOver = [self = QPointer<Connection>(this)]() -> QTcpSocket * {
                    return self ? self->takeOver() : nullptr;
                };
            } else {
                m_socket.consume(used);
            }
            m_busy = true;
            m_waitingForRequest = false; // the idle timer, still running, now does nothing
            const qint64 held = std::exchange(m_heldBody, 0);
            // The handler may finish at once; its answer then continues the input through
            // the event loop rather than by recursing into this loop.
            dispatch(QPointer<Connection>(this), &m_handler, std::move(request), held ? m_bodyBudget : nullptr, held);
            return;
        }
        m_socket.consume(used);
        if (used == 0)
            return;
    }
}

bool Connection::admitHead()
{
    const Request &head = m_parser.current();
    const bool bodyFollows = !m_parser.isComplete();
    // What the head announces: its length, or -1 for chunks. A complete request holds it all.
    qint64 announced = head.body.size();
    if (bodyFollows) {
        bool valid = false;
        const qint64 length = head.headers.value("Content-Length").value_or(QByteArray()).trimmed().toLongLong(&valid);
        announced = valid ? length : -1;
    }
    const HeadVerdict verdict = m_handler.screenHead(head, announced);
    if (verdict.refusal) {
        refuseWith(*verdict.refusal);
        return false;
    }
    m_maxBodyBytes = verdict.maxBodyBytes.value_or(std::numeric_limits<qint64>::max());
    if (announced > m_maxBodyBytes) {
        refuse(413);
        return false;
    }
    // The whole announced length is taken at once, so that requests that cannot all be held are
    // refused before their bodies come rather than half-way.
    if (announced > 0 && !holdBody(announced))
        return false;
    if (!bodyFollows)
        return true;
    if (const std::optional<QByteArray> expect = head.headers.value("Expect")) {
        if (expect->trimmed().compare("100-continue", Qt::CaseInsensitive) != 0) {
            refuse(417);
            return false;
        }
        // An HTTP/1.0 client knows no interim answers; it sends its body without waiting.
        if (head.httpMinor >= 1) {
            m_socket.write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
            if (!wrote())
                return false;
        }
    }
    return true;
}

bool Connection::holdBody(qint64 bytes)
{
    const qint64 more = bytes - m_heldBody;
    BodyBudget &budget = *m_bodyBudget;
    if (budget.limit > 0 && budget.held + more > budget.limit) {
        refuse(503);
        return false;
    }
    budget.held += more;
    m_heldBody = bytes;
    return true;
}

void Connection::releaseBody()
{
    m_bodyBudget->held -= m_heldBody;
    m_heldBody = 0;
}

QTcpSocket *Connection::takeOver()
{
    if (m_closed || m_closing)
        return nullptr;
    m_closed = true;
    releaseBody();
    m_flushTimer.stop();
    m_idleTimer.stop();
    QTcpSocket *socket = m_socket.detach();
    m_server.forget(this);
    return socket;
}

QCoro::Task<void> Connection::dispatch(QPointer<Connection> self, Handler *handler, Request request,
                                       std::shared_ptr<BodyBudget> budget, qint64 heldBody)
{
    const bool headOnly = QByteArrayView(request.method) == "HEAD";
    // After an upgrade request the rest of the input is another protocol; without a taker
    // for it the connection ends with the answer.
    const bool keepOpen = request.keepAlive && !request.upgrade;
    const bool http10 = request.httpMajor == 1 && request.httpMinor == 0;
    Response response;
    std::exception_ptr failure;
    try {
        response = co_await handler->handle(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // The body is the handler's until it has answered, whether or not the client is still there.
    if (budget)
        budget->held -= heldBody;
    // The client may have gone, or the server been closed, while the handler ran.
    if (!self || self->m_closed)
        co_return;
    // The connection is there, so is its server and the handler that outlives it.
    if (failure)
        response = handler->failureAnswer(failure);
    self->m_busy = false;
    self->write(response, headOnly, keepOpen && !self->m_finishing, http10);
    if (!self->m_closing && !self->m_closed)
        self->waitForRequest();
}

void Connection::refuse(int status)
{
    refuseWith(Response::text(status, reasonPhrase(status)));
}

void Connection::refuseWith(const Response &response)
{
    m_busy = false;
    write(response, false, false, false);
}

void Connection::write(const Response &response, bool headOnly, bool keepOpen, bool http10)
{
    if (keepOpen && !m_lowDelay) {
        // An answer is written whole, so nothing is gained by holding back a small last segment
        // until the client's acknowledgement; a request-answer exchange would wait on it instead.
        // An answer the connection closes after needs no option: the close sends that segment
        // at once, and a connection that serves one request spares the system call.
        m_lowDelay = true;
        m_socket.setLowDelay();
    }
    // Handed to the system now rather than on the next turn of the event loop, which would
    // cost the answer another wait for the socket to become writable. What the system does not
    // take yet stays buffered and goes out as the client reads.
    if (headOnly || response.body.size() <= kBodyWithHead)
        m_socket.write(serialize(response, headOnly, keepOpen, http10, true));
    else
        m_socket.write(serialize(response, headOnly, keepOpen, http10, false), response.body);
    m_lastUse = ++m_answers;
    m_answered = true;
    if (!wrote())
        return;
    if (!keepOpen) {
        closeGracefully();
        return;
    }
    if (m_socket.bytesToWrite() > m_maxUnsentAnswerBytes) {
        m_answerUnsent = true; // answerSent() reads on
        return;
    }
    // Input that arrived while the request was handled has been announced already; anything
    // later announces itself.
    if (m_socket.hasInput())
        QMetaObject::invokeMethod(this, &Connection::processInput, Qt::QueuedConnection);
}

void Connection::answerSent()
{
    if (!m_answerUnsent || m_closing || m_closed || m_socket.bytesToWrite() > m_maxUnsentAnswerBytes)
        return;
    m_answerUnsent = false;
    if (m_socket.hasInput())
        QMetaObject::invokeMethod(this, &Connection::processInput, Qt::QueuedConnection);
}

void Connection::closeGracefully()
{
    m_closing = true;
    releaseBody();
    if (m_socket.closeWhenSent()) {
        abort();
        return;
    }
    // Only an answer the system has not taken whole needs the time limit; most are gone already
    // and their connection closed, with no timer set up and torn down for nothing. The rest
    // learns the flush's end from the socket.
    m_flushTimer.start(int(m_flushTimeout.count()), this);
}

} // namespace platform::http
