#include "platform/http/detail/socket_input.h"
#include "platform/http/detail/socket_write.h"

#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using platform::http::detail::receiveWithoutBlocking;
using platform::http::detail::SocketInput;
using platform::http::detail::takeReadNotifications;

namespace {

// A connected pair on loopback. `ours` is the socket as the module gets it: accepted by a
// server (as a server connection's), or connected unbuffered without a proxy (as the client
// pool's); `peer` is the other end.
struct SocketPair
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> ours;
    std::unique_ptr<QTcpSocket> peer;

    bool open(bool accepted)
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        auto connecting = std::make_unique<QTcpSocket>();
        connecting->setProxy(QNetworkProxy::NoProxy);
        const QIODevice::OpenMode mode = accepted ? QIODevice::ReadWrite : QIODevice::ReadWrite | QIODevice::Unbuffered;
        connecting->connectToHost(QHostAddress::LocalHost, server.serverPort(), mode);
        if (!connecting->waitForConnected(3000) || !server.waitForNewConnection(3000))
            return false;
        std::unique_ptr<QTcpSocket> taken(server.nextPendingConnection());
        if (!taken)
            return false;
        taken->setParent(nullptr);
        ours = accepted ? std::move(taken) : std::move(connecting);
        peer = accepted ? std::move(connecting) : std::move(taken);
        return true;
    }
};

// Takes the readiness as the module's readers do: reads the descriptor on each SockAct.
struct DescriptorReader : QObject
{
    QTcpSocket *socket = nullptr;
    QByteArray received;
    bool ended = false;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::SockAct)
            return false;
        char chunk[4096];
        const qint64 n = receiveWithoutBlocking(socket->socketDescriptor(), chunk, sizeof chunk);
        if (n > 0)
            received.append(chunk, qsizetype(n));
        else if (n != platform::http::detail::kWouldBlock)
            ended = true;
        return true;
    }
};

} // namespace

// The server's input and the client's answers are read past Qt, through Qt's internal read
// notifier. Should an update of Qt change how it keeps or notifies it, both readers fall back to
// Qt's reading without a word and only the benchmarks would show it; these tests fail instead.
class TestHttpSocketInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readinessIsTakenFromQt_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted by a server") << true;
        QTest::newRow("connected unbuffered") << false;
    }
    void readinessIsTakenFromQt()
    {
        QFETCH(bool, accepted);
        SocketPair pair;
        QVERIFY(pair.open(accepted));
        DescriptorReader reader;
        reader.socket = pair.ours.get();
        bool qtRead = false;
        connect(pair.ours.get(), &QTcpSocket::readyRead, this, [&] { qtRead = true; });

        QVERIFY2(takeReadNotifications(*pair.ours, &reader),
                 "Qt's read notifier was not found on this Qt: the fast reading paths are gone");
        pair.peer->write("ping");
        QTRY_COMPARE(reader.received, QByteArray("ping"));
        // Qt saw none of it: nothing in its buffer, no signal.
        QCOMPARE(pair.ours->bytesAvailable(), 0);
        QVERIFY(!qtRead);
        // The peer's end is learnt from the reading, too.
        pair.peer->disconnectFromHost();
        QTRY_VERIFY(reader.ended);
        QVERIFY(!qtRead);
    }

    // A server connection's input comes past the socket's buffer; released (a WebSocket taken
    // over, a connection drained before its close), the socket reads again from where the input
    // stopped, with nothing lost or doubled.
    void serverInputReadsPastTheSocketAndHandsBackWhole()
    {
        SocketPair pair;
        QVERIFY(pair.open(true));
        QTcpSocket &ours = *pair.ours;
        qint64 bufferedBySocket = -1;
        QByteArray held;
        SocketInput input(ours, 64 * 1024, [&] {
            bufferedBySocket = ours.bytesAvailable();
            held = input.take().toByteArray();
        });
        QVERIFY2(input.readsPastQt(), "the server input reads through Qt");

        pair.peer->write("GET / HTTP/1.1\r\n");
        QTRY_COMPARE(held, QByteArray("GET / HTTP/1.1\r\n"));
        QCOMPARE(bufferedBySocket, 0);
        input.consume(4);

        input.release();
        QByteArray rest = ours.readAll();
        pair.peer->write("\r\n");
        QTRY_VERIFY((rest += ours.readAll()).size() >= 14);
        QCOMPARE(rest, QByteArray("/ HTTP/1.1\r\n\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestHttpSocketInput)
#include "tst_http_socket_input.moc"
