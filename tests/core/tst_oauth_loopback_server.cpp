/*
 * Drives the loopback server of the OAuth sign-in over real local sockets. A test starts the
 * server, connects clients to the port it reports, sends raw HTTP text and awaits the request that
 * the server hands over. A callback that is taken gets the page, after which the server stops
 * listening and drops the other connections; refused or stray requests leave it waiting. Further
 * tests cover the connection cap, the bound address, the time-out and destruction.
 */
#include "core/session/oauth_loopback_server.h"
#include "support/await_task.h"
#include "support/loopback_client.h"

#include <QCoroTask>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace core;

namespace {

const QByteArray kPage = "<html><body>done</body></html>";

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
        LoopbackClient idle(server.port());
        LoopbackClient early(server.port());
        LoopbackClient callback(server.port());
        // Waiting for all three makes sure the server holds the two silent connections before the
        // callback arrives.
        QTRY_COMPARE(server.openConnectionCount(), 3);
        early.send("GET /auth/callback?co"); // incomplete: must not be taken
        callback.send("GET /auth/callback?code=a%2Bb%20c&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // The pause makes it likely that the head arrives in two reads, so the server has to join
        // the parts and wait for the blank line that ends the head.
        QTest::qWait(50);
        callback.send("Accept: text/html\r\n\r\n");

        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        QCOMPARE(request->method, QByteArray("GET"));
        // Decoding is checked on both escapes: %2B gives a plus sign and %20 a blank, so
        // "a%2Bb%20c" reads "a+b c".
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>(QStringLiteral("a+b c")));
        QCOMPARE(request->queryValue(QStringLiteral("state")), std::optional<QString>(QStringLiteral("xyz")));
        // A name that is not in the query gives no value, which differs from an empty one.
        QCOMPARE(request->queryValue(QStringLiteral("missing")), std::optional<QString>());

        QVERIFY(callback.closedByServer());
        QVERIFY(callback.received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(callback.received.contains("Content-Type: text/html; charset=utf-8\r\n"));
        QVERIFY(callback.received.endsWith("\r\n\r\n" + kPage));
        QVERIFY(idle.closedByServer());
        QVERIFY(early.closedByServer());
        // The half-sent request is closed without any answer.
        QVERIFY(early.received.isEmpty());
        QVERIFY(!server.isListening());
        QVERIFY(!loopbackAccepts(server.port()));
    }

    void refusesBadRequestsAndKeepsWaiting_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QByteArray>("status");
        // This head has no end, so the server must refuse it by size without waiting for the blank
        // line.
        QTest::newRow("oversized head") << QByteArray("GET /auth/callback?x=" + QByteArray(20000, 'a'))
                                        << QByteArray("431");
        // Here the blank line is present, and the size must still be checked before the request is
        // accepted.
        QTest::newRow("oversized complete head")
            << QByteArray("GET /x HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n") << QByteArray("431");
        QTest::newRow("not http") << QByteArray("hello there\r\n\r\n") << QByteArray("400");
        // HTTP methods are case-sensitive, so "get" is a malformed request and not a GET.
        QTest::newRow("lower-case method") << QByteArray("get / HTTP/1.1\r\n\r\n") << QByteArray("400");
    }

    void refusesBadRequestsAndKeepsWaiting()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QByteArray, status);
        OAuthLoopbackServer server(kPage);
        server.listen();

        LoopbackClient attacker(server.port());
        attacker.send(bad);
        QVERIFY(attacker.closedByServer());
        // Closing on unread input may reset the connection before the refusal arrives.
        const bool resetAllowed = status == "431";
        // An empty answer passes for 431 alone; the 400 rows are short and must deliver their
        // status line.
        QVERIFY2(attacker.received.startsWith("HTTP/1.1 " + status) || (resetAllowed && attacker.received.isEmpty()),
                 attacker.received.left(80).constData());
        QVERIFY(server.isListening());

        // A second client shows that the refusal ended just that one connection and the sign-in
        // can still finish.
        LoopbackClient callback(server.port());
        callback.send("GET /auth/callback?code=c1&state=s1 HTTP/1.1\r\n\r\n");
        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>(QStringLiteral("c1")));
    }

    // Anything but a GET of the callback path with a state is someone else's request (a favicon
    // fetch, a program probing the port): it gets a 404 and the sign-in goes on waiting.
    void strayRequestsDoNotEndTheSignIn_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<bool>("sameConnection"); // the browser reuses its connection for the callback
        QTest::newRow("favicon") << QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << false;
        QTest::newRow("favicon, then callback on it") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << true;
        // Code and state are both there, but the path is not the callback path.
        QTest::newRow("root") << QByteArray("GET /?state=s1&code=x HTTP/1.1\r\n\r\n") << false;
        QTest::newRow("callback without state") << QByteArray("GET /auth/callback?code=x HTTP/1.1\r\n\r\n") << true;
        QTest::newRow("post to callback")
            << QByteArray("POST /auth/callback?code=x&state=s1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << false;
        QTest::newRow("head of callback") << QByteArray("HEAD /auth/callback?code=x&state=s1 HTTP/1.1\r\n\r\n") << true;
        // The path must match as a whole; one that merely begins with the callback path is stray.
        QTest::newRow("longer path") << QByteArray("GET /auth/callback/x?code=x&state=s1 HTTP/1.1\r\n\r\n") << false;
    }

    void strayRequestsDoNotEndTheSignIn()
    {
        QFETCH(QByteArray, stray);
        QFETCH(bool, sameConnection);
        OAuthLoopbackServer server(kPage);
        server.listen();

        LoopbackClient strayClient(server.port());
        strayClient.send(stray);
        QTRY_VERIFY(strayClient.received.startsWith("HTTP/1.1 404 Not Found\r\n"));
        QVERIFY(!strayClient.received.contains(kPage));
        QVERIFY(server.isListening());

        // Owns the second client until the method ends, since callback is a plain pointer to it or
        // to strayClient.
        std::unique_ptr<LoopbackClient> own;
        LoopbackClient *callback = &strayClient;
        if (!sameConnection) {
            own = std::make_unique<LoopbackClient>(server.port());
            callback = own.get();
        }
        // On a reused connection the buffer still begins with the 404, which would make the check
        // for "200 OK" at its start fail.
        callback->received.clear();
        callback->send("GET /auth/callback?code=c1&state=s1 HTTP/1.1\r\n\r\n");
        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        QCOMPARE(request->method, QByteArray("GET"));
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>(QStringLiteral("c1")));
        QVERIFY(callback->closedByServer());
        QVERIFY(callback->received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(callback->received.endsWith(kPage));
    }

    // A wrong state is still the browser coming back: the sign-in takes it and fails on it.
    void callbackWithAnyStateIsTaken()
    {
        OAuthLoopbackServer server(kPage);
        server.listen();
        LoopbackClient client(server.port());
        client.send("GET /auth/callback?state=&error=access_denied HTTP/1.1\r\n\r\n");
        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        // "state=" is present with an empty value, and that is enough for the request to count as
        // the callback. Without a code the caller still gets the request, so it can see the error.
        QCOMPARE(request->queryValue(QStringLiteral("state")), std::optional<QString>(QString()));
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>());
        QVERIFY(client.closedByServer());
        QVERIFY(client.received.endsWith(kPage));
    }

    // Idle connections beyond the cap push out the oldest idle ones; the callback still gets in,
    // and never more than the cap are open at once.
    void idleConnectionsCannotLockTheCallbackOut()
    {
        OAuthLoopbackServer::Options options;
        // The counts below, 40 clients and eight closed ones, rest on this default; a change of
        // the cap must change them too.
        QCOMPARE(options.maxConnections, 32);
        OAuthLoopbackServer server(kPage, options);
        server.listen();
        int peak = 0;
        connect(&server, &OAuthLoopbackServer::openConnectionCountChanged, this,
                [&peak](int n) { peak = std::max(peak, n); });

        std::vector<std::unique_ptr<LoopbackClient>> idle;
        for (int i = 0; i < 40; ++i) {
            idle.push_back(std::make_unique<LoopbackClient>(server.port()));
            // For the first 32 clients the count has to rise by one before the next connects,
            // which fixes their order of age. From the 33rd on it must stay at 32.
            QTRY_COMPARE(server.openConnectionCount(), std::min(i + 1, 32));
        }
        // The first eight went to make room, the later ones are still open.
        for (int i = 0; i < 8; ++i)
            QVERIFY(idle[i]->closedByServer());
        // 40 clients less 32 places means that 0 to 7 had to go, so 8 is the oldest one left and
        // 39 the newest.
        QCOMPARE(idle[8]->socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(idle[39]->socket.state(), QAbstractSocket::ConnectedState);

        // All 32 places are taken at this point, so the callback gets in only if another idle
        // connection makes way.
        LoopbackClient callback(server.port());
        callback.send("GET /auth/callback?code=c1&state=s1 HTTP/1.1\r\n\r\n");
        const auto request = awaitTask(server.waitForRequest(5s));
        QVERIFY(request.has_value());
        QCOMPARE(request->queryValue(QStringLiteral("code")), std::optional<QString>(QStringLiteral("c1")));
        QVERIFY(callback.closedByServer());
        QVERIFY(callback.received.endsWith(kPage));
        // Exactly 32 shows that the cap was reached, and that the server makes room before it
        // reports a new connection: a count of 33, even for a moment, would show here.
        QCOMPARE(peak, 32);
        QCOMPARE(server.openConnectionCount(), 0);
    }

    // The callback server must not be reachable from the network: it listens on 127.0.0.1 only.
    void reachableOnLoopbackOnly()
    {
        QHostAddress other;
        const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
        // Any IPv4 address outside loopback will do. IPv6 is the second choice and leaves out
        // link-local addresses, which need an interface scope to connect to.
        for (const QHostAddress &a : addresses) {
            if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) {
                other = a;
                break;
            }
        }
        if (other.isNull()) {
            for (const QHostAddress &a : addresses) {
                if (!a.isLoopback() && !a.isLinkLocal() && a.protocol() == QAbstractSocket::IPv6Protocol) {
                    other = a;
                    break;
                }
            }
        }
        if (other.isNull())
            QSKIP("this machine has no address besides loopback");

        OAuthLoopbackServer server(kPage);
        server.listen();
        // Proves first that the server is up, so that the refusal below says something about the
        // address and not about a dead server.
        QVERIFY(loopbackAccepts(server.port()));
        QTcpSocket probe;
        probe.connectToHost(other, server.port());
        QVERIFY2(!probe.waitForConnected(3000), qPrintable(other.toString()));
        // The address belongs to this machine, so a port without a listener refuses at once; a
        // mere time-out would not prove that.
        QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(server.openConnectionCount(), 0);
    }

    void timeOutClosesEverything()
    {
        OAuthLoopbackServer server(kPage);
        server.listen();
        LoopbackClient idle(server.port());
        QTRY_COMPARE(server.openConnectionCount(), 1);

        QElapsedTimer clock;
        clock.start();
        const auto request = awaitTask(server.waitForRequest(300ms));
        QVERIFY(!request.has_value());
        // The wait is 300 ms; the wide limit leaves room for slow machines and still catches a
        // wait that ignores its time limit.
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(idle.closedByServer());
        QVERIFY(!server.isListening());
        QCOMPARE(server.openConnectionCount(), 0);
        QVERIFY(!loopbackAccepts(server.port()));
    }

    void requestBeforeWaitingIsKeptAndAnswered()
    {
        OAuthLoopbackServer server(kPage);
        server.listen();
        LoopbackClient client(server.port());
        client.send("GET /auth/callback?state=s HTTP/1.1\r\n\r\n");
        // The page arrives and the connection closes before anyone waits for a request, so the
        // server must store it for the later waitForRequest call.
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
        // Copied because the port is needed after the server is gone.
        const quint16 port = server->port();
        LoopbackClient idle(port);
        QTRY_COMPARE(server->openConnectionCount(), 1);
        server.reset();
        QVERIFY(idle.closedByServer());
        QVERIFY(!loopbackAccepts(port));
    }
};

QTEST_GUILESS_MAIN(TestOAuthLoopbackServer)
#include "tst_oauth_loopback_server.moc"
