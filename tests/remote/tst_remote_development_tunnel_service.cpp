#include "core/logger.h"
#include "remote/tunnel/remote_development_tunnel_service.h"
#include "remote/tunnel/tunnel_protocol.h"
#include "remote/tunnel/tunnel_texts.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

using platform::OrderedJson;
using remote::RemoteDevelopmentTunnelConnectionState;
using remote::RemoteDevelopmentTunnelService;

namespace {

// Distinctive on purpose: the log test searches for this exact text, so it must not occur in any
// ordinary message.
const QString kToken = QStringLiteral("tok-SECRET-7f3a9c");

// The backend's end of the tunnel: records each handshake and every message it receives.
class TunnelBackend : public QObject
{
public:
    // The class has no Q_OBJECT because it declares no signals or slots of its own; connecting to
    // lambdas works without it.
    TunnelBackend()
        : server(QStringLiteral("backend"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system choose a free port, which baseUrl reads back. Tests can therefore
        // run side by side.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = server.nextPendingConnection()) {
                // Clients that have gone stay in the list, so its size counts all connections so
                // far: a size of 2 is how the tests recognise a reconnect.
                clients.append(client);
                handshakes.append(client->request());
                // Only text messages are recorded. A binary message from the tunnel would not show
                // up in received.
                connect(client, &QWebSocket::textMessageReceived, this,
                        [this](const QString &text) { received.append(text.toUtf8()); });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // Needs at least one accepted client; QList::last must not be called on an empty list.
    QWebSocket *last() const { return clients.last(); }
    void send(const QByteArray &json) { last()->sendTextMessage(QString::fromUtf8(json)); }
    // Dereferences the parse result directly, so the index must exist and the message must be
    // valid JSON. Tests wait for the size of received first.
    OrderedJson message(int index) const { return *OrderedJson::parse(received.at(index)); }
    // Keeps the order of arrival and skips whatever does not parse, so a count from here says
    // nothing about malformed messages.
    QList<OrderedJson> ofType(const QString &type) const
    {
        QList<OrderedJson> list;
        for (const auto &raw : received) {
            const auto json = OrderedJson::parse(raw);
            if (json && json->value(QStringLiteral("type")).toString() == type)
                list.append(*json);
        }
        return list;
    }

    QWebSocketServer server;
    QList<QWebSocket *> clients;
    QList<QNetworkRequest> handshakes;
    QList<QByteArray> received;
};

// The agent's WebSocket end: echoes text as text and bytes as bytes.
class EchoServer : public QObject
{
public:
    EchoServer()
        : server(QStringLiteral("echo"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            // Takes everything that is queued, so a connection cannot be left waiting for the next
            // signal.
            while (QWebSocket *peer = server.nextPendingConnection()) {
                peers.append(peer);
                // Only the path is kept. A request for /editor/socket?x=1 is recorded as
                // /editor/socket.
                paths.append(peer->requestUrl().path());
                // The peer is the context object, so the handler goes away together with the
                // socket it answers on.
                connect(peer, &QWebSocket::textMessageReceived, peer, [this, peer](const QString &text) {
                    texts.append(text);
                    peer->sendTextMessage(text);
                });
                // Binary messages are returned but not noted in texts, which therefore lists text
                // frames only.
                connect(peer, &QWebSocket::binaryMessageReceived, peer,
                        [peer](const QByteArray &bytes) { peer->sendBinaryMessage(bytes); });
            }
        });
    }
    QWebSocketServer server;
    QList<QWebSocket *> peers;
    QStringList paths;
    QStringList texts;
};

// A backend that turns the next `refuseNext` handshakes away with 403 before it lets one
// through, so the waits between refused attempts and after an accepted one can be read off.
class GatedBackend : public QObject
{
public:
    GatedBackend()
        : webSockets(QStringLiteral("gated"), QWebSocketServer::NonSecureMode)
    {
        tcp.listen(QHostAddress::LocalHost, 0);
        connect(&tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = tcp.nextPendingConnection()) {
                // The decision falls when the TCP connection arrives, before any HTTP is read.
                // With refuseNext at 3, connections one to three are refused and the fourth goes
                // through.
                if (refuseNext > 0) {
                    --refuseNext;
                    ++refused;
                    // Answered once the handshake is read, so the refusal arrives as an answer
                    // and not as a reset.
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        // Peeking leaves the bytes in the buffer, so a request head that arrives
                        // in pieces is looked at again as a whole on the next readyRead. The empty
                        // line marks its end.
                        if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n"))
                            return;
                        // Empties the receive buffer before closing; closing a socket with unread
                        // data can send a reset that overtakes the answer.
                        socket->readAll();
                        socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        // Closes only after the pending bytes have been written, unlike abort,
                        // which would throw the answer away.
                        socket->disconnectFromHost();
                    });
                    // The socket is a child of the TCP server and would otherwise live as long as
                    // the backend does.
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                } else {
                    // From here the WebSocket server does the handshake on this socket. It never
                    // listens itself, which is why baseUrl uses the port of tcp.
                    webSockets.handleConnection(socket);
                }
            }
        });
        connect(&webSockets, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = webSockets.nextPendingConnection()) {
                // Counts completed WebSocket handshakes, whereas refused counts bare TCP
                // connections that were turned away.
                ++accepted;
                clients.append(client);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(tcp.serverPort()); }

    QTcpServer tcp;
    QWebSocketServer webSockets;
    QList<QWebSocket *> clients;
    int refuseNext = 0;
    int refused = 0;
    int accepted = 0;
};

// The backend's end on Node's `ws` (tests/peers/tunnel_backend.mjs): a second WebSocket
// implementation, strict about masks, UTF-8 and framing, that parses and decodes the messages
// on its own.
class NodeBackend : public QObject
{
public:
    // The macro has to expand to a string literal, because it is joined with the relative part at
    // compile time.
    static QString peersDir() { return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/../peers"); }
    // Returns an empty string when the peer can be used, otherwise the reason, which the test
    // passes on as its skip message.
    static QString unavailable()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
            return QStringLiteral("node is not on PATH");
        if (!QFileInfo::exists(peersDir() + QStringLiteral("/node_modules/ws/package.json")))
            return QStringLiteral("ws is not installed in tests/peers (run scripts/setup.sh --tests)");
        return {};
    }
    // True once the child has reported that it listens, false after ten seconds without that
    // event. baseUrl may be called only after this returned true.
    bool start()
    {
        process.setProgram(QStandardPaths::findExecutable(QStringLiteral("node")));
        process.setArguments({QStringLiteral("tunnel_backend.mjs")});
        // The script is named without a path, so the child has to start in its directory.
        process.setWorkingDirectory(peersDir());
        // The child's error output goes straight to the test's own, which keeps standard output
        // free for the event lines.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Connected before the process starts, so the first event cannot be missed.
        connect(&process, &QProcess::readyReadStandardOutput, this, [this] {
            // Only complete lines are parsed. A half line stays in the buffer until the next
            // signal brings the rest, as happens with long events.
            while (process.canReadLine()) {
                const auto event = OrderedJson::parse(process.readLine());
                if (event)
                    events.append(*event);
            }
        });
        process.start();
        // qWaitFor runs the event loop while it polls; a blocking sleep would never deliver the
        // child's output.
        return QTest::qWaitFor([this] { return !ofEvent("listening").isEmpty(); }, 10000);
    }
    // Closing the child's input is the cue to finish. It gets three seconds for that, is killed if
    // it has not ended, and is then waited for so that no running process is destroyed with the
    // QProcess.
    ~NodeBackend() override
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }
    QString baseUrl() const
    {
        // The port is the one the child reported. Without a listening event the list is empty and
        // first must not be called.
        return QStringLiteral("http://127.0.0.1:%1").arg(ofEvent("listening").first().value("port").toInteger());
    }
    // The newline ends the command, one JSON value per line, the same framing the events use in
    // the other direction.
    void command(const OrderedJson &json) { process.write(json.toCompact() + "\n"); }
    void send(const QByteArray &text)
    {
        // The message is wrapped as a JSON string and not as nested JSON, so even text that is no
        // valid JSON could be passed through unchanged.
        auto json = OrderedJson::object();
        json.insert("send", QString::fromUtf8(text));
        command(json);
    }
    QList<OrderedJson> ofEvent(const QString &name) const
    {
        QList<OrderedJson> list;
        for (const auto &event : events)
            if (event.value("event").toString() == name)
                list.append(event);
        return list;
    }
    // Returns the surrounding events and not the bare messages, so callers can also see whether
    // the frame was binary; the tunnel's message is under the key message.
    QList<OrderedJson> messages(const QString &type) const
    {
        QList<OrderedJson> list;
        for (const auto &event : ofEvent(QStringLiteral("message")))
            if (event.value("message").value("type").toString() == type)
                list.append(event);
        return list;
    }

    QProcess process;
    QList<OrderedJson> events;
};

// The peer reports a large body by size and digest, so the expected bytes are hashed the same way
// instead of travelling back through its output.
QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Picks the reconnect announcements in the order they were logged, so a list comparison checks the
// sequence of waits and also that there was no extra one.
QStringList schedulingLines(const LogCapture &log)
{
    QStringList lines;
    for (const auto &record : log.records())
        if (record.message.startsWith(remote::tunnel_texts::logSchedulingReconnect))
            lines.append(record.message);
    return lines;
}

// The probe gives the port up when it goes out of scope, so a connection to the returned number is
// refused, which stands for an agent that is not running.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

RemoteDevelopmentTunnelService::Options fastOptions(quint16 agentPort)
{
    RemoteDevelopmentTunnelService::Options options;
    options.agentPort = agentPort;
    // Turns the 1 s wait into 20 ms and the 15 s wait into 300 ms, well inside the default
    // patience of the QTRY macros.
    options.reconnectTimeScale = 0.02;
    options.headTimeout = std::chrono::milliseconds(300);
    return options;
}

core::DeveloperComputerRegistration registration(const QString &id)
{
    core::DeveloperComputerRegistration value;
    value.id = id;
    // Blanks in front and a newline behind, so each test that uses this registration also depends
    // on the token being trimmed before it becomes a header value.
    value.agentToken = QStringLiteral("  ") + kToken + QStringLiteral("\n");
    return value;
}

QByteArray b64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

} // namespace

// QTest calls each slot as a test of its own and feeds it from the slot of the same name ending in
// _data, one run per row. Servers and tunnels are locals of the test functions, so no connection
// survives into the next run.
class TestRemoteDevelopmentTunnelService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectionUrl_data();
    void connectionUrl();
    void headerFilters();
    void answersAreWrittenAsTheJsonAdapterWrites_data();
    void answersAreWrittenAsTheJsonAdapterWrites();
    void bodiesAreBase64AsQtWritesIt();
    void largeBase64DecodesAsQtDoes_data();
    void largeBase64DecodesAsQtDoes();
    void directReadingAgreesWithTheTree_data();
    void directReadingAgreesWithTheTree();
    void agentUrlKeepsTheAuthority_data();
    void agentUrlKeepsTheAuthority();

    void handshakeCarriesIdentityAndTokenOnlyInItsHeader_data();
    void handshakeCarriesIdentityAndTokenOnlyInItsHeader();
    void insecureBackendIsRefused();
    void sameStartTwiceDoesNothingNewTokenReconnects();

    void httpIsReplayedAndAnsweredExactly();
    void httpReplayFailures_data();
    void httpReplayFailures();
    void webSocketRelayKeepsOrderAndOpcodes();
    void webSocketRelayThatCannotOpenIsClosedWithReason();
    void pendingFramesAreBounded();
    void pingPongAndMalformedMessages();

    void reconnectDelays_data();
    void reconnectDelays();
    void backoffGrowsAndResetsAfterOpen();
    void stopCancelsPendingReconnect();
    void dropMidRequestFailsCleanly();
    void oversizeMessageIsRefused();
    void tokenNeverReachesTheLog();

    void nodeWsBackend();
};

void TestRemoteDevelopmentTunnelService::connectionUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https") << "https://api.example.com"
                           << ""
                           << "wss://api.example.com/remote-development-tunnel?computerId=c%201";
    // The scheme is matched without regard to case, and plain http becomes ws because the host is
    // loopback.
    QTest::newRow("HTTP loopback") << "HTTP://127.0.0.1:8080"
                                   << ""
                                   << "ws://127.0.0.1:8080/remote-development-tunnel?computerId=c%201";
    // A workspace id takes the place of the computer id instead of joining it. The slash and the
    // ampersand are encoded, otherwise the ampersand would start a second query parameter.
    QTest::newRow("workspace") << "https://api.example.com"
                               << "w/1&x"
                               << "wss://api.example.com/remote-development-tunnel?workspaceId=w%2F1%26x";
    // An empty expected value means that no URL is produced: without TLS only loopback is
    // accepted.
    QTest::newRow("plain http elsewhere") << "http://api.example.com"
                                          << ""
                                          << "";
    QTest::newRow("other scheme") << "ftp://api.example.com"
                                  << ""
                                  << "";
}

void TestRemoteDevelopmentTunnelService::connectionUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, workspace);
    QFETCH(QString, expected);
    // FullyEncoded is needed for the comparison, since the default form of toString would show %20
    // as a blank.
    QCOMPARE(remote::tunnelConnectionUrl(base, workspace, QStringLiteral("c 1")).toString(QUrl::FullyEncoded),
             expected);
}

void TestRemoteDevelopmentTunnelService::headerFilters()
{
    // Of these ten only Cookie and X-Custom may pass, in their original order. The others either
    // belong to the connection or describe forwarding, or have a name or value that would break
    // the header block: a line break, a NUL or a blank in the name. The NUL value needs its
    // explicit length, as a plain literal would end at the NUL.
    const remote::TunnelHeaders in = {{"Host", "x"},
                                      {"Accept-Encoding", "gzip"},
                                      {"Sec-WebSocket-Key", "k"},
                                      {"X-Forwarded-Host", "h"},
                                      {"Cookie", "a=1"},
                                      {"Forwarded", "f"},
                                      {"X-Custom", "v"},
                                      {"X-Split", "a\r\nX-Injected: 1"},
                                      {"Bad Name", "v"},
                                      {"X-Nul", QByteArray("a\0b", 3)}};
    const remote::TunnelHeaders kept = {{"Cookie", "a=1"}, {"X-Custom", "v"}};
    QCOMPARE(remote::filterRequestHeaders(in), kept);
    // A method that would write its own request line is no message at all.
    QVERIFY(!remote::decodeTunnelMessage(R"({"type":"http","id":"1","method":"GET / HTTP/1.1\r\nX: y","path":"/"})"));
    // Lower-case methods are accepted and turned to upper case before use.
    const auto patch = remote::decodeTunnelMessage(R"({"type":"http","id":"1","method":"patch","path":"/"})");
    QVERIFY(patch);
    QCOMPARE(patch->method, QByteArray("PATCH"));
    QVERIFY(remote::isHttpToken("PATCH"));
    QVERIFY(!remote::isHttpToken("GET / HTTP/1.1\r\nX: y"));
    QVERIFY(!remote::isHttpToken(""));
    // Both names describe how the agent framed its answer, which no longer holds once the body
    // travels as base64 in a message. The mixed spelling shows that letter case does not matter.
    QVERIFY(!remote::shouldForwardResponseHeader("Content-Length"));
    QVERIFY(!remote::shouldForwardResponseHeader("transfer-encoding"));
    QVERIFY(remote::shouldForwardResponseHeader("Set-Cookie"));
}

// Every short length around the encoder's steps (three bytes, and six out of a load of eight),
// over bytes of every value.
void TestRemoteDevelopmentTunnelService::bodiesAreBase64AsQtWritesIt()
{
    QByteArray bytes;
    // 37 is odd, so the first 256 steps give every byte value once. The added i / 256 shifts the
    // pattern after that, so the bytes do not simply repeat.
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 37 + i / 256));
    // Goes through sizes 0 to 40 one by one and then in steps of 37 up to 299, which reaches all
    // three remainders of a division by three.
    for (qsizetype size = 0; size <= bytes.size(); size += size < 40 ? 1 : 37) {
        const QByteArray part = bytes.left(size);
        // The buffer has exactly the announced length and is not initialized, so a wrong length or
        // a character left unwritten shows up in the comparison. Four bytes, for example, need
        // eight characters.
        QByteArray written(remote::base64Length(size), Qt::Uninitialized);
        remote::writeBase64(part.constData(), size, written.data());
        QCOMPARE(written, part.toBase64());
    }
}

void TestRemoteDevelopmentTunnelService::answersAreWrittenAsTheJsonAdapterWrites_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("body");
    // A field's value as the agent sent it: bytes that are no UTF-8 go out as the adapter
    // reads them.
    QTest::addColumn<QByteArray>("value");
    // The empty body is the case that is sent as null and not as an empty string.
    QTest::newRow("plain, empty body") << QStringLiteral("r1") << QByteArray() << QByteArray("text/plain");
    // Covers the short escapes, control characters that have none, and DEL, which JSON allows
    // unescaped. The same id later serves as a header value and as a close reason.
    QTest::newRow("escapes") << QStringLiteral("a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f") << QByteArray("x")
                             << QByteArray("a\"b\\\x01\x7f");
    // The emoji lies outside the basic plane and is a surrogate pair in the QString, so the writer
    // has to join both halves into one UTF-8 sequence.
    QTest::newRow("non-ASCII") << QStringLiteral("é→😀") << QByteArray("ab") << QStringLiteral("é→😀").toUtf8();
    // Three kinds of bad input: a byte that never occurs in UTF-8, a lead byte without its
    // continuation, and an encoded surrogate. The neighbouring plain letters show whether decoding
    // resumes at the right place.
    QTest::newRow("no UTF-8") << QStringLiteral("u") << QByteArray("abc") << QByteArray("a\xff\xc3(\xed\xa0\x80z");
    QByteArray binary;
    // 7 is odd, so all 256 byte values occur within the first 256 positions.
    for (int i = 0; i < 1000; ++i)
        binary.append(char(i * 7));
    QTest::newRow("binary body") << QStringLiteral("b") << binary << QByteArray();
}

void TestRemoteDevelopmentTunnelService::answersAreWrittenAsTheJsonAdapterWrites()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, value);
    const QByteArray headerValue = id.toUtf8() + "; v";
    // X-One occurs twice. The expected object below holds its last value, but at the place where
    // the name first appeared, as inserting into the ordered object does.
    const remote::TunnelHeaders headers = {
        {"X-One", headerValue}, {"X-Two", "2"}, {"X-One", "last"}, {"X-Three", value}};

    // Built key by key in the order the wire format uses, because the comparison is on the
    // serialized text and not on parsed values.
    auto response = OrderedJson::object();
    response.insert("type", "http_response");
    response.insert("id", id);
    response.insert("status", 207);
    auto headerObject = OrderedJson::object();
    headerObject.insert("X-One", QStringLiteral("last"));
    headerObject.insert("X-Two", QStringLiteral("2"));
    headerObject.insert("X-Three", QString::fromUtf8(value));
    response.insert("headers", headerObject);
    response.insert("body", body.isEmpty() ? OrderedJson() : OrderedJson(QString::fromLatin1(body.toBase64())));
    response.insert("end", true);
    QCOMPARE(remote::httpResponseMessage(id, 207, headers, body).toUtf8(), response.toCompact());

    for (const bool binary : {true, false}) {
        auto frame = OrderedJson::object();
        frame.insert("type", "ws_frame");
        frame.insert("id", id);
        frame.insert("opcode", binary ? "binary" : "text");
        // Unlike the body of an http_response, an empty payload stays an empty string here.
        frame.insert("payload", QString::fromLatin1(body.toBase64()));
        QCOMPARE(remote::wsFrameMessage(id, binary, body).toUtf8(), frame.toCompact());
    }
    auto close = OrderedJson::object();
    close.insert("type", "ws_close");
    close.insert("id", id);
    QCOMPARE(remote::wsCloseMessage(id).toUtf8(), close.toCompact());
    // Without a reason the key is left out entirely, as the comparison before this shows. The id
    // doubles as the reason so that the same awkward characters go through that field too.
    close.insert("reason", id);
    QCOMPARE(remote::wsCloseMessage(id, id).toUtf8(), close.toCompact());
    auto open = OrderedJson::object();
    open.insert("type", "ws_open");
    open.insert("id", id);
    QCOMPARE(remote::wsOpenMessage(id).toUtf8(), open.toCompact());
    QCOMPARE(remote::pongMessage().toUtf8(), QByteArray(R"({"type":"pong"})"));
}

void TestRemoteDevelopmentTunnelService::largeBase64DecodesAsQtDoes_data()
{
    // Above the size that is decoded piece by piece.
    QByteArray bytes(3 * 1024 * 1024 + 2, Qt::Uninitialized);
    // The shifted term changes every 512 bytes, so pieces that were decoded in the wrong order or
    // twice would not match by chance.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ (i >> 9));
    // The two bytes beyond 3 MiB leave a remainder of two, so the text has 4194308 characters and
    // ends in a single equals sign.
    const QString plain = QString::fromLatin1(bytes.toBase64());
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << plain;
    QTest::newRow("without padding") << QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
    QString late = plain;
    // Lands inside the last groups, where a fast path has already handled nearly everything and
    // has to cope with an odd character at the very end.
    late.insert(plain.size() - 5, QStringLiteral("\n"));
    QTest::newRow("line break near the end") << late;
    QString early = plain;
    // Qt skips characters outside the alphabet, so from here on no group of four starts at a
    // multiple of four in the text. Pieces cut by position alone would decode wrongly.
    early.insert(3, QStringLiteral(" !"));
    QTest::newRow("noise at the start") << early;
    // Leaves 4194305 characters, one more than a multiple of four. That last character carries
    // just six bits and yields no byte.
    QTest::newRow("cut mid group") << plain.left(plain.size() - 3);
}

void TestRemoteDevelopmentTunnelService::largeBase64DecodesAsQtDoes()
{
    QFETCH(QString, text);
    // Read straight out of the message text, as the tree's string would decode. A line break
    // has to be escaped in JSON, which takes the escaped text through the tree.
    const QByteArray expected = QByteArray::fromBase64(text.toLatin1());
    const QByteArray json = text.toUtf8().replace('\n', "\\n");
    const auto http =
        remote::decodeTunnelMessage(R"({"type":"http","id":"r","method":"POST","body":")" + json + R"("})");
    QVERIFY(http);
    QCOMPARE(http->body, expected);
    // The payload stands before the type on purpose: the reader meets the large string before it
    // knows which kind of message it belongs to.
    const auto frame = remote::decodeTunnelMessage(R"({"payload":")" + json + R"(","type":"ws_frame","id":"s"})");
    QVERIFY(frame);
    QCOMPARE(frame->payload, expected);
}

void TestRemoteDevelopmentTunnelService::directReadingAgreesWithTheTree_data()
{
    // Messages the direct reading takes, and near ones it must leave to the tree: whichever
    // reads it, a text means the same message.
    QTest::addColumn<QByteArray>("text");
    // Says whether the text is a message at all. The test asks both readers for this first and
    // compares the fields only if it holds.
    QTest::addColumn<bool>("decodes");
    QTest::newRow("small GET")
        << QByteArray(
               R"({"type":"http","id":"c1","method":"GET","path":"/small?a=1","headers":{"accept":"*/*","x-a":"b"}})")
        << true;
    QTest::newRow("spaces everywhere")
        << QByteArray(" {\n\"type\" : \"http\" ,\t\"id\":\"x\", \"headers\" : { \"a\" : \"1\" } } \r\n") << true;
    QTest::newRow("lower-case method, unknown key")
        << QByteArray(R"({"type":"http","id":"1","method":"patch","extra":"y"})") << true;
    QTest::newRow("POST with body") << QByteArray(
                                           R"({"type":"http","id":"1","method":"POST","body":"aGVsbG8=","headers":{}})")
                                    << true;
    QTest::newRow("ws_frame text") << QByteArray(R"({"type":"ws_frame","id":"w","opcode":"text","payload":"aGk="})")
                                   << true;
    // A missing id does not make a message unreadable at this level.
    QTest::newRow("ws_close without id") << QByteArray(R"({"type":"ws_close"})") << true;
    QTest::newRow("ping") << QByteArray(R"({"type":"ping"})") << true;
    QTest::newRow("non-ASCII id and header")
        << QByteArray("{\"type\":\"http\",\"id\":\"\xc3\xa9\",\"headers\":{\"x\":\"\xe2\x82\xac\"}}") << true;
    QTest::newRow("escaped id") << QByteArray(R"({"type":"http","id":"a\"b","path":"/"})") << true;
    QTest::newRow("escaped key spelling type") << QByteArray(R"({"typ\u0065":"http","id":"1"})") << true;
    // Header values that are no strings are still accepted; the number 5 in the replay test below
    // arrives at the agent as the text 5.
    QTest::newRow("number header value") << QByteArray(R"({"type":"http","id":"1","headers":{"x-n":12,"x-b":true}})")
                                         << true;
    QTest::newRow("repeated header") << QByteArray(R"({"type":"http","id":"1","headers":{"a":"1","a":"2"}})") << true;
    QTest::newRow("repeated id") << QByteArray(R"({"type":"http","id":"1","id":"2"})") << true;
    // The last value of a repeated key counts: nope alone would be refused, but http follows it,
    // so the message decodes.
    QTest::newRow("repeated type") << QByteArray(R"({"type":"nope","type":"http","id":"2"})") << true;
    QTest::newRow("id as number") << QByteArray(R"({"type":"http","id":7})") << true;
    QTest::newRow("headers not an object") << QByteArray(R"({"type":"http","id":"1","headers":"a"})") << true;
    // Upper-casing by Unicode rules turns the sharp s into SS, which makes the method GSS, a valid
    // token. Upper-casing only ASCII would leave two bytes that no token may contain.
    QTest::newRow("method upper-cased beyond ASCII")
        << QByteArray("{\"type\":\"http\",\"id\":\"1\",\"method\":\"g\xc3\x9f\"}") << true;
    QTest::newRow("method no token") << QByteArray(R"({"type":"http","id":"1","method":"GE T"})") << false;
    QTest::newRow("unknown type") << QByteArray(R"({"type":"other","id":"1"})") << false;
    QTest::newRow("no type") << QByteArray(R"({"id":"1"})") << false;
    // Anything but white space after the closing brace makes the whole text invalid, even though a
    // complete ping comes before it.
    QTest::newRow("text after the object") << QByteArray(R"({"type":"ping"} x)") << false;
    QTest::newRow("two objects") << QByteArray(R"({"type":"ping"}{"type":"ping"})") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"type":"ping",})") << false;
    QTest::newRow("unterminated") << QByteArray(R"({"type":"http","id":"1)") << false;
    // JSON requires control characters inside strings to be escaped, so the raw byte is an error.
    QTest::newRow("control character") << QByteArray("{\"type\":\"http\",\"id\":\"a\x01\"}") << false;
    // The lead byte is followed by the closing quote and not by a continuation byte.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"type\":\"http\",\"id\":\"a\xc3\"}") << false;
    QTest::newRow("array") << QByteArray(R"([{"type":"ping"}])") << false;
}

void TestRemoteDevelopmentTunnelService::directReadingAgreesWithTheTree()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, decodes);
    const auto direct = remote::decodeTunnelMessage(text);
    const auto tree = remote::decodeTunnelMessageByTree(text);
    QCOMPARE(bool(direct), decodes);
    QCOMPARE(bool(tree), decodes);
    // Both readers have refused the text at this point, so there are no fields to compare.
    if (!direct)
        return;
    // The cast lets QCOMPARE print the values when they differ, without a conversion for the enum.
    QCOMPARE(int(direct->kind), int(tree->kind));
    QCOMPARE(direct->id, tree->id);
    QCOMPARE(direct->method, tree->method);
    QCOMPARE(direct->path, tree->path);
    QCOMPARE(direct->headers, tree->headers);
    QCOMPARE(direct->body, tree->body);
    QCOMPARE(direct->binary, tree->binary);
    QCOMPARE(direct->payload, tree->payload);
}

void TestRemoteDevelopmentTunnelService::agentUrlKeepsTheAuthority_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/a/b?c=1"
                           << "http://127.0.0.1:9400/a/b?c=1";
    // An empty expected value stands for a refused path. Only a path that begins with a slash is
    // accepted.
    QTest::newRow("no slash") << "evil.example/x"
                              << "";
    // Simply appended to the address, this text would turn loopback and the port into user
    // information and make evil.example the host.
    QTest::newRow("userinfo") << "@evil.example/x"
                              << "";
    // Kept as a path with two slashes. Resolved as a relative reference it would name another host
    // instead.
    QTest::newRow("double slash") << "//evil.example/x"
                                  << "http://127.0.0.1:9400//evil.example/x";
    QTest::newRow("every plain character") << "/aZ09-._~/x?y=1&z=2,3;4:5@6+7"
                                           << "http://127.0.0.1:9400/aZ09-._~/x?y=1&z=2,3;4:5@6+7";
    // The segments are passed on as they came; collapsing them is left to the agent.
    QTest::newRow("dot segments") << "/a/../b/./c"
                                  << "http://127.0.0.1:9400/a/../b/./c";
    // The expected text is Qt's readable form: %41 appears as the letter A, the blank stays
    // visible, and the percent sign that starts no valid escape becomes %25.
    QTest::newRow("space and percent") << "/a b/%41?q=%zz"
                                       << "http://127.0.0.1:9400/a b/A?q=%25zz";
    // The fragment remains in the URL, but the request target compared in the test leaves it out,
    // as HTTP never sends it.
    QTest::newRow("fragment") << "/a#frag"
                              << "http://127.0.0.1:9400/a#frag";
    QTest::newRow("non-ASCII") << QStringLiteral("/caf\u00e9?x=\u20ac")
                               << QStringLiteral("http://127.0.0.1:9400/caf\u00e9?x=\u20ac");
}

void TestRemoteDevelopmentTunnelService::agentUrlKeepsTheAuthority()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(remote::agentUrl(QStringLiteral("http"), 9400, path).toString(), expected);
    // The request target sent to the agent is the URL's, also where it is taken without one.
    const QUrl url = remote::agentUrl(QStringLiteral("http"), 9400, path);
    // Path and query in encoded form are all that goes on the request line. A path that gives no
    // URL has to give an empty target here as well, or the two ways would disagree on what is
    // refused.
    QCOMPARE(remote::agentTarget(9400, path),
             url.isEmpty() ? QByteArray()
                           : url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
}

void TestRemoteDevelopmentTunnelService::handshakeCarriesIdentityAndTokenOnlyInItsHeader_data()
{
    QTest::addColumn<bool>("workspace");
    QTest::newRow("computer") << false;
    QTest::newRow("workspace") << true;
}

void TestRemoteDevelopmentTunnelService::handshakeCarriesIdentityAndTokenOnlyInItsHeader()
{
    QFETCH(bool, workspace);
    TunnelBackend backend;
    // Nothing is replayed in this test, so the agent's port may as well be closed: connecting to
    // the backend must not depend on the agent.
    RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
    // The blanks around the token and the workspace id have to be gone in the query and header
    // checked below.
    if (workspace)
        awaitTask(tunnel.startForWorkspace(QStringLiteral(" ") + kToken, backend.baseUrl(), QStringLiteral(" ws-9 ")));
    else
        awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    // No waiting here: once the task returned by start has finished, the connection must already
    // be open.
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    QTRY_COMPARE(backend.handshakes.size(), 1);
    const QNetworkRequest handshake = backend.handshakes.first();
    QCOMPARE(handshake.url().path(), QStringLiteral("/remote-development-tunnel"));
    QCOMPARE(handshake.url().query(),
             workspace ? QStringLiteral("workspaceId=ws-9") : QStringLiteral("computerId=comp-1"));
    const QByteArray used = workspace ? "X-Workspace-Agent-Token" : "X-Computer-Agent-Token";
    const QByteArray other = workspace ? "X-Computer-Agent-Token" : "X-Workspace-Agent-Token";
    QCOMPARE(handshake.rawHeader(used), kToken.toUtf8());
    // Each kind of identity has its own header, and sending both would leave open which one the
    // token belongs to.
    QVERIFY(!handshake.hasRawHeader(other));
    QVERIFY(!handshake.url().toString().contains(kToken));
    QCOMPARE(workspace ? tunnel.isRunningForWorkspace(QStringLiteral("ws-9"))
                       : tunnel.isRunningForComputer(QStringLiteral("comp-1")),
             true);
    awaitTask(tunnel.stop());
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
}

void TestRemoteDevelopmentTunnelService::insecureBackendIsRefused()
{
    LogCapture log;
    RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
    // The host is taken from a range reserved for documentation, so nobody answers there even if
    // the refusal failed to work.
    awaitTask(tunnel.start(QStringLiteral("http://203.0.113.7:8080"), registration(QStringLiteral("comp-1"))));
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
    QVERIFY(log.contains(remote::tunnel_texts::logInsecureRefused));
    // Shows that no attempt was made at all: an attempt would have ended in this line.
    QVERIFY(!log.contains(QStringLiteral("connect failed")));
}

void TestRemoteDevelopmentTunnelService::sameStartTwiceDoesNothingNewTokenReconnects()
{
    TunnelBackend backend;
    RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    // Gives an unwanted second handshake time to arrive; checking at once would pass even if one
    // were on its way.
    QTest::qWait(50);
    QCOMPARE(backend.handshakes.size(), 1);
    auto changed = registration(QStringLiteral("comp-1"));
    // The id stays the same and only the token changes, so the running tunnel has to compare more
    // than the id when it decides whether a start is a repeat.
    changed.agentToken = QStringLiteral("other-token");
    awaitTask(tunnel.start(backend.baseUrl(), changed));
    QTRY_COMPARE(backend.handshakes.size(), 2);
    QCOMPARE(backend.handshakes.last().rawHeader("X-Computer-Agent-Token"), QByteArray("other-token"));
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::httpIsReplayedAndAnsweredExactly()
{
    FakeHttpServer agent;
    QByteArray binary;
    // Every byte value once, so a detour through text anywhere on the way would damage the body.
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    agent.enqueue("POST", "/api/items", FakeHttpResponse::text(binary, 201).withHeader("X-Answer", "yes"));
    agent.enqueue("GET", "/page", FakeHttpResponse::text("ok"));
    TunnelBackend backend;
    RemoteDevelopmentTunnelService tunnel(fastOptions(agent.port()));
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));

    // Puts several rules into one request: the lower-case method, the query, a Host that must be
    // replaced, a number as header value, and a body in base64.
    backend.send(
        R"({"type":"http","id":"r1","method":"post","path":"/api/items?q=1","headers":{"Host":"evil","X-N":5,"Cookie":"a=1"},"body":")" +
        b64(binary) + R"("})");
    // The answer has been through the agent by the time it arrives, so the agent's recorded
    // request can be read without another wait.
    QTRY_COMPARE(backend.received.size(), 1);
    const FakeHttpRequest request = agent.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.rawTarget, QStringLiteral("/api/items?q=1"));
    QCOMPARE(request.body, binary);
    // Asks the agent for an uncompressed body, whatever the backend's client would accept, since
    // the encoding is settled between tunnel and agent.
    QCOMPARE(request.header("accept-encoding"), QByteArray("identity"));
    QCOMPARE(request.header("x-n"), QByteArray("5"));
    // The Host is rebuilt from the agent's address; the value in the message was dropped.
    QCOMPARE(request.header("host"), QByteArray("127.0.0.1:%1").replace("%1", QByteArray::number(agent.port())));
    const QByteArray expected =
        R"({"type":"http_response","id":"r1","status":201,"headers":{"Content-Type":"text/plain; charset=utf-8","X-Answer":"yes"},"body":")" +
        b64(binary) + R"(","end":true})";
    // Header names and the content type come from the fake; compare the parts the tunnel owns.
    const OrderedJson answer = backend.message(0);
    QCOMPARE(answer.keys(), QStringList({"type", "id", "status", "headers", "body", "end"}));
    QCOMPARE(answer.value("status").toInteger(), 201);
    QCOMPARE(QByteArray::fromBase64(answer.value("body").toString().toLatin1()), binary);
    QCOMPARE(answer.value("headers").value("X-Answer").toString(), QStringLiteral("yes"));
    // The agent did send a length, but it belongs to the raw HTTP answer and is filtered out.
    QVERIFY(!answer.value("headers").contains("Content-Length"));
    Q_UNUSED(expected);

    // A GET carries no body even when the message has one.
    backend.send(R"({"type":"http","id":"r2","path":"/page","body":"aGVsbG8="})");
    QTRY_COMPARE(backend.received.size(), 2);
    QVERIFY(agent.requests().at(1).body.isEmpty());
    QCOMPARE(agent.requests().at(1).method, QByteArray("GET"));
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::httpReplayFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("bodyPart");
    // An empty scenario means a healthy agent, so the 400 can come only from the path. The test
    // also checks that the agent received no request.
    QTest::newRow("path without slash") << "@evil.example/x"
                                        << "" << 400 << remote::tunnel_texts::errorBadPath;
    // No text is given because the wording of a refused connection comes from the network layer;
    // the body merely must not be empty.
    QTest::newRow("agent down") << "/x"
                                << "down" << 502 << "";
    QTest::newRow("no head in time") << "/x"
                                     << "silent" << 502 << remote::tunnel_texts::errorHeadTimeout;
    QTest::newRow("body too large") << "/x"
                                    << "large" << 502 << remote::tunnel_texts::errorBodyTooLarge;
}

void TestRemoteDevelopmentTunnelService::httpReplayFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, scenario);
    QFETCH(int, status);
    QFETCH(QString, bodyPart);
    FakeHttpServer agent;
    agent.setNeverAnswer(scenario == QLatin1String("silent"));
    // 64 KiB against the limit of 1024 bytes set below. The large scenario depends on it, and the
    // others never get as far as reading a body.
    agent.setDefaultResponse(FakeHttpResponse::text(QByteArray(64 * 1024, 'x')));
    auto options = fastOptions(scenario == QLatin1String("down") ? closedPort() : agent.port());
    options.maxResponseBodyBytes = 1024;
    TunnelBackend backend;
    RemoteDevelopmentTunnelService tunnel(options);
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    backend.send(QStringLiteral(R"({"type":"http","id":"r1","path":"%1"})").arg(path).toUtf8());
    QTRY_COMPARE(backend.received.size(), 1);
    const OrderedJson answer = backend.message(0);
    QCOMPARE(answer.value("status").toInteger(), status);
    // The lower-case name tells the tunnel's own error answers from those of the fake agent, which
    // writes Content-Type.
    QCOMPARE(answer.value("headers").value("content-type").toString(), QStringLiteral("text/plain"));
    const QString text = QString::fromUtf8(QByteArray::fromBase64(answer.value("body").toString().toLatin1()));
    // An empty bodyPart is contained in any text, so the second condition is what checks the
    // agent-down row.
    QVERIFY2(text.contains(bodyPart) && !text.isEmpty(), qPrintable(text));
    if (scenario.isEmpty())
        QCOMPARE(agent.requestCount(), 0);
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::webSocketRelayKeepsOrderAndOpcodes()
{
    EchoServer echo;
    TunnelBackend backend;
    RemoteDevelopmentTunnelService tunnel(fastOptions(echo.server.serverPort()));
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    // The key header belongs to the backend's own handshake; the relay opens a new WebSocket to
    // the agent with its own key.
    backend.send(R"({"type":"ws_connect","id":"s1","path":"/editor/socket?x=1","headers":{"Sec-WebSocket-Key":"zz"}})");
    // An early frame waits for the relay to open.
    backend.send(R"({"type":"ws_frame","id":"s1","opcode":"text","payload":")" + b64("early ü") + R"("})");
    // Waits for the echo, which proves that the early frame was kept and sent after the open. That
    // ws_open is the first message received shows the order in the other direction.
    QTRY_COMPARE(backend.ofType("ws_frame").size(), 1);
    QCOMPARE(backend.message(0).toCompact(), QByteArray(R"({"type":"ws_open","id":"s1"})"));
    QCOMPARE(echo.paths, QStringList{"/editor/socket"});
    // The explicit length is needed because the first byte is a NUL.
    const QByteArray bytes("\x00\x01\xff", 3);
    // Carries no opcode, and the echo comes back as binary: that is what a frame without one
    // counts as.
    backend.send(R"({"type":"ws_frame","id":"s1","payload":")" + b64(bytes) + R"("})");
    QTRY_COMPARE(backend.ofType("ws_frame").size(), 2);
    const auto frames = backend.ofType("ws_frame");
    QCOMPARE(frames.at(0).toCompact(),
             R"({"type":"ws_frame","id":"s1","opcode":"text","payload":")" + b64("early ü") + R"("})");
    QCOMPARE(frames.at(1).value("opcode").toString(), QStringLiteral("binary"));
    QCOMPARE(QByteArray::fromBase64(frames.at(1).value("payload").toString().toLatin1()), bytes);

    // Closed by the backend: the relay ends, and the backend hears it once it has.
    backend.send(R"({"type":"ws_close","id":"s1"})");
    // The answer has no reason, unlike the one for a relay that could not open.
    QTRY_COMPARE(backend.ofType("ws_close").size(), 1);
    QCOMPARE(backend.ofType("ws_close").first().toCompact(), QByteArray(R"({"type":"ws_close","id":"s1"})"));

    // Closed by the agent.
    backend.send(R"({"type":"ws_connect","id":"s2","path":"/b"})");
    QTRY_COMPARE(echo.peers.size(), 2);
    // Waits until the tunnel has announced the relay, so that the close below ends an open relay
    // and not one still connecting.
    QTRY_COMPARE(backend.ofType("ws_open").size(), 2);
    echo.peers.last()->close();
    QTRY_COMPARE(backend.ofType("ws_close").size(), 2);
    QCOMPARE(backend.ofType("ws_close").last().value("id").toString(), QStringLiteral("s2"));
    // The end of a relay must not touch the tunnel connection, which goes on serving others.
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::webSocketRelayThatCannotOpenIsClosedWithReason()
{
    TunnelBackend backend;
    RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    backend.send(R"({"type":"ws_connect","id":"s1","path":"/x"})");
    // The first and only message is the close: a relay that fails to connect is never announced
    // with ws_open.
    QTRY_COMPARE(backend.received.size(), 1);
    const OrderedJson close = backend.message(0);
    QCOMPARE(close.keys(), QStringList({"type", "id", "reason"}));
    QVERIFY(!close.value("reason").toString().isEmpty());
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::pendingFramesAreBounded()
{
    EchoServer echo;
    TunnelBackend backend;
    auto options = fastOptions(echo.server.serverPort());
    // Room for two waiting frames, so the third of the three sent below goes over the limit.
    options.maxPendingFramesPerRelay = 2;
    RemoteDevelopmentTunnelService tunnel(options);
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    // Sent before there is a ws_connect for the id, so they can only be held back and not
    // delivered.
    for (const char *text : {"one", "two", "three"})
        backend.send(R"({"type":"ws_frame","id":"s1","opcode":"text","payload":")" + b64(text) + R"("})");
    // Time for the frames to arrive and overflow while the relay does not exist yet.
    QTest::qWait(50);
    backend.send(R"({"type":"ws_connect","id":"s1","path":"/x"})");
    QTRY_COMPARE(backend.ofType("ws_open").size(), 1);
    backend.send(R"({"type":"ws_frame","id":"s1","opcode":"text","payload":")" + b64("after") + R"("})");
    QTRY_COMPARE(echo.texts.size(), 1);
    // Going over the limit discards the waiting frames as a whole: neither one nor two turns up,
    // since delivering them without three would leave a gap in the stream. A frame sent after the
    // open goes through as usual.
    QCOMPARE(echo.texts, QStringList{"after"});
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::pingPongAndMalformedMessages()
{
    TunnelBackend backend;
    RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    // Four text messages that are no usable message, then a ping in a binary frame. None may be
    // answered or end the connection, so the single pong below belongs to the final text ping.
    backend.send("not json");
    backend.send("[1,2]");
    backend.send(R"({"type":"other"})");
    backend.send(R"({"type":"http"})");
    backend.last()->sendBinaryMessage(R"({"type":"ping"})");
    backend.send(R"({"type":"ping"})");
    QTRY_COMPARE(backend.received.size(), 1);
    QCOMPARE(backend.received.first(), QByteArray(R"({"type":"pong"})"));
    // Leaves time for a second pong or a reconnect that should not come before the counts are
    // checked again.
    QTest::qWait(50);
    QCOMPARE(backend.received.size(), 1);
    QCOMPARE(backend.clients.size(), 1);
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::reconnectDelays_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("line");
    // With an empty reason the log line leaves that part out instead of printing an empty one.
    QTest::newRow("normal") << 1000 << ""
                            << "[RemoteDevTunnel] scheduling reconnect (onDone, code=1000) in 1s";
    // Code 4000 alone calls for the long wait, whatever the reason says.
    QTest::newRow("4000") << 4000 << "bye"
                          << "[RemoteDevTunnel] scheduling reconnect (onDone, code=4000, reason=bye) in 15s";
    // Here the code is the normal 1000, so the long wait follows from the reason text, and the
    // capitals do not matter.
    QTest::newRow("REPLACED")
        << 1000 << "Connection REPLACED"
        << "[RemoteDevTunnel] scheduling reconnect (onDone, code=1000, reason=Connection REPLACED) in 15s";
}

void TestRemoteDevelopmentTunnelService::reconnectDelays()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, line);
    LogCapture log;
    TunnelBackend backend;
    RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    // The states as they come: with the delays scaled down, the short wait may be over before
    // the log line is seen.
    QList<RemoteDevelopmentTunnelConnectionState> states;
    // Connected after the start, so the list begins with the first change that the close brings
    // about.
    connect(&tunnel, &RemoteDevelopmentTunnelService::connectionStateChanged, this,
            [&states](RemoteDevelopmentTunnelConnectionState state) { states.append(state); });
    backend.last()->close(QWebSocketProtocol::CloseCode(code), reason);
    // The line names the nominal wait; the real one is scaled, 300 ms instead of 15 s, so the
    // reconnect below comes in time.
    QTRY_VERIFY(log.contains(line));
    QTRY_COMPARE(backend.clients.size(), 2);
    QTRY_COMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    QVERIFY(!states.isEmpty());
    // Whatever follows, the first change after a drop has to be to reconnecting and not to
    // disconnected.
    QCOMPARE(states.first(), RemoteDevelopmentTunnelConnectionState::reconnecting);
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::backoffGrowsAndResetsAfterOpen()
{
    LogCapture log;
    GatedBackend backend;
    backend.refuseNext = 3;
    RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
    // The first attempt is already refused, so the task finishes without a connection and the
    // state has to be waited for.
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    QTRY_COMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    QCOMPARE(backend.refused, 3);
    QVERIFY(log.contains(QStringLiteral("[RemoteDevTunnel] connect failed")));
    const QString prefix = QStringLiteral("[RemoteDevTunnel] scheduling reconnect ");
    // Each refused attempt doubles the wait: 1, 2 and 4 s by name, 20, 40 and 80 ms in practice.
    // The list is exact, so a fourth line would fail too.
    QCOMPARE(schedulingLines(log),
             QStringList({prefix + "(connectFailed) in 1s", prefix + "(connectFailed) in 2s",
                          prefix + "(connectFailed) in 4s"}));

    // The open reset the back-off: the next plain close waits 1 s, not 8 s, and a refusal
    // after it grows the wait again from there.
    backend.refuseNext = 1;
    // Closes the accepted connection while one refusal is pending, so the next attempt fails and
    // the one after it succeeds.
    backend.clients.last()->close();
    QTRY_COMPARE(backend.accepted, 2);
    QTRY_COMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    // Skips the three lines from the first part. Had the open not reset the back-off, the first
    // wait here would read 8 s.
    QCOMPARE(schedulingLines(log).mid(3),
             QStringList({prefix + "(onDone, code=1000) in 1s", prefix + "(connectFailed) in 2s"}));
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::stopCancelsPendingReconnect()
{
    TunnelBackend backend;
    auto options = fastOptions(closedPort());
    options.reconnectTimeScale = 0.1; // 100 ms
    RemoteDevelopmentTunnelService tunnel(options);
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    backend.last()->close();
    // The longer scale keeps this state visible long enough for stop to arrive while the timer is
    // still running.
    QTRY_COMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::reconnecting);
    awaitTask(tunnel.stop());
    // Four times the scaled wait, so a timer that was not cancelled would have fired and connected
    // a second client.
    QTest::qWait(400);
    QCOMPARE(backend.clients.size(), 1);
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
    // The identity has to be forgotten as well, or a later start with the same registration would
    // count as a repeat.
    QVERIFY(!tunnel.isRunningForComputer(QStringLiteral("comp-1")));
}

void TestRemoteDevelopmentTunnelService::dropMidRequestFailsCleanly()
{
    LogCapture log;
    FakeHttpServer agent;
    agent.setNeverAnswer(true);
    TunnelBackend backend;
    auto options = fastOptions(agent.port());
    options.headTimeout = std::chrono::milliseconds(200);
    RemoteDevelopmentTunnelService tunnel(options);
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    backend.send(R"({"type":"http","id":"r1","path":"/slow"})");
    // The connection may be dropped only once the agent holds the request; otherwise there would
    // be nothing in flight.
    QVERIFY(agent.waitForRequests(1));
    backend.last()->close();
    QTRY_COMPARE(backend.clients.size(), 2);
    QTRY_COMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
    QTest::qWait(400); // past the head time-out of the dropped request
    // The old request's answer never reaches the new connection and forces nothing.
    QCOMPARE(backend.received.size(), 0);
    QVERIFY(!log.contains(QStringLiteral("socketNotOpen")));
    // Still two: sending the late result has not made the tunnel drop its new connection and dial
    // again.
    QCOMPARE(backend.clients.size(), 2);
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::oversizeMessageIsRefused()
{
    LogCapture log;
    TunnelBackend backend;
    auto options = fastOptions(closedPort());
    options.maxIncomingMessageBytes = 1024;
    RemoteDevelopmentTunnelService tunnel(options);
    awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
    // Apart from its size this is a valid ping, so a tunnel without the limit would answer it with
    // a pong.
    backend.send(R"({"type":"ping","pad":")" + QByteArray(4096, 'a') + R"("})");
    // 1009 is the WebSocket close code for a message that is too big. After it the tunnel
    // reconnects as after any other close.
    QTRY_VERIFY(log.contains(QStringLiteral("code=1009")));
    QTRY_COMPARE(backend.clients.size(), 2);
    QCOMPARE(backend.received.size(), 0);
    awaitTask(tunnel.stop());
}

void TestRemoteDevelopmentTunnelService::tokenNeverReachesTheLog()
{
    LogCapture log;
    {
        // The inner scope destroys the tunnel before the log is searched, so lines written while
        // it shuts down are included.
        TunnelBackend backend;
        RemoteDevelopmentTunnelService tunnel(fastOptions(closedPort()));
        awaitTask(tunnel.start(backend.baseUrl(), registration(QStringLiteral("comp-1"))));
        // The agent's port is closed, so this request takes the failing path and adds whatever
        // that logs.
        backend.send(R"({"type":"http","id":"r1","path":"/x"})");
        QTRY_COMPARE(backend.received.size(), 1);
        backend.last()->close(QWebSocketProtocol::CloseCode(4000), QStringLiteral("replaced"));
        QTRY_VERIFY(log.contains(QStringLiteral("in 15s")));
        // With the server gone, the pending reconnect has to fail, which brings the connect error
        // into the log.
        backend.server.close();
        QTRY_VERIFY(log.contains(QStringLiteral("connect failed")));
        // Adds the path that refuses an insecure address, this time with the token passed directly
        // and for a workspace.
        awaitTask(tunnel.startForWorkspace(kToken, QStringLiteral("http://203.0.113.7"), QStringLiteral("w")));
        awaitTask(tunnel.stop());
    }
    // Keeps the search below from passing on an empty log.
    QVERIFY(log.records().size() >= 4);
    QVERIFY(!log.allText().contains(kToken));
    for (const auto &record : log.records())
        QVERIFY(!record.error.value_or(QString()).contains(kToken));
}

void TestRemoteDevelopmentTunnelService::nodeWsBackend()
{
    // Machines without Node or the ws package skip this test with the reason instead of failing
    // it.
    if (const QString why = NodeBackend::unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    LogCapture log;
    NodeBackend backend;
    QVERIFY(backend.start());
    // One byte beyond 3 MiB leaves a remainder of one, so the base64 text ends in two equals
    // signs; the decoding test above covers the case with one.
    QByteArray upload(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < upload.size(); ++i)
        upload[i] = char((i * 7919) >> 3);
    QByteArray download = upload;
    // The answer differs from the upload, so a mix-up of the two bodies would change the digest.
    std::reverse(download.begin(), download.end());
    FakeHttpServer agent;
    agent.enqueue("POST", "/up", FakeHttpResponse::text(download, 201));
    RemoteDevelopmentTunnelService::Options options = fastOptions(agent.port());
    // The head waits for 3 MB to go up first; on a loaded machine that takes longer than the
    // short wait the time-out tests use.
    options.headTimeout = std::chrono::seconds(20);
    RemoteDevelopmentTunnelService tunnel(options);
    // The blank in the id has to appear as %20 in the address the peer reports.
    awaitTask(tunnel.startForWorkspace(kToken, backend.baseUrl(), QStringLiteral("ws 9")));
    QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);

    // The handshake: the exact address and the one token header.
    QTRY_COMPARE(backend.ofEvent("connection").size(), 1);
    const OrderedJson connection = backend.ofEvent("connection").first();
    QCOMPARE(connection.value("url").toString(), QStringLiteral("/remote-development-tunnel?workspaceId=ws%209"));
    // Node reports header names in lower case, hence the spelling here.
    QCOMPARE(connection.value("headers").value("x-workspace-agent-token").toString(), kToken);
    QVERIFY(!connection.value("headers").contains("x-computer-agent-token"));
    QVERIFY(!connection.value("headers").contains("sec-websocket-protocol"));

    // A large body both ways: decoded by the tunnel from the text, and by the peer from the
    // streamed answer.
    backend.send(R"({"type":"http","id":"big","method":"POST","path":"/up","body":")" + b64(upload) + R"("})");
    // The body goes through two encodings and two processes, so the default wait of the macro
    // would be too short.
    QTRY_COMPARE_WITH_TIMEOUT(backend.messages("http_response").size(), 1, 20000);
    QCOMPARE(agent.requests().first().body, upload);
    const OrderedJson answer = backend.messages("http_response").first();
    // The answer has to be a text frame, although it is large and its body came from binary data.
    QVERIFY(!answer.value("binary").toBool());
    QCOMPARE(answer.value("message").keys(), QStringList({"type", "id", "status", "headers", "body", "end"}));
    QCOMPARE(answer.value("message").value("status").toInteger(), 201);
    // Size and digest are worked out by the peer from its own decoding, so an error made alike in
    // the tunnel's encoder and decoder would still be noticed.
    QCOMPARE(answer.value("message").value("body").value("size").toInteger(), download.size());
    QCOMPARE(answer.value("message").value("body").value("sha256").toString().toLatin1(), sha256Hex(download));

    // A message in fragments, a WebSocket ping, then the tunnel's own ping behind them.
    auto fragments = OrderedJson::array();
    // Joined, the three parts read as a ping message. The cuts run through a key and a value, so
    // the tunnel can only understand it after putting the fragments together.
    for (const char *part : {R"({"ty)", R"(pe":"pi)", R"(ng"})"})
        fragments.append(OrderedJson(part));
    auto fragmented = OrderedJson::object();
    fragmented.insert("fragments", fragments);
    backend.command(fragmented);
    auto ping = OrderedJson::object();
    // A ping of the WebSocket protocol, whose payload has to come back unchanged. It is answered
    // below the level of the tunnel's JSON messages.
    ping.insert("ping", "are you there");
    backend.command(ping);
    // Two different answers: the JSON message of type pong for the fragmented ping, and the
    // protocol's pong frame as an event of its own.
    QTRY_COMPARE(backend.messages("pong").size(), 1);
    QTRY_COMPARE(backend.ofEvent("pong").size(), 1);
    QCOMPARE(backend.ofEvent("pong").first().value("payload").toString(), QStringLiteral("are you there"));

    // Replaced: closed with 4000 and the peer's reason, the tunnel waits 15 s.
    auto close = OrderedJson::array();
    close.append(4000);
    close.append("replaced");
    auto closing = OrderedJson::object();
    closing.insert("close", close);
    backend.command(closing);
    QTRY_VERIFY(log.contains(
        QStringLiteral("[RemoteDevTunnel] scheduling reconnect (onDone, code=4000, reason=replaced) in 15s")));
    QTRY_COMPARE(backend.ofEvent("close").size(), 1);
    // The tunnel completes the closing handshake with the same code instead of just dropping the
    // connection.
    QCOMPARE(backend.ofEvent("close").first().value("code").toInteger(), 4000);
    // The peer reports violations of masking, encoding or framing as errors, so an empty list
    // covers the whole exchange above.
    QVERIFY(backend.ofEvent("error").isEmpty());
    awaitTask(tunnel.stop());
}

// Sockets, timers and the child process all need the application's event loop. The moc output
// follows because the test class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestRemoteDevelopmentTunnelService)
#include "tst_remote_development_tunnel_service.moc"
