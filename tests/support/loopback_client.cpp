#include "support/loopback_client.h"

#include <QTest>

LoopbackClient::LoopbackClient(quint16 port)
{
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
}

bool LoopbackClient::waitFor(const QByteArray &text, int ms)
{
    return QTest::qWaitFor([&] { return received.contains(text); }, ms);
}

bool LoopbackClient::closedByServer(int ms)
{
    const bool closed = QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    received += socket.readAll();
    return closed;
}

bool LoopbackClient::stillOpen()
{
    QTest::qWait(50);
    return socket.state() == QAbstractSocket::ConnectedState;
}

bool loopbackAccepts(quint16 port, int ms)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(ms);
}
