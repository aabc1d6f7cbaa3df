#include "platform/http/detail/qt_read_notifier.h"

#include <QSocketNotifier>
#include <QTcpSocket>

namespace platform::http::detail {

namespace {

QSocketNotifier *asReadNotifier(QObject *object, qintptr descriptor)
{
    auto *notifier = qobject_cast<QSocketNotifier *>(object);
    return notifier && notifier->type() == QSocketNotifier::Read && notifier->socket() == descriptor ? notifier
                                                                                                     : nullptr;
}

} // namespace

QSocketNotifier *readNotifierOf(QTcpSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    // Looked for where Qt keeps it first, among the children of the socket's children (its
    // engine's): every new pooled connection asks, and a search of all descendants gathers
    // them into a list first.
    for (QObject *child : socket.children()) {
        for (QObject *grandchild : child->children()) {
            if (QSocketNotifier *notifier = asReadNotifier(grandchild, descriptor))
                return notifier;
        }
    }
    for (QSocketNotifier *notifier : socket.findChildren<QSocketNotifier *>()) {
        if (asReadNotifier(notifier, descriptor))
            return notifier;
    }
    return nullptr;
}

QSocketNotifier *takeReadNotifications(QTcpSocket &socket, QObject *filter)
{
    QSocketNotifier *notifier = readNotifierOf(socket);
    if (notifier)
        notifier->installEventFilter(filter);
    return notifier;
}

} // namespace platform::http::detail
