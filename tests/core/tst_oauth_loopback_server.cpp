#include "support/await_task.h"
#include "core/services/oauth_loopback_server.h"

#include <QCoroTask>
#include <QTcpSocket>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QByteArray kPage = "<html><body>done</body></html>";

// A browser-side connection to the server.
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
    bool closedByServer(int ms = 3000)
    {
        QDeadlineTimer deadline(ms);
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            QTest::qWait(10);
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
};

bool canConnect(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(500);
}

} // namespace

class TestOAuthLoopbackServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void takesFirstCompleteRequestBesideIdleConnections()
    {
        OAuthLoopbackServer server(kPage);
        server.listen();
        QVERIFY(server.port() != 0);

        // Browsers open speculative connections that never send anything.
        Client idle(server.port());
        Client early(server.port());
        Client callback(server.port());
        QTRY_COMPARE(server.openConnectionCount(), 3);
        early.send("GET /auth/callback?co"); // incomplete: must not be taken
        callback.send("GET /auth/callback?code=a%2Bb%20c&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QTest::qWait(50);
        callback.send("Accept: text/html\r\n\r\n");

        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        QCOMPARE(request->method, QByteArray("GET"));
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>(QStringLiteral("a+b c")));
        QCOMPARE(request->queryValue(QStringLiteral("state")), std::optional<QString>(QStringLiteral("xyz")));
        QCOMPARE(request->queryValue(QStringLiteral("missing")), std::optional<QString>());

        QVERIFY(callback.closedByServer());
        QVERIFY(callback.received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(callback.received.contains("Content-Type: text/html; charset=utf-8\r\n"));
        QVERIFY(callback.received.endsWith("\r\n\r\n" + kPage));
        QVERIFY(idle.closedByServer());
        QVERIFY(early.closedByServer());
        QVERIFY(early.received.isEmpty());
        QVERIFY(!server.isListening());
        QVERIFY(!canConnect(server.port()));
    }

    void refusesBadRequestsAndKeepsWaiting_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("oversized head") << QByteArray("GET /auth/callback?x=" + QByteArray(20000, 'a')) << QByteArray("431");
        QTest::newRow("oversized complete head")
            << QByteArray("GET /x HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n") << QByteArray("431");
        QTest::newRow("not http") << QByteArray("hello there\r\n\r\n") << QByteArray("400");
        QTest::newRow("lower-case method") << QByteArray("get / HTTP/1.1\r\n\r\n") << QByteArray("400");
    }

    void refusesBadRequestsAndKeepsWaiting()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QByteArray, status);
        OAuthLoopbackServer server(kPage);
        server.listen();

        Client attacker(server.port());
        attacker.send(bad);
        QVERIFY(attacker.closedByServer());
        // Closing on unread input may reset the connection before the refusal arrives.
        const bool resetAllowed = status == "431";
        QVERIFY2(attacker.received.startsWith("HTTP/1.1 " + status) || (resetAllowed && attacker.received.isEmpty()),
                 attacker.received.left(80).constData());
        QVERIFY(server.isListening());

        Client callback(server.port());
        callback.send("GET /auth/callback?code=c1&state=s1 HTTP/1.1\r\n\r\n");
        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>(QStringLiteral("c1")));
    }

    void anyMethodAndPathIsTheCallback()
    {
        OAuthLoopbackServer server(kPage);
        server.listen();
        Client client(server.port());
        client.send("POST /favicon.ico HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        QCOMPARE(request->method, QByteArray("POST"));
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>());
        QVERIFY(client.closedByServer());
        QVERIFY(client.received.endsWith(kPage));
    }

    void timeOutClosesEverything()
    {
        OAuthLoopbackServer server(kPage);
        server.listen();
        Client idle(server.port());
        QTRY_COMPARE(server.openConnectionCount(), 1);

        QElapsedTimer clock;
        clock.start();
        const auto request = awaitTask(server.waitForRequest(300ms));
        QVERIFY(!request.has_value());
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(idle.closedByServer());
        QVERIFY(!server.isListening());
        QCOMPARE(server.openConnectionCount(), 0);
        QVERIFY(!canConnect(server.port()));
    }

    void requestBeforeWaitingIsKeptAndAnswered()
    {
        OAuthLoopbackServer server(kPage);
        server.listen();
        Client client(server.port());
        client.send("GET /auth/callback?state=s HTTP/1.1\r\n\r\n");
        QVERIFY(client.closedByServer());
        QVERIFY(client.received.endsWith(kPage));
        const auto request = awaitTask(server.waitForRequest(1s));
        QVERIFY(request.has_value());
        QCOMPARE(request->queryValue(QStringLiteral("state")), std::optional<QString>(QStringLiteral("s")));
    }

    void destroyingTheServerDropsConnections()
    {
        auto server = std::make_unique<OAuthLoopbackServer>(kPage);
        server->listen();
        const quint16 port = server->port();
        Client idle(port);
        QTRY_COMPARE(server->openConnectionCount(), 1);
        server.reset();
        QVERIFY(idle.closedByServer());
        QVERIFY(!canConnect(port));
    }
};

QTEST_GUILESS_MAIN(TestOAuthLoopbackServer)
#include "tst_oauth_loopback_server.moc"
