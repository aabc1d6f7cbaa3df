#pragma once

class QTcpSocket;

namespace platform::http {

// Whether the peer of a connected socket has ended the connection (closed its side of it, or
// reset it), looked at without reading anything. For a reader outside the module that holds a
// socket's input back (the proxy's WebSocket relay): Qt learns of the end only by reading, and
// a socket whose buffer is full reads nothing, so its end would go unnoticed for as long as it
// is held. False for a socket without a descriptor.
bool peerHasEnded(const QTcpSocket &socket);

} // namespace platform::http
