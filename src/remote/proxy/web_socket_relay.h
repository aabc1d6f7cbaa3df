#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocketProtocol>

#include <chrono>

class QTcpSocket;
class QWebSocket;

namespace remote {

// One client WebSocket joined to its editor's WebSocket. The editor's side is open before
// the client is upgraded; what the editor says meanwhile is kept (bounded) and delivered once
// the client's handshake is done. Text stays text and binary stays binary; when either side
// closes, the other is closed with the same code and reason. The relay deletes itself when
// both sides are gone.
//
// A side is not read while the other has more than a bound to send, so that a peer that sends
// faster than the other takes is held back by TCP rather than by the relay's memory; the end of
// a held side is still noticed, and ends the relay as any side's end does; and a close handshake
// a side does not complete in time ends with that side dropped.
class WebSocketRelay : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        qint64 maxPendingBytes = 64 * 1024 * 1024; // the editor's, before the client joined
        std::chrono::milliseconds handshakeTimeout{10000};
        qint64 maxUnsentBytes = 1024 * 1024;
        std::chrono::milliseconds closeTimeout{5000};
        // How often a held side is looked at for its end, which nothing reads while it is held.
        std::chrono::milliseconds heldEndCheck{1000};
    };

    WebSocketRelay(QWebSocket *upstream, Limits limits, QObject *parent = nullptr);
    ~WebSocketRelay() override;

    // The client whose handshake is under way, known by its connection.
    void awaitClient(QTcpSocket *client);
    // Gives up before a client joined: the upstream is closed and the relay goes.
    void abandon();

    // A client socket finished its handshake: the relay waiting for it takes it.
    static void clientArrived(QWebSocket *client);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How one side is read: held back while the other side has too much to send.
    struct Reading
    {
        bool held = false;
        bool owed = false; // input arrived while held, not yet taken in
    };

    void attach(QWebSocket *client);
    void forwardFromUpstream(const QByteArray &payload, bool binary);
    void forwardFromClient(const QByteArray &payload, bool binary);
    void sideEnded(QWebSocket *ended);
    void closeBoth(QWebSocketProtocol::CloseCode code, const QString &reason);
    void maybeFinish();
    void dropBoth();
    // After a message went from `from` to `to`: `from` is held while `to` has too much to send.
    void holdBackIfFull(QWebSocket *from, QWebSocket *to);
    // `to` sent some of what it had: `from` is read again once `to` is below the bound.
    void readOnIfDrained(QWebSocket *from, QWebSocket *to);
    void hold(QWebSocket *side);
    void readOn(QWebSocket *side);
    // A held side whose peer has gone is dropped, which ends the relay.
    void checkHeldEnds();
    Reading &readingOf(QWebSocket *side);
    QTcpSocket *transportOf(QWebSocket *side) const;

    QWebSocket *m_upstream;
    QPointer<QWebSocket> m_client;
    QPointer<QTcpSocket> m_clientTransport;
    Limits m_limits;
    qint64 m_pendingBytes = 0;
    QList<std::pair<QByteArray, bool>> m_pending;
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
    QTimer m_handshakeTimer;
    QTimer m_closeTimer;
    QTimer m_heldEndCheck; // runs while a side is held
    Reading m_upstreamReading;
    Reading m_clientReading;
    bool m_closing = false;
};

} // namespace remote
