#pragma once

#include <QByteArray>
#include <QTcpSocket>

// A raw client connection to a server of the test on this machine, for what a well-behaved
// HTTP client would never send (half a head, a smuggled body, a stall) and for the exact bytes
// that come back. Everything received is collected in `received` as it arrives.
struct LoopbackClient
{
    QTcpSocket socket;
    QByteArray received;

    explicit LoopbackClient(quint16 port);

    // Bytes written before the connection stands go out once it does.
    void send(const QByteArray &data) { socket.write(data); }
    bool connected(int ms = 3000) { return socket.waitForConnected(ms); }
    bool waitFor(const QByteArray &text, int ms = 3000);
    // Waits until the server has closed the connection, and takes what it sent last.
    bool closedByServer(int ms = 3000);
    // Still connected a moment later (the server had its chance to close).
    bool stillOpen();
};

// Ends the connection as the system does when its program closes it with input unread: with a
// reset (lingering for no time), which reaches the peer however much it has not read yet.
void resetConnection(QTcpSocket &socket);

// Whether a connection to the port is accepted within `ms`.
bool loopbackAccepts(quint16 port, int ms = 500);
