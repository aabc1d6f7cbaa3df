#include "platform/http/socket_write.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace platform::http {

void writeThrough(QTcpSocket &socket, const QByteArray &data)
{
    if (data.isEmpty())
        return;
    qint64 sent = 0;
    const qintptr descriptor = socket.socketDescriptor();
    // Bytes sent past a TLS socket would go out in the clear.
    const bool encrypted = qobject_cast<QSslSocket *>(&socket) != nullptr;
    if (!encrypted && socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState && descriptor != -1)
        sent = std::max<qint64>(sendWithoutBlocking(descriptor, data.constData(), data.size()), 0);
    if (sent == data.size())
        return;
    if (sent > 0) {
        socket.write(data.constData() + sent, data.size() - sent);
        return;
    }
    socket.write(data);
    // Nothing went out yet (no descriptor, the send failed, or bytes were queued before): try
    // now rather than on the event loop's next turn, as a plain write would.
    socket.flush();
}

} // namespace platform::http
