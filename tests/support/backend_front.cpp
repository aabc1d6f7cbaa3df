/*
 * Accepts connections on one loopback port and sorts them by their first bytes: WebSocket
 * handshakes go to a WebSocket server that does not listen itself, everything else is piped to the
 * backend port in both directions. A socket stays with route() until its request head is complete;
 * from then on the WebSocket server or the relay connections handle it.
 */
#include "support/backend_front.h"

#include <QTcpSocket>
#include <QWebSocket>

BackendFront::BackendFront(quint16 backendPort, QObject *parent, quint16 port)
    : QObject(parent)
    , m_backendPort(backendPort)
    , m_webSockets(QStringLiteral("backend-front"), QWebSocketServer::NonSecureMode)
{
    m_server.listen(QHostAddress::LocalHost, port);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { route(socket); });
    });
    connect(&m_webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_webSockets.nextPendingConnection()) {
            m_handshakes.append(socket->request());
            m_open.append(socket);
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                m_open.removeAll(socket);
                socket->deleteLater();
            });
            Q_EMIT webSocketConnected(socket->request());
        }
    });
}

BackendFront::~BackendFront()
{
    // The sockets go with the WebSocket server below; they must not report into a front that is
    // half gone.
    for (QWebSocket *socket : std::as_const(m_open))
        disconnect(socket, nullptr, this, nullptr);
}

QString BackendFront::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void BackendFront::dropWebSockets()
{
    // Works on a copy because abort() can emit disconnected, whose handler removes the socket from
    // m_open during the loop.
    const QList<QWebSocket *> open = m_open;
    for (QWebSocket *socket : open)
        socket->abort();
}

void BackendFront::route(QTcpSocket *socket)
{
    const QByteArray head = socket->peek(socket->bytesAvailable());
    // Waits for the blank line that ends the head; readyRead calls again with more. From 65536
    // bytes on it decides without one.
    if (!head.contains("\r\n\r\n") && head.size() < 64 * 1024)
        return;
    // Later bytes must not be routed again, or a request body would open a second upstream
    // connection.
    disconnect(socket, nullptr, this, nullptr);
    if (head.toLower().contains("\r\nupgrade: websocket")) {
        m_webSockets.handleConnection(socket);
        return;
    }
    auto *upstream = new QTcpSocket(socket);
    connect(upstream, &QTcpSocket::connected, socket, [socket, upstream] { upstream->write(socket->readAll()); });
    // Bytes that arrive before the upstream is connected stay in the socket; the connected handler
    // sends them along with the peeked head.
    connect(socket, &QTcpSocket::readyRead, upstream, [socket, upstream] {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(socket->readAll());
    });
    connect(upstream, &QTcpSocket::readyRead, socket, [socket, upstream] { socket->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, socket, &QTcpSocket::disconnectFromHost);
    connect(upstream, &QTcpSocket::errorOccurred, socket, &QTcpSocket::disconnectFromHost);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    upstream->connectToHost(QHostAddress::LocalHost, m_backendPort);
}
