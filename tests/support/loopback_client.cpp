/*
 * Drives raw sockets against a local server: a client gathers what arrives while the QTest waits
 * run Qt's event loop, and free functions reset a connection or probe a port.
 */
#include "support/loopback_client.h"

#include <QTest>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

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
    // Takes what is still in the socket's read buffer, whether or not the wait timed out.
    received += socket.readAll();
    return closed;
}

bool LoopbackClient::stillOpen()
{
    QTest::qWait(50);
    return socket.state() == QAbstractSocket::ConnectedState;
}

void resetConnection(QTcpSocket &socket)
{
    // The linger option needs the live descriptor, so it is set before abort() closes the socket.
    linger now{};
    now.l_onoff = 1;
    now.l_linger = 0;
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&now),
                 sizeof now);
#else
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
#endif
    socket.abort();
}

bool loopbackAccepts(quint16 port, int ms)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(ms);
}
