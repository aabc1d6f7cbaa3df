#include "remote/tunnel/tunnel_protocol.h"

#include "remote/tunnel/tunnel_names.h"

#include <QHostAddress>
#include <QStringView>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace remote {

int utf8SequenceLength(const char *at, const char *end)
{
    const auto *p = reinterpret_cast<const uchar *>(at);
    const auto *stop = reinterpret_cast<const uchar *>(end);
    const uchar c = *p;
    int more = 0;
    uchar low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        more = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        more = 2;
        if (c == 0xe0)
            low = 0xa0;
        else if (c == 0xed)
            high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        more = 3;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (stop - p <= more || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k <= more; ++k)
        if (p[k] < 0x80 || p[k] > 0xbf)
            return 0;
    return more + 1;
}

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

namespace {

// Where the text of the top-level "body" and "payload" strings lies in a message, so that the
// JSON tree is built without them. Finding them needs only a light scan: the tree parse of the
// rest decides whether the message is valid JSON, and the spans are checked on their own.
struct LargeStrings
{
    // The string tokens cut out, quotes included, in order; each is valid JSON text.
    QList<QPair<qsizetype, qsizetype>> cut;
    // The content (without quotes) of the last "body" and "payload" string values.
    std::optional<QPair<qsizetype, qsizetype>> body;
    std::optional<QPair<qsizetype, qsizetype>> payload;
    bool valid = true; // false: a cut string is no JSON string, so the message is none
};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string token that begins at `at` (just past its closing quote), or -1.
qsizetype stringEnd(const QByteArray &text, qsizetype at, bool *escaped)
{
    *escaped = false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            return i + 1;
        if (c == '\\') {
            *escaped = true;
            ++i;
        }
    }
    return -1;
}

// The end of the value that begins at `at`, or -1 when the scan cannot tell.
qsizetype valueEnd(const QByteArray &text, qsizetype at)
{
    if (at >= text.size())
        return -1;
    bool escaped = false;
    if (text[at] == '"')
        return stringEnd(text, at, &escaped);
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = stringEnd(text, i, &escaped);
            if (i < 0)
                return -1;
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || isJsonSpace(c))) {
            return i;
        }
    }
    return depth == 0 ? text.size() : -1;
}

// RFC 3629 UTF-8 without control characters: what a JSON string may hold unescaped.
bool isPlainJsonStringText(const char *begin, const char *end)
{
    const char *p = begin;
    while (p < end) {
        const auto c = static_cast<uchar>(*p);
        if (c < 0x80) {
            if (c < 0x20)
                return false;
            ++p;
            continue;
        }
        const int length = utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

LargeStrings findLargeStrings(const QByteArray &text)
{
    LargeStrings found;
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && isJsonSpace(text[i]))
            ++i;
    };
    skipSpace();
    if (i >= text.size() || text[i] != '{')
        return {};
    ++i;
    while (true) {
        skipSpace();
        if (i >= text.size() || text[i] != '"')
            break; // the end of the object, or something the tree parse will judge
        bool escaped = false;
        const qsizetype keyEnd = stringEnd(text, i, &escaped);
        if (keyEnd < 0 || escaped)
            return {}; // an escaped key could spell "body": leave it all to the tree
        const QByteArrayView key(text.constData() + i + 1, keyEnd - i - 2);
        i = keyEnd;
        skipSpace();
        if (i >= text.size() || text[i] != ':')
            return {};
        ++i;
        skipSpace();
        const qsizetype start = i;
        const qsizetype end = valueEnd(text, start);
        if (end < 0)
            return {};
        const bool large = key == "body" || key == "payload";
        if (large) {
            auto &slot = key == "body" ? found.body : found.payload;
            slot.reset();
            bool stringEscaped = false;
            if (text[start] == '"' && stringEnd(text, start, &stringEscaped) == end && !stringEscaped) {
                found.cut.append({start, end});
                slot = QPair<qsizetype, qsizetype>(start + 1, end - 1);
                if (!isPlainJsonStringText(text.constData() + start + 1, text.constData() + end - 1))
                    found.valid = false;
            }
        }
        i = end;
        skipSpace();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        break;
    }
    return found;
}

QByteArray fromBase64Span(const QByteArray &text, const std::optional<QPair<qsizetype, qsizetype>> &span,
                          const platform::OrderedJson &value)
{
    if (!value.isString())
        return {};
    if (span)
        return QByteArray::fromBase64(
            QByteArray::fromRawData(text.constData() + span->first, span->second - span->first));
    return QByteArray::fromBase64(value.toString().toLatin1());
}

} // namespace

namespace {

// The reading of the common message without a tree: a flat object whose keys and values are
// strings without escapes, "headers" an object of such strings, every known key at most once.
// Such a text holds nothing a tree would read differently, so the message is the tree's; any
// other text is left to the tree (`flat` false).
struct FlatReading
{
    bool flat = false;
    std::optional<TunnelMessage> message;
};

struct Span
{
    qsizetype at = -1;
    qsizetype size = 0;
    bool isSet() const { return at >= 0; }
};

class FlatScanner
{
public:
    explicit FlatScanner(const QByteArray &text)
        : m_text(text.constData())
        , m_size(text.size())
    {
    }

    void skipSpace()
    {
        while (m_at < m_size && isJsonSpace(m_text[m_at]))
            ++m_at;
    }
    bool take(char c)
    {
        skipSpace();
        if (m_at >= m_size || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    bool peek(char c)
    {
        skipSpace();
        return m_at < m_size && m_text[m_at] == c;
    }
    bool atEnd()
    {
        skipSpace();
        return m_at == m_size;
    }
    // A string token without escapes whose content may stand in JSON unescaped.
    bool plainString(Span *span)
    {
        if (!take('"'))
            return false;
        const char *begin = m_text + m_at;
        const char *end = m_text + m_size;
        const char *p = begin;
        while (p < end && *p != '"' && *p != '\\')
            ++p;
        if (p == end || *p != '"' || !isPlainJsonStringText(begin, p))
            return false;
        span->at = m_at;
        span->size = p - begin;
        m_at += span->size + 1;
        return true;
    }
    QByteArrayView view(const Span &span) const { return QByteArrayView(m_text + span.at, span.size); }

private:
    const char *m_text;
    qsizetype m_size;
    qsizetype m_at = 0;
};

FlatReading readFlat(const QByteArray &utf8)
{
    enum Key { type, id, method, path, headers, body, opcode, payload, keyCount };
    static constexpr QByteArrayView names[keyCount] = {"type",    "id",   "method", "path",
                                                       "headers", "body", "opcode", "payload"};
    FlatReading notFlat;
    FlatScanner scan(utf8);
    Span values[keyCount];
    bool headersSeen = false;
    QVarLengthArray<QPair<Span, Span>, 16> headerSpans;
    if (!scan.take('{') || scan.peek('}'))
        return notFlat;
    do {
        Span key;
        if (!scan.plainString(&key) || !scan.take(':'))
            return notFlat;
        const QByteArrayView name = scan.view(key);
        int known = 0;
        while (known < keyCount && (names[known].size() != name.size() || name != names[known]))
            ++known;
        if (known == headers) {
            if (headersSeen || !scan.take('{'))
                return notFlat;
            headersSeen = true;
            if (!scan.peek('}')) {
                do {
                    Span headerName, headerValue;
                    if (!scan.plainString(&headerName) || !scan.take(':') || !scan.plainString(&headerValue))
                        return notFlat;
                    for (const auto &kept : headerSpans)
                        if (scan.view(kept.first) == scan.view(headerName))
                            return notFlat; // which one counts is the tree's to say
                    headerSpans.append({headerName, headerValue});
                } while (scan.take(','));
            }
            if (!scan.take('}'))
                return notFlat;
            continue;
        }
        Span value;
        if (!scan.plainString(&value))
            return notFlat;
        if (known < keyCount) {
            if (values[known].isSet())
                return notFlat;
            values[known] = value;
        }
    } while (scan.take(','));
    if (!scan.take('}') || !scan.atEnd())
        return notFlat;

    FlatReading reading;
    reading.flat = true;
    const auto text = [&](Key key) { return scan.view(values[key]); };
    TunnelMessage message;
    const QByteArrayView kind = values[type].isSet() ? text(type) : QByteArrayView();
    if (kind == "ping") {
        message.kind = TunnelMessage::Kind::ping;
        reading.message = std::move(message);
        return reading;
    }
    if (kind == "http")
        message.kind = TunnelMessage::Kind::http;
    else if (kind == "ws_connect")
        message.kind = TunnelMessage::Kind::wsConnect;
    else if (kind == "ws_frame")
        message.kind = TunnelMessage::Kind::wsFrame;
    else if (kind == "ws_close")
        message.kind = TunnelMessage::Kind::wsClose;
    else
        return reading;
    if (values[id].isSet())
        message.id = QString::fromUtf8(text(id));
    if (values[method].isSet()) {
        QByteArray upper = text(method).toByteArray();
        for (char &c : upper) {
            if (uchar(c) >= 0x80)
                return notFlat; // upper case beyond ASCII is the tree's way
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        }
        message.method = std::move(upper);
    }
    if (!isHttpToken(message.method))
        return reading;
    if (values[path].isSet())
        message.path = QString::fromUtf8(text(path));
    message.headers.reserve(headerSpans.size());
    for (const auto &[name, value] : headerSpans)
        message.headers.append({scan.view(name).toByteArray(), scan.view(value).toByteArray()});
    if (values[body].isSet())
        message.body =
            QByteArray::fromBase64(QByteArray::fromRawData(utf8.constData() + values[body].at, values[body].size));
    if (values[opcode].isSet())
        message.binary = text(opcode) != "text";
    if (values[payload].isSet())
        message.payload = QByteArray::fromBase64(
            QByteArray::fromRawData(utf8.constData() + values[payload].at, values[payload].size));
    reading.message = std::move(message);
    return reading;
}

} // namespace

std::optional<TunnelMessage> decodeTunnelMessage(const QByteArray &utf8)
{
    FlatReading flat = readFlat(utf8);
    if (flat.flat)
        return std::move(flat.message);
    return decodeTunnelMessageByTree(utf8);
}

std::optional<TunnelMessage> decodeTunnelMessageByTree(const QByteArray &utf8)
{
    const LargeStrings large = findLargeStrings(utf8);
    if (!large.valid)
        return std::nullopt;
    QByteArray rest;
    if (!large.cut.isEmpty()) {
        // The tree sees an empty string in each cut place; the text stays where it was.
        qsizetype size = utf8.size();
        for (const auto &cut : large.cut)
            size -= cut.second - cut.first - 2;
        rest.reserve(size);
        qsizetype from = 0;
        for (const auto &cut : large.cut) {
            rest.append(utf8.constData() + from, cut.first - from);
            rest.append("\"\"");
            from = cut.second;
        }
        rest.append(utf8.constData() + from, utf8.size() - from);
    }
    const auto parsed = platform::OrderedJson::parse(large.cut.isEmpty() ? utf8 : rest);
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
    message.body = fromBase64Span(utf8, large.body, json.value(QStringLiteral("body")));
    message.binary = stringOr(json, QStringLiteral("opcode"), QStringLiteral("binary")) != QLatin1String("text");
    message.payload = fromBase64Span(utf8, large.payload, json.value(QStringLiteral("payload")));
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
    address += tunnel_names::tunnelPath;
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
    static constexpr std::string_view extra("!#$%&'*+-.^_`|~");
    return std::all_of(text.cbegin(), text.cend(), [](char c) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return alnum || extra.find(c) != std::string_view::npos;
    });
}

bool isHeaderValue(const QByteArray &value)
{
    // A line break would end the header early and let the sender write headers of its own.
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

namespace {

// Whether the field name is one of `names` (lower case), in any letter case; compared in place
// rather than through a lowered copy, which cost an allocation per field of every request.
template <size_t N>
bool isAnyOf(const QByteArray &name, const QByteArrayView (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names), [&](QByteArrayView known) {
        return known.size() == name.size() && name.compare(known, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

bool isForwardedRequestHeader(const QByteArray &name, const QByteArray &value)
{
    static constexpr QByteArrayView dropped[] = {"accept-encoding",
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
    constexpr QByteArrayView webSocketPrefix = "sec-websocket-";
    const bool webSocketField = name.size() >= webSocketPrefix.size() &&
        QByteArrayView(name).first(webSocketPrefix.size()).compare(webSocketPrefix, Qt::CaseInsensitive) == 0;
    if (webSocketField || isAnyOf(name, dropped))
        return false;
    return isHttpToken(name) && isHeaderValue(value);
}

TunnelHeaders filterRequestHeaders(const TunnelHeaders &headers)
{
    TunnelHeaders kept;
    kept.reserve(headers.size());
    for (const auto &header : headers) {
        if (isForwardedRequestHeader(header.first, header.second))
            kept.append(header);
    }
    return kept;
}

bool shouldForwardResponseHeader(const QByteArray &name)
{
    static constexpr QByteArrayView dropped[] = {"connection", "content-encoding",   "content-length",
                                                 "keep-alive", "proxy-authenticate", "proxy-authorization",
                                                 "te",         "trailers",           "transfer-encoding",
                                                 "upgrade"};
    return !isAnyOf(name, dropped);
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

QByteArray agentTarget(quint16 port, const QString &path)
{
    // Most paths hold only characters that the URL keeps as they are, and the first "/" ends
    // the authority: their target is the path itself, without parsing a URL for it.
    const bool plain = path.startsWith(QLatin1Char('/')) && std::all_of(path.begin(), path.end(), [](QChar c) {
                           const char16_t u = c.unicode();
                           return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                               u == '/' || u == '-' || u == '.' || u == '_' || u == '~' || u == '?' || u == '=' ||
                               u == '&' || u == ',' || u == ';' || u == ':' || u == '@' || u == '+';
                       });
    if (plain)
        return path.toLatin1();
    const QUrl url = agentUrl(QStringLiteral("http"), port, path);
    if (url.isEmpty())
        return {};
    return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The escaped form's length, for the reservation.
qsizetype escapedLength(const QByteArray &utf8)
{
    qsizetype length = 2;
    for (const char c : utf8) {
        const uchar u = uchar(c);
        if (u == '"' || u == '\\' || u == '\b' || u == '\f' || u == '\n' || u == '\r' || u == '\t')
            length += 2;
        else if (u < 0x20)
            length += 6;
        else
            length += 1;
    }
    return length;
}

// Writes JSON text as UTF-8.
class WireText
{
public:
    // Written into a buffer of the expected size through a pointer: QByteArray's appends cost
    // more per call than the few bytes most of them add.
    explicit WireText(qsizetype size)
        : m_text(size, Qt::Uninitialized)
    {
    }

    void ascii(const char *text) { raw(text, qsizetype(std::strlen(text))); }

    void number(int value)
    {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        raw(digits, end - digits);
    }

    // A JSON string as the JSON adapter writes it: quote, backslash and control characters
    // escaped (short forms where JSON has them), everything else as it is. Runs between escapes
    // are copied whole: a character at a time cost more than the rest of a small answer.
    void string(const QByteArray &utf8)
    {
        static constexpr char hex[] = "0123456789abcdef";
        raw("\"", 1);
        const char *run = utf8.cbegin();
        for (const char *p = run; p != utf8.cend(); ++p) {
            const char c = *p;
            if (c != '"' && c != '\\' && uchar(c) >= 0x20)
                continue;
            raw(run, p - run);
            run = p + 1;
            switch (c) {
            case '"':
                raw("\\\"", 2);
                break;
            case '\\':
                raw("\\\\", 2);
                break;
            case '\b':
                raw("\\b", 2);
                break;
            case '\f':
                raw("\\f", 2);
                break;
            case '\n':
                raw("\\n", 2);
                break;
            case '\r':
                raw("\\r", 2);
                break;
            case '\t':
                raw("\\t", 2);
                break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', hex[uchar(c) >> 4], hex[uchar(c) & 0xf]};
                raw(escape, sizeof escape);
            }
            }
        }
        raw(run, utf8.cend() - run);
        raw("\"", 1);
    }
    void string(const QString &text) { string(text.toUtf8()); }

    QByteArray take()
    {
        m_text.truncate(m_size);
        return std::move(m_text);
    }

private:
    void raw(const char *bytes, qsizetype size)
    {
        if (m_size + size > m_text.size())
            m_text.resize(std::max(m_size + size, 2 * m_text.size()));
        std::memcpy(m_text.data() + m_size, bytes, size_t(size));
        m_size += size;
    }

    QByteArray m_text;
    qsizetype m_size = 0;
};

bool isAscii(const QByteArray &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return uchar(c) < 0x80; });
}

// The bytes as decoding them as UTF-8 and encoding them again gives them back.
QByteArray asTheAdapterReads(const QByteArray &bytes)
{
    return isAscii(bytes) ? bytes : QString::fromUtf8(bytes).toUtf8();
}

WireMessage whole(QByteArray text)
{
    WireMessage message;
    message.head = std::move(text);
    return message;
}

} // namespace

qsizetype base64Length(qsizetype bytes)
{
    return (bytes + 2) / 3 * 4;
}

namespace {

// Every twelve bits of input as their two base64 characters: a group of three bytes becomes two
// look-ups instead of four, which halves the cost of encoding the bodies of small answers.
struct Base64Pairs
{
    char pairs[4096][2];
};

constexpr Base64Pairs makeBase64Pairs()
{
    Base64Pairs table{};
    for (int i = 0; i < 4096; ++i) {
        table.pairs[i][0] = kBase64Alphabet[i >> 6];
        table.pairs[i][1] = kBase64Alphabet[i & 0x3f];
    }
    return table;
}

constexpr Base64Pairs kBase64Pairs = makeBase64Pairs();

} // namespace

void writeBase64(const char *bytes, qsizetype size, char *out)
{
    const auto *in = reinterpret_cast<const uchar *>(bytes);
    const qsizetype whole = size / 3 * 3;
    qsizetype i = 0;
    // Six bytes at a time out of one eight-byte load, while two more are there to be read.
    for (; i + 8 <= size; i += 6) {
        const quint64 word = qFromBigEndian<quint64>(in + i);
        std::memcpy(out, kBase64Pairs.pairs[(word >> 52) & 0xfff], 2);
        std::memcpy(out + 2, kBase64Pairs.pairs[(word >> 40) & 0xfff], 2);
        std::memcpy(out + 4, kBase64Pairs.pairs[(word >> 28) & 0xfff], 2);
        std::memcpy(out + 6, kBase64Pairs.pairs[(word >> 16) & 0xfff], 2);
        out += 8;
    }
    for (; i < whole; i += 3) {
        const uint triple = (uint(in[i]) << 16) | (uint(in[i + 1]) << 8) | in[i + 2];
        std::memcpy(out, kBase64Pairs.pairs[triple >> 12], 2);
        std::memcpy(out + 2, kBase64Pairs.pairs[triple & 0xfff], 2);
        out += 4;
    }
    const qsizetype rest = size - whole;
    if (rest > 0) {
        const uint triple = (uint(in[i]) << 16) | (rest == 2 ? uint(in[i + 1]) << 8 : 0u);
        *out++ = kBase64Alphabet[(triple >> 18) & 0x3f];
        *out++ = kBase64Alphabet[(triple >> 12) & 0x3f];
        *out++ = rest == 2 ? kBase64Alphabet[(triple >> 6) & 0x3f] : '=';
        *out++ = '=';
    }
}

qsizetype WireMessage::size() const
{
    return head.size() + (base64Of.isEmpty() ? 0 : base64Length(base64Of.size())) + tail.size();
}

char *WireMessage::writeTo(char *out) const
{
    out = std::copy(head.cbegin(), head.cend(), out);
    if (!base64Of.isEmpty()) {
        writeBase64(base64Of.constData(), base64Of.size(), out);
        out += base64Length(base64Of.size());
    }
    return std::copy(tail.cbegin(), tail.cend(), out);
}

QByteArray WireMessage::toUtf8() const
{
    QByteArray text(size(), Qt::Uninitialized);
    writeTo(text.data());
    return text;
}

WireMessage httpResponseMessage(const QString &id, int status, const TunnelHeaders &headers, const QByteArray &body)
{
    // A name given twice keeps its first place and its last value, as in a JSON object.
    QList<QPair<QByteArray, QByteArray>> fields;
    fields.reserve(headers.size());
    for (const auto &header : headers) {
        // Through QString, so that bytes that are no UTF-8 are written as the adapter would;
        // ASCII, which nearly every field is, reads back the same.
        const QByteArray name = asTheAdapterReads(header.first);
        const QByteArray value = asTheAdapterReads(header.second);
        auto same = std::find_if(fields.begin(), fields.end(), [&](const auto &field) { return field.first == name; });
        if (same != fields.end())
            same->second = value;
        else
            fields.append({name, value});
    }
    const QByteArray idText = id.toUtf8();
    qsizetype size = 96 + escapedLength(idText);
    for (const auto &field : fields)
        size += escapedLength(field.first) + escapedLength(field.second) + 2;
    WireText text(size);
    text.ascii(R"({"type":"http_response","id":)");
    text.string(idText);
    text.ascii(R"(,"status":)");
    text.number(status);
    text.ascii(R"(,"headers":{)");
    bool first = true;
    for (const auto &field : fields) {
        if (!first)
            text.ascii(",");
        first = false;
        text.string(field.first);
        text.ascii(":");
        text.string(field.second);
    }
    WireMessage message;
    if (body.isEmpty()) {
        text.ascii(R"(},"body":null,"end":true})");
        message.head = text.take();
        return message;
    }
    text.ascii(R"(},"body":")");
    message.head = text.take();
    message.base64Of = body;
    message.tail = QByteArrayLiteral(R"(","end":true})");
    return message;
}

WireMessage wsOpenMessage(const QString &id)
{
    const QByteArray idText = id.toUtf8();
    WireText text(32 + escapedLength(idText));
    text.ascii(R"({"type":"ws_open","id":)");
    text.string(idText);
    text.ascii("}");
    return whole(text.take());
}

WireMessage wsFrameMessage(const QString &id, bool binary, const QByteArray &payload)
{
    const QByteArray idText = id.toUtf8();
    WireText text(64 + escapedLength(idText));
    text.ascii(R"({"type":"ws_frame","id":)");
    text.string(idText);
    text.ascii(binary ? R"(,"opcode":"binary","payload":")" : R"(,"opcode":"text","payload":")");
    WireMessage message;
    message.head = text.take();
    message.base64Of = payload;
    message.tail = QByteArrayLiteral(R"("})");
    return message;
}

WireMessage wsCloseMessage(const QString &id, const std::optional<QString> &reason)
{
    const QByteArray idText = id.toUtf8();
    const QByteArray reasonText = reason ? reason->toUtf8() : QByteArray();
    WireText text(48 + escapedLength(idText) + escapedLength(reasonText));
    text.ascii(R"({"type":"ws_close","id":)");
    text.string(idText);
    if (reason) {
        text.ascii(R"(,"reason":)");
        text.string(reasonText);
    }
    text.ascii("}");
    return whole(text.take());
}

WireMessage pongMessage()
{
    return whole(R"({"type":"pong"})");
}

} // namespace remote
