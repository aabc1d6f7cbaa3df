/*
 * Takes one HTTP request on a loopback port and hands it to a waiting coroutine. Each accepted
 * socket collects bytes in m_connections until readFrom sees a complete head; take then stores the
 * request, stops listening, answers and emits requestTaken, which resumes waitForRequest. Once
 * m_request is set, further sockets are aborted and further data is ignored. Call listen first,
 * then read the port, then wait.
 */
#include "core/services/oauth_loopback_server.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace {

// The length is counted in bytes of the encoded body, so the browser knows where the page ends.
QByteArray httpAnswer(const QByteArray &status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray answer = "HTTP/1.1 " + status + "\r\n";
    answer += "Content-Type: " + contentType + "\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    answer += "Cache-Control: no-store\r\n";
    answer += "Connection: close\r\n\r\n";
    answer += body;
    return answer;
}

// Reads "METHOD SP request-target SP HTTP/x.y" from a complete request head.
std::optional<OAuthLoopbackServer::Request> parseRequestLine(const QByteArray &head)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArray line = head.left(lineEnd);
    const QList<QByteArray> parts = line.split(' ');
    // Exactly one space between the parts is accepted: a doubled space yields an extra empty part
    // and so a 400 answer.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || !parts[2].startsWith("HTTP/1."))
        return std::nullopt;
    for (char c : parts[0]) {
        if (c < 'A' || c > 'Z')
            return std::nullopt;
    }
    return OAuthLoopbackServer::Request{parts[0], parts[1]};
}

} // namespace

// For "/auth/callback?code=a%2Fb" the value of code is "a/b". A parameter that is present but
// empty gives an empty string, not none.
std::optional<QString> OAuthLoopbackServer::Request::queryValue(const QString &name) const
{
    const QUrl url = QUrl::fromEncoded(target);
    const QUrlQuery query(url);
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

OAuthLoopbackServer::OAuthLoopbackServer(QByteArray responsePage, Options options, QObject *parent)
    : QObject(parent)
    , m_page(std::move(responsePage))
    , m_options(options)
{
    connect(&m_server, &QTcpServer::newConnection, this, &OAuthLoopbackServer::acceptPending);
}

OAuthLoopbackServer::~OAuthLoopbackServer()
{
    close();
}

void OAuthLoopbackServer::listen()
{
    // Port 0 lets the system pick a free port; the loopback address keeps other machines from
    // connecting.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw OAuthLoopbackServerError("loopback server could not listen: " + m_server.errorString().toStdString());
    m_port = m_server.serverPort();
}

void OAuthLoopbackServer::acceptPending()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_request || int(m_connections.size()) >= m_options.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry must exist before readFrom runs, because readFrom ignores sockets it does not
        // find here.
        m_connections.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The answered socket is left for close(), since waitForRequest may still be waiting
            // on it.
            if (socket != m_answering)
                forget(socket);
        });
        // Data may already be buffered when the socket is handed over.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void OAuthLoopbackServer::readFrom(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || m_request)
        return;
    it.value() += socket->readAll();
    const QByteArray &buffer = it.value();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // A head can arrive in pieces, so an incomplete one just waits for more data until it passes
    // the limit.
    if (headEnd < 0) {
        if (buffer.size() > m_options.maxRequestBytes)
            refuse(socket, "431 Request Header Fields Too Large");
        return;
    }
    // Counts the head with its blank line: at the default limit 16384 bytes pass and 16385 are
    // refused. Bytes after the head do not count.
    if (headEnd + 4 > m_options.maxRequestBytes) {
        refuse(socket, "431 Request Header Fields Too Large");
        return;
    }
    // Keeping two more bytes retains a line end even when no headers follow the request line. The
    // entry behind buffer is removed by refuse and take, so buffer must not be used after them.
    std::optional<Request> request = parseRequestLine(buffer.left(headEnd + 2));
    if (!request) {
        refuse(socket, "400 Bad Request");
        return;
    }
    take(socket, std::move(*request));
}

// Ends this connection alone; the server keeps listening for the real callback. From here the
// socket deletes itself.
void OAuthLoopbackServer::refuse(QTcpSocket *socket, const QByteArray &status)
{
    m_connections.remove(socket);
    socket->disconnect(this);
    socket->write(httpAnswer(status, "text/plain; charset=utf-8", status));
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket may have disconnected before the handler above was attached, and then no signal
    // would delete it.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void OAuthLoopbackServer::take(QTcpSocket *socket, Request request)
{
    m_request = std::move(request);
    m_answering = socket;
    m_connections.remove(socket);
    // Only one request is ever answered: stop listening and drop the idle connections now.
    m_server.close();
    // Works on a copy of the keys because forget removes entries from m_connections.
    const QList<QTcpSocket *> others = m_connections.keys();
    for (QTcpSocket *other : others)
        forget(other);
    socket->write(httpAnswer("200 OK", "text/html; charset=utf-8", m_page));
    // Leaves the socket open until everything written has gone out.
    socket->disconnectFromHost();
    Q_EMIT requestTaken();
}

void OAuthLoopbackServer::forget(QTcpSocket *socket)
{
    if (!m_connections.remove(socket) && socket != m_answering)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QCoro::Task<std::optional<OAuthLoopbackServer::Request>> OAuthLoopbackServer::waitForRequest(std::chrono::milliseconds timeout)
{
    struct CloseOnExit
    {
        OAuthLoopbackServer *server;
        ~CloseOnExit() { server->close(); }
    } closeOnExit{this};

    // The request may have come before this call; its signal is then past, and waiting for it
    // would run into the time-out.
    if (!m_request) {
        if (!m_server.isListening())
            co_return std::nullopt;
        const auto arrived = co_await qCoro(this, &OAuthLoopbackServer::requestTaken, timeout);
        if (!arrived.has_value() || !m_request)
            co_return std::nullopt;
    }
    // close() aborts the socket, which would cut the page short, so the browser gets up to
    // flushTimeout to receive it. The request is returned even if that time runs out.
    if (QTcpSocket *socket = m_answering.data(); socket && socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket, &QTcpSocket::disconnected, m_options.flushTimeout);
    co_return Request(*m_request);
}

void OAuthLoopbackServer::close()
{
    m_server.close();
    const QList<QTcpSocket *> open = m_connections.keys();
    for (QTcpSocket *socket : open)
        forget(socket);
    if (QTcpSocket *socket = m_answering.data()) {
        m_answering.clear();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}
