#include "remote/proxy/web_socket_relay.h"

#include "core/logger.h"
#include "platform/http/socket_end.h"
#include "remote/proxy/proxy_texts.h"

#include <QEvent>
#include <QTcpSocket>
#include <QWebSocket>

namespace remote {

namespace {

QList<QPointer<WebSocketRelay>> &waitingRelays()
{
    static QList<QPointer<WebSocketRelay>> relays;
    return relays;
}

// Codes that only report a state and may never be sent in a close frame.
QWebSocketProtocol::CloseCode sendableCode(QWebSocketProtocol::CloseCode code)
{
    switch (code) {
    case QWebSocketProtocol::CloseCodeMissingStatusCode:
        return QWebSocketProtocol::CloseCodeNormal;
    case QWebSocketProtocol::CloseCodeAbnormalDisconnection:
    case QWebSocketProtocol::CloseCodeTlsHandshakeFailed:
        return QWebSocketProtocol::CloseCodeGoingAway;
    default:
        return code;
    }
}

} // namespace

namespace {

// What a held side's connection buffers at most; TCP holds the rest. Less than one frame of the
// WebSockets' default size (512 KiB), so that no further frame can complete while held.
constexpr qint64 kHeldReadBytes = 64 * 1024;

} // namespace

WebSocketRelay::WebSocketRelay(QWebSocket *upstream, Limits limits, QObject *parent)
    : QObject(parent)
    , m_upstream(upstream)
    , m_limits(limits)
{
    m_upstream->setParent(this);
    m_upstream->installEventFilter(this);
    m_handshakeTimer.setSingleShot(true);
    m_handshakeTimer.setInterval(m_limits.handshakeTimeout);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        core::BvLogger::error(proxy_texts::proxyWebSocketFailedLog,
                              QStringLiteral("client handshake did not complete"));
        abandon();
    });
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(m_limits.closeTimeout);
    connect(&m_closeTimer, &QTimer::timeout, this, &WebSocketRelay::dropBoth);
    m_heldEndCheck.setInterval(m_limits.heldEndCheck);
    connect(&m_heldEndCheck, &QTimer::timeout, this, &WebSocketRelay::checkHeldEnds);
    connect(m_upstream, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { forwardFromUpstream(message.toUtf8(), false); });
    connect(m_upstream, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &message) { forwardFromUpstream(message, true); });
    connect(m_upstream, &QWebSocket::disconnected, this, [this] { sideEnded(m_upstream); });
    connect(m_upstream, &QWebSocket::bytesWritten, this, [this] { readOnIfDrained(m_client, m_upstream); });
}

WebSocketRelay::~WebSocketRelay()
{
    waitingRelays().removeAll(QPointer<WebSocketRelay>(this));
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
    }
}

void WebSocketRelay::awaitClient(QTcpSocket *client)
{
    m_clientTransport = client;
    m_peerAddress = client->peerAddress();
    m_peerPort = client->peerPort();
    waitingRelays().append(QPointer<WebSocketRelay>(this));
    m_handshakeTimer.start();
}

void WebSocketRelay::abandon()
{
    waitingRelays().removeAll(QPointer<WebSocketRelay>(this));
    m_handshakeTimer.stop();
    m_closing = true;
    m_upstream->disconnect(this);
    m_upstream->abort();
    deleteLater();
}

void WebSocketRelay::clientArrived(QWebSocket *client)
{
    QList<QPointer<WebSocketRelay>> &relays = waitingRelays();
    for (qsizetype i = 0; i < relays.size(); ++i) {
        WebSocketRelay *relay = relays.at(i);
        if (relay && relay->m_peerPort == client->peerPort() && relay->m_peerAddress.isEqual(client->peerAddress())) {
            relays.removeAt(i);
            relay->attach(client);
            return;
        }
    }
    client->abort();
    client->deleteLater();
}

void WebSocketRelay::attach(QWebSocket *client)
{
    m_handshakeTimer.stop();
    m_client = client;
    client->setParent(this);
    client->setMaxAllowedIncomingMessageSize(quint64(m_limits.maxPendingBytes));
    client->installEventFilter(this);
    connect(client, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { forwardFromClient(message.toUtf8(), false); });
    connect(client, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &message) { forwardFromClient(message, true); });
    connect(client, &QWebSocket::disconnected, this, [this, client] { sideEnded(client); });
    connect(client, &QWebSocket::bytesWritten, this, [this] { readOnIfDrained(m_upstream, m_client); });
    const auto pending = std::exchange(m_pending, {});
    m_pendingBytes = 0;
    for (const auto &[payload, binary] : pending)
        forwardFromUpstream(payload, binary);
    readOnIfDrained(m_upstream, m_client);
    if (m_upstream->state() != QAbstractSocket::ConnectedState)
        sideEnded(m_upstream);
}

namespace {

bool send(QWebSocket *to, const QByteArray &payload, bool binary)
{
    if (to->state() != QAbstractSocket::ConnectedState)
        return false;
    const qint64 sent = binary ? to->sendBinaryMessage(payload) : to->sendTextMessage(QString::fromUtf8(payload));
    return sent >= 0;
}

} // namespace

void WebSocketRelay::forwardFromUpstream(const QByteArray &payload, bool binary)
{
    if (m_closing)
        return;
    if (!m_client) {
        m_pendingBytes += payload.size();
        if (m_pendingBytes > m_limits.maxPendingBytes) {
            abandon();
            return;
        }
        m_pending.append({payload, binary});
        // Until the client takes them, the editor's messages wait here; beyond the bound they wait
        // in TCP.
        if (m_pendingBytes > m_limits.maxUnsentBytes)
            hold(m_upstream);
        return;
    }
    if (!send(m_client, payload, binary)) {
        closeBoth(QWebSocketProtocol::CloseCodeAbnormalDisconnection, QString());
        return;
    }
    holdBackIfFull(m_upstream, m_client);
}

void WebSocketRelay::forwardFromClient(const QByteArray &payload, bool binary)
{
    if (m_closing)
        return;
    if (!send(m_upstream, payload, binary)) {
        closeBoth(QWebSocketProtocol::CloseCodeAbnormalDisconnection, QString());
        return;
    }
    holdBackIfFull(m_client, m_upstream);
}

WebSocketRelay::Reading &WebSocketRelay::readingOf(QWebSocket *side)
{
    return side == m_upstream ? m_upstreamReading : m_clientReading;
}

QTcpSocket *WebSocketRelay::transportOf(QWebSocket *side) const
{
    if (side == m_upstream)
        return m_upstream->findChild<QTcpSocket *>();
    return m_clientTransport;
}

void WebSocketRelay::holdBackIfFull(QWebSocket *from, QWebSocket *to)
{
    if (to->bytesToWrite() > m_limits.maxUnsentBytes)
        hold(from);
}

void WebSocketRelay::hold(QWebSocket *side)
{
    Reading &reading = readingOf(side);
    if (reading.held)
        return;
    // Held only where readOn() can give the held-back notice of input again, which it gives on
    // the side's connection.
    if (!transportOf(side))
        return;
    reading.held = true;
    // Its connection soon stops reading, and with that stops learning of the peer's end: a client
    // that went would hold the relay (and its buffers) for as long as the other side does not
    // read. Looked at on a timer rather than by a read notifier: a held side has input waiting
    // by design, which would wake one on every turn of the loop.
    if (!m_heldEndCheck.isActive())
        m_heldEndCheck.start();
    // Bounded only while held: a frame is taken in once it is buffered whole, and frames may be
    // as large as messages. The WebSocket also takes in its connection's input straight from
    // each read, not only on the queued call the event filter holds back, so the bound alone
    // must stop it: one that left room for a whole frame beside what is already buffered (the
    // hold often comes while a frame is being taken in) would let every next frame through.
    side->setReadBufferSize(kHeldReadBytes);
}

void WebSocketRelay::readOnIfDrained(QWebSocket *from, QWebSocket *to)
{
    if (from && to && readingOf(from).held && to->bytesToWrite() <= m_limits.maxUnsentBytes)
        readOn(from);
}

void WebSocketRelay::readOn(QWebSocket *side)
{
    Reading &reading = readingOf(side);
    if (!std::exchange(reading.held, false))
        return;
    if (!m_upstreamReading.held && !m_clientReading.held)
        m_heldEndCheck.stop();
    side->setReadBufferSize(0);
    if (!std::exchange(reading.owed, false))
        return;
    // The socket's own notice of that input was held back; it is given again, and the WebSocket
    // takes in what its connection buffered (which lets the connection read on).
    if (QTcpSocket *transport = transportOf(side))
        Q_EMIT transport->readyRead();
}

void WebSocketRelay::checkHeldEnds()
{
    for (QWebSocket *side : {m_upstream, static_cast<QWebSocket *>(m_client)}) {
        if (!side || !readingOf(side).held)
            continue;
        const QTcpSocket *transport = transportOf(side);
        if (transport && platform::http::peerHasEnded(*transport)) {
            // What it sent before it went cannot be delivered while the other side does not read:
            // the side goes as if its end had been read, and the relay closes as for any end.
            side->abort();
            return;
        }
    }
}

// A WebSocket takes in its connection's input on a queued call when the connection reports some.
// While its side is held back that call waits here: the connection's buffer then fills up, it
// stops reading, and TCP holds the sender back.
bool WebSocketRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MetaCall)
        return false;
    QWebSocket *side = watched == m_upstream ? m_upstream : watched == m_client ? m_client.data() : nullptr;
    if (!side || !readingOf(side).held)
        return false;
    readingOf(side).owed = true;
    return true;
}

void WebSocketRelay::sideEnded(QWebSocket *ended)
{
    if (!m_client) {
        // The editor went before the client joined; the client is closed when it arrives.
        if (ended == m_upstream && m_handshakeTimer.isActive())
            return;
    }
    if (!m_closing)
        closeBoth(ended->closeCode(), ended->closeReason());
    maybeFinish();
}

void WebSocketRelay::closeBoth(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    m_closing = true;
    // The close handshake needs both sides read; a side that does not finish it in time (one
    // that reads nothing, so the close waits behind what it has not taken) is dropped.
    for (QWebSocket *side : {static_cast<QWebSocket *>(m_client), m_upstream}) {
        if (side)
            readOn(side);
    }
    if (!m_closeTimer.isActive())
        m_closeTimer.start();
    const QWebSocketProtocol::CloseCode sent = sendableCode(code);
    for (QWebSocket *side : {static_cast<QWebSocket *>(m_client), m_upstream}) {
        if (side && side->state() == QAbstractSocket::ConnectedState)
            side->close(sent, reason);
    }
    maybeFinish();
}

void WebSocketRelay::dropBoth()
{
    core::BvLogger::error(proxy_texts::proxyWebSocketFailedLog, QStringLiteral("close handshake did not complete"));
    if (m_client)
        m_client->abort();
    m_upstream->abort();
    maybeFinish();
}

void WebSocketRelay::maybeFinish()
{
    const bool upstreamGone = m_upstream->state() == QAbstractSocket::UnconnectedState;
    const bool clientGone = !m_client || m_client->state() == QAbstractSocket::UnconnectedState;
    if (upstreamGone && clientGone)
        deleteLater();
}

} // namespace remote
