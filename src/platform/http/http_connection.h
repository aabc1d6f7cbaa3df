#pragma once

#include "platform/http/detail/accepted_socket.h"
#include "platform/http/http_message.h"
#include "platform/http/http_server.h"
#include "platform/http/request_parser.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <limits>
#include <memory>

class QTcpSocket;

namespace platform::http {

class Handler;

// The request bodies a server's connections hold, from a request's head until its answer.
struct BodyBudget
{
    qint64 limit = 0; // zero: no bound
    qint64 held = 0;
};

// One client connection of a Server, owned by it and reporting its end to it once, whatever the
// reason. Requests are handled one at a time; the handler's task may outlive the connection (the
// client leaves mid-request), so the task finds the connection again through a QPointer and
// drops its answer when it is gone.
class Connection : public QObject, private detail::AcceptedSocket::Owner
{
    Q_OBJECT
public:
    // `descriptor`: the client as the server accepted it, now the connection's. `answers` counts
    // the answers of all the server's connections: each connection keeps the count at its last
    // answer (or its start), which orders them by their last use.
    Connection(qintptr descriptor, Server &server, Handler &handler, const Server::Options &options,
               std::shared_ptr<BodyBudget> bodyBudget, quint64 &answers);
    ~Connection() override;

    // Neither handling a request nor writing a final answer: safe to drop.
    bool isIdle() const;
    // No further request: an idle connection closes now, a busy one after its answer.
    void finish();
    // Drops the connection at once.
    void abort();
    // The server's count of answers when this connection last answered, or when it began.
    quint64 lastUse() const { return m_lastUse; }
    // How long the connection has waited for its next request (since it opened or answered).
    std::chrono::milliseconds idleFor() const;
    // Whether it has answered a request (kept alive since).
    bool hasAnswered() const { return m_answered; }
    // Whether bytes of a next request have been read and not used yet.
    bool hasInput() const { return m_socket.hasInput(); }
    // Whether the system holds bytes of the client's that have not been read yet.
    bool inputWaiting() const;
    // Of its answers, what the system has not taken yet.
    qint64 unsentBytes() const { return m_socket.bytesToWrite(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // `budget` and `heldBody`: the share of the body budget the request holds until answered.
    static QCoro::Task<void> dispatch(QPointer<Connection> self, Handler *handler, Request request,
                                      std::shared_ptr<BodyBudget> budget, qint64 heldBody);
    void inputArrived() override { processInput(); }
    void outputSent() override { answerSent(); }
    void socketEnded() override { abort(); }
    void processInput();
    // The head's verdict, the body bounds and the interim answer; false when refused.
    bool admitHead();
    // The current request's body will hold `bytes`: takes them from the budget, or refuses.
    bool holdBody(qint64 bytes);
    void releaseBody();
    void answerSent();
    void refuse(int status);
    void refuseWith(const Response &response);
    void write(const Response &response, bool headOnly, bool keepOpen, bool http10);
    // Whether the socket is still there after a write; a failed one closes the connection.
    bool wrote();
    void closeGracefully();
    QTcpSocket *takeOver();
    void waitForRequest();
    void idleTimeout();

    Server &m_server;
    Handler &m_handler;
    RequestParser m_parser;
    std::chrono::milliseconds m_flushTimeout;
    QBasicTimer m_flushTimer;
    std::chrono::milliseconds m_idleTimeout;
    QBasicTimer m_idleTimer;
    qint64 m_maxUnsentAnswerBytes;
    std::shared_ptr<BodyBudget> m_bodyBudget;
    qint64 m_heldBody = 0; // of the budget, for the current request
    qint64 m_maxBodyBytes = std::numeric_limits<qint64>::max(); // the current request's, after its head
    quint64 &m_answers;
    quint64 m_lastUse;
    std::chrono::steady_clock::time_point m_idleSince;
    bool m_waitingForRequest = false;
    bool m_busy = false;
    bool m_answerUnsent = false; // more than the bound of earlier answers waits to be sent
    bool m_finishing = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_lowDelay = false; // the socket's low-delay option set
    bool m_answered = false;
    // With what has arrived and is not yet a request.
    detail::AcceptedSocket m_socket;
};

} // namespace platform::http
