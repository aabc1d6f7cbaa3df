#include "platform/http/detail/qt_read_notifier.h"
#include "platform/http/detail/socket_write.h"

#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using platform::http::detail::receiveWithoutBlocking;
using platform::http::detail::takeReadNotifications;

namespace {

// A connected pair on loopback. `ours` is the socket as the client pool gets it: connected
// unbuffered without a proxy; `peer` is the other end.
struct SocketPair
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> ours;
    std::unique_ptr<QTcpSocket> peer;

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        ours = std::make_unique<QTcpSocket>();
        ours->setProxy(QNetworkProxy::NoProxy);
        ours->connectToHost(QHostAddress::LocalHost, server.serverPort(), QIODevice::ReadWrite | QIODevice::Unbuffered);
        if (!ours->waitForConnected(3000) || !server.waitForNewConnection(3000))
            return false;
        peer.reset(server.nextPendingConnection());
        if (!peer)
            return false;
        peer->setParent(nullptr);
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

// The client's answers are read past Qt, through Qt's internal read notifier. Should an update
// of Qt change how it keeps or notifies it, the pool falls back to Qt's reading without a word
// and only the benchmarks would show it; this test fails instead.
class TestHttpQtReadNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readinessIsTakenFromQt()
    {
        SocketPair pair;
        QVERIFY(pair.open());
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
};

QTEST_GUILESS_MAIN(TestHttpQtReadNotifier)
#include "tst_http_qt_read_notifier.moc"
