#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QWebSocketServer>

class QWebSocket;

// In front of a fake backend, which speaks plain HTTP only: a WebSocket handshake (the tunnel's)
// is taken by a real WebSocket server and kept open, every other connection is relayed to the
// backend unchanged. The app is pointed at url() as its backend.
class BackendFront : public QObject
{
    Q_OBJECT

public:
    // Listens on 127.0.0.1 at `port`; 0: one the system picks.
    explicit BackendFront(quint16 backendPort, QObject *parent = nullptr, quint16 port = 0);
    ~BackendFront() override;

    bool listening() const { return m_server.isListening(); }
    QString url() const;

    // The handshakes of every WebSocket taken so far, and the sockets still open.
    const QList<QNetworkRequest> &handshakes() const { return m_handshakes; }
    const QList<QWebSocket *> &openSockets() const { return m_open; }
    // Drops every open WebSocket, as a backend that goes away does.
    void dropWebSockets();

Q_SIGNALS:
    void webSocketConnected(const QNetworkRequest &handshake);

private:
    // Decides once the request's head is in, without taking it off the socket.
    void route(QTcpSocket *socket);

    quint16 m_backendPort;
    QTcpServer m_server;
    QWebSocketServer m_webSockets;
    QList<QNetworkRequest> m_handshakes;
    QList<QWebSocket *> m_open;
};
