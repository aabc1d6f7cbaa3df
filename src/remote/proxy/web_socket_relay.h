#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocketProtocol>

#include <chrono>

class QWebSocket;

namespace remote {

// One client WebSocket joined to its editor's WebSocket. The editor's side is open before
// the client is upgraded; what the editor says meanwhile is kept (bounded) and delivered once
// the client's handshake is done. Text stays text and binary stays binary; when either side
// closes, the other is closed with the same code and reason. The relay deletes itself when
// both sides are gone.
class WebSocketRelay : public QObject
{
    Q_OBJECT
public:
    WebSocketRelay(QWebSocket *upstream, qint64 maxPendingBytes, std::chrono::milliseconds handshakeTimeout);
    ~WebSocketRelay() override;

    // The client whose handshake is under way, known by its peer address and port.
    void awaitClient(const QHostAddress &address, quint16 port);
    // Gives up before a client joined: the upstream is closed and the relay goes.
    void abandon();

    // A client socket finished its handshake: the relay waiting for it takes it.
    static void clientArrived(QWebSocket *client);

private:
    void attach(QWebSocket *client);
    void forwardFromUpstream(const QByteArray &payload, bool binary);
    void forwardFromClient(const QByteArray &payload, bool binary);
    void sideEnded(QWebSocket *ended);
    void closeBoth(QWebSocketProtocol::CloseCode code, const QString &reason);
    void maybeFinish();

    QWebSocket *m_upstream;
    QPointer<QWebSocket> m_client;
    qint64 m_maxPendingBytes;
    qint64 m_pendingBytes = 0;
    QList<std::pair<QByteArray, bool>> m_pending;
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
    QTimer m_handshakeTimer;
    bool m_closing = false;
};

} // namespace remote
