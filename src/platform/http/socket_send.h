#pragma once

#include <QByteArray>

class QTcpSocket;

namespace platform::http {

// For a writer outside the module that owns a plain TCP socket (the tunnel's WebSocket): the
// direct send of the module's own connections (see DESIGN.md). When the socket's write buffer
// is empty, the bytes go to the system at once and only what it does not take is queued in the
// socket; once anything is queued, later bytes queue behind it, so they stay in order. A TLS
// socket, or one not connected, gets everything through its own write(). Unlike the module's
// writeThrough it never flushes on the spot, so none of the socket's signals (bytesWritten) is
// emitted from inside: a writer called back by bytesWritten may call it from there.
void sendPastBuffer(QTcpSocket &socket, const QByteArray &data);

} // namespace platform::http
