#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>

#include <functional>

class QSocketNotifier;
class QTcpSocket;

namespace platform::http::detail {

// The notifier through which Qt learns that the socket's descriptor is readable, or null. Qt
// keeps it inside the socket (a child of its socket engine) and hands it readiness as
// QEvent::SockAct; neither is Qt's API, so an update of Qt may change them. Both readers that
// go past Qt (SocketInput here, the client's pooled sockets) find it through this one lookup,
// and the module's tests fail when it finds nothing.
QSocketNotifier *readNotifierOf(QTcpSocket &socket);

// Takes the socket's readiness from Qt: `filter` gets the read notifier's SockAct events and
// Qt, which would read into the socket's buffer on them, no longer sees them. The notifier, or
// null when none was found: the socket then reads as usual, correct and only slower.
QSocketNotifier *takeReadNotifications(QTcpSocket &socket, QObject *filter);

// What a server connection has received and not yet used, read past the socket's buffer.
//
// A socket that comes from QTcpServer is read buffered, and Qt asks the system how much has
// arrived before every read into that buffer: each request costs a system call more than its
// bytes need, a microsecond or more on a virtual machine. So the input takes the socket's read
// notifications and reads the descriptor itself, one call each; Qt keeps the writing and the
// socket's state. Without a read notifier that can be found, it takes what the socket buffered.
//
// It holds at most `bound` bytes: beyond that it stops reading, so a client that sends faster
// than it is served is held back by TCP. Released, it puts what it holds back in front of the
// socket's own buffer and leaves the reading to the socket, so that whoever reads the socket next
// (an upgrade's taker, the draining before a close) finds the input as it came.
//
// New input is announced by calling `arrived`, and the client's leaving (or its connection
// failing: what the socket would have reported as a disconnection) by calling `ended`, directly
// rather than through signals: the one is on the way of every request, the other of every
// connection.
class SocketInput : public QObject
{
    Q_OBJECT
public:
    SocketInput(QTcpSocket &socket, qint64 bound, std::function<void()> arrived, std::function<void()> ended = {},
                QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // All that is held, after taking over what the socket buffered itself.
    QByteArrayView take();
    // The first `used` bytes are done with.
    void consume(qsizetype used);
    // Something is held or buffered by the socket.
    bool hasInput() const;
    void release();
    // The input is read from the descriptor rather than through the socket's buffer.
    bool readsPastQt() const;

private:
    void receive();
    void resume();

    QTcpSocket &m_socket;
    qint64 m_bound;
    std::function<void()> m_arrived;
    std::function<void()> m_ended;
    QByteArray m_held;
    QPointer<QSocketNotifier> m_notifier;
    // Only while the socket reads itself (no notifier was found): its readyRead.
    QMetaObject::Connection m_buffered;
    bool m_paused = false;
};

} // namespace platform::http::detail
