#include "platform/http/http_client_exchange.h"

#include "platform/http/detail/body_buffers.h"
#include "platform/http/detail/byte_writer.h"
#include "platform/http/detail/qt_read_notifier.h"
#include "platform/http/detail/socket_write.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform::http {

namespace {

// Wakes the exchange for input, the end of the connection, an error or the time-out, whichever
// comes first. The exchange resumes inside the socket's signal itself rather than through a
// queued call (as awaiting the signal with qCoro would): a queued call costs an event posted per
// wait, with the GLib event dispatcher a wake-up written to the loop's event descriptor, and a
// further turn of the event loop before the answer moves on. What the exchange does when it
// resumes (read the socket, hand the answer on, write the next request) is what a slot of that
// signal may do; the one thing it must not do, free the socket, is left to deleteLater.
//
// Once connected, the waker takes the socket's read notifications itself (takeReads) and the
// answer is read from the descriptor with one call per readiness, past Qt's socket layers, which
// cost more than the reading. Qt keeps the connecting, the writing and the socket's state; the
// end of the stream is then learnt from the reading (read() says so), not from Qt.
class Waker : public QObject
{
    Q_OBJECT
public:
    explicit Waker(QTcpSocket *socket)
        : m_socket(*socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Waker::inputArrived);
        connect(socket, &QTcpSocket::connected, this, &Waker::wake);
        connect(socket, &QTcpSocket::disconnected, this, &Waker::wake);
        connect(socket, &QTcpSocket::errorOccurred, this, &Waker::wake);
    }
    // Only the deadline moves per exchange; the timer, once running, is left to run and re-arms
    // itself for what is left (or lapses when no deadline is set). Starting and stopping it for
    // every request cost more than the rest of the request's bookkeeping in the pool.
    void startTimer(std::chrono::milliseconds timeout)
    {
        if (!m_timer) {
            m_timer = std::make_unique<QTimer>();
            m_timer->setSingleShot(true);
            connect(m_timer.get(), &QTimer::timeout, this, &Waker::timerFired);
        }
        m_deadline.setRemainingTime(timeout);
        m_limited = true;
        // A timer still running for a later deadline would wake this one late.
        if (!m_timer->isActive() || m_firesAt.deadlineNSecs() > m_deadline.deadlineNSecs()) {
            m_timer->start(timeout);
            m_firesAt = m_deadline;
        }
    }
    void stopTimer() { m_limited = false; }
    bool timedOut() const { return !m_limited || m_deadline.hasExpired(); }

    // From now on the socket's readiness comes here rather than to Qt. Without a read notifier
    // to take, reading stays with the socket.
    void takeReads() { m_notifier = detail::takeReadNotifications(m_socket, this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_notifier || event->type() != QEvent::SockAct)
            return false;
        if (!m_waiting) {
            // Nobody reads: input on an idle connection (its end, or bytes nobody asked for)
            // makes it unfit, and a notifier left on would report it on every turn of the loop.
            m_notifier->setEnabled(false);
        }
        inputArrived();
        return true;
    }

    // As QIODevice::read on the unbuffered socket: the bytes taken, 0 when nothing is there
    // yet, -1 at the end of the stream or on a failure.
    qint64 read(char *into, qint64 size)
    {
        if (!m_notifier)
            return m_socket.read(into, size);
        const qint64 n = detail::receiveWithoutBlocking(m_socket.socketDescriptor(), into, size);
        if (n == detail::kWouldBlock)
            return 0;
        return n > 0 ? n : -1;
    }

    // The socket is unbuffered: it says once that it became readable (input, or its end) and
    // then nothing more until it is read. Whether that happened since the last read is kept
    // here, so that nothing asks the system how much is waiting; taking it clears it.
    bool inputPending() const { return m_inputPending; }
    bool takeInput() { return std::exchange(m_inputPending, false); }

    struct Awaiter
    {
        QPointer<Waker> waker;
        std::coroutine_handle<> waiting;
        bool await_ready() const noexcept { return !waker; }
        void await_suspend(std::coroutine_handle<> handle) noexcept
        {
            waiting = handle;
            waker->m_waiting = handle;
        }
        void await_resume() const noexcept { }
        // A coroutine destroyed while it waits must not be resumed by the socket's next signal.
        ~Awaiter()
        {
            if (waker && waiting && waker->m_waiting == waiting)
                waker->m_waiting = nullptr;
        }
    };
    // The next wake-up; one coroutine waits at a time.
    Awaiter woken() { return Awaiter{QPointer<Waker>(this), nullptr}; }

private:
    void inputArrived()
    {
        m_inputPending = true;
        wake();
    }
    void wake()
    {
        if (std::coroutine_handle<> waiting = std::exchange(m_waiting, nullptr))
            waiting.resume();
    }
    void timerFired()
    {
        if (!m_limited)
            return;
        const qint64 left = m_deadline.remainingTime();
        if (left > 0) {
            m_timer->start(std::chrono::milliseconds(left));
            m_firesAt = m_deadline;
            return;
        }
        m_limited = false;
        wake();
    }

    QTcpSocket &m_socket;
    QPointer<QSocketNotifier> m_notifier; // the socket's, once its reading is taken
    std::coroutine_handle<> m_waiting;
    bool m_inputPending = false;
    // Made only when an exchange has a time limit.
    std::unique_ptr<QTimer> m_timer;
    QDeadlineTimer m_deadline; // of the current limit, while m_limited
    QDeadlineTimer m_firesAt; // when the running timer goes off
    bool m_limited = false;
};

// The socket's Waker, made with the socket and kept beside it by the pool: a connection of the
// pool serves many exchanges, and connecting four signals per exchange cost more than the
// parsing. It is the socket's child, so it goes with it.
Waker &makeWaker(QTcpSocket *socket)
{
    auto *waker = new Waker(socket);
    waker->setParent(socket);
    return *waker;
}

// Sockets are freed on the event loop, never at once: an exchange may end inside one of its
// socket's own signals (see Waker), where deleting the socket would pull it away from under
// the code emitting it.
struct DeleteLater
{
    void operator()(QTcpSocket *socket) const
    {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
};
using SocketPtr = std::unique_ptr<QTcpSocket, DeleteLater>;

// The largest request body that is copied behind its head to go out in the same send.
constexpr qsizetype kBodyWithHead = 16 * 1024;

QString peerText(const QHostAddress &address, quint16 port)
{
    return address.toString() + u':' + QString::number(port);
}

using Failure = HttpExchangeError::Failure;

// How one trip ended: the answer, or why there is none. Kept as a value while the pool decides
// whether to try once more; raised only when it is final.
struct TripOutcome
{
    std::optional<ClientResponse> response;
    QString error; // when there is no answer
    Failure failure = Failure::broken;

    ClientResponse take()
    {
        if (!response)
            throw HttpExchangeError(failure, error);
        return std::move(*response);
    }
};

} // namespace

namespace {

QByteArray serializeRequestWith(const ClientRequest &request, bool withBody)
{
    // Sized once: the fields are copied in place instead of the buffer growing field by field.
    const QByteArrayView target = request.target.isEmpty() ? QByteArrayView("/") : QByteArrayView(request.target);
    const detail::Decimal length(request.body.size());
    const bool hasLength = !request.body.isEmpty();
    constexpr QByteArrayView lengthName = "content-length";
    qsizetype size = request.method.size() + 1 + target.size() + 11 + 2;
    for (const Header &h : request.headers.entries())
        size += h.name.size() + 2 + h.value.size() + 2;
    size += lengthName.size() + 2 + length.view().size() + 2;
    if (withBody)
        size += request.body.size();
    detail::ByteWriter out(size);
    out << request.method << ' ' << target << " HTTP/1.1\r\n";
    // A given length is replaced by the body's own, at the place of the first.
    bool lengthWritten = false;
    for (const Header &h : request.headers.entries()) {
        const bool isLength = hasLength && sameFieldName(h.name, lengthName);
        if (isLength) {
            if (!lengthWritten)
                out << h.name << ": " << length.view() << "\r\n";
            lengthWritten = true;
            continue;
        }
        out << h.name << ": " << h.value << "\r\n";
    }
    if (hasLength && !lengthWritten)
        out << lengthName << ": " << length.view() << "\r\n";
    out << "\r\n";
    if (withBody)
        out << request.body;
    return out.take();
}

} // namespace

QByteArray serializeRequestHead(const ClientRequest &request)
{
    return serializeRequestWith(request, false);
}

QByteArray serializeRequest(const ClientRequest &request)
{
    return serializeRequestWith(request, true);
}

namespace {

// Connects the socket; the failure's text, or empty once connected.
QCoro::Task<QString> connectSocket(QTcpSocket *socket, Waker &waker, QHostAddress address, quint16 port,
                                   std::chrono::milliseconds timeout)
{
    // The peers of this module are local servers (editors, the agent) reached directly, never
    // through a proxy the application may have configured; the writes rely on that as well.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Unbuffered: an answer is read straight into the parser with one system call per
    // readiness, where the socket's own buffer would first ask how much is waiting and then
    // copy it once more.
    socket->connectToHost(address, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    waker.startTimer(timeout);
    while (socket->state() != QAbstractSocket::ConnectedState) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            co_return QStringLiteral("Connection to %1 failed: %2").arg(peerText(address, port), socket->errorString());
        co_await waker.woken();
        if (socket->state() != QAbstractSocket::ConnectedState && waker.timedOut()) {
            socket->abort();
            co_return QStringLiteral("Connection to %1 timed out").arg(peerText(address, port));
        }
    }
    // A request or answer written in parts must not wait for the peer's delayed acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    waker.takeReads();
    co_return QString();
}

enum class Drained { open, closed, refused };

// Feeds the parser what the system holds for the socket, through a buffer on the stack. A read
// that does not fill the buffer has taken everything, so no read is made only to learn that
// nothing is left.
Drained drainInto(Waker &waker, ResponseParser &parser, bool &gotBytes)
{
    char buffer[16 * 1024];
    for (;;) {
        // Within a body of known length the bytes go straight into it, in reads as large as
        // what is left of it.
        qsizetype room = 0;
        if (char *into = parser.bodyRoom(room)) {
            const qint64 n = waker.read(into, room);
            if (n > 0)
                gotBytes = true;
            if (!parser.feedInPlace(std::max<qint64>(n, 0)))
                return Drained::refused;
            if (n < 0)
                return Drained::closed;
            if (n < room)
                return Drained::open;
            continue;
        }
        const qint64 n = waker.read(buffer, qint64(sizeof buffer));
        if (n < 0)
            return Drained::closed; // an unbuffered socket reports its end only here
        if (n == 0)
            return Drained::open;
        gotBytes = true;
        if (!parser.feed(QByteArrayView(buffer, qsizetype(n))))
            return Drained::refused;
        if (n < qint64(sizeof buffer))
            return Drained::open;
    }
}

// One request and its answer on a connected socket: the request is written when the trip is
// made, and the answer is read as the socket wakes. Not a coroutine of its own: it runs in the
// frame of the exchange that waits for it, which spares a frame and a hand-over between two
// coroutines for every request. It keeps nothing of the request, so that the frame stays small
// enough for the allocator's fast path.
class RoundTrip
{
public:
    RoundTrip(QTcpSocket &socket, Waker &waker, const ClientRequest &request, ResponseParser::Limits limits,
              std::chrono::milliseconds headTimeout, const QHostAddress &address, quint16 port,
              detail::BodyBuffers *bodyBuffers = nullptr)
        : m_socket(socket)
        , m_waker(waker)
        , m_address(address)
        , m_port(port)
        , m_headLimited(headTimeout.count() > 0)
        // Bytes behind the answer belong to no request of ours: those that came with it are the
        // parser's to refuse, later ones mark the connection (see Waker) so that the pool drops it.
        , m_closeAsked(request.headers.value("connection").value_or(QByteArray()).toLower().contains("close"))
        , m_parser(request.method, limits, bodyBuffers)
    {
        waker.stopTimer(); // a time limit of the connect or an earlier exchange has no say here
        // Now, not on the event loop's next turn. A small body is copied behind the head; a large
        // one goes beside it in the same send, and what the system does not take at once is
        // queued as a share of the body's bytes rather than a copy.
        if (request.body.size() <= kBodyWithHead) {
            detail::writeThrough(socket, serializeRequest(request));
        } else {
            detail::writeThrough(socket, serializeRequestHead(request), request.body);
        }
        if (m_headLimited)
            waker.startTimer(headTimeout);
    }
    RoundTrip(const RoundTrip &) = delete;
    RoundTrip &operator=(const RoundTrip &) = delete;

    // Takes what the socket's last wake-up brought; true once the trip is over, with its outcome
    // in `result`, false while it waits for the socket to wake again.
    bool advance()
    {
        if (m_over)
            return true;
        if (m_waker.takeInput()) {
            switch (drainInto(m_waker, m_parser, answerBegan)) {
            case Drained::refused:
                return fail(m_parser.bodyTooLarge() ? Failure::bodyTooLarge : Failure::broken,
                            QStringLiteral("Invalid answer from %1: %2")
                                .arg(peer(), QString::fromLatin1(m_parser.failureDescription())));
            case Drained::closed:
                m_ended = true;
                break;
            case Drained::open:
                break;
            }
            if (m_headLimited && m_parser.isHeadComplete())
                m_waker.stopTimer();
        }
        if (!m_parser.isComplete()) {
            if (m_ended || m_socket.state() != QAbstractSocket::ConnectedState) {
                if (!m_parser.finish())
                    return fail(Failure::broken,
                                QStringLiteral("Connection to %1 broke: %2")
                                    .arg(peer(), QString::fromLatin1(m_parser.failureDescription())));
            } else if (m_headLimited && !m_parser.isHeadComplete() && m_waker.timedOut()) {
                m_socket.abort();
                return fail(Failure::headTimeout, QStringLiteral("No answer from %1 in time").arg(peer()));
            } else {
                return false;
            }
        }
        reusable =
            m_parser.canReuseConnection() && !m_closeAsked && m_socket.state() == QAbstractSocket::ConnectedState;
        result.response = m_parser.takeResponse();
        m_over = true;
        return true;
    }

    TripOutcome result;
    bool answerBegan = false; // some of an answer arrived
    bool reusable = false;

private:
    bool fail(Failure failure, QString error)
    {
        result.failure = failure;
        result.error = std::move(error);
        m_over = true;
        return true;
    }
    // Named only in failures: formatting the address costs more than the rest of a small request.
    QString peer() const { return peerText(m_address, m_port); }

    QTcpSocket &m_socket;
    Waker &m_waker;
    const QHostAddress &m_address;
    quint16 m_port;
    bool m_headLimited;
    bool m_closeAsked;
    ResponseParser m_parser;
    bool m_ended = false;
    bool m_over = false;
};

bool isIdempotent(const QByteArray &method)
{
    static const QByteArrayView methods[] = {"GET", "HEAD", "OPTIONS", "PUT", "DELETE", "TRACE"};
    return std::any_of(std::begin(methods), std::end(methods),
                       [&](QByteArrayView known) { return method.compare(known, Qt::CaseInsensitive) == 0; });
}

} // namespace

QCoro::Task<ClientResponse> exchange(QHostAddress address, quint16 port, ClientRequest request, ExchangeOptions options)
{
    SocketPtr socket(new QTcpSocket);
    Waker &waker = makeWaker(socket.get());
    QCoro::Task<QString> connecting = connectSocket(socket.get(), waker, address, port, options.connectTimeout);
    const QString connectError = co_await connecting;
    if (!connectError.isEmpty())
        throw HttpExchangeError(Failure::unreachable, connectError);
    RoundTrip trip(*socket, waker, request, options.limits, options.headTimeout, address, port);
    request = ClientRequest(); // written; a large body need not stay for the answer
    while (!trip.advance())
        co_await waker.woken();
    socket->abort();
    co_return trip.result.take();
}

namespace {

struct Peer
{
    QHostAddress address;
    quint16 port = 0;
    bool operator==(const Peer &other) const { return port == other.port && address == other.address; }
};

// By port alone: the peers of a pool are a few local servers, told apart by their ports, and
// hashing an address costs more than the rest of a lookup. Equal ports on different hosts
// still compare unequal.
struct PeerHash
{
    size_t operator()(const Peer &peer) const { return size_t(peer.port); }
};

} // namespace

struct ClientConnectionPool::State
{
    struct Idle
    {
        SocketPtr socket;
        Waker *waker = nullptr; // the socket's
        QDeadlineTimer expiry;
        QDeadlineTimer surplusExpiry;
    };
    explicit State(Options poolOptions)
        : options(poolOptions)
        , bodies(bodyLimits(poolOptions))
    {
    }

    // Kept no longer than an idle connection: a buffer unused for that long waits for answers
    // that a new connection would fetch.
    static detail::BodyBuffers::Limits bodyLimits(const Options &poolOptions)
    {
        detail::BodyBuffers::Limits limits;
        limits.holdTime = poolOptions.maxIdleTime;
        return limits;
    }

    Options options;
    std::unordered_map<Peer, std::deque<Idle>, PeerHash> idle; // most recently used last
    detail::BodyBuffers bodies; // large answers' buffers, for the next answers

    // A connection still fit for another exchange, or one without a socket.
    Idle take(const Peer &peer)
    {
        auto found = idle.find(peer);
        if (found == idle.end())
            return {};
        Idle taken;
        while (!found->second.empty() && !taken.socket) {
            Idle last = std::move(found->second.back());
            found->second.pop_back();
            // A server that closed it, or sent something unasked, has ended its part.
            if (!last.expiry.hasExpired() && last.socket->state() == QAbstractSocket::ConnectedState &&
                !last.waker->inputPending())
                taken = std::move(last);
            else
                last.socket->abort();
        }
        if (found->second.empty())
            idle.erase(found);
        return taken;
    }

    void give(const Peer &peer, SocketPtr socket, Waker *waker)
    {
        std::deque<Idle> &list = idle[peer];
        const QDeadlineTimer now = QDeadlineTimer::current();
        list.push_back(
            Idle{std::move(socket), waker, now + options.maxIdleTime.count(), now + options.surplusIdleTime.count()});
        // Taken from the back, so the front is the one idle longest.
        while (list.size() > size_t(std::max(options.maxIdlePerTarget, 0)) && list.front().surplusExpiry.hasExpired()) {
            list.front().socket->abort();
            list.pop_front();
        }
    }

    void clear()
    {
        for (auto &[peer, list] : idle) {
            for (Idle &entry : list)
                entry.socket->abort();
        }
        idle.clear();
        bodies.clear();
    }
};

ClientConnectionPool::ClientConnectionPool()
    : ClientConnectionPool(Options{})
{
}

ClientConnectionPool::ClientConnectionPool(Options options)
    : d(std::make_shared<State>(options))
{
}

ClientConnectionPool::~ClientConnectionPool()
{
    d->clear();
}

qsizetype ClientConnectionPool::heldBodyBytes() const
{
    return d->bodies.heldBytes();
}

int ClientConnectionPool::idleConnectionCount() const
{
    int count = 0;
    for (const auto &[peer, list] : d->idle)
        count += int(list.size());
    return count;
}

void ClientConnectionPool::clear()
{
    d->clear();
}

namespace {

// The pool's exchange on its shared state, which outlives the pool while an exchange runs.
QCoro::Task<ClientResponse> pooledExchange(std::shared_ptr<ClientConnectionPool::State> state, QHostAddress address,
                                           quint16 port, ClientRequest request, ExchangeOptions options)
{
    const Peer peer{address, port};
    const bool repeatable = isIdempotent(request.method);
    ClientConnectionPool::State::Idle pooled = repeatable ? state->take(peer) : ClientConnectionPool::State::Idle{};
    SocketPtr socket = std::move(pooled.socket);
    Waker *waker = pooled.waker;
    bool reused = socket != nullptr;
    for (;;) {
        if (!socket) {
            socket.reset(new QTcpSocket);
            waker = &makeWaker(socket.get());
            QCoro::Task<QString> connecting =
                connectSocket(socket.get(), *waker, address, port, options.connectTimeout);
            const QString connectError = co_await connecting;
            if (!connectError.isEmpty())
                throw HttpExchangeError(Failure::unreachable, connectError);
        }
        RoundTrip trip(*socket, *waker, request, options.limits, options.headTimeout, address, port, &state->bodies);
        // Only a request that may go out a second time needs to be kept for that.
        if (!reused)
            request = ClientRequest();
        while (!trip.advance())
            co_await waker->woken();
        if (trip.reusable) {
            state->give(peer, std::move(socket), waker);
        } else {
            socket.reset();
        }
        if (!trip.result.response && reused && !trip.answerBegan && trip.result.failure == Failure::broken) {
            reused = false; // once, on a connection of its own
            continue;
        }
        if (trip.result.response)
            state->bodies.keep(trip.result.response->body);
        co_return trip.result.take();
    }
}

} // namespace

QCoro::Task<ClientResponse> ClientConnectionPool::exchange(QHostAddress address, quint16 port, ClientRequest request,
                                                           ExchangeOptions options)
{
    return pooledExchange(d, address, port, std::move(request), options);
}

} // namespace platform::http

#include "http_client_exchange.moc"
