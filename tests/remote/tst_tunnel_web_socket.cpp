/*
 * Runs TunnelWebSocket against servers on the loopback interface and checks what it puts on the
 * wire and which signals it emits. RawPeer speaks plain TCP, so a test can send hand-built bytes
 * and take the client's frames apart. QtPeer puts Qt's own WebSocket server at the other end, as a
 * second opinion on the protocol. A test sets up its peer, attaches Events to the socket before
 * calling open(), then waits with the QTRY macros, which keep the event loop running for both
 * ends. RawPeer's frames() parses the recorded bytes anew on each call, so it can be polled while
 * data is still arriving.
 */
#include "remote/tunnel/tunnel_texts.h"
#include "remote/tunnel/tunnel_web_socket.h"
#include "support/tls_fixture.h"

#include <QAbstractEventDispatcher>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <optional>

using remote::TunnelWebSocket;
using remote::WireMessage;

namespace {

// The key goes in as the base64 text of the header, not decoded. The SHA-1 digest has 20 bytes, so
// the result has 28 characters.
QByteArray acceptFor(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

// A server frame written by hand, so that a test can send what Qt's server never would:
// control frames between fragments, masked or reserved bits, broken text.
QByteArray frame(int opcode, const QByteArray &payload, bool fin = true, int firstByteExtra = 0, bool masked = false)
{
    QByteArray out;
    // The first byte carries the end flag, the reserved bits and the opcode: a whole text gives
    // 0x81, an unfinished ping 0x09, and a whole text with 0x40 added gives 0xc1.
    out.append(char((fin ? 0x80 : 0) | firstByteExtra | opcode));
    const char maskBit = masked ? char(0x80) : char(0);
    if (payload.size() < 126) {
        out.append(char(maskBit | payload.size()));
    } else {
        // The value 126 says that two length bytes follow, high byte first: 300 bytes give 0x01
        // 0x2c. The eight-byte form is not written here, so a payload must stay below 65536 bytes;
        // frameHeadsArriveInPieces builds its longer frame itself.
        out.append(char(maskBit | 126));
        out.append(char(payload.size() >> 8));
        out.append(char(payload.size() & 0xff));
    }
    QByteArray body = payload;
    if (masked) {
        // The mask goes between the length and the payload. A fixed one will do, as the test that
        // uses it only needs the frame to be well formed apart from being masked: "x" (0x78) goes
        // out as 0x79.
        const char key[4] = {1, 2, 3, 4};
        out.append(key, 4);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(body[i] ^ key[i % 4]);
    }
    return out + body;
}

// One frame as the client wrote it, filled in by RawPeer::frames().
struct ClientFrame
{
    bool fin = false;
    int opcode = 0;
    bool masked = false;
    // Kept so that tests can compare the keys of different frames; empty for a frame that was not
    // masked.
    QByteArray mask;
    QByteArray payload; // unmasked
};

// The server end over plain TCP: reads the handshake, answers it as told, then records what
// the client writes and can write any bytes back.
class RawPeer : public QObject
{
public:
    // How the handshake is answered. All but forbidden send status 101, and each bad answer
    // differs from the good one in a single respect, so a test knows what the refusal rests on.
    enum class Answer { good, wrongAccept, forbidden, noUpgrade, subprotocol };

    explicit RawPeer(Answer answer = Answer::good)
        : m_answer(answer)
    {
        // Port 0 lets the system pick a free port, which url() reads back. A peer serves one
        // connection: the request and the answered flag are not reset for another.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
        });
    }
    // The path and the encoded space in the query are there to show that the request line carries
    // both unchanged.
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/tunnel/path?id=a%20b").arg(server.serverPort())); }

    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : request.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QList<QByteArray> headerNames() const
    {
        QList<QByteArray> names;
        // The request line is dropped first, and the blank line at the end has no colon. Repeated
        // headers stay in the list, so a doubled one makes the comparison fail.
        for (const QByteArray &line : request.split('\n').mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                names.append(line.left(colon).trimmed().toLower());
        }
        return names;
    }

    // Walks the recorded bytes from the beginning, so a frame keeps its index from one call to the
    // next.
    QList<ClientFrame> frames() const
    {
        QList<ClientFrame> list;
        qsizetype at = 0;
        while (received.size() - at >= 2) {
            ClientFrame f;
            const auto b0 = uchar(received[at]), b1 = uchar(received[at + 1]);
            f.fin = b0 & 0x80;
            f.opcode = b0 & 0x0f;
            f.masked = b1 & 0x80;
            // The low seven bits are the length itself up to 125. The values 126 and 127 stand for
            // a length in the next two or eight bytes, which makes the head 4 or 10 bytes long
            // before any mask.
            quint64 length = b1 & 0x7f;
            qsizetype head = 2;
            if (length == 126) {
                length = (uchar(received[at + 2]) << 8) | uchar(received[at + 3]);
                head = 4;
            } else if (length == 127) {
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | uchar(received[at + 2 + i]);
                head = 10;
            }
            if (f.masked) {
                f.mask = received.mid(at + head, 4);
                head += 4;
            }
            // A frame still on its way ends the walk and is left out of the list; a later call
            // finds it once the rest has been recorded.
            if (received.size() - at < head + qsizetype(length))
                break;
            f.payload = received.mid(at + head, qsizetype(length));
            // Unmasked payloads skip the loop through its condition and are kept as received.
            for (qsizetype i = 0; f.masked && i < f.payload.size(); ++i)
                f.payload[i] = char(f.payload[i] ^ f.mask[i % 4]);
            list.append(f);
            at += head + qsizetype(length);
        }
        return list;
    }

    QTcpServer server;
    // Null until a client has connected. The server owns it as its child.
    QTcpSocket *socket = nullptr;
    QByteArray request;
    // Everything the client wrote after the blank line of its request, still masked.
    QByteArray received;
    QByteArray afterAnswer; // written in the same write as the handshake's answer

private:
    // Works in two phases split by m_answered: bytes are gathered as the request until its blank
    // line, and from then on as frames.
    void read()
    {
        if (m_answered) {
            received += socket->readAll();
            return;
        }
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        // The request may arrive in several reads, so nothing is answered until its end is there.
        if (end < 0)
            return;
        // Bytes behind the blank line already belong to the frames. They must be taken before the
        // request is cut, or they would be lost.
        received = request.mid(end + 4);
        request.truncate(end + 4);
        m_answered = true;
        QByteArray accept = acceptFor(header("Sec-WebSocket-Key"));
        QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
        switch (m_answer) {
        case Answer::good:
            break;
        case Answer::wrongAccept:
            // A well-formed value for a different key, so only a client that computes the expected
            // value itself can tell.
            accept = acceptFor("another key");
            break;
        case Answer::forbidden:
            // The accept header added below is correct even here, so the status line alone has to
            // cause the refusal.
            answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n";
            break;
        case Answer::noUpgrade:
            // The answer is replaced rather than extended, which leaves out the Upgrade header
            // while status and accept value stay right.
            answer = "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n";
            break;
        case Answer::subprotocol:
            answer += "Sec-WebSocket-Protocol: chat\r\n";
            break;
        }
        // One write for everything, so that afterAnswer can reach the client in the same read as
        // the end of the handshake.
        socket->write(answer + "Sec-WebSocket-Accept: " + accept + "\r\n\r\n" + afterAnswer);
    }

    Answer m_answer;
    bool m_answered = false;
};

// Qt's WebSocket server as the independent peer: records what arrives and how clients close.
class QtPeer : public QObject
{
public:
    QtPeer()
        : server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            // Both limits are 1 GiB, far above the roughly 7 MB of text in the streaming test, so
            // this peer does not refuse a message for its size.
            client->setMaxAllowedIncomingMessageSize(1ull << 30);
            client->setMaxAllowedIncomingFrameSize(1ull << 30);
            connect(client, &QWebSocket::textMessageReceived, this,
                    [this](const QString &text) { texts.append(text.toUtf8()); });
            connect(client, &QWebSocket::pong, this,
                    [this](quint64, const QByteArray &payload) { pongs.append(payload); });
            // Code and reason are taken when the connection has ended. Until then closeCode stays
            // -1, which tells "not closed yet" from any real code.
            connect(client, &QWebSocket::disconnected, this, [this] {
                closeCode = int(client->closeCode());
                closeReason = client->closeReason();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())); }

    QWebSocketServer server;
    QWebSocket *client = nullptr;
    QList<QByteArray> texts;
    QList<QByteArray> pongs;
    int closeCode = -1;
    QString closeReason;
};

// Records the signals of one socket. Attach it before open(), so that nothing is missed. Counts
// and lists are kept instead of flags, so a signal that comes twice shows up as a size of 2.
struct Events
{
    explicit Events(TunnelWebSocket &socket)
    {
        QObject::connect(&socket, &TunnelWebSocket::opened, &socket, [this] { ++opened; });
        QObject::connect(&socket, &TunnelWebSocket::textMessageReceived, &socket,
                         [this](const QByteArray &text) { texts.append(text); });
        QObject::connect(&socket, &TunnelWebSocket::binaryMessageReceived, &socket,
                         [this](const QByteArray &bytes) { binaries.append(bytes); });
        QObject::connect(&socket, &TunnelWebSocket::closed, &socket, [this](int code, const QString &reason) {
            closes.append({code, reason});
        });
        QObject::connect(&socket, &TunnelWebSocket::failed, &socket,
                         [this](const QString &error) { failures.append(error); });
    }
    int opened = 0;
    QList<QByteArray> texts;
    QList<QByteArray> binaries;
    QList<QPair<int, QString>> closes;
    QStringList failures;
};

// Random content makes lost, repeated or swapped pieces visible, where a run of equal bytes would
// hide them. The data differs from run to run.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration. A slot ending in _data
// supplies the rows for the slot of the same name without that ending, which then runs once per
// row.
class TestTunnelWebSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handshakeSendsOnlyItsHeaders();
    void handshakeAnswersThatAreRefused_data();
    void handshakeAnswersThatAreRefused();
    void fragmentsAndControlFramesBetweenThem();
    void frameHeadsArriveInPieces();
    void outgoingFramesAreMaskedEachWithItsOwnKey();
    void protocolErrorsCloseWithTheirCode_data();
    void protocolErrorsCloseWithTheirCode();
    void streamedMessageArrivesIntactAndInOrder();
    void messagesOfOnePassGoOutWholeAndInOrder_data();
    void messagesOfOnePassGoOutWholeAndInOrder();
    void controlFramesOfOneReadAreAnsweredInOrder_data();
    void controlFramesOfOneReadAreAnsweredInOrder();
    void closeHandshakeBothWays();
    void oversizedMessageIsRefused_data();
    void oversizedMessageIsRefused();
    void tlsOnlyWithATrustedCertificate();
};

void TestTunnelWebSocket::handshakeSendsOnlyItsHeaders()
{
    RawPeer peer;
    TunnelWebSocket socket;
    Events events(socket);
    socket.open(peer.url(), {{"X-Token", "t-1"}});
    QTRY_COMPARE(events.opened, 1);
    QVERIFY(peer.request.startsWith("GET /tunnel/path?id=a%20b HTTP/1.1\r\n"));
    QCOMPARE(peer.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(peer.server.serverPort()));
    QCOMPARE(peer.header("Upgrade"), QByteArray("websocket"));
    QCOMPARE(peer.header("Sec-WebSocket-Version"), QByteArray("13"));
    // The key is 16 bytes before its base64 encoding.
    QCOMPARE(QByteArray::fromBase64(peer.header("Sec-WebSocket-Key")).size(), 16);
    QCOMPARE(peer.header("X-Token"), QByteArray("t-1"));
    QList<QByteArray> names = peer.headerNames();
    // The order of headers is free, so both lists are compared sorted. The list is exact: an extra
    // header such as an origin or an offered extension would fail the test.
    std::sort(names.begin(), names.end());
    const QList<QByteArray> expected = {"connection", "host",   "sec-websocket-key", "sec-websocket-version",
                                        "upgrade",    "x-token"};
    QCOMPARE(names, expected);

    // Each connection has its own key.
    RawPeer second;
    TunnelWebSocket other;
    Events otherEvents(other);
    other.open(second.url());
    QTRY_COMPARE(otherEvents.opened, 1);
    QVERIFY(second.header("Sec-WebSocket-Key") != peer.header("Sec-WebSocket-Key"));
}

void TestTunnelWebSocket::handshakeAnswersThatAreRefused_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("accept for another key")
        << int(RawPeer::Answer::wrongAccept) << remote::tunnel_texts::errorWebSocketHandshake;
    // The expected error ends with the server's status line, without its line break.
    QTest::newRow("403") << int(RawPeer::Answer::forbidden)
                         << remote::tunnel_texts::errorWebSocketRefused + "HTTP/1.1 403 Forbidden";
    QTest::newRow("no upgrade") << int(RawPeer::Answer::noUpgrade) << remote::tunnel_texts::errorWebSocketHandshake;
    QTest::newRow("subprotocol not asked for")
        << int(RawPeer::Answer::subprotocol) << remote::tunnel_texts::errorWebSocketHandshake;
}

void TestTunnelWebSocket::handshakeAnswersThatAreRefused()
{
    QFETCH(int, answer);
    QFETCH(QString, error);
    RawPeer peer{RawPeer::Answer(answer)};
    // Even a frame right behind the answer must not be read as a message.
    peer.afterAnswer = frame(0x1, "early");
    TunnelWebSocket socket;
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.failures.size(), 1);
    QCOMPARE(events.failures.first(), error);
    QCOMPARE(events.opened, 0);
    QVERIFY(events.texts.isEmpty());
    // After a failed handshake the socket must turn messages away, not queue them.
    QVERIFY(!socket.sendText({"x", {}, {}}));
    // The peer's socket may not have been set at all; if it was, the client must have let go of
    // the connection.
    QTRY_VERIFY(!peer.socket || peer.socket->state() != QAbstractSocket::ConnectedState);
}

void TestTunnelWebSocket::fragmentsAndControlFramesBetweenThem()
{
    RawPeer peer;
    const QByteArray text = QStringLiteral("Hello wörld").toUtf8();
    const qsizetype split = text.indexOf("\xc3"); // inside the two bytes of "ö"
    // The first fragment comes with the handshake's answer.
    peer.afterAnswer = frame(0x1, text.left(3), false);
    TunnelWebSocket socket;
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    // The "ö" starts at index 7, so the text arrives as "Hel", then "lo w" with the first byte of
    // "ö", then its second byte with "rld". Checking UTF-8 for each fragment alone would reject
    // this. The ping between the fragments needs an answer, the unasked pong must be ignored.
    peer.socket->write(frame(0x9, "p1") + frame(0x0, text.mid(3, split + 1 - 3), false) + frame(0xa, "unasked") +
                       frame(0x0, text.mid(split + 1)));
    const QByteArray binary = randomBytes(70000);
    // The 70000 bytes come in fragments of 200, 60000 and 9800, each within what frame() can
    // express.
    peer.socket->write(frame(0x2, binary.left(200), false));
    peer.socket->write(frame(0x0, binary.mid(200, 60000), false) + frame(0x9, "p2"));
    peer.socket->write(frame(0x0, binary.mid(60200)));
    QTRY_COMPARE(events.binaries.size(), 1);
    QCOMPARE(events.texts, QList<QByteArray>{text});
    QCOMPARE(events.binaries.first(), binary);
    // Exactly two frames: one pong for each ping, and nothing in reply to the pong that was not
    // asked for.
    QTRY_COMPARE(peer.frames().size(), 2);
    for (const auto &[index, payload] : {std::pair{0, QByteArray("p1")}, std::pair{1, QByteArray("p2")}}) {
        const ClientFrame pong = peer.frames().at(index);
        QCOMPARE(pong.opcode, 0xa);
        QVERIFY(pong.fin && pong.masked);
        QCOMPARE(pong.payload, payload);
    }
    QVERIFY(events.failures.isEmpty() && events.closes.isEmpty());
}

// A head cut anywhere, of each of the three length forms, is read on as more of it arrives.
void TestTunnelWebSocket::frameHeadsArriveInPieces()
{
    RawPeer peer;
    TunnelWebSocket socket;
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    const QByteArray shortText = "short";
    const QByteArray mediumText(300, 'm');
    const QByteArray longBinary = randomBytes(70000);
    QByteArray longFrame;
    // The eight-byte length form by hand: a finished binary frame, the marker 127, then the size
    // with its high byte first. 70000 is 0x11170, so the last three bytes are 0x01 0x11 0x70
    // behind five zeros.
    longFrame.append(char(0x82));
    longFrame.append(char(127));
    for (int shift = 56; shift >= 0; shift -= 8)
        longFrame.append(char((quint64(longBinary.size()) >> shift) & 0xff));
    // The number beside each frame is the size of its head: 2 bytes, 2 + 2, and 2 + 8.
    const QList<std::pair<QByteArray, qsizetype>> frames = {
        {frame(0x1, shortText), 2}, {frame(0x1, mediumText), 4}, {longFrame + longBinary, 10}};
    for (const auto &[bytes, headSize] : frames) {
        for (qsizetype i = 0; i < headSize; ++i) {
            peer.socket->write(bytes.mid(i, 1));
            // Flushing and waiting after each byte keeps the pieces from being merged into one
            // read, which would leave the cut heads untested.
            peer.socket->flush();
            QTest::qWait(2); // each piece on its own read
        }
        peer.socket->write(bytes.mid(headSize));
    }
    QTRY_COMPARE(events.binaries.size(), 1);
    QCOMPARE(events.texts, (QList<QByteArray>{shortText, mediumText}));
    QCOMPARE(events.binaries.first(), longBinary);
    QVERIFY(events.failures.isEmpty() && events.closes.isEmpty());
}

void TestTunnelWebSocket::outgoingFramesAreMaskedEachWithItsOwnKey()
{
    RawPeer peer;
    TunnelWebSocket socket;
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    WireMessage large;
    large.head = R"({"body":")";
    // The base64 of 100001 bytes is 133336 characters, with padding at the end because the size is
    // not divisible by three. That is past 65535, so the frame needs the eight-byte length.
    large.base64Of = randomBytes(100001);
    large.tail = R"("})";
    socket.sendText({"first", {}, {}});
    socket.sendText(large);
    // The size is given because the first byte is zero and would otherwise end the string.
    socket.sendBinary(QByteArray("\x00\xff", 2));
    QTRY_COMPARE(peer.frames().size(), 3);
    const auto frames = peer.frames();
    QCOMPARE(frames.at(0).payload, QByteArray("first"));
    QCOMPARE(frames.at(1).payload, large.toUtf8());
    QCOMPARE(frames.at(2).payload, QByteArray("\x00\xff", 2));
    QCOMPARE(frames.at(2).opcode, 0x2);
    for (const auto &f : frames) {
        QVERIFY(f.fin && f.masked);
        if (f.opcode != 0x2)
            QCOMPARE(f.opcode, 0x1);
    }
    // Fails only if all three keys are the same. Two neighbours may be equal by chance, so a
    // single match is tolerated.
    QVERIFY(frames.at(0).mask != frames.at(1).mask || frames.at(1).mask != frames.at(2).mask);
}

void TestTunnelWebSocket::protocolErrorsCloseWithTheirCode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    // The first three rows break UTF-8 in different ways: an overlong form of "/", the encoding of
    // U+D800, and a character of three bytes with the last one absent. All are to end with 1007,
    // while broken framing ends with 1002.
    QTest::newRow("text that is no UTF-8") << frame(0x1, "ok \xc0\xaf") << 1007;
    QTest::newRow("surrogate in UTF-8") << frame(0x1, "\xed\xa0\x80") << 1007;
    QTest::newRow("text cut inside a character") << frame(0x1, "\xe2\x82") << 1007;
    QTest::newRow("masked server frame") << frame(0x1, "x", true, 0, true) << 1002;
    QTest::newRow("reserved bit") << frame(0x1, "x", true, 0x40) << 1002;
    QTest::newRow("continuation without a start") << frame(0x0, "x") << 1002;
    QTest::newRow("new message inside a message") << frame(0x1, "a", false) + frame(0x1, "b") << 1002;
    // Control frames must come in one piece, unlike texts and binaries.
    QTest::newRow("fragmented ping") << frame(0x9, "p", false) << 1002;
    QTest::newRow("unknown opcode") << frame(0x3, "x") << 1002;
    // 0x03ed is 1005, a code reserved for "no code was given" that must not be sent. The client
    // therefore answers 1002 and does not echo it.
    QTest::newRow("close code 1005 on the wire") << frame(0x8, QByteArray("\x03\xed", 2)) << 1002;
}

void TestTunnelWebSocket::protocolErrorsCloseWithTheirCode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    RawPeer peer;
    TunnelWebSocket socket;
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    // A valid text follows the bad bytes in the same write, so a client that went on reading would
    // deliver it.
    peer.socket->write(bytes + frame(0x1, "after"));
    QTRY_COMPARE(peer.frames().size(), 1);
    const ClientFrame close = peer.frames().first();
    QCOMPARE(close.opcode, 0x8);
    // A close payload starts with its code, high byte first: 0x03 0xea is 1002.
    QCOMPARE((uchar(close.payload[0]) << 8) | uchar(close.payload[1]), code);
    // Nothing is delivered once the frames went wrong, and nothing more is sent.
    QVERIFY(events.texts.isEmpty());
    QVERIFY(!socket.sendText({"x", {}, {}}));
    // The peer hangs up without a close frame of its own. The client must still report closed with
    // the code it sent, not a failure.
    peer.socket->disconnectFromHost();
    QTRY_COMPARE(events.closes.size(), 1);
    QCOMPARE(events.closes.first().first, code);
    QCOMPARE(peer.frames().size(), 1);
}

void TestTunnelWebSocket::streamedMessageArrivesIntactAndInOrder()
{
    QtPeer peer;
    TunnelWebSocket::Options options;
    // The buffer is small against the message, whose base64 part is 6990508 characters, so most of
    // it has to wait. A piece of 3000 bytes is divisible by three and encodes to 4000 characters
    // without padding.
    options.writeBufferBytes = 64 * 1024;
    options.base64PieceBytes = 3000;
    TunnelWebSocket socket(options);
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    WireMessage large;
    large.head = R"({"type":"http_response","id":"é","body":")";
    large.base64Of = randomBytes(5 * 1024 * 1024 + 1);
    large.tail = R"(","end":true})";
    socket.sendText(large);
    // Far less than the whole text is handed to the socket at once.
    QVERIFY(socket.queuedBytes() > 0);
    // Queued while the large text is still going out. It must arrive as a second message, not
    // inside the first.
    socket.sendText({R"({"type":"pong"})", {}, {}});
    peer.client->ping("probe");
    QTRY_COMPARE_WITH_TIMEOUT(peer.texts.size(), 2, 20000);
    QCOMPARE(peer.texts.at(0), large.toUtf8());
    QCOMPARE(peer.texts.at(1), QByteArray(R"({"type":"pong"})"));
    QTRY_COMPARE(peer.pongs, QList<QByteArray>{"probe"});
    QVERIFY(events.failures.isEmpty());
}

void TestTunnelWebSocket::messagesOfOnePassGoOutWholeAndInOrder_data()
{
    // Without a word from the dispatcher at the end of a pass, as from one kept busy, the socket's
    // own timer must send what was queued.
    QTest::addColumn<bool>("passEndsTold");
    QTest::newRow("pass ends told") << true;
    QTest::newRow("pass ends untold") << false;
}

// Messages queued in one pass go out together, in turns of at most the write buffer's bound,
// with a streamed one among them: all of them, whole and in the order they were sent.
void TestTunnelWebSocket::messagesOfOnePassGoOutWholeAndInOrder()
{
    QFETCH(bool, passEndsTold);
    std::optional<QSignalBlocker> silentDispatcher;
    // Blocking the dispatcher's signals silences its notices about going to sleep and waking up,
    // while events are still processed. The optional holds the blocker until the end of the test
    // and leaves the dispatcher alone in the other row.
    if (!passEndsTold)
        silentDispatcher.emplace(QAbstractEventDispatcher::instance());
    QtPeer peer;
    TunnelWebSocket::Options options;
    options.writeBufferBytes = 4 * 1024;
    options.base64PieceBytes = 3000;
    TunnelWebSocket socket(options);
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    QList<QByteArray> sent;
    const auto sendSmall = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // The leading number makes each text unique, so a lost or swapped one shows. The large
            // message counts too: it is entry 120, and the next small text starts with "121:".
            const QByteArray text = QByteArray::number(sent.size()) + ':' + QByteArray(100, 'x');
            socket.sendText({text, {}, {}});
            sent.append(text);
        }
    };
    // 120 texts of 102 to 104 bytes make 12370 bytes against a bound of 4096.
    sendSmall(120); // three times the bound
    WireMessage large;
    large.head = R"({"body":")";
    large.base64Of = randomBytes(200 * 1024);
    large.tail = R"("})";
    socket.sendText(large);
    sent.append(large.toUtf8());
    sendSmall(120);
    QTRY_COMPARE_WITH_TIMEOUT(peer.texts.size(), sent.size(), 20000);
    QCOMPARE(peer.texts, sent);
    // Once everything has arrived, the count of queued bytes must be back at zero.
    QCOMPARE(socket.queuedBytes(), 0);
    QVERIFY(events.failures.isEmpty());
}

void TestTunnelWebSocket::controlFramesOfOneReadAreAnsweredInOrder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Opcode and unmasked payload of each frame the client should write, in order.
    QTest::addColumn<QList<QPair<int, QByteArray>>>("expected");
    // The listener answers each text in the same pass; the pongs go ahead of that answer.
    QTest::newRow("two pings and a text") << frame(0x9, "abc") + frame(0x9, "") + frame(0x1, "t")
                                          << QList<QPair<int, QByteArray>>{{0xa, "abc"}, {0xa, ""}, {0x1, "re:t"}};
    QTest::newRow("three pings") << frame(0x9, "1") + frame(0x9, "2") + frame(0x9, "3")
                                 << QList<QPair<int, QByteArray>>{{0xa, "1"}, {0xa, "2"}, {0xa, "3"}};
    // The ping came before the close, so it is answered, before this end's close.
    QTest::newRow("a ping and a close") << frame(0x9, "p") + frame(0x8, QByteArray("\x0f\xa0", 2))
                                        << QList<QPair<int, QByteArray>>{{0xa, "p"}, {0x8, QByteArray("\x0f\xa0", 2)}};
    // The answer to a text of the same read has not begun and is dropped; the pong is not.
    QTest::newRow("a text, a ping and a close")
        << frame(0x1, "t") + frame(0x9, "p") + frame(0x8, QByteArray("\x03\xe8", 2))
        << QList<QPair<int, QByteArray>>{{0xa, "p"}, {0x8, QByteArray("\x03\xe8", 2)}};
}

// Pongs to the pings of one read go out in the order of the pings, and none is lost to a close
// that came behind them.
void TestTunnelWebSocket::controlFramesOfOneReadAreAnsweredInOrder()
{
    QFETCH(QByteArray, bytes);
    using Frames = QList<QPair<int, QByteArray>>;
    // The alias is needed because a type with a comma in it would reach the macro as two
    // arguments.
    QFETCH(Frames, expected);
    RawPeer peer;
    TunnelWebSocket socket;
    Events events(socket);
    // Answers from inside the signal, so the reply is queued while the rest of the same read may
    // still be waiting to be handled.
    connect(&socket, &TunnelWebSocket::textMessageReceived, this, [&socket](const QByteArray &text) {
        socket.sendText({"re:" + text, {}, {}});
    });
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    peer.socket->write(bytes);
    if (expected.last().first == 0x8) {
        // Everything is through once the client ended the connection.
        QTRY_COMPARE(events.closes.size(), 1);
        QTRY_COMPARE(peer.socket->state(), QAbstractSocket::UnconnectedState);
    } else {
        // A last ping of its own read marks the end of what the first read caused.
        QTRY_COMPARE(peer.frames().size(), expected.size());
        // Comparing the count alone could miss a surplus frame that comes late. The pong to this
        // ping comes behind it, so the comparison below would find it.
        peer.socket->write(frame(0x9, "end"));
        expected.append({0xa, "end"});
        QTRY_COMPARE(peer.frames().size(), expected.size());
    }
    Frames got;
    for (const ClientFrame &f : peer.frames()) {
        QVERIFY(f.fin && f.masked);
        got.append({f.opcode, f.payload});
    }
    QCOMPARE(got, expected);
    QVERIFY(events.failures.isEmpty());
}

void TestTunnelWebSocket::closeHandshakeBothWays()
{
    {
        QtPeer peer;
        TunnelWebSocket socket;
        Events events(socket);
        socket.open(peer.url());
        QTRY_COMPARE(events.opened, 1);
        // The signal opened speaks for the client's end only; the peer's pointer is set by the
        // server's own signal and is waited for separately.
        QTRY_VERIFY(peer.client);
        peer.client->close(QWebSocketProtocol::CloseCode(4000), QStringLiteral("replaced"));
        QTRY_COMPARE(events.closes.size(), 1);
        QCOMPARE(events.closes.first(), qMakePair(4000, QStringLiteral("replaced")));
        // The close was answered with the same code before the connection ended.
        QTRY_COMPARE(peer.closeCode, 4000);
        QVERIFY(events.failures.isEmpty());
    }
    {
        QtPeer peer;
        TunnelWebSocket socket;
        Events events(socket);
        socket.open(peer.url());
        QTRY_COMPARE(events.opened, 1);
        socket.sendText({"last words", {}, {}});
        // Closing right after sending must not drop the text: it arrives before the close. This
        // differs from a close by the peer, where an answer not yet begun is dropped.
        socket.close(4001, QStringLiteral("bye ü"));
        // Once close() was called, further messages are refused even though the connection still
        // stands.
        QVERIFY(!socket.sendText({"too late", {}, {}}));
        QTRY_COMPARE(events.closes.size(), 1);
        QCOMPARE(events.closes.first(), qMakePair(4001, QStringLiteral("bye ü")));
        QTRY_COMPARE(peer.closeCode, 4001);
        QCOMPARE(peer.closeReason, QStringLiteral("bye ü"));
        QCOMPARE(peer.texts, QList<QByteArray>{"last words"});
        QVERIFY(events.failures.isEmpty());
    }
    {
        // Without a close, the end of the connection is a failure.
        RawPeer peer;
        TunnelWebSocket socket;
        Events events(socket);
        socket.open(peer.url());
        QTRY_COMPARE(events.opened, 1);
        // Ends the connection at once, with no close frame, so the client has no code to report.
        peer.socket->abort();
        QTRY_COMPARE(events.failures.size(), 1);
        QVERIFY(events.closes.isEmpty());
    }
}

void TestTunnelWebSocket::oversizedMessageIsRefused_data()
{
    QTest::addColumn<bool>("fragmented");
    QTest::newRow("one frame") << false;
    QTest::newRow("in fragments") << true;
}

void TestTunnelWebSocket::oversizedMessageIsRefused()
{
    QFETCH(bool, fragmented);
    QtPeer peer;
    TunnelWebSocket::Options options;
    // The limit is inclusive: 1024 bytes pass and 1025 do not. The letters are ASCII, so
    // characters and bytes count the same.
    options.maxIncomingMessageBytes = 1024;
    TunnelWebSocket socket(options);
    Events events(socket);
    socket.open(peer.url());
    QTRY_COMPARE(events.opened, 1);
    QTRY_VERIFY(peer.client);
    // With frames of at most 300 bytes no single one exceeds the limit, so the client has to add
    // up the fragments of a message.
    if (fragmented)
        peer.client->setOutgoingFrameSize(300);
    peer.client->sendTextMessage(QString(1024, u'a'));
    peer.client->sendTextMessage(QString(1025, u'b'));
    QTRY_COMPARE(events.closes.size(), 1);
    QCOMPARE(events.closes.first().first, 1009);
    QCOMPARE(events.texts.size(), 1);
    QCOMPARE(events.texts.first().size(), 1024);
    QTRY_COMPARE(peer.closeCode, 1009);
}

void TestTunnelWebSocket::tlsOnlyWithATrustedCertificate()
{
    const LoopbackTlsIdentity identity = makeLoopbackTlsIdentity();
    // Two outcomes are kept apart: an identity marked as skip skips the test with its reason,
    // while one that is otherwise invalid fails it.
    if (identity.skip)
        QSKIP(qPrintable(identity.missing));
    QVERIFY2(identity.isValid(), qPrintable(identity.missing));
    const QList<QSslCertificate> certificates{identity.certificate};

    QWebSocketServer server(QStringLiteral("tls"), QWebSocketServer::SecureMode);
    server.setSslConfiguration(identity.serverConfiguration());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QByteArray> texts;
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
        QWebSocket *client = server.nextPendingConnection();
        connect(client, &QWebSocket::textMessageReceived, this,
                [&](const QString &text) { texts.append(text.toUtf8()); });
    });
    const QUrl url(QStringLiteral("wss://127.0.0.1:%1/").arg(server.serverPort()));
    {
        // A certificate the system does not trust is refused.
        TunnelWebSocket socket;
        Events events(socket);
        socket.open(url);
        QTRY_COMPARE_WITH_TIMEOUT(events.failures.size(), 1, 10000);
        QCOMPARE(events.opened, 0);
    }
    // The default configuration holds for the whole process, so the original is kept and put back
    // at the end.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(certificates.first());
    // Must come before the next socket is made, since an SSL socket takes the default
    // configuration when it is constructed.
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        TunnelWebSocket socket;
        Events events(socket);
        socket.open(url);
        QTRY_COMPARE_WITH_TIMEOUT(events.opened, 1, 10000);
        WireMessage large;
        large.head = "<";
        // Encodes to 400000 characters, so that a long streamed message is tested over an
        // encrypted connection as well.
        large.base64Of = randomBytes(300000);
        large.tail = ">";
        socket.sendText(large);
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 1, 10000);
        QCOMPARE(texts.first(), large.toUtf8());
        QVERIFY(events.failures.isEmpty());
    }
    QSslConfiguration::setDefaultConfiguration(original);
}

// Supplies main() with an application object, whose event loop the sockets need. The moc output is
// included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestTunnelWebSocket)
#include "tst_tunnel_web_socket.moc"
