// Every text message of the backend goes through decodeTunnelMessage before the tunnel acts
// on it. Whatever the backend sends, a decoded message must name the type it was sent as, and
// what the tunnel builds from it must stay on the agent's fixed address, keep the filtered
// headers out and encode back to JSON that parses; the body and payload, read without the
// tree, must decode as the tree's strings do; a message read without any tree must be the one
// the tree reads.
#include "fuzz_check.h"
#include "platform/ordered_json.h"
#include "remote/tunnel/tunnel_protocol.h"

#include <cstdint>

using platform::OrderedJson;
using remote::TunnelMessage;

namespace {

constexpr quint16 kAgentPort = 9400;

QString shown(const QByteArray &input)
{
    return QString::fromLatin1(input.left(600).toPercentEncoding(" {}[]:,\"/=?&"));
}

QString typeName(TunnelMessage::Kind kind)
{
    switch (kind) {
    case TunnelMessage::Kind::http:
        return QStringLiteral("http");
    case TunnelMessage::Kind::wsConnect:
        return QStringLiteral("ws_connect");
    case TunnelMessage::Kind::wsFrame:
        return QStringLiteral("ws_frame");
    case TunnelMessage::Kind::wsClose:
        return QStringLiteral("ws_close");
    case TunnelMessage::Kind::ping:
        return QStringLiteral("ping");
    }
    return {};
}

void checkAgentUrl(const QString &scheme, const TunnelMessage &message, const QByteArray &input)
{
    const QUrl url = remote::agentUrl(scheme, kAgentPort, message.path);
    if (url.isEmpty()) {
        FUZZ_CHECK(scheme != QLatin1String("http") || remote::agentTarget(kAgentPort, message.path).isEmpty(),
                   message.path + QStringLiteral(": ") + shown(input));
        return;
    }
    // A replayed path must not reach another host, port or account on the way.
    FUZZ_CHECK(message.path.startsWith(u'/'), message.path + QStringLiteral(": ") + shown(input));
    FUZZ_CHECK(url.scheme() == scheme && url.host() == QLatin1String("127.0.0.1") && url.port() == kAgentPort &&
                   url.userInfo().isEmpty(),
               url.toString() + QStringLiteral(": ") + shown(input));
    // What the network layer sends is the encoded form: it must name the same authority.
    const QUrl sent(QString::fromLatin1(url.toEncoded()), QUrl::StrictMode);
    FUZZ_CHECK(sent.host() == QLatin1String("127.0.0.1") && sent.port() == kAgentPort,
               QString::fromLatin1(url.toEncoded()) + QStringLiteral(": ") + shown(input));
    // The replay's target, taken without a URL where it can be, is the URL's.
    if (scheme == QLatin1String("http"))
        FUZZ_CHECK(remote::agentTarget(kAgentPort, message.path) ==
                       url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment),
                   message.path + QStringLiteral(": ") + shown(input));
}

void checkHeaders(const TunnelMessage &message, const QByteArray &input)
{
    for (const auto &header : remote::filterRequestHeaders(message.headers)) {
        const QByteArray lower = header.first.toLower();
        FUZZ_CHECK(lower != "host" && lower != "content-length" && lower != "transfer-encoding" &&
                       lower != "connection" && lower != "upgrade" && lower != "x-forwarded-host" &&
                       !lower.startsWith("sec-websocket-"),
                   QString::fromLatin1(header.first) + QStringLiteral(": ") + shown(input));
    }
}

// The body and payload are read out of the text without the tree; they must be what the tree's
// strings decode to.
void checkLargeStrings(const TunnelMessage &message, const OrderedJson &parsed, const QByteArray &input)
{
    if (message.kind == TunnelMessage::Kind::ping)
        return;
    const std::pair<QString, const QByteArray *> fields[] = {{QStringLiteral("body"), &message.body},
                                                             {QStringLiteral("payload"), &message.payload}};
    for (const auto &[key, decoded] : fields) {
        const OrderedJson value = parsed.value(key);
        const QByteArray expected =
            value.isString() ? QByteArray::fromBase64(value.toString().toLatin1()) : QByteArray();
        FUZZ_CHECK(*decoded == expected, key + QStringLiteral(": ") + shown(input));
    }
}

void checkAnswersEncode(const TunnelMessage &message, const QByteArray &input)
{
    const remote::WireMessage answers[] = {
        remote::httpResponseMessage(message.id, 200, remote::filterRequestHeaders(message.headers), message.body),
        remote::wsFrameMessage(message.id, message.binary, message.payload), remote::wsOpenMessage(message.id),
        remote::wsCloseMessage(message.id, message.path)};
    for (const remote::WireMessage &wire : answers) {
        const QByteArray answer = wire.toUtf8();
        FUZZ_CHECK(answer.size() == wire.size(), shown(input));
        const auto parsed = OrderedJson::parse(answer);
        FUZZ_CHECK(parsed && parsed->isObject() && parsed->value(QStringLiteral("id")).toString() == message.id,
                   QString::fromUtf8(answer.left(300)) + QStringLiteral(": ") + shown(input));
        // Written as the JSON adapter writes the same object.
        FUZZ_CHECK(parsed->toCompact() == answer,
                   QString::fromUtf8(answer.left(300)) + QStringLiteral(": ") + shown(input));
    }
    const auto frame = OrderedJson::parse(remote::wsFrameMessage(message.id, message.binary, message.payload).toUtf8());
    FUZZ_CHECK(QByteArray::fromBase64(frame->value(QStringLiteral("payload")).toString().toLatin1()) == message.payload,
               shown(input));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzInput(data, size);
    const auto message = remote::decodeTunnelMessage(input);
    const auto parsed = OrderedJson::parse(input);
    // The common message is read without the tree; it must mean what the tree reads.
    const auto byTree = remote::decodeTunnelMessageByTree(input);
    FUZZ_CHECK(bool(message) == bool(byTree), shown(input));
    if (message)
        FUZZ_CHECK(message->kind == byTree->kind && message->id == byTree->id && message->method == byTree->method &&
                       message->path == byTree->path && message->headers == byTree->headers &&
                       message->body == byTree->body && message->binary == byTree->binary &&
                       message->payload == byTree->payload,
                   shown(input));
    if (!message) {
        // Only what is no object, names no known type or carries a method that is no HTTP token
        // is ignored.
        if (parsed && parsed->isObject()) {
            const OrderedJson method = parsed->value(QStringLiteral("method"));
            if (method.isString() && !remote::isHttpToken(method.toString().toUpper().toUtf8()))
                return 0;
            const QString type = parsed->value(QStringLiteral("type")).toString();
            FUZZ_CHECK(type != QLatin1String("http") && type != QLatin1String("ws_connect") &&
                           type != QLatin1String("ws_frame") && type != QLatin1String("ws_close") &&
                           type != QLatin1String("ping"),
                       shown(input));
        }
        return 0;
    }
    FUZZ_CHECK(parsed && parsed->isObject(), shown(input));
    FUZZ_CHECK(parsed->value(QStringLiteral("type")).toString() == typeName(message->kind), shown(input));
    // The method goes into the request line as it is: upper-cased, and without a byte that
    // could end the line.
    FUZZ_CHECK(message->method == message->method.toUpper(), shown(input));
    FUZZ_CHECK(remote::isHttpToken(message->method), shown(input));

    checkAgentUrl(QStringLiteral("http"), *message, input);
    checkAgentUrl(QStringLiteral("ws"), *message, input);
    checkHeaders(*message, input);
    checkLargeStrings(*message, *parsed, input);
    checkAnswersEncode(*message, input);
    return 0;
}
