#include "platform/http/detail/socket_write.h"
#include "platform/http/socket_end.h"
#include "platform/http/socket_send.h"
#include "support/tls_fixture.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using platform::http::sendPastBuffer;
using platform::http::detail::writeThrough;

namespace {

// A connected pair on loopback: `writer` is ours, `reader` the peer, which reads only when told.
struct SocketPair
{
    QTcpServer server;
    QTcpSocket writer;
    std::unique_ptr<QTcpSocket> reader;

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        writer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!writer.waitForConnected(3000) || !server.waitForNewConnection(3000))
            return false;
        reader.reset(server.nextPendingConnection());
        reader->setParent(nullptr);
        return reader != nullptr;
    }

    // Small system buffers both ways, so that the writer soon has more than the system takes;
    // what the peer reads is collected in `received`.
    bool openNarrow(QByteArray &received)
    {
        if (!open())
            return false;
        writer.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
        reader->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
        QObject::connect(reader.get(), &QTcpSocket::readyRead, reader.get(),
                         [this, &received] { received += reader->readAll(); });
        return true;
    }
};

// Distinct content per block, so that a block out of place shows.
QByteArray block(int index, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + (index * 7 + i / 1024) % 26);
    return data;
}

} // namespace

class TestHttpSocketWrite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A socket that reads nothing (its buffer full) never learns from Qt that its peer went;
    // the end is seen all the same, also behind input it has not read.
    void peerEndIsSeenBehindUnreadInput_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("closed") << false;
        QTest::newRow("reset") << true;
    }
    void peerEndIsSeenBehindUnreadInput()
    {
        QFETCH(bool, reset);
        SocketPair pair;
        QVERIFY(pair.open());
        QVERIFY(!platform::http::peerHasEnded(QTcpSocket())); // no descriptor
        pair.writer.setReadBufferSize(1);
        pair.reader->write(QByteArray(64 * 1024, 'u'));
        QVERIFY(pair.reader->waitForBytesWritten(3000));
        QTest::qWait(100);
        QVERIFY(!platform::http::peerHasEnded(pair.writer));

        if (reset) {
            linger now{};
            now.l_onoff = 1;
            now.l_linger = 0;
#ifdef Q_OS_WIN
            ::setsockopt(SOCKET(pair.reader->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         reinterpret_cast<const char *>(&now), sizeof now);
#else
            ::setsockopt(int(pair.reader->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
#endif
            pair.reader->abort();
        } else {
            pair.reader->disconnectFromHost();
        }
        QTRY_VERIFY(platform::http::peerHasEnded(pair.writer));
        QCOMPARE(pair.writer.state(), QAbstractSocket::ConnectedState); // Qt, not reading, knows nothing
    }

    // More than the system takes while the peer lags: the first writes go out at once, the
    // rest queue in the socket, and every later write joins the queue behind them instead of
    // overtaking it when the system has room again. The peer reads now and then, so the queue
    // also empties at times and writes go out at once again.
    void keepsTheOrderWhenThePeerFallsBehind_data()
    {
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("blocks");
        // Each block written as a head of this many bytes and a body, in one call; 0: whole.
        QTest::addColumn<int>("headBytes");
        // Written with the send for writers outside the module instead.
        QTest::addColumn<bool>("pastBuffer");
        QTest::newRow("small writes") << 700 << 3000 << 0 << false;
        QTest::newRow("large writes") << 256 * 1024 << 40 << 0 << false;
        QTest::newRow("small heads and bodies") << 700 << 3000 << 200 << false;
        QTest::newRow("heads and large bodies") << 256 * 1024 << 40 << 300 << false;
        QTest::newRow("large heads and bodies") << 256 * 1024 << 40 << 100 * 1024 << false;
        QTest::newRow("small sends past the buffer") << 700 << 3000 << 0 << true;
        QTest::newRow("large sends past the buffer") << 256 * 1024 << 40 << 0 << true;
    }
    void keepsTheOrderWhenThePeerFallsBehind()
    {
        QFETCH(int, blockSize);
        QFETCH(int, blocks);
        QFETCH(int, headBytes);
        QFETCH(bool, pastBuffer);
        QByteArray received;
        SocketPair pair;
        QVERIFY(pair.openNarrow(received));

        QByteArray expected;
        bool queued = false;
        for (int i = 0; i < blocks; ++i) {
            const QByteArray data = block(i, blockSize);
            expected += data;
            if (pastBuffer)
                sendPastBuffer(pair.writer, data);
            else if (headBytes > 0)
                writeThrough(pair.writer, data.first(headBytes), data.sliced(headBytes));
            else
                writeThrough(pair.writer, data);
            queued = queued || pair.writer.bytesToWrite() > 0;
            // The event loop turns now and then: the peer reads, the socket sends from its queue.
            if (i % 100 == 99 || blockSize > 64 * 1024)
                QCoreApplication::processEvents();
        }
        QVERIFY2(queued, "the peer never fell behind; the test shows nothing");

        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= expected.size(), 10000);
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
        QCOMPARE(pair.writer.bytesToWrite(), 0);
    }

    // A writer that sends its next bytes when the socket reports the last ones written: the
    // send never reports from inside itself, so the writer is never called back while still
    // sending, and the bytes arrive whole and in order.
    void sendsFromInsideBytesWritten()
    {
        QByteArray received;
        SocketPair pair;
        QVERIFY(pair.openNarrow(received));

        constexpr int kBlocks = 60;
        QByteArray expected;
        for (int i = 0; i < kBlocks; ++i)
            expected += block(i, 64 * 1024);
        int next = 0;
        int depth = 0;
        int deepest = 0;
        const auto sendNext = [&] {
            ++depth;
            deepest = std::max(deepest, depth);
            if (next < kBlocks)
                sendPastBuffer(pair.writer, block(next++, 64 * 1024));
            --depth;
        };
        connect(&pair.writer, &QTcpSocket::bytesWritten, this, sendNext);
        sendNext();

        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= expected.size(), 10000);
        QCOMPARE(deepest, 1);
        QVERIFY(received == expected);
    }

    // A TLS socket is written through its own layer: bytes sent straight to its descriptor
    // would go out in the clear and break the peer's record stream.
    void tlsSocketKeepsItsEncryption_data()
    {
        QTest::addColumn<bool>("pastBuffer");
        QTest::newRow("direct send") << false;
        QTest::newRow("send past the buffer") << true;
    }
    void tlsSocketKeepsItsEncryption()
    {
        QFETCH(bool, pastBuffer);
        const LoopbackTlsIdentity identity = makeLoopbackTlsIdentity();
        if (identity.skip)
            QSKIP(qPrintable(identity.missing));
        QVERIFY2(identity.isValid(), qPrintable(identity.missing));
        const QList<QSslCertificate> certificates{identity.certificate};

        QSslServer server;
        server.setSslConfiguration(identity.serverConfiguration());
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray received;
        bool serverError = false;
        connect(&server, &QSslServer::errorOccurred, this,
                [&](QSslSocket *, QAbstractSocket::SocketError) { serverError = true; });
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&] {
            auto *peer = qobject_cast<QSslSocket *>(server.nextPendingConnection());
            connect(peer, &QSslSocket::readyRead, this, [&received, peer] { received += peer->readAll(); });
            connect(peer, &QAbstractSocket::errorOccurred, this, [&serverError] { serverError = true; });
        });

        QSslSocket client;
        QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
        clientConfig.setCaCertificates(certificates);
        client.setSslConfiguration(clientConfig);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(client.isEncrypted(), 10000);

        const QByteArray message = block(1, 4000);
        if (pastBuffer)
            sendPastBuffer(client, message);
        else
            writeThrough(client, message);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), message.size(), 10000);
        QVERIFY(received == message);
        QVERIFY(!serverError);
    }
};

QTEST_GUILESS_MAIN(TestHttpSocketWrite)
#include "tst_http_socket_write.moc"
