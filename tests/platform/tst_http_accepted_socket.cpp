#include "platform/http/detail/accepted_socket.h"
#include "platform/http/detail/socket_write.h"
#include "support/loopback_buffers.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/socket.h>

using platform::http::detail::AcceptedSocket;

namespace {

// A client, and its descriptor on the server's side as the server accepts it: from the
// listening descriptor of a QTcpServer that does not accept itself.
struct AcceptedPair
{
    QTcpServer listener;
    QTcpSocket peer;
    qintptr descriptor = -1;

    bool open()
    {
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return false;
        listener.pauseAccepting();
        peer.setProxy(QNetworkProxy::NoProxy);
        peer.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!peer.waitForConnected(3000))
            return false;
        const QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            descriptor = platform::http::detail::acceptWithoutBlocking(listener.socketDescriptor());
            if (descriptor != platform::http::detail::kWouldBlock)
                return descriptor >= 0;
            QTest::qWait(5);
        }
        return false;
    }
};

struct Calls : AcceptedSocket::Owner
{
    int arrived = 0;
    int sent = 0;
    int ended = 0;
    void inputArrived() override { ++arrived; }
    void outputSent() override { ++sent; }
    void socketEnded() override { ++ended; }
};

// Bytes that show where a piece went missing or came twice.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 251);
    return bytes;
}

// Reads on the test's thread while the event loop runs: the sending side is served by it too,
// which waitForReadyRead would not do.
QByteArray readAll(QTcpSocket &from, qsizetype expected)
{
    QByteArray read;
    const QDeadlineTimer deadline(30000);
    while (read.size() < expected && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        read += from.readAll();
    }
    return read;
}

} // namespace

class TestHttpAcceptedSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The programs the app starts must not inherit a client's connection: it would stay open
    // after the server closed it.
    void acceptedDescriptorIsNotInherited()
    {
        AcceptedPair pair;
        QVERIFY(pair.open());
        const int flags = ::fcntl(int(pair.descriptor), F_GETFD);
        platform::http::detail::closeDescriptor(pair.descriptor);
        QVERIFY(flags != -1);
        QVERIFY(flags & FD_CLOEXEC);
    }

    // The input stops at its bound, so that TCP holds the client back, and goes on as it is used.
    // Handed over, the socket reads on from where the input stopped: nothing lost or doubled.
    void inputStopsAtItsBoundAndIsHandedOverWhole()
    {
        AcceptedPair pair;
        QVERIFY(pair.open());
        Calls calls;
        AcceptedSocket socket(pair.descriptor, 1000, calls);
        const QByteArray sent = pattern(5000, 1);
        pair.peer.write(sent);
        QTRY_COMPARE(socket.input().size(), 1000);
        QTest::qWait(50);
        QCOMPARE(socket.input().size(), 1000);
        QCOMPARE(socket.input(), QByteArrayView(sent).first(1000));
        QVERIFY(calls.arrived > 0);

        socket.consume(600);
        QTRY_COMPARE(socket.input().size(), 1000);
        QCOMPARE(socket.input(), QByteArrayView(sent).sliced(600, 1000));

        std::unique_ptr<QTcpSocket> taken(socket.detach());
        QVERIFY(taken);
        QVERIFY(!socket.isOpen());
        QCOMPARE(readAll(*taken, 4400), sent.mid(600));
        // Both ends still speak through the socket that took over.
        taken->write("answer");
        QVERIFY(taken->waitForBytesWritten(3000));
        QCOMPARE(readAll(pair.peer, 6), QByteArray("answer"));
        QCOMPARE(calls.ended, 0);
    }

    // What the system does not take at once is queued and goes out in order, however the
    // connection goes on: with the client reading, handed over to a socket with Qt's API, or
    // closed once it has gone.
    void unsentOutputGoesOutWholeAndInOrder_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("the client reads") << QStringLiteral("read");
        QTest::newRow("handed over") << QStringLiteral("detach");
        QTest::newRow("closed once sent") << QStringLiteral("close");
    }
    void unsentOutputGoesOutWholeAndInOrder()
    {
        QFETCH(QString, then);
        AcceptedPair pair;
        QVERIFY(pair.open());
        // The client reads nothing for now: its socket takes no more than this into its buffer.
        pair.peer.setReadBufferSize(64 * 1024);
        Calls calls;
        AcceptedSocket socket(pair.descriptor, 64 * 1024, calls);
        const QByteArray first = pattern(loopbackBufferedBytes() + (1 << 20), 2);
        const QByteArray head("HTTP/1.1 200 OK\r\n\r\n");
        const QByteArray body = pattern(300 * 1024, 3);
        socket.write(first);
        const qint64 queued = socket.bytesToWrite();
        QVERIFY2(queued > 0, "the system took everything: the test shows nothing");
        // Behind what waits, nothing goes past it.
        socket.write(head, body);
        socket.write(QByteArray("end"));
        QCOMPARE(socket.bytesToWrite(), queued + head.size() + body.size() + 3);
        const QByteArray expected = first + head + body + "end";

        std::unique_ptr<QTcpSocket> taken;
        if (then == QLatin1String("detach")) {
            taken.reset(socket.detach());
            QVERIFY(taken);
            QVERIFY(taken->bytesToWrite() > 0);
        } else if (then == QLatin1String("close")) {
            QVERIFY(!socket.closeWhenSent());
            QVERIFY(socket.isOpen());
        }
        pair.peer.setReadBufferSize(0);
        const QByteArray read = readAll(pair.peer, expected.size());
        QCOMPARE(read.size(), expected.size());
        QVERIFY(read == expected);

        if (then == QLatin1String("read")) {
            QTRY_COMPARE(socket.bytesToWrite(), 0);
            QVERIFY(calls.sent > 0);
            QVERIFY(socket.isOpen());
            QCOMPARE(calls.ended, 0);
        } else if (then == QLatin1String("close")) {
            QTRY_COMPARE(calls.ended, 1);
            QVERIFY(!socket.isOpen());
            QTRY_COMPARE(pair.peer.state(), QAbstractSocket::UnconnectedState);
        } else {
            QCOMPARE(calls.ended, 0);
        }
    }

    // The client's leaving is learnt from the reading, however it leaves, and told once.
    void clientLeavingEndsTheSocket_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("closes") << false;
        QTest::newRow("resets") << true;
    }
    void clientLeavingEndsTheSocket()
    {
        QFETCH(bool, reset);
        AcceptedPair pair;
        QVERIFY(pair.open());
        Calls calls;
        AcceptedSocket socket(pair.descriptor, 1024, calls);
        pair.peer.write("GET / HTTP/1.1\r\n");
        QTRY_VERIFY(calls.arrived > 0);
        if (reset) {
            // Lingering for no time makes the close a reset.
            const linger now{1, 0};
            QCOMPARE(::setsockopt(int(pair.peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
            pair.peer.abort();
        } else {
            pair.peer.disconnectFromHost();
        }
        QTRY_COMPARE(calls.ended, 1);
        QVERIFY(!socket.isOpen());
        QTest::qWait(20);
        QCOMPARE(calls.ended, 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpAcceptedSocket)
#include "tst_http_accepted_socket.moc"
