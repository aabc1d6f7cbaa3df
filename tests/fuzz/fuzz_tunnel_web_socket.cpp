// The tunnel's WebSocket client against a server that writes whatever it likes: the answer
// to the opening handshake and every frame after it. A small reader of the RFC's frames says
// what the client must do with those bytes, and reads back what it wrote: only masked whole
// frames, a pong for every ping answered with its payload and in the order of the pings, the
// messages it delivered, a close when one is due (with the server's code, or the code of the
// fault it found) and nothing after that close; no open without the answer to its own key.
//
// Input: one byte for the size of the pieces the server writes (0: all at once; each piece is
// read before the next is written), then the server's bytes, in which every "@A" stands for
// the accept value of the client's key.
#include "fuzz_check.h"
#include "remote/tunnel/tunnel_web_socket.h"
#include "web_socket_reference.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>

using remote::TunnelWebSocket;
namespace ref = web_socket_reference;

namespace {

constexpr qint64 kMaxMessageBytes = 1024;
// Where the client gives up on an answer without its end.
constexpr qsizetype kMaxAnswerBytes = 16 * 1024 + 4;
constexpr qint64 kRunLimitMs = 5000;

QString shown(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.left(400).toPercentEncoding(" :/"));
}

QByteArray acceptFor(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

qint64 unreadInKernel(QAbstractSocket *socket)
{
    int pending = 0;
    if (!socket || socket->socketDescriptor() < 0 || ::ioctl(int(socket->socketDescriptor()), FIONREAD, &pending) != 0)
        return 0;
    return pending;
}

struct Run
{
    QTcpSocket *peer = nullptr;
    QByteArray request;
    QByteArray written; // by the client after its request
    bool requestDone = false;
    bool peerGone = false;

    int opened = 0;
    QList<std::pair<int, QByteArray>> delivered;
    QList<std::pair<int, QString>> closes;
    QStringList failures;
};

void take(Run &run)
{
    const QByteArray bytes = run.peer->readAll();
    if (run.requestDone) {
        run.written += bytes;
        return;
    }
    run.request += bytes;
    const qsizetype end = run.request.indexOf("\r\n\r\n");
    if (end >= 0) {
        run.written = run.request.mid(end + 4);
        run.request.truncate(end + 4);
        run.requestDone = true;
    }
}

bool finished(const Run &run)
{
    return (!run.closes.isEmpty() || !run.failures.isEmpty()) && (!run.peer || run.peerGone);
}

// Polls rather than waits: some of what `done` looks at (the kernel's queues) sends no event.
template <typename Done>
void spin(const QElapsedTimer &clock, Done done, const QByteArray &input)
{
    while (!done()) {
        FUZZ_CHECK(clock.elapsed() < kRunLimitMs, QStringLiteral("the run does not end: ") + shown(input));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Everything written so far reached the client (which may leave bytes it will not read in its
// buffer, as after a fault), and everything it answered was read here.
bool settled(Run &run, TunnelWebSocket &client)
{
    auto *clientSocket = client.findChild<QTcpSocket *>();
    return run.peer && run.peer->bytesToWrite() == 0 && client.queuedBytes() == 0 &&
        unreadInKernel(clientSocket) == 0 && unreadInKernel(run.peer) == 0 && run.peer->bytesAvailable() == 0;
}

void waitSettled(Run &run, TunnelWebSocket &client, const QElapsedTimer &clock, const QByteArray &input)
{
    int quiet = 0;
    spin(
        clock,
        [&] {
            if (finished(run) || run.peerGone)
                return true;
            quiet = settled(run, client) ? quiet + 1 : 0;
            return quiet >= 3;
        },
        input);
}

enum class Answer { accepted, refused, either };

// Section 4.1: only a 101 answer that carries the accept value of this client's key opens the
// connection. A plain, strict answer must open it; a lenient reading of a looser one may.
Answer judgeAnswer(const QByteArray &stream, const QByteArray &accept, qsizetype *frameStart)
{
    const qsizetype end = stream.indexOf("\r\n\r\n");
    if (end < 0 || end + 4 > kMaxAnswerBytes)
        return Answer::refused;
    *frameStart = end + 4;
    const QByteArray head = stream.left(end);
    const QList<QByteArray> lines = head.split('\n');
    if (!lines.first().contains("101") || !head.contains(accept))
        return Answer::refused;
    int upgrades = 0, accepts = 0;
    bool connectionUpgrade = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                return Answer::either;
            line.chop(1);
        }
        if (line.contains('\r') || line.contains('\0'))
            return Answer::either;
        if (i == 0) {
            if (!line.startsWith("HTTP/1.1 101") || (line.size() > 12 && line.at(12) != ' '))
                return Answer::either;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t')
            return Answer::either;
        const QByteArray name = line.left(colon).toLower();
        if (name.contains(' ') || name.contains('\t'))
            return Answer::either;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade") {
            ++upgrades;
            if (value.toLower() != "websocket")
                return Answer::either;
        } else if (name == "sec-websocket-accept") {
            ++accepts;
            if (value != accept)
                return Answer::either;
        } else if (name == "connection") {
            for (const QByteArray &token : value.split(','))
                connectionUpgrade = connectionUpgrade || token.trimmed().toLower() == "upgrade";
        } else if (name == "sec-websocket-extensions" || name == "sec-websocket-protocol") {
            // Section 4.1: neither was asked for.
            return Answer::either;
        }
    }
    return upgrades == 1 && accepts == 1 && connectionUpgrade ? Answer::accepted : Answer::either;
}

void checkRequest(const Run &run, const QByteArray &input)
{
    FUZZ_CHECK(run.requestDone && run.request.startsWith("GET /fuzz HTTP/1.1\r\n"), shown(run.request));
    FUZZ_CHECK(QByteArray::fromBase64(headerValue(run.request, "Sec-WebSocket-Key")).size() == 16, shown(input));
    FUZZ_CHECK(headerValue(run.request, "Sec-WebSocket-Version") == "13", shown(input));
}

// What the client wrote after its request, read as frames.
struct Written
{
    QList<QByteArray> pongs;
    QList<std::pair<int, QByteArray>> messages;
    std::optional<int> closeCode;
    bool pongAfterMessage = false;
};

Written readWritten(const QByteArray &bytes, const QByteArray &input)
{
    Written out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const std::optional<ref::Frame> frame = ref::frameAt(bytes, at);
        FUZZ_CHECK(frame.has_value(), QStringLiteral("the client wrote part of a frame: ") + shown(input));
        // Section 5.1: every client frame is masked; 5.2: the fewest length bytes; each
        // message of the client is one frame.
        FUZZ_CHECK(frame->masked && frame->fin && frame->reserved == 0 && frame->minimalLength,
                   QStringLiteral("frame head %1 at %2: ").arg(int(uchar(bytes[at]))).arg(at) + shown(input));
        FUZZ_CHECK(!out.closeCode, QStringLiteral("the client wrote after its close: ") + shown(input));
        at += frame->headSize + qsizetype(frame->length);
        switch (frame->opcode) {
        case ref::pong:
            out.pongs.append(frame->payload);
            break;
        case ref::text:
        case ref::binary:
            out.messages.append({frame->opcode, frame->payload});
            break;
        case ref::close:
            FUZZ_CHECK(frame->payload.size() >= 2 && ref::isUtf8(frame->payload.mid(2)), shown(input));
            out.closeCode = (uchar(frame->payload[0]) << 8) | uchar(frame->payload[1]);
            break;
        default:
            FUZZ_CHECK(false, QStringLiteral("the client sent opcode %1: ").arg(frame->opcode) + shown(input));
        }
    }
    return out;
}

void checkConversation(const Run &run, const ref::ServerStream &expected, const QByteArray &input);

void runOnce(const QByteArray &input)
{
    static QTcpServer *server = [] {
        auto *s = new QTcpServer;
        s->listen(QHostAddress::LocalHost, 0);
        return s;
    }();
    const int piece = input.isEmpty() ? 0 : uchar(input[0]);
    const QByteArray script = input.mid(1);

    Run run;
    TunnelWebSocket::Options options;
    options.maxIncomingMessageBytes = kMaxMessageBytes;
    options.openTimeout = std::chrono::milliseconds(kRunLimitMs * 2);
    options.closeTimeout = std::chrono::milliseconds(kRunLimitMs * 2);
    auto client = std::make_unique<TunnelWebSocket>(options);
    QObject::connect(client.get(), &TunnelWebSocket::opened, [&] { ++run.opened; });
    QObject::connect(client.get(), &TunnelWebSocket::textMessageReceived, [&](const QByteArray &text) {
        run.delivered.append({ref::text, text});
        client->sendText({text, {}, {}});
    });
    QObject::connect(client.get(), &TunnelWebSocket::binaryMessageReceived, [&](const QByteArray &bytes) {
        run.delivered.append({ref::binary, bytes});
        client->sendBinary(bytes);
    });
    QObject::connect(client.get(), &TunnelWebSocket::closed, [&](int code, const QString &reason) {
        run.closes.append({code, reason});
    });
    QObject::connect(client.get(), &TunnelWebSocket::failed, [&](const QString &error) { run.failures.append(error); });

    QElapsedTimer clock;
    clock.start();
    client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/fuzz").arg(server->serverPort())));
    spin(
        clock, [&] { return server->hasPendingConnections(); }, input);
    run.peer = server->nextPendingConnection();
    QObject::connect(run.peer, &QTcpSocket::readyRead, [&] { take(run); });
    QObject::connect(run.peer, &QTcpSocket::disconnected, [&] {
        take(run);
        run.peerGone = true;
    });
    QObject::connect(run.peer, &QTcpSocket::errorOccurred, [&] {
        take(run);
        run.peerGone = run.peerGone || run.peer->state() != QAbstractSocket::ConnectedState;
    });
    // The request may have been read before the slot above was there.
    spin(
        clock,
        [&] {
            take(run);
            return run.requestDone || run.peerGone;
        },
        input);
    checkRequest(run, input);

    const QByteArray accept = acceptFor(headerValue(run.request, "Sec-WebSocket-Key"));
    QByteArray stream = script;
    stream.replace("@A", accept);
    qsizetype frameStart = -1;
    const Answer answer = judgeAnswer(stream, accept, &frameStart);
    ref::ServerStream expected;
    if (answer != Answer::refused) {
        expected = ref::readServerStream(stream, frameStart, kMaxMessageBytes);
        // Past its close the server sends nothing (section 5.5.1), and the client ends the
        // connection once it has answered.
        if (expected.serverClosed)
            stream.truncate(expected.serverCloseEnd);
    }

    for (qsizetype at = 0; at < stream.size() && !run.peerGone;) {
        const qsizetype size = piece == 0 ? stream.size() : piece;
        run.peer->write(stream.mid(at, size));
        at += size;
        waitSettled(run, *client, clock, input);
    }
    waitSettled(run, *client, clock, input);
    // The server stops writing; what the client still has to say, it can.
    if (!run.peerGone && run.peer->socketDescriptor() >= 0)
        ::shutdown(int(run.peer->socketDescriptor()), SHUT_WR);
    spin(
        clock, [&] { return finished(run); }, input);

    FUZZ_CHECK(run.closes.size() + run.failures.size() == 1,
               QStringLiteral("%1 closes, %2 failures: ").arg(run.closes.size()).arg(run.failures.size()) +
                   shown(input));
    if (answer == Answer::refused)
        FUZZ_CHECK(run.opened == 0, QStringLiteral("opened on a wrong answer: ") + shown(input));
    if (answer == Answer::accepted)
        FUZZ_CHECK(run.opened == 1, QStringLiteral("refused a sound answer: ") + shown(input));
    if (run.opened == 0)
        FUZZ_CHECK(run.written.isEmpty() && run.delivered.isEmpty() && run.failures.size() == 1,
                   QStringLiteral("frames without an open: ") + shown(input));
    else
        checkConversation(run, expected, input);
    QObject::disconnect(run.peer, nullptr, nullptr, nullptr);
    client.reset();
    delete run.peer;
}

void checkConversation(const Run &run, const ref::ServerStream &expected, const QByteArray &input)
{

    const Written written = readWritten(run.written, input);
    FUZZ_CHECK(written.pongs == expected.pings,
               QStringLiteral("%1 pongs for %2 pings: ").arg(written.pongs.size()).arg(expected.pings.size()) +
                   shown(input));
    FUZZ_CHECK(run.delivered == expected.messages,
               QStringLiteral("%1 messages delivered of %2: ").arg(run.delivered.size()).arg(expected.messages.size()) +
                   shown(input));
    // Each delivered message was answered; a close may drop the answers not yet begun.
    FUZZ_CHECK(written.messages.size() <= run.delivered.size() &&
                   written.messages == run.delivered.first(written.messages.size()) &&
                   (expected.clientCloseCode || written.messages.size() == run.delivered.size()),
               QStringLiteral("answers: ") + shown(input));
    FUZZ_CHECK(written.closeCode == expected.clientCloseCode,
               QStringLiteral("close %1, due %2: ")
                       .arg(written.closeCode.value_or(-1))
                       .arg(expected.clientCloseCode.value_or(-1)) +
                   shown(input));
    if (expected.serverClosed) {
        FUZZ_CHECK(run.closes.size() == 1 && run.closes.first().first == expected.serverCode &&
                       run.closes.first().second == QString::fromUtf8(expected.serverReason),
                   shown(input));
    } else if (expected.clientCloseCode) {
        FUZZ_CHECK(run.closes.size() == 1 && run.closes.first().first == *expected.clientCloseCode, shown(input));
    } else {
        // An end without a close handshake is a failure.
        FUZZ_CHECK(run.failures.size() == 1, shown(input));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int count = 1;
    static char *arguments[] = {(*argv)[0], nullptr};
    (void)argc;
    new QCoreApplication(count, arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Longer inputs say nothing that shorter ones do not, and cost a connection's time.
    if (size > 4096)
        return 0;
    runOnce(fuzzInput(data, size));
    return 0;
}
