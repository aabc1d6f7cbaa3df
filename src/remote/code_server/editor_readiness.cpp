/*
 * Polls a loopback port by opening real TCP connections until one is accepted, the time runs out
 * or the caller loses interest. A single deadline is shared by the attempts and the pauses between
 * them, so neither can extend the total wait. Waiting suspends the coroutine and leaves the event
 * loop running.
 */
#include "remote/code_server/editor_readiness.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

namespace remote {

namespace {

QCoro::Task<bool> tryConnect(int port, QDeadlineTimer deadline)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    // A connection passes through intermediate states, each of which wakes the wait below, so the
    // state is checked again. Unconnected means the attempt was refused or failed.
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState &&
           !deadline.hasExpired()) {
        // The floor of 1 ms keeps the timeout positive when the deadline passes just after the
        // loop check.
        co_await qCoro(&socket, &QAbstractSocket::stateChanged,
                       std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return connected;
}

} // namespace

QCoro::Task<bool> waitForLoopbackPort(int port, std::chrono::milliseconds timeout,
                                      std::chrono::milliseconds pollInterval, std::function<bool()> keepWaiting)
{
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        // Asked before each attempt, so a stop during a connection attempt or a pause takes effect
        // at the next round.
        if (keepWaiting && !keepWaiting())
            co_return false;
        if (co_await tryConnect(port, deadline))
            co_return true;
        if (deadline.hasExpired())
            break;
        // The pause is cut to the time left: with a 500 ms interval and 120 ms remaining it lasts
        // 120 ms.
        co_await QCoro::sleepFor(std::min(pollInterval, std::chrono::milliseconds(deadline.remainingTime())));
    }
    co_return false;
}

} // namespace remote
