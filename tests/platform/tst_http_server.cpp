#include "platform/http/http_connection.h"
#include "platform/http/http_server.h"
#include "support/loopback_client.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using platform::http::Connection;
using platform::http::Request;
using platform::http::Response;
using platform::http::Server;

namespace {

const QByteArray &bigBody()
{
    static const QByteArray body(1024 * 1024, 'b');
    return body;
}

// More than the system's buffers of a loopback connection hold.
const QByteArray &hugeBody()
{
    static const QByteArray body(16 * 1024 * 1024, 'h');
    return body;
}

// Answers "echo <target> <body>"; "/throw" fails; "/big" answers 1 MiB, "/huge" 16 MiB; while `hold` is set every
// request waits for release(). On its head, "/refused" is refused 403 and "/small" may bring 10
// bytes of body at most.
class ScriptedHandler : public QObject, public platform::http::Handler
{
    Q_OBJECT
public:
    QList<Request> received;
    QList<qint64> announced; // the body lengths the heads told
    bool hold = false;

    platform::http::HeadVerdict screenHead(const Request &head, qint64 bodyBytes) override
    {
        announced.append(bodyBytes);
        if (head.target == "/refused")
            return {Response::text(403, "Forbidden"), std::nullopt};
        if (head.target == "/small")
            return {std::nullopt, 10};
        return {};
    }

    QCoro::Task<Response> handle(Request request) override
    {
        received.append(request);
        if (request.target == "/throw")
            throw platform::AppError(QStringLiteral("handler failed"));
        if (hold)
            co_await qCoro(this, &ScriptedHandler::released);
        if (request.target == "/big")
            co_return Response::text(200, bigBody());
        if (request.target == "/huge")
            co_return Response::text(200, hugeBody());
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

// Clients that connect, send nothing and connect again as soon as they are dropped, from a
// thread of their own, so that they press on while the server's thread serves.
class IdleFlood : public QThread
{
public:
    IdleFlood(quint16 port, int sockets)
        : m_port(port)
        , m_sockets(sockets)
    {
    }
    ~IdleFlood() override
    {
        quit();
        wait();
    }

    // Connections opened so far, counting every return after a drop.
    int connects() const { return m_connects.load(); }

protected:
    void run() override
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < m_sockets; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket *s = socket.get();
            QObject::connect(s, &QTcpSocket::stateChanged, s, [this, s](QAbstractSocket::SocketState state) {
                if (state == QAbstractSocket::UnconnectedState && m_connects.load() < kMaxConnects)
                    QMetaObject::invokeMethod(
                        s, [this, s] { open(*s); }, Qt::QueuedConnection);
            });
            open(*s);
            sockets.push_back(std::move(socket));
        }
        exec();
    }

private:
    static constexpr int kMaxConnects = 200000; // a bound, far beyond what a test runs into

    void open(QTcpSocket &socket)
    {
        ++m_connects;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    int m_sockets;
    std::atomic<int> m_connects{0};
};

// `evictIdleAfter`: how long a connection must have been idle to make room for a new one.
Server::Options withCap(int cap, std::chrono::milliseconds evictIdleAfter = std::chrono::hours(1))
{
    Server::Options o;
    o.maxConnections = cap;
    o.evictIdleAfter = evictIdleAfter;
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
        LoopbackClient client(server.port());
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
        LoopbackClient client(server.port());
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

    // A client that pipelines requests and reads none of the answers: once more than the bound
    // of answers waits to be sent, the server takes no further request, so what it holds for the
    // client stays near the bound and the rest of the requests wait in TCP.
    void answersUnsentHoldBackFurtherRequests()
    {
        ScriptedHandler handler;
        Server server(handler, Server::Options{});
        server.listen();
        QTcpSocket client;
        client.setReadBufferSize(4096); // and never read: the system's buffers fill up
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(3000));
        constexpr int requests = 48;
        QByteArray pipelined;
        for (int i = 0; i < requests; ++i)
            pipelined += "GET /big HTTP/1.1\r\n\r\n";
        client.write(pipelined);
        qsizetype taken = -1;
        while (taken != handler.received.size()) {
            taken = handler.received.size();
            QTest::qWait(300);
        }
        const QList<Connection *> connections = server.findChildren<Connection *>();
        QCOMPARE(connections.size(), 1);
        const qint64 unsent = connections.first()->unsentBytes();
        QVERIFY2(unsent <= Server::Options{}.maxUnsentAnswerBytes + bigBody().size() + 1024,
                 QByteArray::number(unsent).constData());
        QVERIFY2(taken < requests, QByteArray::number(taken).constData());

        // Read on, every answer comes, in order, on the same connection.
        client.setReadBufferSize(0);
        QByteArray first;
        qint64 bytes = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QByteArray chunk = client.readAll();
                if (first.size() < 4096)
                    first += chunk.left(4096);
                bytes += chunk.size();
                const qsizetype head = first.indexOf("\r\n\r\n");
                return head > 0 && bytes == requests * (head + 4 + bigBody().size());
            },
            60000));
        QCOMPARE(handler.received.size(), requests);
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    }

    // An answer the system cannot take at once goes out whole before its close, and the
    // connection ends as soon as it has, not when the time for the flush runs out.
    void closingAnswerIsFlushedThenTheConnectionEnds()
    {
        ScriptedHandler handler;
        Server::Options options;
        options.flushTimeout = std::chrono::minutes(1);
        Server server(handler, options);
        server.listen();
        QTcpSocket client;
        client.setReadBufferSize(4096); // not read for now: the answer has to wait in the server
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(3000));
        client.write("GET /huge HTTP/1.1\r\nConnection: close\r\n\r\n");
        QTRY_COMPARE(handler.received.size(), 1);
        QTest::qWait(200);
        const QList<Connection *> connections = server.findChildren<Connection *>();
        QCOMPARE(connections.size(), 1);
        QVERIFY2(connections.first()->unsentBytes() > 0, "the answer went out whole: nothing to flush");
        QCOMPARE(server.connectionCount(), 1);

        client.setReadBufferSize(0);
        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += client.readAll();
                return client.state() == QAbstractSocket::UnconnectedState;
            },
            10000));
        received += client.readAll();
        QVERIFY2(received.contains("Connection: close\r\n"), received.left(300).constData());
        QVERIFY(received.endsWith("\r\n\r\n" + hugeBody()));
        QTRY_COMPARE(server.connectionCount(), 0);
    }

    // The handler judges a request by its head: a refusal, or a tighter body bound, comes before
    // the body is read (the client here never sends it).
    void headIsJudgedBeforeTheBody_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<qint64>("announced");
        QTest::newRow("refused, length announced")
            << QByteArray("POST /refused HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n") << QByteArray("HTTP/1.1 403")
            << qint64(1000000);
        QTest::newRow("refused, in chunks")
            << QByteArray("POST /refused HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab")
            << QByteArray("HTTP/1.1 403") << qint64(-1);
        QTest::newRow("refused, expecting to continue")
            << QByteArray("POST /refused HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n")
            << QByteArray("HTTP/1.1 403") << qint64(5);
        QTest::newRow("over its own bound, announced")
            << QByteArray("POST /small HTTP/1.1\r\nContent-Length: 11\r\n\r\n") << QByteArray("HTTP/1.1 413")
            << qint64(11);
        QTest::newRow("over its own bound, in chunks")
            << QByteArray("POST /small HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n4\r\n1234\r\n")
            << QByteArray("HTTP/1.1 413") << qint64(-1);
        QTest::newRow("an expectation not known")
            << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 5\r\nExpect: something-else\r\n\r\n")
            << QByteArray("HTTP/1.1 417") << qint64(5);
    }
    void headIsJudgedBeforeTheBody()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        QFETCH(qint64, announced);
        ScriptedHandler handler;
        Server server(handler, Server::Options{});
        server.listen();
        LoopbackClient client(server.port());
        client.send(request);
        QVERIFY2(client.closedByServer(), client.received.constData());
        QVERIFY2(client.received.startsWith(statusLine), client.received.constData());
        QVERIFY(!client.received.contains("100 Continue"));
        QVERIFY(handler.received.isEmpty());
        QCOMPARE(handler.announced, QList<qint64>{announced});
    }

    void bodyWithinItsOwnBoundIsHandled()
    {
        ScriptedHandler handler;
        Server server(handler, Server::Options{});
        server.listen();
        LoopbackClient client(server.port());
        client.send("POST /small HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n01234\r\n5\r\n56789\r\n0\r\n\r\n"
                    "POST /small HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcdefghij");
        QVERIFY(client.waitFor("echo /small abcdefghij"));
        QVERIFY(client.received.contains("echo /small 0123456789"));
        // Each came whole, so its length was known at its head.
        QCOMPARE(handler.announced, (QList<qint64>{10, 10}));
    }

    // A client that asks first whether to send its body is told to go on, once its head passed;
    // an HTTP/1.0 client knows no interim answer and is not given one.
    void expectContinue_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("interim");
        QTest::newRow("HTTP/1.1") << QByteArray("HTTP/1.1") << true;
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0") << false;
    }
    void expectContinue()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, interim);
        ScriptedHandler handler;
        Server server(handler, Server::Options{});
        server.listen();
        LoopbackClient client(server.port());
        client.send("POST /e " + version + "\r\nContent-Length: 2\r\nExpect: 100-Continue\r\n\r\n");
        if (interim) {
            QVERIFY(client.waitFor("\r\n\r\n"));
            QCOMPARE(client.received, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        } else {
            QTest::qWait(100);
            QVERIFY(client.received.isEmpty());
        }
        client.send("hi");
        QVERIFY(client.waitFor("echo /e hi"));
        QCOMPARE(client.received.count("HTTP/1.1 100 Continue"), interim ? 1 : 0);
        QVERIFY(client.received.contains("HTTP/1.1 200 OK"));
    }

    // The bodies that all connections hold together are bounded: from a request's head (its
    // announced length) until its answer, also while the handler still works on it.
    void bodiesOfAllConnectionsAreBounded()
    {
        ScriptedHandler handler;
        Server::Options options;
        options.maxHeldBodyBytes = 1000;
        Server server(handler, options);
        server.listen();
        LoopbackClient a(server.port());
        a.send("POST /a HTTP/1.1\r\nContent-Length: 600\r\n\r\n");
        QTRY_COMPARE(handler.announced.size(), 1);

        LoopbackClient b(server.port());
        b.send("POST /b HTTP/1.1\r\nContent-Length: 600\r\n\r\n");
        QVERIFY(b.closedByServer());
        QVERIFY2(b.received.startsWith("HTTP/1.1 503"), b.received.constData());
        LoopbackClient chunks(server.port());
        chunks.send("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n" + QByteArray(500, 'c') + "\r\n");
        QVERIFY(chunks.waitFor("HTTP/1.1 503"));

        LoopbackClient small(server.port());
        small.send("POST /s HTTP/1.1\r\nContent-Length: 400\r\n\r\n" + QByteArray(400, 's'));
        QVERIFY(small.waitFor("echo /s sss"));

        handler.hold = true;
        a.send(QByteArray(600, 'a'));
        QTRY_COMPARE(handler.received.size(), 2);
        LoopbackClient c(server.port());
        c.send("POST /c HTTP/1.1\r\nContent-Length: 600\r\n\r\n");
        QVERIFY(c.waitFor("HTTP/1.1 503"));

        handler.hold = false;
        handler.release();
        QVERIFY(a.waitFor("echo /a aaa"));
        LoopbackClient d(server.port());
        d.send("POST /d HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'd'));
        QVERIFY(d.waitFor("echo /d ddd"));
    }

    // A body that keeps coming keeps the connection past the idle time; a head that trickles in
    // does not, however steadily it comes.
    void idleTimeIsExtendedByABodyNotByAHead_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<bool>("answered");
        QTest::newRow("body") << QByteArray("POST /t HTTP/1.1\r\nContent-Length: 30\r\n\r\n") << QByteArray("x")
                              << QByteArray() << true;
        QTest::newRow("head") << QByteArray("GET /t HTTP/1.1\r\n") << QByteArray("X: y\r\n") << QByteArray("\r\n")
                              << false;
    }
    void idleTimeIsExtendedByABodyNotByAHead()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, piece);
        QFETCH(QByteArray, end);
        QFETCH(bool, answered);
        ScriptedHandler handler;
        Server::Options options;
        options.idleTimeout = std::chrono::milliseconds(500);
        Server server(handler, options);
        server.listen();
        LoopbackClient client(server.port());
        QVERIFY(client.socket.waitForConnected(3000));
        client.send(start);
        // 30 pieces 50 ms apart: three times the idle time in all, a tenth of it between two.
        int sent = 0;
        for (; sent < 30 && client.socket.state() == QAbstractSocket::ConnectedState; ++sent) {
            QTest::qWait(50);
            client.send(piece);
        }
        if (answered) {
            QCOMPARE(sent, 30);
            QVERIFY(client.waitFor("echo /t " + QByteArray(30, 'x')));
            QVERIFY(client.stillOpen());
        } else {
            client.send(end);
            QVERIFY(client.closedByServer());
            QVERIFY2(sent < 25, QByteArray::number(sent).constData());
            QVERIFY(client.received.isEmpty());
            QVERIFY(handler.received.isEmpty());
        }
    }

    // A client that reset its connection while its request was handled, with more requests
    // sent behind it than the server reads meanwhile: nothing the server reads tells it, so the
    // answer's failing send must. The connection ends there, not at its idle time limit, and the
    // requests it had read are not handled.
    void failedAnswerEndsTheConnection()
    {
        ScriptedHandler handler;
        handler.hold = true;
        Server::Options options;
        options.idleTimeout = std::chrono::minutes(1);
        Server server(handler, options);
        server.listen();
        LoopbackClient client(server.port());
        QByteArray pipelined;
        while (pipelined.size() < 256 * 1024)
            pipelined += "GET /behind HTTP/1.1\r\n\r\n";
        client.send("GET /first HTTP/1.1\r\n\r\n" + pipelined);
        QVERIFY(client.socket.waitForBytesWritten(3000));
        QTRY_COMPARE(handler.received.size(), 1);
        QTest::qWait(100);
        resetConnection(client.socket);
        QTest::qWait(100);
        QCOMPARE(server.connectionCount(), 1);

        handler.hold = false;
        handler.release();
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 0, 3000);
        QCOMPARE(handler.received.size(), 1);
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
        LoopbackClient client(server.port());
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
        LoopbackClient client(server->port());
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
        LoopbackClient client(server.port());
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
        LoopbackClient client(server.port());
        const QByteArray head = "GET /ws HTTP/1.1\r\nUpgrade: x\r\nConnection: Upgrade\r\n"
                                "X-Filler: " +
            QByteArray(3000, 'f') + "\r\n\r\n";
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
        Server server(handler, withCap(3, std::chrono::milliseconds(0)));
        server.listen();
        int peak = 0;
        connect(&server, &Server::connectionCountChanged, this, [&peak](int n) { peak = std::max(peak, n); });

        LoopbackClient a(server.port());
        QTRY_COMPARE(server.connectionCount(), 1);
        LoopbackClient b(server.port());
        QTRY_COMPARE(server.connectionCount(), 2);
        LoopbackClient c(server.port());
        QTRY_COMPARE(server.connectionCount(), 3);
        // A served request makes `a` the most recently used.
        a.send("GET /a HTTP/1.1\r\n\r\n");
        QVERIFY(a.waitFor("echo /a "));

        LoopbackClient d(server.port());
        QVERIFY(b.closedByServer());
        QVERIFY(c.stillOpen());
        LoopbackClient e(server.port());
        QVERIFY(c.closedByServer());
        QVERIFY(a.stillOpen());
        QVERIFY(d.stillOpen());
        QVERIFY(e.stillOpen());
        QCOMPARE(server.connectionCount(), 3);
        QCOMPARE(peak, 3);

        e.send("GET /e HTTP/1.1\r\n\r\n");
        QVERIFY(e.waitFor("echo /e "));
    }

    // At the cap, who makes room for a newcomer: one that has sent nothing at once; one with an
    // unfinished head once its own short time is over; a kept-alive client only after the longer
    // grace.
    void capMakesRoomByWhatEachHasSent_data()
    {
        QTest::addColumn<QByteArray>("sent"); // by the one holding the only slot; null: nothing
        QTest::addColumn<bool>("answered"); // whether it was served first
        QTest::addColumn<int>("headAfterMs");
        QTest::addColumn<int>("idleAfterMs");
        QTest::addColumn<bool>("dropped");
        const int hour = 3600 * 1000;
        QTest::newRow("silent") << QByteArray() << false << hour << hour << true;
        QTest::newRow("half a head, within its time")
            << QByteArray("GET /x HTTP/1.1\r\n") << false << hour << 0 << false;
        QTest::newRow("half a head, past its time") << QByteArray("GET /x HTTP/1.1\r\n") << false << 0 << hour << true;
        QTest::newRow("kept alive, within the grace") << QByteArray() << true << 0 << hour << false;
        QTest::newRow("kept alive, past the grace") << QByteArray() << true << hour << 0 << true;
        QTest::newRow("kept alive, next head past its time")
            << QByteArray("GET /y HTTP/1.1\r\n") << true << 0 << hour << true;
    }
    void capMakesRoomByWhatEachHasSent()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        QFETCH(int, headAfterMs);
        QFETCH(int, idleAfterMs);
        QFETCH(bool, dropped);
        ScriptedHandler handler;
        Server::Options options = withCap(1, std::chrono::milliseconds(idleAfterMs));
        options.evictHeadAfter = std::chrono::milliseconds(headAfterMs);
        Server server(handler, options);
        server.listen();
        LoopbackClient first(server.port());
        QTRY_COMPARE(server.connectionCount(), 1);
        if (answered) {
            first.send("GET /first HTTP/1.1\r\n\r\n");
            QVERIFY(first.waitFor("echo /first "));
        }
        if (!sent.isNull()) {
            first.send(sent);
            QVERIFY(first.socket.waitForBytesWritten(3000));
            QTRY_VERIFY(server.findChild<Connection *>() && server.findChild<Connection *>()->hasInput());
        }

        LoopbackClient late(server.port());
        late.send("GET /late HTTP/1.1\r\n\r\n");
        if (dropped) {
            QVERIFY(first.closedByServer());
            QVERIFY(late.waitFor("echo /late "));
        } else {
            QVERIFY(first.stillOpen());
            QTest::qWait(100);
            QVERIFY(late.received.isEmpty());
            first.socket.abort(); // its slot goes to the one waiting
            QVERIFY(late.waitFor("echo /late "));
        }
    }

    // Clients that only connect, and connect again when dropped, keep the server at its cap; a
    // client that asks is still served at once, and a kept-alive client keeps its connection.
    void idleFloodAtTheCapLeavesRequestsServed()
    {
        const int cap = 16;
        ScriptedHandler handler;
        Server server(handler, withCap(cap));
        server.listen();
        LoopbackClient kept(server.port());
        kept.send("GET /kept HTTP/1.1\r\n\r\n");
        QVERIFY(kept.waitFor("echo /kept "));

        IdleFlood flood(server.port(), 6 * cap);
        flood.start();
        QTRY_COMPARE(server.connectionCount(), cap);
        // Until it churns: dropped, its clients connect again.
        (void)QTest::qWaitFor([&] { return flood.connects() > 8 * cap; }, 3000);

        for (int i = 0; i < 8; ++i) {
            QElapsedTimer took;
            took.start();
            // Its head goes out as soon as it is connected, as a client in a process of its own
            // sends it; a socket on the server's own loop would otherwise wait for a turn of it
            // first, as silent meanwhile as the flood.
            LoopbackClient probe(server.port());
            QVERIFY(probe.socket.waitForConnected(3000));
            probe.send("GET /health HTTP/1.1\r\n\r\n");
            probe.socket.flush();
            // Waited for in an event loop of its own, as the server runs in the app: a wait that
            // sleeps between its looks at the events would hold the server back as well.
            QEventLoop answered;
            QTimer::singleShot(3000, &answered, &QEventLoop::quit);
            connect(&probe.socket, &QTcpSocket::readyRead, &answered, [&] {
                if (probe.received.contains("echo /health "))
                    answered.quit();
            });
            answered.exec();
            QVERIFY2(probe.received.contains("echo /health "), QByteArray::number(i).constData());
            QVERIFY2(took.elapsed() < 100, QByteArray::number(took.elapsed()).constData());
            QTest::qWait(50);
        }
        QVERIFY(flood.connects() > 8 * cap);
        QVERIFY(kept.stillOpen());
        kept.received.clear();
        kept.send("GET /kept2 HTTP/1.1\r\n\r\n");
        QVERIFY(kept.waitFor("echo /kept2 "));
    }

    // At the cap, neither a busy connection nor one idle only briefly is dropped for a newcomer:
    // the server stops accepting, the newcomer waits (its request already sent) in the backlog,
    // and is taken and served as soon as a slot frees.
    void capHoldsNewcomersBackUntilASlotFrees_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("busy connections") << true;
        QTest::newRow("connections just used") << false;
    }
    void capHoldsNewcomersBackUntilASlotFrees()
    {
        QFETCH(bool, busy);
        ScriptedHandler handler;
        handler.hold = busy;
        Server server(handler, withCap(2));
        server.listen();
        auto a = std::make_unique<LoopbackClient>(server.port());
        LoopbackClient b(server.port());
        a->send("GET /a HTTP/1.1\r\n\r\n");
        b.send("GET /b HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(handler.received.size(), 2);
        if (!busy) {
            QVERIFY(a->waitFor("echo /a "));
            QVERIFY(b.waitFor("echo /b "));
        }

        LoopbackClient late(server.port());
        QVERIFY(late.socket.waitForConnected(3000)); // by the system, into the backlog
        late.send("GET /late HTTP/1.1\r\n\r\n");
        QVERIFY(late.stillOpen());
        QVERIFY(a->stillOpen());
        QVERIFY(b.stillOpen());
        QCOMPARE(server.connectionCount(), 2);
        QCOMPARE(handler.received.size(), 2);
        QVERIFY(late.received.isEmpty());

        if (busy) {
            handler.release();
            QVERIFY(a->waitFor("echo /a "));
            QVERIFY(b.waitFor("echo /b "));
            handler.hold = false;
            // Answered connections are in use, not free: the newcomer still waits.
            QVERIFY(late.stillOpen());
            QVERIFY(late.received.isEmpty());
        }
        a.reset(); // the client leaves: its slot goes to the one waiting
        QVERIFY(late.waitFor("echo /late "));
        QCOMPARE(server.connectionCount(), 2);
        b.send("GET /b2 HTTP/1.1\r\n\r\n");
        QVERIFY(b.waitFor("echo /b2 "));
    }

    void stopAcceptingFinishesBusyAndDropsIdle()
    {
        ScriptedHandler handler;
        handler.hold = true;
        Server server(handler, Server::Options{});
        server.listen();
        QSignalSpy drained(&server, &Server::drained);
        LoopbackClient busy(server.port());
        LoopbackClient idle(server.port());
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
