/*
 * Turns the bytes of each local connection into recorded requests and writes back scripted answers
 * in the order the requests came. Incoming data goes through the parser; each finished request
 * gets a place in its connection's waiting list, is recorded and announced, and then looks up its
 * answer by method and path. Answers leave from the front of that list as they become ready, so a
 * delayed or withheld one holds back those behind it. Everything runs in the event loop of the
 * thread that owns the server, so a test must keep that loop running while its client waits.
 */
#include "support/fake_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "platform/http/request_parser.h"

#include <memory>

namespace {

// Generous bounds: the fake serves the app's own clients, whose requests tests choose.
constexpr platform::http::RequestParser::Limits kParserLimits{64 * 1024, 64 * 1024 * 1024};

// The method is folded to upper case, so "get" and "GET" share a route; the path stays
// case-sensitive. "*" is unchanged and serves as a method of its own.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

bool hasHeaderNamed(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// An absent header and one with an empty value give the same result here; hasHeader tells them
// apart.
QByteArray FakeHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

bool FakeHttpRequest::hasHeader(const QByteArray &name) const
{
    return hasHeaderNamed(headers, name);
}

// The content type is already in the list. Adding another with withHeader sends both, since that
// method appends and does not replace.
FakeHttpResponse FakeHttpResponse::json(const QByteArray &body, int status)
{
    FakeHttpResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

FakeHttpResponse FakeHttpResponse::text(const QByteArray &body, int status)
{
    FakeHttpResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    return r;
}

FakeHttpResponse FakeHttpResponse::empty(int status)
{
    FakeHttpResponse r;
    r.status = status;
    return r;
}

FakeHttpResponse FakeHttpResponse::redirect(const QString &location, int status)
{
    FakeHttpResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Location"), location.toUtf8()));
    return r;
}

FakeHttpResponse FakeHttpResponse::silence()
{
    FakeHttpResponse r;
    r.neverAnswer = true;
    return r;
}

FakeHttpResponse &FakeHttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

FakeHttpResponse &FakeHttpResponse::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

// A size of 0 or less leaves the body in one piece.
FakeHttpResponse &FakeHttpResponse::inChunks(int size)
{
    chunkSize = size;
    return *this;
}

// With 0 the client gets the head and no body byte; a negative count turns stalling off.
FakeHttpResponse &FakeHttpResponse::stallingAfter(qsizetype bytes)
{
    stallAfterBytes = bytes;
    return *this;
}

FakeHttpResponse &FakeHttpResponse::repeatedWithoutEnd()
{
    endless = true;
    return *this;
}

// The state of one client connection. It is created in onNewConnection and deleted in
// dropConnection, and it counts as alive while its pointer is in m_connections.
struct FakeHttpServer::Connection
{
    // The place of one request in the answer order. It is shared because a delay timer may still
    // hold it after the connection is gone.
    struct Pending
    {
        FakeHttpResponse response;
        bool ready = false;
        bool keepAlive = true;
        bool head = false;
    };

    // Identifies the connection for good: unlike the pointer, an index is not used again for a
    // later connection.
    int index = 0;
    QTcpSocket *socket = nullptr;
    platform::http::RequestParser parser{kParserLimits};
    // Received bytes that the parser has not consumed yet.
    QByteArray input;
    QList<std::shared_ptr<Pending>> pending;
    // Once set, no further answer is started on this connection, even if one is ready.
    bool closing = false;
};

namespace {

// The connection index and the order are left at 0 here; the caller fills them in when it records
// the request.
FakeHttpRequest toFakeRequest(const platform::http::Request &parsed)
{
    FakeHttpRequest r;
    r.method = parsed.method;
    r.rawTarget = QString::fromLatin1(parsed.target);
    r.path = parsed.path();
    if (const std::optional<QByteArray> query = parsed.encodedQuery())
        r.query = QUrlQuery(QString::fromUtf8(*query));
    for (const platform::http::Header &h : parsed.headers.entries())
        r.headers.append(qMakePair(h.name, h.value));
    r.body = parsed.body;
    return r;
}

} // namespace

// Port 0 lets the system choose a free port, so several servers can run side by side.
FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    m_default = FakeHttpResponse::empty(404);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

FakeHttpServer::~FakeHttpServer()
{
    closeAllConnections();
    m_server.close();
}

bool FakeHttpServer::listening() const
{
    return m_server.isListening();
}

quint16 FakeHttpServer::port() const
{
    return m_server.serverPort();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void FakeHttpServer::enqueue(const QByteArray &method, const QString &path, const FakeHttpResponse &response)
{
    m_routes[routeKey(method, path)].queue.append(response);
}

void FakeHttpServer::setHandler(const QByteArray &method, const QString &path, Handler handler)
{
    // A handler is looked up before a standing answer, whichever of the two was set last.
    m_routes[routeKey(method, path)].handler = std::move(handler);
}

void FakeHttpServer::setResponse(const QByteArray &method, const QString &path, const FakeHttpResponse &response)
{
    m_routes[routeKey(method, path)].standing = response;
}

void FakeHttpServer::setDefaultResponse(const FakeHttpResponse &response)
{
    m_default = response;
}

void FakeHttpServer::setNeverAnswer(bool never)
{
    // The flag is read as each request arrives. Turning it off later does not release requests
    // already held, nor those queued behind them on the same connection.
    m_neverAnswer = never;
}

QList<FakeHttpRequest> FakeHttpServer::requests() const
{
    return m_requests;
}

QList<FakeHttpRequest> FakeHttpServer::requests(const QByteArray &method, const QString &path) const
{
    QList<FakeHttpRequest> matching;
    for (const FakeHttpRequest &r : m_requests) {
        // The path is compared in its decoded form without the query, so a request for /a?x=1 is
        // found under /a.
        if ((method == "*" || r.method.compare(method, Qt::CaseInsensitive) == 0) && r.path == path)
            matching.append(r);
    }
    return matching;
}

int FakeHttpServer::requestCount() const
{
    return static_cast<int>(m_requests.size());
}

bool FakeHttpServer::waitForRequests(int count, int timeoutMs)
{
    // The count is a total since the server started: after two requests, waiting for one more
    // means passing 3.
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

int FakeHttpServer::connectionCount() const
{
    return m_connectionsSeen;
}

void FakeHttpServer::closeAllConnections()
{
    // Works on a copy because dropConnection takes entries out of m_connections.
    const QList<Connection *> open = m_connections;
    for (Connection *c : open)
        dropConnection(c);
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *c = new Connection;
        c->index = m_connectionsSeen++;
        c->socket = socket;
        m_connections.append(c);
        // The raw pointer stays valid in these slots because dropConnection cuts the socket's
        // connections to this object before it deletes the state.
        connect(socket, &QTcpSocket::readyRead, this, [this, c] {
            c->input += c->socket->readAll();
            bool broken = false;
            // Requests are handled after parsing: answering may close the connection.
            QList<FakeHttpRequest> done;
            QList<bool> keepAlive;
            // One read may bring part of a request or several pipelined ones. The loop goes on
            // while requests complete and otherwise leaves the parser to wait for more bytes.
            while (!c->input.isEmpty()) {
                c->input.remove(0, c->parser.feed(c->input));
                // Requests completed before the malformed bytes are still recorded and looked up
                // below; the connection is dropped after that.
                if (c->parser.failure() != platform::http::RequestParser::Failure::none) {
                    broken = true;
                    break;
                }
                if (!c->parser.isComplete())
                    break;
                const platform::http::Request parsed = c->parser.takeRequest();
                done.append(toFakeRequest(parsed));
                keepAlive.append(parsed.keepAlive);
            }
            for (qsizetype i = 0; i < done.size(); ++i) {
                auto pending = std::make_shared<Connection::Pending>();
                pending->keepAlive = keepAlive.at(i);
                pending->head = done.at(i).method == "HEAD";
                // The place is taken before the answer is known, which is what keeps answers in
                // arrival order.
                c->pending.append(pending);
                FakeHttpRequest request = done.at(i);
                request.connection = c->index;
                request.order = static_cast<int>(m_requests.size());
                m_requests.append(request);
                Q_EMIT requestReceived(request);
                // A slot on the signal may have closed the connections, which deletes this state;
                // the check compares the pointer without reading through it.
                if (!m_connections.contains(c))
                    return;
                // The answer is looked up even when it will be withheld, so a held request still
                // uses up a queued one.
                pending->response = answerFor(request);
                // The entry stays at the front unready, and so blocks every later answer on this
                // connection.
                if (m_neverAnswer || pending->response.neverAnswer)
                    continue;
                if (pending->response.delayMs > 0) {
                    // The timer remembers the index, not the pointer: the connection may be gone
                    // when it fires, and its address may belong to a new one. If no connection has
                    // the index, nothing is written.
                    const int index = c->index;
                    QTimer::singleShot(pending->response.delayMs, this, [this, index, pending] {
                        pending->ready = true;
                        for (Connection *open : std::as_const(m_connections)) {
                            if (open->index == index) {
                                writeReady(open);
                                break;
                            }
                        }
                    });
                } else {
                    pending->ready = true;
                }
            }
            if (!m_connections.contains(c))
                return;
            writeReady(c);
            if (broken && m_connections.contains(c))
                dropConnection(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            if (m_connections.contains(c))
                dropConnection(c);
        });
    }
}

FakeHttpResponse FakeHttpServer::answerFor(const FakeHttpRequest &request)
{
    // The exact method is tried with all its sources before "*". A standing answer for GET
    // therefore wins over one queued under "*", which stays in its queue.
    const QStringList keys{routeKey(request.method, request.path), routeKey("*", request.path)};
    for (const QString &key : keys) {
        auto it = m_routes.find(key);
        if (it == m_routes.end())
            continue;
        if (!it->queue.isEmpty())
            return it->queue.takeFirst();
        if (it->handler)
            return it->handler(request);
        if (it->standing)
            return *it->standing;
    }
    return m_default;
}

void FakeHttpServer::writeReady(Connection *c)
{
    // Stops at the first entry that is not ready. If request 1 is delayed by 200 ms and request 2
    // is not, both answers go out when the timer for request 1 fires.
    while (!c->closing && !c->pending.isEmpty() && c->pending.first()->ready) {
        const auto pending = c->pending.takeFirst();
        const FakeHttpResponse &r = pending->response;
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + platform::http::reasonPhrase(r.status) + "\r\n";
        for (const auto &[name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        QByteArray body = r.body;
        if (r.endless) {
            out += "Transfer-Encoding: chunked\r\n\r\n";
            c->socket->write(out);
            // Nothing else goes out on this connection; the body follows as the client reads.
            c->closing = true;
            // A chunk starts with its size in hexadecimal: a body of 26 bytes is preceded by "1a".
            // The body must not be empty, since a chunk of size 0 marks the end of the stream.
            const QByteArray piece = QByteArray::number(r.body.size(), 16) + "\r\n" + r.body + "\r\n";
            // Each time the socket has passed on some bytes, the buffer is topped up again; the
            // call below writes the first pieces.
            connect(c->socket, &QTcpSocket::bytesWritten, this, [this, c, piece] { writeEndless(c, piece); });
            writeEndless(c, piece);
            break;
        }
        if (r.chunkSize > 0) {
            out += "Transfer-Encoding: chunked\r\n";
            QByteArray encoded;
            // A body of 10 bytes with chunk size 4 becomes pieces of 4, 4 and 2 bytes, followed by
            // the closing chunk of size 0. An empty body is the closing chunk alone.
            for (qsizetype at = 0; at < r.body.size(); at += r.chunkSize) {
                const QByteArray piece = r.body.mid(at, r.chunkSize);
                encoded += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            body = encoded + "0\r\n\r\n";
        } else if (!hasHeaderNamed(r.headers, "Content-Length")) {
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        }
        const bool close = r.closeAfter || !pending->keepAlive;
        if (close && !hasHeaderNamed(r.headers, "Connection"))
            out += "Connection: close\r\n";
        out += "\r\n";
        const bool stall = r.stallAfterBytes >= 0;
        // A HEAD answer keeps its headers, including the length, but carries no body. Stalling
        // counts encoded bytes: "hello" in chunks of 2 that stalls after 4 bytes sends "2", the
        // line break and "h".
        if (!pending->head)
            out += stall ? body.left(r.stallAfterBytes) : body;
        c->socket->write(out);
        if (stall) {
            // Nothing more goes out on this connection: a peer that hangs mid-answer.
            c->closing = true;
            break;
        }
        if (close) {
            c->closing = true;
            // The socket sends what is still buffered before it closes, so the client gets the
            // whole answer.
            c->socket->disconnectFromHost();
        }
    }
}

// The buffer is filled to at least four pieces and stays below five: with pieces of 100 bytes and
// 350 waiting, one more write makes 450 and the loop ends. A client that stops reading thus stops
// the stream without memory growing.
void FakeHttpServer::writeEndless(Connection *c, const QByteArray &piece)
{
    // Keeps a little in the socket's buffer: as fast as the client reads, no faster.
    while (c->socket->bytesToWrite() < 4 * piece.size()) {
        c->socket->write(piece);
        // Counts bytes handed to the socket, which may be more than the client has read; the
        // answer's head is not included.
        m_endlessBytes += piece.size();
    }
}

void FakeHttpServer::dropConnection(Connection *c)
{
    // Taken out of the list first, so the liveness checks in the slots see the connection as gone.
    m_connections.removeOne(c);
    // Must come before the abort, which can emit disconnected and would lead back into this
    // method.
    c->socket->disconnect(this);
    c->socket->abort();
    // The socket may be the sender of the signal being handled, so its deletion waits for the
    // event loop.
    c->socket->deleteLater();
    delete c;
}
