#pragma once

#include "platform/ordered_json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace remote {

enum class RemoteDevelopmentTunnelConnectionState { disconnected, connecting, connected, reconnecting };

using TunnelHeaders = QList<QPair<QByteArray, QByteArray>>;

// One message from the backend, decoded. Every field has its wire default already applied.
struct TunnelMessage
{
    enum class Kind { http, wsConnect, wsFrame, wsClose, ping };
    Kind kind = Kind::ping;
    QString id;
    QByteArray method = "GET";
    QString path = QStringLiteral("/");
    TunnelHeaders headers;
    QString body; // base64 text as received
    bool binary = true; // ws_frame opcode
    QString payload; // base64 text as received
};

// Reads one text message of the backend; nullopt for anything that is not a JSON object of a
// known "type". Pure, so it is fuzzed on its own.
std::optional<TunnelMessage> decodeTunnelMessage(const QByteArray &utf8);

// The WebSocket address for a base URL: "https://" becomes "wss://", "http://" becomes "ws://".
// Empty when the base URL is neither, or when it would be plain ws:// to a host other than
// loopback (the agent token must not cross the network in the clear).
QUrl tunnelConnectionUrl(const QString &baseUrl, const QString &workspaceId, const QString &computerId);
bool isLoopbackHost(const QString &host);

// Drops hop-by-hop and forwarding headers, and any header whose name is not an HTTP token or
// whose value holds a line break.
TunnelHeaders filterRequestHeaders(const TunnelHeaders &headers);
// An HTTP token (RFC 9110): a method or a header name.
bool isHttpToken(const QByteArray &text);
bool shouldForwardResponseHeader(const QByteArray &name);

// The agent's address for a replayed path; empty unless the path begins with "/" and the
// result still names 127.0.0.1 at `port` (nothing in the path may change the authority).
QUrl agentUrl(const QString &scheme, quint16 port, const QString &path);

// The messages to the backend as the text that goes on the wire: compact JSON with the keys in
// their fixed order, strings escaped as the JSON adapter writes them. Built in one pass into one
// string of the final size, so a large body exists once as bytes and once as this text.
QString httpResponseMessage(const QString &id, int status, const TunnelHeaders &headers, const QByteArray &body);
QString wsOpenMessage(const QString &id);
QString wsFrameMessage(const QString &id, bool binary, const QByteArray &payload);
QString wsCloseMessage(const QString &id, const std::optional<QString> &reason = std::nullopt);
QString pongMessage();

// QByteArray::fromBase64 of the text, without a Latin-1 copy of the whole text first.
QByteArray fromBase64Text(QStringView text);

} // namespace remote
