#pragma once

#include "remote/tunnel/tunnel_protocol.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>

class QTcpSocket;
class QTimer;

namespace remote {

// The client end of one WebSocket (RFC 6455) over TCP, or TLS for wss:// with the system's
// certificate checks. It exists so that the tunnel's messages never pass through a whole
// UTF-16 copy: incoming text arrives as the UTF-8 bytes of the message, and an outgoing message
// whose middle is a large body is framed with its length known in advance and written as
// base64 piece by piece, only while the socket's own buffer is below a bound.
//
// Every message goes out as one masked frame, in the order it was sent; incoming messages may
// be fragmented and have control frames between their fragments. A peer's ping is answered
// with a pong, ahead of queued messages but behind the pongs before it (the peer pairs them by
// order), and also when the peer's close follows it; a peer's close with the same code.
class TunnelWebSocket : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Larger incoming messages close the connection with 1009.
        qint64 maxIncomingMessageBytes = 64 * 1024 * 1024;
        // Bytes handed to the socket ahead of what the network took.
        qint64 writeBufferBytes = 512 * 1024;
        // Body bytes turned into base64 at a time (a multiple of 3).
        qsizetype base64PieceBytes = 48 * 1024;
        // From the connect to the handshake's answer, and from a close to the end of the
        // connection.
        std::chrono::milliseconds openTimeout{30000};
        std::chrono::milliseconds closeTimeout{2000};
    };

    explicit TunnelWebSocket(QObject *parent = nullptr);
    explicit TunnelWebSocket(Options options, QObject *parent = nullptr);
    ~TunnelWebSocket() override;

    // Connects to a ws:// or wss:// URL and sends the opening handshake with these extra
    // headers (no proxy, no subprotocol, no extension).
    void open(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    bool isOpen() const { return m_state == State::open; }

    // Queued behind the messages sent before; false when the connection is not open.
    bool sendText(WireMessage message);
    bool sendBinary(const QByteArray &bytes);
    // Starts the close handshake once the messages sent before have gone out. The reason is
    // cut to what fits a control frame.
    void close(int code = 1000, const QString &reason = QString());
    // Ends the connection at once; no signal follows.
    void abort();

    // Bytes of queued messages not yet handed to the socket, and bytes the socket holds.
    qint64 queuedBytes() const;
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void opened();
    void textMessageReceived(const QByteArray &utf8);
    void binaryMessageReceived(const QByteArray &bytes);
    // After an open: the close handshake ended, begun by the peer (its code and reason) or by
    // this end (the code and reason sent). Nothing follows.
    void closed(int code, const QString &reason);
    // The connection could not be opened, or it ended without a close handshake. Nothing
    // follows.
    void failed(const QString &error);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum class State { idle, connecting, handshake, open, closing, done };
    struct Outgoing
    {
        int opcode = 1;
        WireMessage payload;
        quint32 mask = 0;
        bool headWritten = false;
        qsizetype written = 0; // of the payload
    };

    void _onConnected();
    void _onReadyRead();
    void _onSocketGone();
    void _readHandshake();
    void _readFrames();
    bool _readFrameHead();
    void _onMessage();
    void _onControl(int opcode, const QByteArray &payload);
    void _queueFrame(int opcode, WireMessage message, bool ahead = false);
    void _queueClose(int code, const QString &reason);
    void _dropUnstarted();
    void _pumpSoon();
    void _onPassEnd();
    qsizetype _smallFramesAhead() const;
    void _pump();
    qint64 _available() const;
    qint64 _read(char *to, qint64 size);
    void _fail(const QString &error);
    void _protocolClose(int code, const QString &reason);
    void _finishClosed();
    void _startTimer(std::chrono::milliseconds timeout);

    Options m_options;
    State m_state = State::idle;
    QTcpSocket *m_socket = nullptr; // a QSslSocket for wss://
    QTimer *m_timer = nullptr;
    QUrl m_url;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_key;
    QByteArray m_handshake;
    QString m_error;
    // Bytes read with the handshake's answer that already belong to frames.
    QByteArray m_early;
    qsizetype m_earlyAt = 0;

    // Reading: the frame head being read, the current frame's payload, the message so far.
    char m_frameHead[14] = {}; // the largest head: 2 bytes, 8 of length, 4 of mask
    qsizetype m_frameHeadSize = 0;
    qint64 m_frameRemaining = -1; // -1: reading a head
    int m_frameOpcode = 0;
    bool m_frameFin = false;
    QByteArray m_control;
    QByteArray m_message;
    int m_messageOpcode = 0; // 0: no message begun

    std::deque<Outgoing> m_outgoing;
    qint64 m_outgoingBytes = 0;
    bool m_pumpPending = false; // queued in this pass of the event loop, sent when it ends
    bool m_passEndWatched = false;
    QBasicTimer m_pumpTimer;

    bool m_discardInput = false;
    bool m_closeSent = false;
    bool m_closeReceived = false;
    int m_closeCode = 1005;
    QString m_closeReason;
};

// Whether the bytes are UTF-8 as RFC 3629 defines it (no overlong forms, no surrogates).
bool isValidUtf8(const char *begin, qsizetype size);

} // namespace remote
