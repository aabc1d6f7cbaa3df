#include "platform/http/http_server.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using platform::http::Request;
using platform::http::Response;
using platform::http::Server;

namespace {

// Answers "echo <target> <body>"; "/throw" fails; while `hold` is set every request waits
// for release().
class ScriptedHandler : public QObject, public platform::http::Handler
{
    Q_OBJECT
public:
    QList<Request> received;
    bool hold = false;

    QCoro::Task<Response> handle(Request request) override
    {
        received.append(request);
        if (request.target == "/throw")
            throw platform::AppError(QStringLiteral("handler failed"));
        if (hold)
            co_await qCoro(this, &ScriptedHandler::released);
        if (request.target == "/declared") {
            Response declared = Response::empty(200);
            declared.headContentLength = 1234;
            co_return declared;
        }
        Response r = Response::text(200, "echo " + request.target + ' ' + request.body);
        r.headers.append("Content-Length", "999"); // the server's own framing wins
        r.headers.append("Connection", "keep-alive");
        co_return r;
    }

    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

struct Client
{
    QTcpSocket socket;
    QByteArray received;

    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void send(const QByteArray &data) { socket.write(data); }
    bool waitFor(const QByteArray &text)
    {
        return QTest::qWaitFor([&] { return received.contains(text); }, 3000);
    }
    bool closedByServer()
    {
        const bool closed = QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 3000);
        received += socket.readAll();
        Q_UNUSED(closed); // the state below says it
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
    bool stillOpen()
    {
        QTest::qWait(50);
        return socket.state() == QAbstractSocket::ConnectedState;
    }
};

Server::Options withCap(int cap)
{
    Server::Options o;
    o.maxConnections = cap;
    return o;
}

} // namespace

class TestHttpServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listensOnLoopbackByDefault()
    {
        ScriptedHandler handler;
        Server server(handler, Server::Options{});
        server.listen();
        QCOMPARE(server.address(), QHostAddress(QHostAddress::LocalHost));
        QVERIFY(server.port() != 0);

        Server taken(handler, [&] {
            Server::Options o;
            o.port = server.port();
            return o;
        }());
        QVERIFY_THROWS_EXCEPTION(platform::http::HttpServerError, taken.listen());
    }

    void answersPipelinedRequestsOneAtATimeInOrder()
    {
        ScriptedHandler handler;
        handler.hold = true;
        Server server(handler, Server::Options{});
        server.listen();
        Client client(server.port());
        client.send("GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi");
        QTRY_COMPARE(handler.received.size(), 1);
        // The second request waits in the input until the first is answered.
        QTest::qWait(50);
        QCOMPARE(handler.received.size(), 1);
        QVERIFY(client.received.isEmpty());

        handler.release();
        QTRY_COMPARE(handler.received.size(), 2);
        QVERIFY(client.waitFor("echo /1 "));
        QVERIFY(!client.received.contains("echo /2"));
        handler.release();
        QVERIFY(client.waitFor("echo /2 hi"));
        const QByteArray expected =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 8\r\n\r\n"
            "echo /1 HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 10\r\n\r\necho /2 hi";
        QCOMPARE(client.received, expected);
        QVERIFY(client.stillOpen());
    }

    // While a request is handled, what the client sends behind it waits in TCP once the server's
    // bounded input is full, rather than in the server's memory; it is read on after the answer.
    void inputBehindABusyRequestIsHeldBackByTcp()
    {
        ScriptedHandler handler;
        handler.hold = true;
        Server server(handler, Server::Options{});
        server.listen();
        Client client(server.port());
        client.send("GET /1 HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(handler.received.size(), 1);
        // Far more than the server's input bound and what the system buffers for both sockets
        // (a few MiB on loopback while the receiver does not read).
        const QByteArray filler = "POST /declared HTTP/1.1\r\nContent-Length: 262144\r\n\r\n" + QByteArray(262144, 'f');
        QByteArray behind;
        while (behind.size() < 16 * 1024 * 1024)
            behind += filler;
        client.send(behind);
        // The client comes to a standstill before it has sent everything.
        qint64 unsent = client.socket.bytesToWrite();
        for (int i = 0; i < 60; ++i) {
            QTest::qWait(250);
            const qint64 now = client.socket.bytesToWrite();
            if (now == unsent)
                break;
            unsent = now;
        }
        QCOMPARE(client.socket.bytesToWrite(), unsent);
        QVERIFY2(unsent > 0, "the server read on while its request was handled");
        QCOMPARE(handler.received.size(), 1);

        handler.hold = false;
        handler.release();
        QTRY_COMPARE_WITH_TIMEOUT(client.socket.bytesToWrite(), qint64(0), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(handler.received.size(), 1 + int(behind.size() / filler.size()), 20000);
        QVERIFY(client.stillOpen());
    }

    void connectionEnds_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answerHead"); // the status line and the framing headers
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stays");
        QTest::newRow("keep-alive") << QByteArray("GET /k HTTP/1.1\r\n\r\n")
                                    << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                                  "Content-Length: 8\r\n\r\n")
                                    << QByteArray("echo /k ") << true;
        QTest::newRow("close asked") << QByteArray("GET /k HTTP/1.1\r\nConnection: close\r\n\r\n")
                                     << QByteArray("Content-Length: 8\r\nConnection: close\r\n\r\n")
                                     << QByteArray("echo /k ") << false;
        QTest::newRow("http/1.0") << QByteArray("GET /k HTTP/1.0\r\n\r\n")
                                  << QByteArray("Content-Length: 8\r\nConnection: close\r\n\r\n")
                                  << QByteArray("echo /k ") << false;
        QTest::newRow("http/1.0 keep-alive")
            << QByteArray("GET /k HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
            << QByteArray("Content-Length: 8\r\nConnection: keep-alive\r\n\r\n") << QByteArray("echo /k ") << true;
        QTest::newRow("head has no body") << QByteArray("HEAD /k HTTP/1.1\r\n\r\n")
                                          << QByteArray("Content-Length: 8\r\n\r\n") << QByteArray() << true;
        QTest::newRow("head with the get's length")
            << QByteArray("HEAD /declared HTTP/1.1\r\n\r\n") << QByteArray("Content-Length: 1234\r\n\r\n")
            << QByteArray() << true;
        QTest::newRow("declared length is only for head")
            << QByteArray("GET /declared HTTP/1.1\r\n\r\n") << QByteArray("Content-Length: 0\r\n\r\n") << QByteArray()
            << true;
        QTest::newRow("handler failure") << QByteArray("GET /throw HTTP/1.1\r\n\r\n")
                                         << QByteArray("HTTP/1.1 500 Internal Server Error\r\n")
                                         << QByteArray("Internal Server Error") << true;
        QTest::newRow("upgrade without a taker")
            << QByteArray("GET /k HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n")
            << QByteArray("Connection: close\r\n\r\n") << QByteArray("echo /k ") << false;
        QTest::newRow("garbage") << QByteArray("hello there\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request\r\n")
                                 << QByteArray("Bad Request") << false;
        QTest::newRow("head too large") << QByteArray("GET /" + QByteArray(17 * 1024, 'a') + " HTTP/1.1\r\n\r\n")
                                        << QByteArray("HTTP/1.1 431 Request Header Fields Too Large\r\n")
                                        << QByteArray("Request Header Fields Too Large") << false;
        QTest::newRow("body too large") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n")
                                        << QByteArray("HTTP/1.1 413 Content Too Large\r\n")
                                        << QByteArray("Content Too Large") << false;
    }

    void connectionEnds()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answerHead);
        QFETCH(QByteArray, body);
        QFETCH(bool, stays);
        ScriptedHandler handler;
        Server server(handler, Server::Options{});
        server.listen();
        Client client(server.port());
        client.send(request);
        if (stays) {
            QVERIFY(client.waitFor("\r\n\r\n" + body));
            QVERIFY(client.stillOpen());
            QCOMPARE(server.connectionCount(), 1);
            // The connection still serves.
            client.received.clear();
            client.send("GET /again HTTP/1.1\r\n\r\n");
            QVERIFY(client.waitFor("echo /again "));
        } else {
            QVERIFY(client.closedByServer());
            QTRY_COMPARE(server.connectionCount(), 0);
        }
        if (!stays || !client.received.contains("/again")) {
            QVERIFY2(client.received.contains(answerHead), client.received.left(300).constData());
            QVERIFY2(client.received.endsWith("\r\n\r\n" + body), client.received.right(100).constData());
        }
        QVERIFY(server.isListening());
    }

    void handlerOutlivingItsConnectionIsHarmless_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("client leaves") << QStringLiteral("client");
        QTest::newRow("server closed") << QStringLiteral("close");
        QTest::newRow("server destroyed") << QStringLiteral("destroy");
    }

    void handlerOutlivingItsConnectionIsHarmless()
    {
        QFETCH(QString, ending);
        ScriptedHandler handler;
        handler.hold = true;
        auto server = std::make_unique<Server>(handler, Server::Options{});
        server->listen();
        Client client(server->port());
        client.send("GET /slow HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(handler.received.size(), 1);

        if (ending == "client") {
            client.socket.abort();
            QTRY_COMPARE(server->connectionCount(), 0);
        } else if (ending == "close") {
            server->close();
            QCOMPARE(server->connectionCount(), 0);
            QVERIFY(client.closedByServer());
        } else {
            server.reset();
            QVERIFY(client.closedByServer());
        }
        // Let the dropped connection be deleted, then let the handler finish into it.
        QTest::qWait(20);
        handler.release();
        QTest::qWait(20);
        QVERIFY(client.received.isEmpty());
    }

    // The idle time runs only while a connection waits for a request: requests that keep coming
    // and a request handled for longer than it keep the connection, silence ends it.
    void idleTimeCountsOnlyWhileWaiting()
    {
        ScriptedHandler handler;
        Server::Options options;
        options.idleTimeout = std::chrono::milliseconds(400);
        Server server(handler, options);
        server.listen();
        Client client(server.port());
        for (int i = 0; i < 6; ++i) {
            client.received.clear();
            client.send("GET /k HTTP/1.1\r\n\r\n");
            QVERIFY(client.waitFor("echo /k "));
            QTest::qWait(100);
        }
        QVERIFY(client.stillOpen());

        handler.hold = true;
        client.received.clear();
        client.send("GET /slow HTTP/1.1\r\n\r\n");
        QTest::qWait(800);
        QVERIFY(client.stillOpen());
        handler.release();
        QVERIFY(client.waitFor("echo /slow "));

        QElapsedTimer silence;
        silence.start();
        QVERIFY(client.closedByServer());
        QVERIFY2(silence.elapsed() >= 300, QByteArray::number(silence.elapsed()).constData());
    }

    // Whoever takes an upgraded connection over reads it from its first byte: the head, what
    // came with it and what follows, and it notices the client leaving.
    void upgradeIsTakenOverWithEverythingUnread()
    {
        struct Taker : platform::http::Handler
        {
            std::unique_ptr<QTcpSocket> taken;
            QCoro::Task<Response> handle(Request request) override
            {
                taken.reset(request.takeOver ? request.takeOver() : nullptr);
                co_return Response::empty(101);
            }
        } handler;
        Server server(handler, Server::Options{});
        server.listen();
        Client client(server.port());
        const QByteArray head = "GET /ws HTTP/1.1\r\nUpgrade: x\r\nConnection: Upgrade\r\n"
                                "X-Filler: " + QByteArray(3000, 'f') + "\r\n\r\n";
        client.send(head + "first");
        QTRY_VERIFY(handler.taken != nullptr);
        QTRY_COMPARE(server.connectionCount(), 0);
        QTcpSocket &taken = *handler.taken;
        QByteArray read;
        QObject::connect(&taken, &QTcpSocket::readyRead, [&] { read += taken.readAll(); });
        read += taken.readAll();
        client.send("second");
        QTRY_COMPARE(read, head + "firstsecond");

        taken.write("answer");
        QVERIFY(client.waitFor("answer"));
        QVERIFY(!client.received.contains("HTTP/1.1")); // the server wrote nothing of its own
        client.socket.disconnectFromHost();
        QTRY_COMPARE(taken.state(), QAbstractSocket::UnconnectedState);
    }

    void capDropsTheConnectionIdleLongest()
    {
        ScriptedHandler handler;
        Server server(handler, withCap(3));
        server.listen();
        int peak = 0;
        connect(&server, &Server::connectionCountChanged, this, [&peak](int n) { peak = std::max(peak, n); });

        Client a(server.port());
        QTRY_COMPARE(server.connectionCount(), 1);
        Client b(server.port());
        QTRY_COMPARE(server.connectionCount(), 2);
        Client c(server.port());
        QTRY_COMPARE(server.connectionCount(), 3);
        // A served request makes `a` the most recently used.
        a.send("GET /a HTTP/1.1\r\n\r\n");
        QVERIFY(a.waitFor("echo /a "));

        Client d(server.port());
        QVERIFY(b.closedByServer());
        QVERIFY(c.stillOpen());
        Client e(server.port());
        QVERIFY(c.closedByServer());
        QVERIFY(a.stillOpen());
        QVERIFY(d.stillOpen());
        QVERIFY(e.stillOpen());
        QCOMPARE(server.connectionCount(), 3);
        QCOMPARE(peak, 3);

        e.send("GET /e HTTP/1.1\r\n\r\n");
        QVERIFY(e.waitFor("echo /e "));
    }

    void capRefusesANewConnectionWhenAllAreBusy()
    {
        ScriptedHandler handler;
        handler.hold = true;
        Server server(handler, withCap(2));
        server.listen();
        Client a(server.port());
        Client b(server.port());
        a.send("GET /a HTTP/1.1\r\n\r\n");
        b.send("GET /b HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(handler.received.size(), 2);

        Client late(server.port());
        QVERIFY(late.closedByServer());
        QCOMPARE(server.connectionCount(), 2);
        handler.release();
        QVERIFY(a.waitFor("echo /a "));
        QVERIFY(b.waitFor("echo /b "));
    }

    void stopAcceptingFinishesBusyAndDropsIdle()
    {
        ScriptedHandler handler;
        handler.hold = true;
        Server server(handler, Server::Options{});
        server.listen();
        QSignalSpy drained(&server, &Server::drained);
        Client busy(server.port());
        Client idle(server.port());
        busy.send("GET /b HTTP/1.1\r\n\r\nGET /never HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(handler.received.size(), 1);
        QTRY_COMPARE(server.connectionCount(), 2);

        server.stopAccepting();
        QVERIFY(!server.isListening());
        QVERIFY(idle.closedByServer());
        QVERIFY(idle.received.isEmpty());
        QCOMPARE(drained.size(), 0);

        handler.release();
        QVERIFY(busy.closedByServer());
        QVERIFY(busy.received.contains("Connection: close\r\n\r\necho /b "));
        QCOMPARE(handler.received.size(), 1);
        QTRY_COMPARE(drained.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
