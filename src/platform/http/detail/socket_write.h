#pragma once

#include <QByteArray>
#include <QtGlobal>

class QTcpSocket;

namespace platform::http::detail {

// Writes to a socket on a direct connection (no network proxy between) without a detour
// through its write buffer when that buffer is empty: the bytes go to the system at once, and
// only what the system does not take is queued in the socket, which sends it as the peer reads.
// A write through the buffer costs a write notifier switched on and off again per write, and
// with the GLib event dispatcher each switch wakes the event loop; an exchange of a few small
// messages spends more on that than on the sending. Bytes stay in order: once anything is
// queued, later writes queue behind it. A failing send hands everything to the socket, which
// then meets the failure itself and reports it as it would otherwise.
// What is queued whole is queued as a share of `data`, not a copy.
void writeThrough(QTcpSocket &socket, const QByteArray &data);
// The same for a head and a body that go out one after the other: both in one system call when
// the buffer is empty, without copying them together first. What the system does not take is
// queued; the body, when none of it went, as a share rather than a copy.
void writeThrough(QTcpSocket &socket, const QByteArray &head, const QByteArray &body);

// Sends what the system takes at once without blocking: the number of bytes taken, 0 when it
// would block, -1 on a failure. One implementation per platform (socket_send_posix.cpp and
// socket_send_win.cpp).
qint64 sendWithoutBlocking(qintptr descriptor, const char *data, qint64 size);
// Two pieces in one call, in order (a gathering send).
qint64 sendWithoutBlocking(qintptr descriptor, const char *first, qint64 firstSize, const char *second,
                           qint64 secondSize);

// Takes what has arrived, up to `size` bytes, without blocking: the number of bytes, 0 at the
// end of the stream, kWouldBlock when nothing is there yet, -1 on a failure. Beside its sender
// in the same two files.
constexpr qint64 kWouldBlock = -2;
qint64 receiveWithoutBlocking(qintptr descriptor, char *data, qint64 size);
// Whether bytes have arrived that nobody has read yet, looked at without taking them.
bool inputWaiting(qintptr descriptor);
// Whether the system has seen the peer end the connection (its close or a reset), whatever
// input is still waiting in front of that end.
bool endReported(qintptr descriptor);

// The server's own calls on the descriptors it accepts, in the same two files.
// A client waiting on a listening descriptor: its descriptor, ready for the calls above (sends
// and receives that do not block, and not inherited by child processes); kWouldBlock when none
// waits; -1 on a failure that another try now would meet again (out of descriptors).
qintptr acceptWithoutBlocking(qintptr listening);
void closeDescriptor(qintptr descriptor);
// Switches off the holding back of small segments (TCP_NODELAY).
void setLowDelay(qintptr descriptor);

} // namespace platform::http::detail
