/*
 * Exercises a FakeHttpServer over loopback connections, comparing what a client gets back with
 * what the server recorded. Each test builds its own server and scripts answers by method and path
 * before the request that needs them goes out. Ordinary exchanges go through
 * QNetworkAccessManager; a raw QTcpSocket is used where the exact bytes, their timing or the state
 * of the connection matter. Waiting goes through helpers that keep the event loop running, because
 * network replies make no progress without it.
 */
#include "support/fake_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Waits for the reply to end; false when it did not within the time.
bool waitForReply(QNetworkReply *reply, int timeoutMs = 10000)
{
    // Finished also covers failed and aborted replies, so true says nothing about success; callers
    // look at the status or the error themselves.
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
}

// Reads from a raw connection until `text` has arrived (or the time is up).
QByteArray readUntil(QTcpSocket &socket, const QByteArray &text, int timeoutMs = 5000)
{
    QByteArray received;
    const bool arrived = QTest::qWaitFor(
        [&] {
            // readAll empties the socket, so the chunks are joined before the search: "fa"
            // followed by "st" still counts as "fast".
            received += socket.readAll();
            return received.contains(text);
        },
        timeoutMs);
    Q_UNUSED(arrived); // callers check what arrived
    // May hold more than `text`, since a chunk is taken whole; those extra bytes are gone from the
    // socket and a later call will not see them.
    return received;
}

} // namespace

class TestFakeHttpServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsRequests()
    {
        FakeHttpServer server;
        QVERIFY(server.listening());
        QCOMPARE(server.baseUrl().host(), QStringLiteral("127.0.0.1"));
        // The path is scripted in decoded form, with a real space, while the request below sends
        // %20. The 201 comes back only if the server decodes the path before it looks for an
        // answer.
        server.enqueue("POST", QStringLiteral("/api/v1/computers register"),
                       FakeHttpResponse::json(R"({"id":7})", 201));

        QNetworkAccessManager nam;
        // Three cases in one address: an escaped space in the path, a two-byte UTF-8 letter in the
        // query (C3 BC is ü) and a key without a value.
        QNetworkRequest request(server.url(QStringLiteral("/api/v1/computers%20register?name=M%C3%BCller&flag")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer abc");
        // The caller owns the reply. Declared after `nam`, it is destroyed before the manager.
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray(R"({"hostname":"box"})")));
        QVERIFY(waitForReply(reply.get()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->readAll(), QByteArray(R"({"id":7})"));

        QCOMPARE(server.requestCount(), 1);
        const FakeHttpRequest r = server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/v1/computers register"));
        QCOMPARE(r.rawTarget, QStringLiteral("/api/v1/computers%20register?name=M%C3%BCller&flag"));
        QCOMPARE(r.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Müller"));
        QVERIFY(r.query.hasQueryItem(QStringLiteral("flag")));
        // One name is asked for in lower case and the next in mixed case; HTTP field names ignore
        // case, so both lookups must succeed.
        QCOMPARE(r.header("authorization"), QByteArray("Bearer abc"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("X-Absent"));
        QCOMPARE(r.body, QByteArray(R"({"hostname":"box"})"));
        QCOMPARE(r.order, 0);
        // The filter needs method and path to match: the same path under GET finds nothing.
        QCOMPARE(server.requests("POST", QStringLiteral("/api/v1/computers register")).size(), 1);
        QCOMPARE(server.requests("GET", QStringLiteral("/api/v1/computers register")).size(), 0);
    }

    void answersFromQueuesThenStandingThenDefault()
    {
        FakeHttpServer server;
        // The precedence under test: queued answers are used up once each, in order, then the
        // standing answer repeats, and the default serves whatever matched neither. "*" stands for
        // any method.
        server.enqueue("GET", QStringLiteral("/version"), FakeHttpResponse::text("first"));
        server.enqueue("GET", QStringLiteral("/version"),
                       FakeHttpResponse::text("second", 503).withHeader("Retry-After", "1"));
        server.setResponse("GET", QStringLiteral("/version"), FakeHttpResponse::text("standing"));
        server.setResponse("*", QStringLiteral("/any"), FakeHttpResponse::empty(204));
        server.setDefaultResponse(FakeHttpResponse::text("nothing here", 410));

        QNetworkAccessManager nam;
        struct Expect
        {
            QByteArray method;
            QString path;
            int status;
            QByteArray body;
        };
        // Row order matters, because each GET of /version takes one answer from the queue: rows
        // one and two empty it, rows three and four both get the standing text. POST /version
        // falls to the default, as its scripts are for GET alone.
        const QList<Expect> expected{
            {"GET", "/version", 200, "first"},
            {"GET", "/version", 503, "second"},
            {"GET", "/version", 200, "standing"},
            {"GET", "/version", 200, "standing"},
            {"DELETE", "/any", 204, ""},
            {"PUT", "/any", 204, ""},
            {"POST", "/version", 410, "nothing here"},
            {"GET", "/other", 410, "nothing here"},
        };
        for (const Expect &e : expected) {
            std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(QNetworkRequest(server.url(e.path)), e.method,
                                                                       QByteArray(e.method == "PUT" ? "x" : "")));
            // Each reply is awaited before the next request goes out. Overlapping requests would
            // let the manager open parallel connections, and neither the row order nor the single
            // connection checked below would hold.
            QVERIFY(waitForReply(reply.get()));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), e.status);
            QCOMPARE(reply->readAll(), e.body);
            if (e.status == 503)
                QCOMPARE(reply->rawHeader("Retry-After"), QByteArray("1"));
        }
        QCOMPARE(server.requestCount(), expected.size());
        // Sequential requests of one client share a kept-alive connection.
        QCOMPARE(server.connectionCount(), 1);
    }

    // A handler answers from what the request carried, after the queue and instead of the
    // standing answer.
    void aHandlerAnswersFromTheRequest()
    {
        FakeHttpServer server;
        server.enqueue("POST", QStringLiteral("/echo"), FakeHttpResponse::text("queued"));
        server.setResponse("POST", QStringLiteral("/echo"), FakeHttpResponse::text("standing"));
        // The body and `n` are joined, so the second round, with body "a" and n=1, gives "a1".
        // Status 201 tells a handler's answer from the queued and standing ones, which are 200.
        server.setHandler("POST", QStringLiteral("/echo"), [](const FakeHttpRequest &request) {
            return FakeHttpResponse::text(request.body + request.query.queryItemValue(QStringLiteral("n")).toUtf8(),
                                          201);
        });

        QNetworkAccessManager nam;
        const QList<QPair<int, QByteArray>> expected{{200, "queued"}, {201, "a1"}, {201, "b2"}};
        const QList<QByteArray> bodies{"x", "a", "b"};
        for (int i = 0; i < expected.size(); ++i) {
            QNetworkRequest request(server.url(QStringLiteral("/echo?n=%1").arg(i)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
            std::unique_ptr<QNetworkReply> reply(nam.post(request, bodies.at(i)));
            QVERIFY(waitForReply(reply.get()));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), expected.at(i).first);
            QCOMPARE(reply->readAll(), expected.at(i).second);
        }
    }

    void followsScriptedRedirect()
    {
        FakeHttpServer server;
        server.enqueue("GET", QStringLiteral("/download"),
                       FakeHttpResponse::redirect(server.url(QStringLiteral("/files/app.zip")).toString(), 302));
        // Queued once for the whole test: the manual request stops at the 302 and leaves it
        // untouched, so the followed request can still collect it.
        server.enqueue("GET", QStringLiteral("/files/app.zip"), FakeHttpResponse::text("zip bytes"));
        QNetworkAccessManager nam;

        QNetworkRequest manual(server.url(QStringLiteral("/download")));
        // Without this the client would go straight on to the target and the 302 with its Location
        // could not be inspected.
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> first(nam.get(manual));
        QVERIFY(waitForReply(first.get()));
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        QCOMPARE(first->rawHeader("Location"), server.url(QStringLiteral("/files/app.zip")).toEncoded());

        // This time Location is only a path, so the client has to resolve it against the address
        // it asked for; the final url() shows the result.
        server.enqueue("GET", QStringLiteral("/download"),
                       FakeHttpResponse::redirect(QStringLiteral("/files/app.zip"), 307));
        std::unique_ptr<QNetworkReply> followed(nam.get(QNetworkRequest(server.url(QStringLiteral("/download")))));
        QVERIFY(waitForReply(followed.get()));
        QCOMPARE(followed->readAll(), QByteArray("zip bytes"));
        QCOMPARE(followed->url(), server.url(QStringLiteral("/files/app.zip")));
    }

    void pipelinedRequestsAnsweredInOrder()
    {
        FakeHttpServer server;
        // "fast" is ready 300 ms before "slow", yet HTTP/1.1 wants answers in request order, so it
        // has to wait its turn.
        server.enqueue("GET", QStringLiteral("/slow"), FakeHttpResponse::text("slow").withDelay(300));
        server.enqueue("POST", QStringLiteral("/fast"), FakeHttpResponse::text("fast"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        // Both requests in one write, the second body split from its head.
        socket.write(
            "GET /slow HTTP/1.1\r\nHost: x\r\n\r\nPOST /fast HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\nhello");
        // Waiting for the first request keeps the two writes from arriving as one chunk.
        // Content-Length is 11: "hello" brings 5 bytes and " world" the other 6, so the second
        // request counts only after the next write.
        QVERIFY(server.waitForRequests(1));
        socket.write(" world");
        QVERIFY(server.waitForRequests(2));
        const QByteArray received = readUntil(socket, "fast");
        // The check for 0 is needed because a missing "slow" gives -1, which would also be less
        // than the position of "fast".
        QVERIFY2(received.indexOf("slow") >= 0 && received.indexOf("slow") < received.indexOf("fast"),
                 received.constData());
        QCOMPARE(server.requests().at(1).body, QByteArray("hello world"));
        QCOMPARE(server.requests().at(0).connection, server.requests().at(1).connection);
        QCOMPARE(server.requests().at(1).order, 1);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

        // Until here the connection stayed open, as HTTP/1.1 does by default; "Connection: close"
        // must make the server hang up after answering.
        socket.write("GET /bye HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        readUntil(socket, "\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void neverAnswerHoldsTheRequest_data()
    {
        QTest::addColumn<bool>("serverWide");
        QTest::newRow("server-wide") << true;
        QTest::newRow("one response") << false;
    }
    void neverAnswerHoldsTheRequest()
    {
        QFETCH(bool, serverWide);
        FakeHttpServer server;
        if (serverWide)
            server.setNeverAnswer(true);
        else
            server.enqueue("GET", QStringLiteral("/hang"), FakeHttpResponse::silence());
        // A decoy: if the silence did not hold, this text would reach the client. With one silent
        // response it also matches the second request on the socket, which must stay stuck behind
        // the first.
        server.setResponse("GET", QStringLiteral("/hang"), FakeHttpResponse::text("too late"));

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /hang HTTP/1.1\r\nHost: x\r\n\r\nGET /hang HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(server.waitForRequests(2));
        // Nothing at all comes back, not even for the later request, and the line stays open.
        QTest::qWait(700);
        QCOMPARE(socket.bytesAvailable(), 0);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

        // The earlier silence went to the first raw request. This client uses a new connection,
        // where the standing answer would otherwise be sent.
        if (!serverWide)
            server.enqueue("GET", QStringLiteral("/hang"), FakeHttpResponse::silence());
        QNetworkAccessManager nam;
        QNetworkRequest request(server.url(QStringLiteral("/hang")));
        // The client gives up after 400 ms, well within the wait below, so the reply ends with an
        // error and no status at all.
        request.setTransferTimeout(400);
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QVERIFY(waitForReply(reply.get()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute), QVariant());
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QCOMPARE(server.requestCount(), 3);

        server.closeAllConnections();
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void malformedRequestDropsTheConnection()
    {
        FakeHttpServer server;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        // The blank line completes the head, so the server has a whole request to judge and is not
        // just waiting for more bytes.
        socket.write("NOT HTTP AT ALL\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(server.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFakeHttpServer)
#include "tst_fake_http_server.moc"
