#include "platform/http/detail/accepted_socket.h"

#include "platform/http/detail/socket_write.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace platform::http::detail {

// A notifier that calls the socket straight from its event, without a signal and a slot
// between on every request.
class Readiness final : public QSocketNotifier
{
public:
    Readiness(qintptr descriptor, Type type, AcceptedSocket &socket, void (AcceptedSocket::*ready)())
        : QSocketNotifier(descriptor, type)
        , m_socket(socket)
        , m_ready(ready)
    {
    }

protected:
    bool event(QEvent *event) override
    {
        // Windows reports a peer's close as an event of its own; reading finds it either way.
        if (event->type() != QEvent::SockAct && event->type() != QEvent::SockClose)
            return QSocketNotifier::event(event);
        (m_socket.*m_ready)();
        return true;
    }

private:
    AcceptedSocket &m_socket;
    void (AcceptedSocket::*m_ready)();
};

AcceptedSocket::AcceptedSocket(qintptr descriptor, qint64 inputBound, Owner &owner)
    : m_descriptor(descriptor)
    , m_inputBound(inputBound)
    , m_owner(owner)
    , m_reading(std::make_unique<Readiness>(descriptor, QSocketNotifier::Read, *this, &AcceptedSocket::readable))
{
}

// The notifiers go after the descriptor is closed: they are switched off first, and a notifier
// that is off no longer touches the descriptor, whoever owns its number by then.
AcceptedSocket::~AcceptedSocket()
{
    closeDescriptor();
}

void AcceptedSocket::readable()
{
    const qint64 room = m_inputBound - m_input.size();
    if (room <= 0) {
        m_readPaused = true;
        m_reading->setEnabled(false);
        return;
    }
    char chunk[16 * 1024];
    const qint64 n = receiveWithoutBlocking(m_descriptor, chunk, std::min<qint64>(room, sizeof chunk));
    if (n == kWouldBlock)
        return;
    if (n <= 0) {
        fail();
        return;
    }
    m_input.append(chunk, qsizetype(n));
    m_owner.inputArrived();
}

void AcceptedSocket::consume(qsizetype used)
{
    m_input.remove(0, used);
    if (m_readPaused && m_input.size() < m_inputBound && isOpen() && !m_closeWhenSent) {
        m_readPaused = false;
        m_reading->setEnabled(true);
    }
}

void AcceptedSocket::write(const QByteArray &data)
{
    if (!isOpen() || data.isEmpty())
        return;
    if (!m_output.isEmpty()) {
        queue(data, 0); // behind what waits, to keep the order
        return;
    }
    const qint64 sent = sendWithoutBlocking(m_descriptor, data.constData(), data.size());
    if (sent < 0) {
        closeDescriptor();
        return;
    }
    if (sent < data.size())
        queue(data, sent);
}

void AcceptedSocket::write(const QByteArray &head, const QByteArray &body)
{
    if (head.isEmpty() || body.isEmpty()) {
        write(head.isEmpty() ? body : head);
        return;
    }
    if (!isOpen())
        return;
    if (!m_output.isEmpty()) {
        queue(head, 0);
        queue(body, 0);
        return;
    }
    const qint64 sent = sendWithoutBlocking(m_descriptor, head.constData(), head.size(), body.constData(), body.size());
    if (sent < 0) {
        closeDescriptor();
        return;
    }
    if (sent < head.size()) {
        queue(head, sent);
        queue(body, 0);
    } else if (sent < head.size() + body.size()) {
        queue(body, sent - head.size());
    }
}

void AcceptedSocket::queue(const QByteArray &data, qint64 from)
{
    if (m_output.isEmpty())
        m_sentOfFirst = from;
    else
        Q_ASSERT(from == 0);
    m_output.append(data); // a share of the caller's bytes, not a copy
    m_unsent += data.size() - from;
    watchWriting(true);
}

void AcceptedSocket::writable()
{
    while (!m_output.isEmpty()) {
        const QByteArray &first = m_output.first();
        const qint64 sent =
            sendWithoutBlocking(m_descriptor, first.constData() + m_sentOfFirst, first.size() - m_sentOfFirst);
        if (sent < 0) {
            fail();
            return;
        }
        if (sent == 0)
            break;
        m_unsent -= sent;
        m_sentOfFirst += sent;
        if (m_sentOfFirst < first.size())
            break; // the system is full; the notifier says when it has room again
        m_output.removeFirst();
        m_sentOfFirst = 0;
    }
    if (m_output.isEmpty()) {
        watchWriting(false);
        if (m_closeWhenSent) {
            closeDescriptor();
            m_owner.socketEnded();
            return;
        }
    }
    m_owner.outputSent();
}

void AcceptedSocket::watchWriting(bool on)
{
    if (on && !m_writing)
        m_writing = std::make_unique<Readiness>(m_descriptor, QSocketNotifier::Write, *this, &AcceptedSocket::writable);
    else if (m_writing)
        m_writing->setEnabled(on);
}

void AcceptedSocket::setLowDelay()
{
    if (isOpen())
        detail::setLowDelay(m_descriptor);
}

bool AcceptedSocket::closeWhenSent()
{
    if (!isOpen())
        return true;
    m_closeWhenSent = true;
    m_input.clear();
    m_reading->setEnabled(false);
    if (!m_output.isEmpty())
        return false;
    closeDescriptor();
    return true;
}

void AcceptedSocket::abort()
{
    closeDescriptor();
}

void AcceptedSocket::fail()
{
    closeDescriptor();
    m_owner.socketEnded();
}

void AcceptedSocket::switchOff()
{
    m_reading->setEnabled(false);
    if (m_writing)
        m_writing->setEnabled(false);
}

void AcceptedSocket::dropOutput()
{
    m_output.clear();
    m_sentOfFirst = 0;
    m_unsent = 0;
}

void AcceptedSocket::closeDescriptor()
{
    if (!isOpen())
        return;
    // Off before the close: the number may be the next client's soon after.
    switchOff();
    detail::closeDescriptor(std::exchange(m_descriptor, -1));
    dropOutput();
}

QTcpSocket *AcceptedSocket::detach()
{
    if (!isOpen())
        return nullptr;
    // Off before Qt's socket sets up notifiers of its own on the descriptor.
    switchOff();
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->setSocketDescriptor(m_descriptor)) {
        closeDescriptor();
        return nullptr;
    }
    m_descriptor = -1;
    for (qsizetype i = m_input.size(); i > 0; --i)
        socket->ungetChar(m_input.at(i - 1));
    m_input.clear();
    for (qsizetype i = 0; i < m_output.size(); ++i) {
        const QByteArray &piece = m_output.at(i);
        socket->write(i == 0 ? piece.mid(m_sentOfFirst) : piece);
    }
    dropOutput();
    return socket.release();
}

} // namespace platform::http::detail
