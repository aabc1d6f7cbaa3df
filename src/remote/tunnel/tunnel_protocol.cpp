#include "remote/tunnel/tunnel_protocol.h"

#include "remote/tunnel/tunnel_texts.h"

#include <QHostAddress>
#include <QStringView>

#include <QSet>
#include <algorithm>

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

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

qsizetype base64Length(qsizetype bytes)
{
    return (bytes + 2) / 3 * 4;
}

// The escaped form's length, for the reservation.
qsizetype escapedLength(QStringView text)
{
    qsizetype length = 2;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\' || u == u'\b' || u == u'\f' || u == u'\n' || u == u'\r' || u == u'\t')
            length += 2;
        else if (u < 0x20)
            length += 6;
        else
            length += 1;
    }
    return length;
}

// Writes JSON text straight into one string whose size is known in advance.
class WireText
{
public:
    explicit WireText(qsizetype size) { m_text.reserve(size); }

    void ascii(QLatin1StringView text) { m_text.append(text); }

    void number(int value) { m_text.append(QString::number(value)); }

    // A JSON string as the JSON adapter writes it: quote, backslash and control characters
    // escaped (short forms where JSON has them), everything else as it is.
    void string(QStringView text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        m_text.append(QLatin1Char('"'));
        for (const QChar c : text) {
            switch (c.unicode()) {
            case u'"':
                m_text.append(QLatin1StringView("\\\""));
                break;
            case u'\\':
                m_text.append(QLatin1StringView("\\\\"));
                break;
            case u'\b':
                m_text.append(QLatin1StringView("\\b"));
                break;
            case u'\f':
                m_text.append(QLatin1StringView("\\f"));
                break;
            case u'\n':
                m_text.append(QLatin1StringView("\\n"));
                break;
            case u'\r':
                m_text.append(QLatin1StringView("\\r"));
                break;
            case u'\t':
                m_text.append(QLatin1StringView("\\t"));
                break;
            default:
                if (c.unicode() < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', hex[c.unicode() >> 4], hex[c.unicode() & 0xf]};
                    m_text.append(QLatin1StringView(escape, sizeof escape));
                } else {
                    m_text.append(c);
                }
            }
        }
        m_text.append(QLatin1Char('"'));
    }

    // The bytes in base64 (with padding), quoted, written in place.
    void base64(const QByteArray &bytes)
    {
        m_text.append(QLatin1Char('"'));
        const qsizetype start = m_text.size();
        m_text.resize(start + base64Length(bytes.size()));
        QChar *out = m_text.data() + start;
        const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
        const qsizetype whole = bytes.size() / 3 * 3;
        qsizetype i = 0;
        for (; i < whole; i += 3) {
            const uint triple = (uint(in[i]) << 16) | (uint(in[i + 1]) << 8) | in[i + 2];
            *out++ = QLatin1Char(kBase64Alphabet[(triple >> 18) & 0x3f]);
            *out++ = QLatin1Char(kBase64Alphabet[(triple >> 12) & 0x3f]);
            *out++ = QLatin1Char(kBase64Alphabet[(triple >> 6) & 0x3f]);
            *out++ = QLatin1Char(kBase64Alphabet[triple & 0x3f]);
        }
        const qsizetype rest = bytes.size() - whole;
        if (rest > 0) {
            const uint triple = (uint(in[i]) << 16) | (rest == 2 ? uint(in[i + 1]) << 8 : 0u);
            *out++ = QLatin1Char(kBase64Alphabet[(triple >> 18) & 0x3f]);
            *out++ = QLatin1Char(kBase64Alphabet[(triple >> 12) & 0x3f]);
            *out++ = rest == 2 ? QLatin1Char(kBase64Alphabet[(triple >> 6) & 0x3f]) : QLatin1Char('=');
            *out++ = QLatin1Char('=');
        }
        m_text.append(QLatin1Char('"'));
    }

    QString take() { return std::move(m_text); }

private:
    QString m_text;
};

} // namespace

QString httpResponseMessage(const QString &id, int status, const TunnelHeaders &headers, const QByteArray &body)
{
    // A name given twice keeps its first place and its last value, as in a JSON object.
    QList<QPair<QString, QString>> fields;
    for (const auto &header : headers) {
        const QString name = QString::fromUtf8(header.first);
        const QString value = QString::fromUtf8(header.second);
        auto same = std::find_if(fields.begin(), fields.end(), [&](const auto &field) { return field.first == name; });
        if (same != fields.end())
            same->second = value;
        else
            fields.append({name, value});
    }
    qsizetype size = 96 + escapedLength(id) + (body.isEmpty() ? 4 : base64Length(body.size()) + 2);
    for (const auto &field : fields)
        size += escapedLength(field.first) + escapedLength(field.second) + 2;
    WireText text(size);
    text.ascii(QLatin1StringView(R"({"type":"http_response","id":)"));
    text.string(id);
    text.ascii(QLatin1StringView(R"(,"status":)"));
    text.number(status);
    text.ascii(QLatin1StringView(R"(,"headers":{)"));
    bool first = true;
    for (const auto &field : fields) {
        if (!first)
            text.ascii(QLatin1StringView(","));
        first = false;
        text.string(field.first);
        text.ascii(QLatin1StringView(":"));
        text.string(field.second);
    }
    text.ascii(QLatin1StringView(R"(},"body":)"));
    if (body.isEmpty())
        text.ascii(QLatin1StringView("null"));
    else
        text.base64(body);
    text.ascii(QLatin1StringView(R"(,"end":true})"));
    return text.take();
}

QString wsOpenMessage(const QString &id)
{
    WireText text(32 + escapedLength(id));
    text.ascii(QLatin1StringView(R"({"type":"ws_open","id":)"));
    text.string(id);
    text.ascii(QLatin1StringView("}"));
    return text.take();
}

QString wsFrameMessage(const QString &id, bool binary, const QByteArray &payload)
{
    WireText text(64 + escapedLength(id) + base64Length(payload.size()));
    text.ascii(QLatin1StringView(R"({"type":"ws_frame","id":)"));
    text.string(id);
    text.ascii(binary ? QLatin1StringView(R"(,"opcode":"binary","payload":)")
                      : QLatin1StringView(R"(,"opcode":"text","payload":)"));
    text.base64(payload);
    text.ascii(QLatin1StringView("}"));
    return text.take();
}

QString wsCloseMessage(const QString &id, const std::optional<QString> &reason)
{
    WireText text(48 + escapedLength(id) + (reason ? escapedLength(*reason) : 0));
    text.ascii(QLatin1StringView(R"({"type":"ws_close","id":)"));
    text.string(id);
    if (reason) {
        text.ascii(QLatin1StringView(R"(,"reason":)"));
        text.string(*reason);
    }
    text.ascii(QLatin1StringView("}"));
    return text.take();
}

QString pongMessage()
{
    return QStringLiteral(R"({"type":"pong"})");
}

QByteArray fromBase64Text(QStringView text)
{
    // Qt's decoder skips characters outside the alphabet, so pieces decode alone to the same
    // bytes only when every piece is whole groups of four alphabet characters. Text that is
    // anything else goes through in one piece.
    constexpr qsizetype piece = 4 * 64 * 1024;
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/';
    };
    qsizetype plainEnd = 0;
    while (plainEnd < text.size() && plain(text[plainEnd]))
        ++plainEnd;
    const qsizetype wholeGroups = plainEnd / 4 * 4;
    if (text.size() <= piece || wholeGroups < piece)
        return QByteArray::fromBase64(text.toLatin1());
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    qsizetype at = 0;
    for (; at + piece <= wholeGroups; at += piece)
        bytes.append(QByteArray::fromBase64(text.mid(at, piece).toLatin1()));
    bytes.append(QByteArray::fromBase64(text.mid(at).toLatin1()));
    return bytes;
}

} // namespace remote
