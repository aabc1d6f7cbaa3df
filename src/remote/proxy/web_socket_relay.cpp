#include "remote/proxy/web_socket_relay.h"

#include "core/logger.h"
#include "remote/proxy/proxy_texts.h"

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

WebSocketRelay::WebSocketRelay(QWebSocket *upstream, qint64 maxPendingBytes, std::chrono::milliseconds handshakeTimeout)
    : m_upstream(upstream)
    , m_maxPendingBytes(maxPendingBytes)
{
    m_upstream->setParent(this);
    m_handshakeTimer.setSingleShot(true);
    m_handshakeTimer.setInterval(handshakeTimeout);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        core::BvLogger::error(kProxyWebSocketFailedLog, QStringLiteral("client handshake did not complete"));
        abandon();
    });
    connect(m_upstream, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { forwardFromUpstream(message.toUtf8(), false); });
    connect(m_upstream, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &message) { forwardFromUpstream(message, true); });
    connect(m_upstream, &QWebSocket::disconnected, this, [this] { sideEnded(m_upstream); });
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

void WebSocketRelay::awaitClient(const QHostAddress &address, quint16 port)
{
    m_peerAddress = address;
    m_peerPort = port;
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
    client->setMaxAllowedIncomingMessageSize(quint64(m_maxPendingBytes));
    connect(client, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { forwardFromClient(message.toUtf8(), false); });
    connect(client, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &message) { forwardFromClient(message, true); });
    connect(client, &QWebSocket::disconnected, this, [this, client] { sideEnded(client); });
    const auto pending = std::exchange(m_pending, {});
    m_pendingBytes = 0;
    for (const auto &[payload, binary] : pending)
        forwardFromUpstream(payload, binary);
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
        if (m_pendingBytes > m_maxPendingBytes) {
            abandon();
            return;
        }
        m_pending.append({payload, binary});
        return;
    }
    if (!send(m_client, payload, binary))
        closeBoth(QWebSocketProtocol::CloseCodeAbnormalDisconnection, QString());
}

void WebSocketRelay::forwardFromClient(const QByteArray &payload, bool binary)
{
    if (m_closing)
        return;
    if (!send(m_upstream, payload, binary))
        closeBoth(QWebSocketProtocol::CloseCodeAbnormalDisconnection, QString());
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
    const QWebSocketProtocol::CloseCode sent = sendableCode(code);
    for (QWebSocket *side : {static_cast<QWebSocket *>(m_client), m_upstream}) {
        if (side && side->state() == QAbstractSocket::ConnectedState)
            side->close(sent, reason);
    }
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
