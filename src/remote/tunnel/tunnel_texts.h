/*
 * Holds the tunnel's fixed wording as shared constants, where a text ending in a space or an open
 * parenthesis is a prefix to be completed.
 */
#pragma once

#include <QString>

namespace remote::tunnel_texts {

// The tunnel's log lines and the errors it answers relays and failed handshakes with.
inline const QString logConnectedFor = QStringLiteral("[RemoteDevTunnel] connected for ");
inline const QString logConnectFailed = QStringLiteral("[RemoteDevTunnel] connect failed");
inline const QString logSchedulingReconnect = QStringLiteral("[RemoteDevTunnel] scheduling reconnect (");
inline const QString logForcingReconnect = QStringLiteral("[RemoteDevTunnel] forcing reconnect (");
inline const QString logSendFailed = QStringLiteral("[RemoteDevTunnel] send failed");
inline const QString logMessageHandlingFailed = QStringLiteral("[RemoteDevTunnel] message handling failed");
// The token would cross the network in the clear: a plain ws:// address is used only on loopback.
inline const QString logInsecureRefused =
    QStringLiteral("[RemoteDevTunnel] refused: the backend address is neither wss:// nor loopback");
inline const QString logPendingFramesDropped =
    QStringLiteral("[RemoteDevTunnel] pending frames dropped for a relay that did not open");

inline const QString errorBadPath = QStringLiteral("The request path must begin with \"/\"");
inline const QString errorHeadTimeout = QStringLiteral("The agent did not answer in time");
inline const QString errorBodyTooLarge = QStringLiteral("The agent's answer is too large for the tunnel");

// Reported through a zero timer, so failed() fires after open() has returned.
inline const QString errorWebSocketScheme = QStringLiteral("The WebSocket address is neither ws:// nor wss://");
// Covers the TCP and TLS connect too: one timer runs from open() until the 101 answer is accepted.
inline const QString errorWebSocketTimeout = QStringLiteral("The WebSocket handshake was not answered in time");
// At most 200 bytes of the status line follow, such as "HTTP/1.1 403 Forbidden".
inline const QString errorWebSocketRefused = QStringLiteral("The WebSocket handshake was refused: ");
// Also given when 16 KiB pass without the blank line that ends the headers.
inline const QString errorWebSocketHandshake = QStringLiteral("The WebSocket handshake's answer is not valid");
// Sent to the peer as the reason of close 1002, as the next two are with 1009 and 1007;
// _queueClose cuts a reason beyond 123 UTF-8 bytes.
inline const QString errorWebSocketProtocol = QStringLiteral("WebSocket protocol error");
inline const QString errorWebSocketTooLarge = QStringLiteral("Message too big");
inline const QString errorWebSocketNotUtf8 = QStringLiteral("Text message is not UTF-8");
// The fallback when the socket has no error string.
inline const QString errorWebSocketClosed = QStringLiteral("The WebSocket connection ended without a close");

} // namespace remote::tunnel_texts
