#include "remote/tunnel/tunnel_protocol.h"

#include "remote/tunnel/tunnel_texts.h"

#include <QHostAddress>
#include <QSet>

namespace remote {

namespace {

QString textOf(const platform::OrderedJson &value)
{
    switch (value.type()) {
    case platform::OrderedJson::Type::string:
        return value.toString();
    case platform::OrderedJson::Type::null:
        return QStringLiteral("null");
    default:
        // Numbers and booleans as JSON writes them; objects and arrays the same.
        return QString::fromUtf8(value.toCompact());
    }
}

QString stringOr(const platform::OrderedJson &object, const QString &key, const QString &fallback)
{
    const auto value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

} // namespace

std::optional<TunnelMessage> decodeTunnelMessage(const QByteArray &utf8)
{
    const auto parsed = platform::OrderedJson::parse(utf8);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    const auto &json = *parsed;
    const QString type = stringOr(json, QStringLiteral("type"), QString());
    TunnelMessage message;
    if (type == QLatin1String("ping")) {
        message.kind = TunnelMessage::Kind::ping;
        return message;
    }
    if (type == QLatin1String("http"))
        message.kind = TunnelMessage::Kind::http;
    else if (type == QLatin1String("ws_connect"))
        message.kind = TunnelMessage::Kind::wsConnect;
    else if (type == QLatin1String("ws_frame"))
        message.kind = TunnelMessage::Kind::wsFrame;
    else if (type == QLatin1String("ws_close"))
        message.kind = TunnelMessage::Kind::wsClose;
    else
        return std::nullopt;

    message.id = stringOr(json, QStringLiteral("id"), QString());
    message.method = stringOr(json, QStringLiteral("method"), QStringLiteral("GET")).toUpper().toUtf8();
    // The method becomes the request line sent to the agent.
    if (!isHttpToken(message.method))
        return std::nullopt;
    message.path = stringOr(json, QStringLiteral("path"), QStringLiteral("/"));
    const auto headers = json.value(QStringLiteral("headers"));
    for (const auto &member : headers.members())
        message.headers.append({member.key.toUtf8(), textOf(member.value).toUtf8()});
    message.body = stringOr(json, QStringLiteral("body"), QString());
    message.binary = stringOr(json, QStringLiteral("opcode"), QStringLiteral("binary")) != QLatin1String("text");
    message.payload = stringOr(json, QStringLiteral("payload"), QString());
    return message;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl tunnelConnectionUrl(const QString &baseUrl, const QString &workspaceId, const QString &computerId)
{
    QString address;
    if (baseUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address = QStringLiteral("wss://") + baseUrl.mid(8);
    else if (baseUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        address = QStringLiteral("ws://") + baseUrl.mid(7);
    else
        return {};
    const bool workspace = !workspaceId.isEmpty();
    address += tunnel_texts::tunnelPath;
    address += workspace ? QStringLiteral("?workspaceId=") : QStringLiteral("?computerId=");
    address += QString::fromLatin1(QUrl::toPercentEncoding(workspace ? workspaceId : computerId));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    if (url.scheme() != QLatin1String("wss") && !isLoopbackHost(url.host()))
        return {};
    return url;
}

bool isHttpToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    for (const char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !extra.contains(c))
            return false;
    }
    return true;
}

bool isHeaderValue(const QByteArray &value)
{
    // A line break would end the header early and let the sender write headers of its own.
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

TunnelHeaders filterRequestHeaders(const TunnelHeaders &headers)
{
    static const QSet<QByteArray> dropped = {"accept-encoding",
                                             "connection",
                                             "content-length",
                                             "forwarded",
                                             "host",
                                             "keep-alive",
                                             "proxy-authenticate",
                                             "proxy-authorization",
                                             "te",
                                             "trailers",
                                             "transfer-encoding",
                                             "upgrade",
                                             "x-forwarded-host"};
    TunnelHeaders kept;
    for (const auto &header : headers) {
        const QByteArray lower = header.first.toLower();
        if (dropped.contains(lower) || lower.startsWith("sec-websocket-"))
            continue;
        if (!isHttpToken(header.first) || !isHeaderValue(header.second))
            continue;
        kept.append(header);
    }
    return kept;
}

bool shouldForwardResponseHeader(const QByteArray &name)
{
    static const QSet<QByteArray> dropped = {"connection", "content-encoding",   "content-length",
                                             "keep-alive", "proxy-authenticate", "proxy-authorization",
                                             "te",         "trailers",           "transfer-encoding",
                                             "upgrade"};
    return !dropped.contains(name.toLower());
}

QUrl agentUrl(const QString &scheme, quint16 port, const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QUrl url(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port) + path);
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1") || url.port() != port || !url.userInfo().isEmpty())
        return {};
    return url;
}

platform::OrderedJson httpResponseMessage(const QString &id, int status, const TunnelHeaders &headers,
                                          const QByteArray &body)
{
    auto message = platform::OrderedJson::object();
    message.insert(QStringLiteral("type"), "http_response");
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("status"), status);
    auto headerObject = platform::OrderedJson::object();
    for (const auto &header : headers)
        headerObject.insert(QString::fromUtf8(header.first), QString::fromUtf8(header.second));
    message.insert(QStringLiteral("headers"), headerObject);
    message.insert(QStringLiteral("body"),
                   body.isEmpty() ? platform::OrderedJson()
                                  : platform::OrderedJson(QString::fromLatin1(body.toBase64())));
    message.insert(QStringLiteral("end"), true);
    return message;
}

platform::OrderedJson wsOpenMessage(const QString &id)
{
    auto message = platform::OrderedJson::object();
    message.insert(QStringLiteral("type"), "ws_open");
    message.insert(QStringLiteral("id"), id);
    return message;
}

platform::OrderedJson wsFrameMessage(const QString &id, bool binary, const QByteArray &payload)
{
    auto message = platform::OrderedJson::object();
    message.insert(QStringLiteral("type"), "ws_frame");
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("opcode"), binary ? "binary" : "text");
    message.insert(QStringLiteral("payload"), QString::fromLatin1(payload.toBase64()));
    return message;
}

platform::OrderedJson wsCloseMessage(const QString &id, const std::optional<QString> &reason)
{
    auto message = platform::OrderedJson::object();
    message.insert(QStringLiteral("type"), "ws_close");
    message.insert(QStringLiteral("id"), id);
    if (reason)
        message.insert(QStringLiteral("reason"), *reason);
    return message;
}

platform::OrderedJson pongMessage()
{
    auto message = platform::OrderedJson::object();
    message.insert(QStringLiteral("type"), "pong");
    return message;
}

} // namespace remote
