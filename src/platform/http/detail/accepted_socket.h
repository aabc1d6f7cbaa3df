#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <memory>

class QTcpSocket;

namespace platform::http::detail {

class Readiness;

// A client connection the server accepted, on its bare descriptor.
//
// A QTcpSocket costs every accepted client its set-up (the system asked for both addresses,
// the socket's type and its blocking mode, an engine with its notifiers) and its tear-down
// through the event loop, and every request the detours of a buffered socket: for a client that
// connects per request that is more than the request itself. The server needs only to read,
// write and close, so it does those on the descriptor, with one read notifier and a write
// notifier made once something waits to be sent. A socket with Qt's API is made from the
// descriptor only when the connection is handed over (an upgrade's taker).
//
// The input holds at most `inputBound` bytes: at the bound it stops reading, so a client that
// sends faster than it is served is held back by TCP. Output the system does not take at once
// is queued, as shares of the callers' arrays, and sent as the client reads.
class AcceptedSocket
{
public:
    // What the socket tells its owner, directly rather than through signals: the one is on the
    // way of every request, the others of every connection.
    class Owner
    {
    public:
        virtual void inputArrived() = 0;
        // Queued output went out (some or all of it).
        virtual void outputSent() = 0;
        // The client left, the connection failed, or a close after the queued output finished.
        // The descriptor is closed by then.
        virtual void socketEnded() = 0;

    protected:
        ~Owner() = default;
    };

    AcceptedSocket(qintptr descriptor, qint64 inputBound, Owner &owner);
    ~AcceptedSocket();
    AcceptedSocket(const AcceptedSocket &) = delete;
    AcceptedSocket &operator=(const AcceptedSocket &) = delete;

    bool isOpen() const { return m_descriptor != -1; }
    qintptr descriptor() const { return m_descriptor; }

    // What has arrived and is not used yet.
    QByteArrayView input() const { return m_input; }
    // The first `used` bytes of the input are done with.
    void consume(qsizetype used);
    bool hasInput() const { return !m_input.isEmpty(); }

    // Sent now as far as the system takes it; the rest is queued. A failing send closes the
    // descriptor without a call to the owner (the caller sees it in isOpen()).
    void write(const QByteArray &data);
    // A head and its body, in one system call when nothing is queued.
    void write(const QByteArray &head, const QByteArray &body);
    qint64 bytesToWrite() const { return m_unsent; }

    // Low delay for the small last segment of each answer (TCP_NODELAY).
    void setLowDelay();

    // Stops reading and drops what was read and not used: the descriptor is closed once the
    // queued output has gone, then socketEnded() follows. True when it closed at once.
    bool closeWhenSent();
    // Closes the descriptor now, with whatever is queued.
    void abort();

    // The connection as a socket with Qt's API, for a taker of an upgraded connection: the
    // unused input is in front of its buffer, the queued output in its write buffer. This
    // object is closed after it. Null when the system refuses the descriptor to Qt.
    QTcpSocket *detach();

private:
    friend class Readiness;
    void readable();
    void writable();
    void queue(const QByteArray &data, qint64 from);
    void watchWriting(bool on);
    void switchOff();
    void dropOutput();
    void closeDescriptor();
    void fail();

    qintptr m_descriptor;
    qint64 m_inputBound;
    Owner &m_owner;
    QByteArray m_input;
    // Not yet sent, in order; the first from m_sentOfFirst on.
    QList<QByteArray> m_output;
    qint64 m_sentOfFirst = 0;
    qint64 m_unsent = 0;
    std::unique_ptr<Readiness> m_reading;
    std::unique_ptr<Readiness> m_writing; // made when output is first queued
    bool m_readPaused = false;
    bool m_closeWhenSent = false;
};

} // namespace platform::http::detail
