/*
 * Reads a socket's descriptor directly by filtering the events of Qt's own read notifier, and
 * falls back to the socket's buffer when no notifier is found. Readiness leads to receive(), which
 * appends to m_held and calls the owner; the owner looks at the bytes with take() and drops them
 * with consume(), which also restarts paused reading. release() ends this and gives the socket its
 * input back.
 */
#include "platform/http/detail/socket_input.h"

#include "platform/http/detail/socket_write.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace platform::http::detail {

namespace {

QSocketNotifier *asReadNotifier(QObject *object, qintptr descriptor)
{
    auto *notifier = qobject_cast<QSocketNotifier *>(object);
    // A socket can have several notifiers, so both the type and the descriptor must match.
    return notifier && notifier->type() == QSocketNotifier::Read && notifier->socket() == descriptor ? notifier
                                                                                                     : nullptr;
}

} // namespace

QSocketNotifier *readNotifierOf(QTcpSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    // Looked for where Qt keeps it first, among the children of the socket's children (its
    // engine's): every server connection asks, and a search of all descendants gathers them
    // into a list first.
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

SocketInput::SocketInput(QTcpSocket &socket, qint64 bound, std::function<void()> arrived, std::function<void()> ended,
                         QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_bound(bound)
    , m_arrived(std::move(arrived))
    , m_ended(std::move(ended))
    , m_notifier(takeReadNotifications(socket, this))
{
    // With the readiness taken, Qt never reads and never signals input; only the fallback
    // listens for it, and a server pays for no connection it would not use.
    if (!m_notifier)
        m_buffered = connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_arrived(); });
}

bool SocketInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_notifier || event->type() != QEvent::SockAct)
        return false;
    receive();
    // Returning true stops the event here, so the notifier does not signal Qt's engine to read the
    // same bytes.
    return true;
}

void SocketInput::receive()
{
    const qint64 room = m_bound - m_held.size();
    // Unread bytes would make an enabled notifier fire again and again, so it is switched off
    // until consume() makes room.
    if (room <= 0) {
        m_paused = true;
        m_notifier->setEnabled(false);
        return;
    }
    char chunk[16 * 1024];
    const qint64 n = receiveWithoutBlocking(m_socket.socketDescriptor(), chunk, std::min<qint64>(room, sizeof chunk));
    // Nothing to read just now is not an end, so it is told apart before the test below.
    if (n == kWouldBlock)
        return;
    if (n <= 0) {
        if (m_ended)
            m_ended();
        return;
    }
    m_held.append(chunk, qsizetype(n));
    // The callback comes last: no member is touched after it returns.
    m_arrived();
}

QByteArrayView SocketInput::take()
{
    // Bytes the socket had buffered itself are moved over only up to the bound. The view returned
    // points into m_held and holds until that next changes.
    const qint64 room = m_bound - m_held.size();
    if (room > 0 && m_socket.bytesAvailable() > 0)
        m_held.append(m_socket.read(room));
    return m_held;
}

void SocketInput::consume(qsizetype used)
{
    m_held.remove(0, used);
    resume();
}

bool SocketInput::hasInput() const
{
    return !m_held.isEmpty() || m_socket.bytesAvailable() > 0;
}

bool SocketInput::readsPastQt() const
{
    return m_notifier != nullptr;
}

void SocketInput::resume()
{
    if (m_paused && m_notifier && m_held.size() < m_bound) {
        m_paused = false;
        m_notifier->setEnabled(true);
    }
}

void SocketInput::release()
{
    if (m_buffered)
        disconnect(std::exchange(m_buffered, {}));
    if (m_notifier) {
        // The filter goes before the notifier is enabled again, so that the next readiness reaches
        // Qt.
        m_notifier->removeEventFilter(this);
        if (m_paused)
            m_notifier->setEnabled(true);
        m_notifier = nullptr;
    }
    m_paused = false;
    // ungetChar() puts each byte in front of the last, hence backwards: for "GET" it pushes T, E,
    // G, and the socket then reads "GET".
    for (qsizetype i = m_held.size(); i > 0; --i)
        m_socket.ungetChar(m_held.at(i - 1));
    m_held.clear();
}

} // namespace platform::http::detail
