#include "platform/http/socket_write.h"

#include <QTcpSocket>

#include <algorithm>

namespace platform::http {

void writeThrough(QTcpSocket &socket, QByteArrayView data)
{
    if (data.isEmpty())
        return;
    qint64 sent = 0;
    const qintptr descriptor = socket.socketDescriptor();
    if (socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState && descriptor != -1)
        sent = std::max<qint64>(sendWithoutBlocking(descriptor, data.data(), data.size()), 0);
    if (sent == data.size())
        return;
    socket.write(data.data() + sent, data.size() - sent);
    // Nothing went out yet (no descriptor, or the send failed): try now rather than on the
    // event loop's next turn, as a plain write would.
    if (sent == 0)
        socket.flush();
}

} // namespace platform::http
