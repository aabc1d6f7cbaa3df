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
    QByteArray method = QByteArrayLiteral("GET");
    QString path = QStringLiteral("/");
    TunnelHeaders headers;
    QByteArray body; // "body" decoded from base64
    bool binary = true; // ws_frame opcode
    QByteArray payload; // "payload" decoded from base64
};

// Reads one text message of the backend; nullopt for anything that is not a JSON object of a
// known "type". A large "body" or "payload" is decoded from base64 straight out of the message
// text, never copied into a JSON tree first. Pure, so it is fuzzed on its own.
std::optional<TunnelMessage> decodeTunnelMessage(const QByteArray &utf8);
// The same through the whole JSON tree, which decodeTunnelMessage reads only texts that are
// not the common flat message with; it must agree with it on every text.
std::optional<TunnelMessage> decodeTunnelMessageByTree(const QByteArray &utf8);

// A message to the backend as the UTF-8 text that goes on the wire: `head`, then the base64
// form of `base64Of`, then `tail`. A large body stays its bytes until the socket writes it,
// piece by piece, so it never exists as a whole text.
struct WireMessage
{
    QByteArray head;
    QByteArray base64Of;
    QByteArray tail;

    qsizetype size() const;
    // The whole text at once: for small messages and for comparing.
    QByteArray toUtf8() const;
    // The whole text into `out`, which has size() room; returns the end of what was written.
    char *writeTo(char *out) const;
};

qsizetype base64Length(qsizetype bytes);
// Writes the base64 form (with padding) of `bytes` to `out`, which has base64Length(size) room.
void writeBase64(const char *bytes, qsizetype size, char *out);

// The WebSocket address for a base URL: "https://" becomes "wss://", "http://" becomes "ws://".
// Empty when the base URL is neither, or when it would be plain ws:// to a host other than
// loopback (the agent token must not cross the network in the clear).
QUrl tunnelConnectionUrl(const QString &baseUrl, const QString &workspaceId, const QString &computerId);
bool isLoopbackHost(const QString &host);

// Drops hop-by-hop and forwarding headers, and any header whose name is not an HTTP token or
// whose value holds a line break.
TunnelHeaders filterRequestHeaders(const TunnelHeaders &headers);
// Whether filterRequestHeaders keeps this field.
bool isForwardedRequestHeader(const QByteArray &name, const QByteArray &value);
// An HTTP token (RFC 9110): a method or a header name.
bool isHttpToken(const QByteArray &text);
bool shouldForwardResponseHeader(const QByteArray &name);

// The agent's address for a replayed path; empty unless the path begins with "/" and the
// result still names 127.0.0.1 at `port` (nothing in the path may change the authority).
QUrl agentUrl(const QString &scheme, quint16 port, const QString &path);
// The request target of a replayed HTTP request to the agent's URL for the path; empty when
// agentUrl refuses the path.
QByteArray agentTarget(quint16 port, const QString &path);

// The messages to the backend: compact JSON with the keys in their fixed order, strings escaped
// as the JSON adapter writes them. The body or payload is shared, not copied.
WireMessage httpResponseMessage(const QString &id, int status, const TunnelHeaders &headers, const QByteArray &body);
WireMessage wsOpenMessage(const QString &id);
WireMessage wsFrameMessage(const QString &id, bool binary, const QByteArray &payload);
WireMessage wsCloseMessage(const QString &id, const std::optional<QString> &reason = std::nullopt);
WireMessage pongMessage();

// The length of the RFC 3629 UTF-8 sequence that begins with the non-ASCII byte at `at` and
// ends before `end`; 0 when it is not one (overlong, a surrogate, beyond U+10FFFF, cut off).
int utf8SequenceLength(const char *at, const char *end);

} // namespace remote
