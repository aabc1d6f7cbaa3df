#pragma once

#include <QObject>

class QSocketNotifier;
class QTcpSocket;

namespace platform::http::detail {

// The notifier through which Qt learns that the socket's descriptor is readable, or null. Qt
// keeps it inside the socket (a child of its socket engine) and hands it readiness as
// QEvent::SockAct; neither is Qt's API, so an update of Qt may change them. The client's pooled
// sockets, which read past Qt, find it through this one lookup, and the module's tests fail
// when it finds nothing.
QSocketNotifier *readNotifierOf(QTcpSocket &socket);

// Takes the socket's readiness from Qt: `filter` gets the read notifier's SockAct events and
// Qt, which would read into the socket's buffer on them, no longer sees them. The notifier, or
// null when none was found: the socket then reads as usual, correct and only slower.
QSocketNotifier *takeReadNotifications(QTcpSocket &socket, QObject *filter);

} // namespace platform::http::detail
