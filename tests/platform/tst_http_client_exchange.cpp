#include "platform/http/http_client_exchange.h"
#include "scripted_http_peer.h"
#include "support/await_task.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using platform::http::ClientConnectionPool;
using platform::http::ClientRequest;
using platform::http::ClientResponse;
using platform::http::ExchangeOptions;
using platform::http::HttpExchangeError;
using Answer = ScriptedHttpPeer::Answer;

namespace {

ClientRequest request(QByteArray method, QByteArray target, QByteArray body = {})
{
    return ClientRequest{method, target, {{"Host", "127.0.0.1"}}, body};
}

// The single exchange and the pool's, side by side: both must come to the same answer or raise
// the same failure.
using Client = std::function<QCoro::Task<ClientResponse>(quint16 port, ClientRequest, ExchangeOptions)>;

QList<std::pair<const char *, Client>> bothClients(ClientConnectionPool &pool)
{
    return {
        {"single exchange",
         [](quint16 port, ClientRequest r, ExchangeOptions o) {
             return platform::http::exchange(QHostAddress::LocalHost, port, std::move(r), o);
         }},
        {"pool",
         [&pool](quint16 port, ClientRequest r, ExchangeOptions o) {
             return pool.exchange(QHostAddress::LocalHost, port, std::move(r), o);
         }},
    };
}

QByteArray failureName(HttpExchangeError::Failure failure)
{
    switch (failure) {
    case HttpExchangeError::Failure::unreachable:
        return "unreachable";
    case HttpExchangeError::Failure::headTimeout:
        return "head timeout";
    case HttpExchangeError::Failure::bodyTooLarge:
        return "body too large";
    case HttpExchangeError::Failure::broken:
        return "broken";
    }
    return "?";
}

// The peer's standard answer, as outcome() puts it.
const QByteArray kOk = "200 body=ok";

// What came of an exchange, as a line a table row names: the answer's status and body, or the
// failure's kind.
QByteArray outcome(QCoro::Task<ClientResponse> task)
{
    try {
        const ClientResponse response = awaitTask(std::move(task));
        return QByteArray::number(response.status) + " body=" + response.body;
    } catch (const HttpExchangeError &error) {
        if (error.message().isEmpty())
            return "failure without a text";
        qDebug().noquote() << "exchange failed:" << error.message();
        return failureName(error.failure());
    }
}

// Distinct content per KiB, so that bytes out of place show.
QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + (i / 1024 + i) % 26);
    return data;
}

QByteArray chunked(const QByteArray &body, int piece)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Answers each request on one connection with the next of `answers`, in turn, from a thread of
// its own and with plain blocking calls: nothing it does shows in the test thread's page faults.
class BlockingPeer
{
public:
    explicit BlockingPeer(QList<QByteArray> answers)
        : m_answers(std::move(answers))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("no listening socket");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~BlockingPeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        QByteArray input;
        char buffer[4096];
        for (int answered = 0;;) {
            const qsizetype end = input.indexOf("\r\n\r\n");
            if (end >= 0) {
                input.remove(0, end + 4);
                const QByteArray &answer = m_answers.at(answered++ % m_answers.size());
                for (qsizetype sent = 0; sent < answer.size();) {
                    const ssize_t n = ::send(connection, answer.constData() + sent, size_t(answer.size() - sent), 0);
                    if (n <= 0)
                        break;
                    sent += n;
                }
                continue;
            }
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            input.append(buffer, n);
        }
        ::close(connection);
    }

    QList<QByteArray> m_answers;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

long minorFaultsOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace

class TestHttpClientExchange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Bodies of every framing arrive whole, also when they take many reads (a body of known
    // length is read straight into its buffer, the others through the parser).
    void answersArriveWhole_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("thenClose");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray large = pattern(3 * 1024 * 1024 + 17);
        const QByteArray length = "Content-Length: " + QByteArray::number(large.size()) + "\r\n\r\n";

        QTest::newRow("length") << QByteArray("GET") << ok + "Content-Length: 2\r\n\r\nhi" << false << 200
                                << QByteArray("hi");
        QTest::newRow("chunked") << QByteArray("GET")
                                 << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n1\r\n!\r\n0\r\n\r\n"
                                 << false << 200 << QByteArray("hi!");
        QTest::newRow("to the end of the connection")
            << QByteArray("GET") << ok + "\r\nall of it" << true << 200 << QByteArray("all of it");
        QTest::newRow("head request") << QByteArray("HEAD") << ok + "Content-Length: 5\r\n\r\n"
                                      << false << 200 << QByteArray();
        QTest::newRow("not modified") << QByteArray("GET")
                                      << QByteArray("HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n\r\n") << false << 304
                                      << QByteArray();
        // Its length is that of the body it did not send: nothing more comes.
        QTest::newRow("not modified with a length")
            << QByteArray("GET") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n") << false << 304
            << QByteArray();
        QTest::newRow("no content with a length")
            << QByteArray("DELETE") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n") << false
            << 204 << QByteArray();
        QTest::newRow("interim answer first")
            << QByteArray("POST") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx" << false << 200
            << QByteArray("x");
        QTest::newRow("large body of known length")
            << QByteArray("GET") << ok + length + large << false << 200 << large;
        QTest::newRow("large chunked body")
            << QByteArray("GET") << ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(large, 40000) << false << 200
            << large;
        QTest::newRow("large body to the end") << QByteArray("GET") << ok + "\r\n" + large << true << 200 << large;
    }
    void answersArriveWhole()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, answer);
        QFETCH(bool, thenClose);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ScriptedHttpPeer peer;
        peer.standard = Answer{answer, thenClose};
        ClientConnectionPool pool;
        for (const auto &[name, client] : bothClients(pool)) {
            const QByteArray got = outcome(client(peer.port(), request(method, "/x"), {}));
            const QByteArray expected = QByteArray::number(status) + " body=" + body;
            QVERIFY2(got == expected, (name + QByteArray(": ") + got.left(200)).constData());
        }
    }

    // What goes over the wire is the request as given: its fields in their order, a length that
    // matches the body in place of a given one, and a large body whole behind its head.
    void requestGoesOutAsGiven_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("extraField");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("wire");
        const QByteArray large = pattern(200 * 1024);
        QTest::newRow("no body") << QByteArray("/a?b=c") << QByteArray("X-One: 1") << QByteArray()
                                 << QByteArray("POST /a?b=c HTTP/1.1\r\nHost: 127.0.0.1\r\nX-One: 1\r\n\r\n");
        QTest::newRow("empty target") << QByteArray() << QByteArray("X-One: 1") << QByteArray()
                                      << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-One: 1\r\n\r\n");
        QTest::newRow("length added")
            << QByteArray("/a") << QByteArray("X-One: 1") << QByteArray("abc")
            << QByteArray("POST /a HTTP/1.1\r\nHost: 127.0.0.1\r\nX-One: 1\r\ncontent-length: 3\r\n\r\nabc");
        QTest::newRow("given length replaced in its place")
            << QByteArray("/a") << QByteArray("Content-Length: 99") << QByteArray("abc")
            << QByteArray("POST /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc");
        QTest::newRow("large body beside its head")
            << QByteArray("/a") << QByteArray("X-One: 1") << large
            << "POST /a HTTP/1.1\r\nHost: 127.0.0.1\r\nX-One: 1\r\ncontent-length: " +
                QByteArray::number(large.size()) + "\r\n\r\n" + large;
    }
    void requestGoesOutAsGiven()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, extraField);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, wire);
        ScriptedHttpPeer peer;
        ClientRequest sent = request("POST", target, body);
        const qsizetype colon = extraField.indexOf(':');
        sent.headers.append(extraField.left(colon), extraField.mid(colon + 2));
        QCOMPARE(outcome(platform::http::exchange(QHostAddress::LocalHost, peer.port(), sent)), kOk);
        QCOMPARE(peer.requests.size(), 1);
        QVERIFY(peer.requests.first().wire == wire);
    }

    // Every way of getting no answer raises the same error from both clients, with its kind.
    void failuresSayWhy_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("thenClose");
        QTest::addColumn<bool>("answered"); // false: the peer never answers
        QTest::addColumn<QByteArray>("expected");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("unsound status line")
            << QByteArray("HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n") << false << true << QByteArray("broken");
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << true << QByteArray("broken");
        QTest::newRow("closed before any answer") << QByteArray() << true << true << QByteArray("broken");
        QTest::newRow("closed within the head")
            << QByteArray(ok + "Content-Le") << true << true << QByteArray("broken");
        QTest::newRow("closed within the body")
            << QByteArray(ok + "Content-Length: 10\r\n\r\nabc") << true << true << QByteArray("broken");
        QTest::newRow("closed within a chunk")
            << QByteArray(ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nab") << true << true << QByteArray("broken");
        QTest::newRow("length over the bound") << QByteArray(ok + "Content-Length: 101\r\n\r\n" + QByteArray(101, 'x'))
                                               << false << true << QByteArray("body too large");
        QTest::newRow("chunks over the bound")
            << QByteArray(ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(QByteArray(101, 'x'), 30)) << false
            << true << QByteArray("body too large");
        QTest::newRow("no answer in time") << QByteArray() << false << false << QByteArray("head timeout");
        QTest::newRow("only an interim answer in time")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << false << true << QByteArray("head timeout");
    }
    void failuresSayWhy()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, thenClose);
        QFETCH(bool, answered);
        QFETCH(QByteArray, expected);
        ScriptedHttpPeer peer;
        peer.standard = Answer{answer, thenClose};
        peer.hold = !answered;
        ExchangeOptions options;
        // Long enough that a loaded machine still brings the rows' answers in time.
        options.headTimeout = std::chrono::milliseconds(800);
        options.limits.maxBodyBytes = 100;
        ClientConnectionPool pool;
        for (const auto &[name, client] : bothClients(pool)) {
            const QByteArray got = outcome(client(peer.port(), request("GET", "/x"), options));
            QVERIFY2(got == expected, (name + QByteArray(": ") + got).constData());
        }
        QCOMPARE(pool.idleConnectionCount(), 0);
    }

    void unreachablePeer()
    {
        // Bound and never listening: connections to it are refused, and nobody else can take it.
        QTcpSocket bound;
        QVERIFY(bound.bind(QHostAddress::LocalHost, 0));
        ClientConnectionPool pool;
        for (const auto &[name, client] : bothClients(pool)) {
            const QByteArray got = outcome(client(bound.localPort(), request("GET", "/x"), {}));
            QVERIFY2(got == "unreachable", (name + QByteArray(": ") + got).constData());
        }
    }

    // The head's time limit ends with the head: a body that takes longer still arrives.
    void slowBodyOutlastsTheHeadTimeLimit()
    {
        ScriptedHttpPeer peer;
        peer.standard = Answer{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab", false, "cd", 1200};
        ExchangeOptions options;
        options.headTimeout = std::chrono::milliseconds(500);
        ClientConnectionPool pool;
        for (const auto &[name, client] : bothClients(pool)) {
            const QByteArray got = outcome(client(peer.port(), request("GET", "/x"), options));
            QVERIFY2(got == "200 body=abcd", (name + QByteArray(": ") + got).constData());
        }
    }

    // A reused connection keeps to the time limit of the exchange it carries now, whatever the
    // limit of the one before: the timer is left running between exchanges.
    void reusedConnectionKeepsToItsOwnHeadTimeLimit()
    {
        ScriptedHttpPeer peer;
        ClientConnectionPool pool;
        // Limits beyond awaitTask's own: a timer left running for one of them fails the test.
        ExchangeOptions longLimit;
        longLimit.connectTimeout = std::chrono::minutes(10);
        longLimit.headTimeout = std::chrono::minutes(10);
        ExchangeOptions shortLimit = longLimit;
        shortLimit.headTimeout = std::chrono::milliseconds(300);
        const auto send = [&](const QByteArray &path, const ExchangeOptions &options) {
            return pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", path), options);
        };

        // A short limit after a long one ends on time, not with the long one's timer.
        QCOMPARE(outcome(send("/1", longLimit)), kOk);
        peer.hold = true;
        QCOMPARE(outcome(send("/2", shortLimit)), QByteArray("head timeout"));
        QCOMPARE(peer.connections(), 1);

        // A long limit after a short one outlasts the short one's timer going off.
        peer.release();
        QCOMPARE(outcome(send("/3", shortLimit)), kOk);
        peer.hold = true;
        QCoro::Task<ClientResponse> slow = send("/4", longLimit);
        QTest::qWait(700);
        peer.release("/4");
        QCOMPARE(outcome(std::move(slow)), kOk);
        QCOMPARE(peer.connections(), 2); // the third and fourth on one connection
    }

    // Connections go back to the pool and are taken most recent first, while they are warm.
    void connectionsAreReusedMostRecentFirst()
    {
        ScriptedHttpPeer peer;
        ClientConnectionPool pool;
        peer.hold = true;
        QCoro::Task<ClientResponse> first = pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/1"));
        QCoro::Task<ClientResponse> second = pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/2"));
        QTRY_COMPARE(peer.held.size(), 2);
        QCOMPARE(peer.connections(), 2); // in flight at once, never on one connection
        peer.release("/2"); // the second is answered first, so the first's connection is back last
        QCOMPARE(outcome(std::move(second)), kOk);
        peer.release("/1");
        QCOMPARE(outcome(std::move(first)), kOk);
        QCOMPARE(pool.idleConnectionCount(), 2);
        peer.hold = false;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/again"))), kOk);
        QCOMPARE(peer.connections(), 2);
        for (int i = 2; i < 5; ++i)
            QCOMPARE(peer.requests.at(i).connection, peer.connectionOf("/1"));
    }

    // A connection goes back only after an answer that leaves it fit for the next request.
    void connectionIsKeptOnlyWhenItCanCarryMore_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("thenClose");
        QTest::addColumn<QByteArray>("requestField");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("method"); // of the first request
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("kept alive") << QByteArray(ok + "Content-Length: 2\r\n\r\nok") << false << QByteArray() << true
                                    << QByteArray("GET");
        // Answers without a body whatever their length says: the next answer on the connection
        // is the next request's, not the rest of this one.
        QTest::newRow("head request with a length")
            << QByteArray(ok + "Content-Length: 2\r\n\r\n") << false << QByteArray() << true << QByteArray("HEAD");
        QTest::newRow("not modified with a length")
            << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 2\r\n\r\n") << false << QByteArray() << true
            << QByteArray("GET");
        QTest::newRow("http/1.0 asking to keep it")
            << QByteArray("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok") << false
            << QByteArray() << true << QByteArray("GET");
        QTest::newRow("answer asks to close") << QByteArray(ok + "Connection: close\r\nContent-Length: 2\r\n\r\nok")
                                              << false << QByteArray() << false << QByteArray("GET");
        QTest::newRow("request asks to close") << QByteArray(ok + "Content-Length: 2\r\n\r\nok") << false
                                               << QByteArray("close") << false << QByteArray("GET");
        QTest::newRow("http/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok") << false
                                  << QByteArray() << false << QByteArray("GET");
        QTest::newRow("body to the end") << QByteArray(ok + "\r\nok") << true << QByteArray() << false
                                         << QByteArray("GET");
        QTest::newRow("bytes behind the answer")
            << QByteArray(ok + "Content-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n\r\n") << false << QByteArray() << false
            << QByteArray("GET");
        QTest::newRow("protocol switch")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nConnection: Upgrade\r\n\r\n") << false
            << QByteArray() << false << QByteArray("GET");
    }
    void connectionIsKeptOnlyWhenItCanCarryMore()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, thenClose);
        QFETCH(QByteArray, requestField);
        QFETCH(bool, kept);
        QFETCH(QByteArray, method);
        ScriptedHttpPeer peer;
        peer.answers["/first"] = Answer{answer, thenClose};
        ClientConnectionPool pool;
        ClientRequest first = request(method, "/first");
        if (!requestField.isEmpty())
            first.headers.append("Connection", requestField);
        QVERIFY(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), first)).contains(" body="));
        QCOMPARE(pool.idleConnectionCount(), kept ? 1 : 0);
        QCOMPARE(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/next"))), kOk);
        QCOMPARE(peer.requests.last().connection, kept ? 1 : 2);
    }

    // An idle connection the server ended (or spoke on unasked) is found unfit or fails before
    // any answer: a request that may be repeated goes again on a new connection, any other
    // never goes on a reused one. One whose answer had begun is not repeated.
    void connectionTheServerDroppedIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("stray"); // the server sends bytes nobody asked for instead
        QTest::newRow("get is sent again") << QByteArray("GET") << false;
        QTest::newRow("post goes on a new connection") << QByteArray("POST") << false;
        QTest::newRow("stray answer on the idle connection") << QByteArray("GET") << true;
    }
    void connectionTheServerDroppedIsReplaced()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, stray);
        ScriptedHttpPeer peer;
        ClientConnectionPool pool;
        const auto send = [&](QByteArray verb) {
            return outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request(verb, "/x")));
        };
        QCOMPARE(send("GET"), kOk);
        QCOMPARE(pool.idleConnectionCount(), 1);
        // The server ends the idle connection; the pool has not noticed yet when the next
        // request starts.
        for (QTcpSocket *socket : std::as_const(peer.sockets)) {
            if (stray)
                socket->write("HTTP/1.1 203 Stray\r\nContent-Length: 5\r\n\r\nstray");
            else
                socket->abort();
        }
        if (stray)
            QTest::qWait(50); // it has arrived: the idle connection is unfit
        QCOMPARE(send(method), kOk);
        QCOMPARE(peer.requests.size(), 2);
        QCOMPARE(peer.requests.last().method, method);
        QCOMPARE(peer.requests.last().connection, 2);
    }

    void answerThatBrokeOffIsNotRepeated()
    {
        ScriptedHttpPeer peer;
        peer.answers["/cut"] = Answer{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true};
        ClientConnectionPool pool;
        QCOMPARE(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/x"))), kOk);
        QCOMPARE(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/cut"))),
                 QByteArray("broken"));
        QCOMPARE(peer.requests.size(), 2);
        QCOMPARE(peer.connections(), 1);
    }

    // More requests in flight than connections are kept: the ones handed back beyond that number
    // stay while they were used just now, so the next burst reuses them instead of connecting
    // again; once idle for the surplus time they go.
    void surplusConnectionsStayWhileRecentlyUsed_data()
    {
        QTest::addColumn<int>("surplusMs");
        QTest::addColumn<int>("kept");
        QTest::newRow("used just now") << 3600 * 1000 << 3;
        QTest::newRow("idle beyond the surplus time") << 0 << 1;
    }
    void surplusConnectionsStayWhileRecentlyUsed()
    {
        QFETCH(int, surplusMs);
        QFETCH(int, kept);
        ScriptedHttpPeer peer;
        ClientConnectionPool::Options options;
        options.maxIdlePerTarget = 1;
        options.surplusIdleTime = std::chrono::milliseconds(surplusMs);
        ClientConnectionPool pool(options);
        const auto burst = [&] {
            peer.hold = true;
            std::vector<QCoro::Task<ClientResponse>> tasks;
            for (int i = 0; i < 3; ++i)
                tasks.push_back(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/x")));
            QTRY_COMPARE(peer.held.size(), 3);
            peer.release();
            for (auto &task : tasks)
                QCOMPARE(outcome(std::move(task)), kOk);
        };
        burst();
        QCOMPARE(peer.connections(), 3);
        QCOMPARE(pool.idleConnectionCount(), kept);
        burst();
        QCOMPARE(peer.connections(), 3 + (3 - kept));
    }

    // Servers close idle connections on a time-out of their own; one idle longer than the pool's
    // bound is closed rather than reused.
    void connectionIdleTooLongIsNotReused()
    {
        ScriptedHttpPeer peer;
        ClientConnectionPool::Options options;
        options.maxIdleTime = std::chrono::milliseconds(100);
        ClientConnectionPool pool(options);
        QCOMPARE(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/x"))), kOk);
        QTest::qWait(200);
        QCOMPARE(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/x"))), kOk);
        QCOMPARE(peer.requests.last().connection, 2);
        QTRY_COMPARE(peer.sockets.first()->state(), QAbstractSocket::UnconnectedState); // and closed
    }

    // An idle pooled connection the server ends stays readable until it is dropped; the pool
    // must not have the event loop report that on every turn meanwhile.
    void idleConnectionTheServerEndedLeavesTheLoopQuiet()
    {
        ScriptedHttpPeer peer;
        ClientConnectionPool pool;
        QCOMPARE(outcome(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/x"))), kOk);
        QCOMPARE(pool.idleConnectionCount(), 1);
        for (QTcpSocket *socket : std::as_const(peer.sockets))
            socket->disconnectFromHost();
        QTest::qWait(50); // the end has arrived
        const auto cpu = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        const qint64 before = cpu();
        QTest::qWait(400);
        // A loop woken on every turn spends the whole wait; a quiet one next to nothing.
        QVERIFY2(cpu() - before < 200, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu() - before)));
        QCOMPARE(pool.idleConnectionCount(), 1); // noticed when it is next asked for, not before
    }

    // The pool's owner may go while an exchange is in flight (a proxy shut down mid-request).
    void exchangeInFlightOutlivesItsPool()
    {
        ScriptedHttpPeer peer;
        peer.hold = true;
        auto pool = std::make_unique<ClientConnectionPool>();
        QCoro::Task<ClientResponse> task = pool->exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/x"));
        QTRY_COMPARE(peer.held.size(), 1);
        pool.reset();
        peer.release();
        QCOMPARE(outcome(std::move(task)), kOk);
    }

    // A large answer is read into the buffer of an earlier one once its reader let go of it,
    // rather than into memory the system has to hand out and fault in anew. The allocator is
    // set to give every block of 128 KiB or more back to the system when it is freed, as
    // Windows' heap does with large blocks and glibc's once its heap has grown.
    void largeAnswersReuseTheBuffersOfEarlierOnes()
    {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
        // Two sizes and distinct bytes in turn: a reused buffer must hold exactly its own answer.
        QList<QByteArray> bodies;
        QList<QByteArray> answers;
        for (int size : {1024 * 1024, 600 * 1024, 1024 * 1024 - 7}) {
            QByteArray body = pattern(size);
            body[0] = char('0' + bodies.size());
            bodies.append(body);
            answers.append("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n" + body);
        }
        BlockingPeer peer(answers);
        ClientConnectionPool pool;
        const auto fetch = [&](int i) {
            const ClientResponse response =
                awaitTask(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/bundle.js")));
            QCOMPARE(response.status, 200);
            QVERIFY2(response.body == bodies.at(i % bodies.size()), qPrintable(QStringLiteral("answer %1").arg(i)));
        };
        // A body still held is never read into: the answers after it get buffers of their own.
        const ClientResponse held =
            awaitTask(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/a")));
        QCOMPARE(held.body, bodies.at(0));
        for (int i = 1; i <= 3; ++i)
            fetch(i);
        const long before = minorFaultsOfThisThread();
        constexpr int kAnswers = 24;
        for (int i = 4; i < 4 + kAnswers; ++i)
            fetch(i);
        const long faults = minorFaultsOfThisThread() - before;
        // Fresh memory for every answer would be some 200 faults an answer; less than a single
        // answer's worth stays for the rest of the exchanges' own work.
        QVERIFY2(faults < 200, qPrintable(QStringLiteral("%1 page faults for %2 answers").arg(faults).arg(kAnswers)));
        QCOMPARE(held.body, bodies.at(0));
        pool.clear();
    }

    // The buffers stay no longer than an idle connection would.
    void keptBuffersGoWithTheIdleTime()
    {
        BlockingPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 524288\r\n\r\n" + QByteArray(512 * 1024, 'b')});
        ClientConnectionPool::Options options;
        options.maxIdleTime = std::chrono::milliseconds(100);
        ClientConnectionPool pool(options);
        QCOMPARE(awaitTask(pool.exchange(QHostAddress::LocalHost, peer.port(), request("GET", "/"))).body.size(),
                 512 * 1024);
        QVERIFY(pool.heldBodyBytes() >= 512 * 1024);
        QTRY_COMPARE_WITH_TIMEOUT(pool.heldBodyBytes(), 0, 2000);
    }
};

QTEST_GUILESS_MAIN(TestHttpClientExchange)
#include "tst_http_client_exchange.moc"
