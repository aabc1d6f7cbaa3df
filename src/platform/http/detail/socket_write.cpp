#include "platform/http/detail/socket_write.h"
#include "platform/http/socket_end.h"
#include "platform/http/socket_send.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace platform::http::detail {

namespace {

// Whether bytes may go to the socket's descriptor past its buffer now.
bool canSendDirectly(QTcpSocket &socket)
{
    // Bytes sent past a TLS socket would go out in the clear.
    const bool encrypted = qobject_cast<QSslSocket *>(&socket) != nullptr;
    return !encrypted && socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState &&
        socket.socketDescriptor() != -1;
}

// The direct send where it may be made, and what the system did not take queued in the socket
// behind it; how much went out directly. A failed send hands everything to the socket, which
// meets the failure itself.
qint64 sendThenQueue(QTcpSocket &socket, const QByteArray &data)
{
    qint64 sent = 0;
    if (canSendDirectly(socket))
        sent = std::max<qint64>(sendWithoutBlocking(socket.socketDescriptor(), data.constData(), data.size()), 0);
    if (sent == data.size())
        return sent;
    if (sent > 0)
        socket.write(data.constData() + sent, data.size() - sent);
    else
        socket.write(data);
    return sent;
}

} // namespace

void writeThrough(QTcpSocket &socket, const QByteArray &head, const QByteArray &body)
{
    if (body.isEmpty() || head.isEmpty()) {
        writeThrough(socket, head.isEmpty() ? body : head);
        return;
    }
    qint64 sent = 0;
    if (canSendDirectly(socket)) {
        sent = std::max<qint64>(sendWithoutBlocking(socket.socketDescriptor(), head.constData(), head.size(),
                                                    body.constData(), body.size()),
                                0);
    }
    if (sent == head.size() + body.size())
        return;
    if (sent < head.size()) {
        if (sent > 0)
            socket.write(head.constData() + sent, head.size() - sent);
        else
            socket.write(head);
        socket.write(body);
        if (sent == 0)
            socket.flush(); // as below
        return;
    }
    socket.write(body.constData() + (sent - head.size()), body.size() - (sent - head.size()));
}

void writeThrough(QTcpSocket &socket, const QByteArray &data)
{
    if (data.isEmpty())
        return;
    // Nothing went out yet (no descriptor, the send failed, or bytes were queued before): try
    // now rather than on the event loop's next turn, as a plain write would.
    if (sendThenQueue(socket, data) == 0)
        socket.flush();
}

} // namespace platform::http::detail

namespace platform::http {

void sendPastBuffer(QTcpSocket &socket, const QByteArray &data)
{
    if (!data.isEmpty())
        detail::sendThenQueue(socket, data);
}

bool peerHasEnded(const QTcpSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    return descriptor != -1 && detail::endReported(descriptor);
}

} // namespace platform::http
