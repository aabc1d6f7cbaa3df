#include "platform/http/http_client_exchange.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace platform::http {

namespace {

// Wakes the exchange for input, the end of the connection, an error or the connect time-out,
// whichever comes first.
class Waker : public QObject
{
    Q_OBJECT
public:
    explicit Waker(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Waker::woke);
        connect(socket, &QTcpSocket::connected, this, &Waker::woke);
        connect(socket, &QTcpSocket::disconnected, this, &Waker::woke);
        connect(socket, &QTcpSocket::errorOccurred, this, &Waker::woke);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Waker::woke);
    }
    void startTimer(std::chrono::milliseconds timeout) { m_timer.start(timeout); }
    void stopTimer() { m_timer.stop(); }
    bool timedOut() const { return !m_timer.isActive(); }

Q_SIGNALS:
    void woke();

private:
    QTimer m_timer;
};

QString peerText(const QHostAddress &address, quint16 port)
{
    return address.toString() + u':' + QString::number(port);
}

} // namespace

QByteArray serializeRequestHead(const ClientRequest &request)
{
    Headers headers = request.headers;
    if (!request.body.isEmpty())
        headers.set("content-length", QByteArray::number(request.body.size()));
    QByteArray out =
        request.method + ' ' + (request.target.isEmpty() ? QByteArray("/") : request.target) + " HTTP/1.1\r\n";
    for (const Header &h : headers.entries())
        out += h.name + ": " + h.value + "\r\n";
    out += "\r\n";
    return out;
}

QByteArray serializeRequest(const ClientRequest &request)
{
    return serializeRequestHead(request) + request.body;
}

namespace {

// Connects the socket; the failure's text, or empty once connected.
QCoro::Task<QString> connectSocket(QTcpSocket *socket, QHostAddress address, quint16 port,
                                   std::chrono::milliseconds timeout)
{
    Waker waker(socket);
    socket->connectToHost(address, port);
    waker.startTimer(timeout);
    while (socket->state() != QAbstractSocket::ConnectedState) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            co_return QStringLiteral("Connection to %1 failed: %2").arg(peerText(address, port), socket->errorString());
        co_await qCoro(&waker, &Waker::woke);
        if (socket->state() != QAbstractSocket::ConnectedState && waker.timedOut()) {
            socket->abort();
            co_return QStringLiteral("Connection to %1 timed out").arg(peerText(address, port));
        }
    }
    // A request or answer written in parts must not wait for the peer's delayed acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    co_return QString();
}

struct RoundTrip
{
    ExchangeResult result;
    bool answerBegan = false; // some of an answer arrived
    bool reusable = false;
};

// Writes the request on a connected socket and reads its answer.
QCoro::Task<RoundTrip> roundTrip(QTcpSocket *socket, ClientRequest request, ResponseParser::Limits limits,
                                 std::chrono::milliseconds headTimeout, QString peer)
{
    using Failure = ExchangeResult::Failure;
    RoundTrip trip;
    Waker waker(socket);
    socket->write(serializeRequestHead(request));
    // A write of its own: the socket keeps a share of the body's bytes instead of a copy.
    if (!request.body.isEmpty())
        socket->write(request.body);
    socket->flush(); // now, not on the event loop's next turn
    request.body = QByteArray();
    const bool headLimited = headTimeout.count() > 0;
    if (headLimited)
        waker.startTimer(headTimeout);
    ResponseParser parser(request.method, limits);
    while (!parser.isComplete()) {
        if (socket->bytesAvailable() > 0) {
            trip.answerBegan = true;
            if (!parser.feed(socket->readAll())) {
                trip.result.failure = parser.bodyTooLarge() ? Failure::bodyTooLarge : Failure::broken;
                trip.result.error = QStringLiteral("Invalid answer from %1: %2")
                                        .arg(peer, QString::fromLatin1(parser.failureDescription()));
                co_return trip;
            }
            if (headLimited && parser.isHeadComplete())
                waker.stopTimer();
            continue;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            if (!parser.finish()) {
                trip.result.failure = Failure::broken;
                trip.result.error = QStringLiteral("Connection to %1 broke: %2")
                                        .arg(peer, QString::fromLatin1(parser.failureDescription()));
                co_return trip;
            }
            break;
        }
        if (headLimited && !parser.isHeadComplete() && waker.timedOut()) {
            socket->abort();
            trip.result.failure = Failure::headTimeout;
            trip.result.error = QStringLiteral("No answer from %1 in time").arg(peer);
            co_return trip;
        }
        co_await qCoro(&waker, &Waker::woke);
    }
    // Bytes already waiting behind the answer belong to no request of ours.
    parser.feed(socket->readAll());
    const bool closeAsked = request.headers.value("connection").value_or(QByteArray()).toLower().contains("close");
    trip.reusable = parser.canReuseConnection() && !closeAsked && socket->state() == QAbstractSocket::ConnectedState;
    trip.result.response = parser.takeResponse();
    co_return trip;
}

bool isIdempotent(const QByteArray &method)
{
    static const QList<QByteArray> methods = {"GET", "HEAD", "OPTIONS", "PUT", "DELETE", "TRACE"};
    return methods.contains(method.toUpper());
}

} // namespace

QCoro::Task<ClientResponse> exchange(QHostAddress address, quint16 port, ClientRequest request, ExchangeOptions options)
{
    auto socket = std::make_unique<QTcpSocket>();
    QCoro::Task<QString> connecting = connectSocket(socket.get(), address, port, options.connectTimeout);
    const QString connectError = co_await connecting;
    if (!connectError.isEmpty())
        throw HttpExchangeError(connectError);
    QCoro::Task<RoundTrip> exchanging =
        roundTrip(socket.get(), std::move(request), options.limits, options.headTimeout, peerText(address, port));
    RoundTrip trip = co_await exchanging;
    socket->abort();
    if (!trip.result.response)
        throw HttpExchangeError(trip.result.error);
    co_return std::move(*trip.result.response);
}

struct ClientConnectionPool::State
{
    struct Idle
    {
        std::unique_ptr<QTcpSocket> socket;
        QDeadlineTimer expiry;
    };
    Options options;
    std::map<QString, std::vector<Idle>> idle; // by peer, most recently used last

    // A connection still fit for another exchange, or null.
    std::unique_ptr<QTcpSocket> take(const QString &peer)
    {
        auto found = idle.find(peer);
        if (found == idle.end())
            return nullptr;
        std::unique_ptr<QTcpSocket> socket;
        while (!found->second.empty() && !socket) {
            Idle last = std::move(found->second.back());
            found->second.pop_back();
            // A server that closed it, or sent something unasked, has ended its part.
            if (!last.expiry.hasExpired() && last.socket->state() == QAbstractSocket::ConnectedState &&
                last.socket->bytesAvailable() == 0)
                socket = std::move(last.socket);
            else
                last.socket->abort();
        }
        if (found->second.empty())
            idle.erase(found);
        return socket;
    }

    void give(const QString &peer, std::unique_ptr<QTcpSocket> socket)
    {
        std::vector<Idle> &list = idle[peer];
        list.push_back(Idle{std::move(socket), QDeadlineTimer(options.maxIdleTime)});
        while (list.size() > size_t(std::max(options.maxIdlePerTarget, 0))) {
            list.front().socket->abort();
            list.erase(list.begin());
        }
    }

    void clear()
    {
        for (auto &[peer, list] : idle) {
            for (Idle &entry : list)
                entry.socket->abort();
        }
        idle.clear();
    }
};

ClientConnectionPool::ClientConnectionPool()
    : ClientConnectionPool(Options{})
{
}

ClientConnectionPool::ClientConnectionPool(Options options)
    : d(std::make_shared<State>())
{
    d->options = options;
}

ClientConnectionPool::~ClientConnectionPool()
{
    d->clear();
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
QCoro::Task<ExchangeResult> pooledExchange(std::shared_ptr<ClientConnectionPool::State> state, QHostAddress address,
                                           quint16 port, ClientRequest request, ExchangeOptions options)
{
    const QString peer = peerText(address, port);
    const bool repeatable = isIdempotent(request.method);
    std::unique_ptr<QTcpSocket> socket = repeatable ? state->take(peer) : nullptr;
    bool reused = socket != nullptr;
    for (;;) {
        if (!socket) {
            socket = std::make_unique<QTcpSocket>();
            QCoro::Task<QString> connecting = connectSocket(socket.get(), address, port, options.connectTimeout);
            const QString connectError = co_await connecting;
            if (!connectError.isEmpty()) {
                ExchangeResult failed;
                failed.failure = ExchangeResult::Failure::unreachable;
                failed.error = connectError;
                co_return failed;
            }
        }
        // Only a request that may go out a second time needs to be kept for that.
        ClientRequest sent;
        if (reused)
            sent = request;
        else
            sent = std::move(request);
        QCoro::Task<RoundTrip> exchanging =
            roundTrip(socket.get(), std::move(sent), options.limits, options.headTimeout, peer);
        RoundTrip trip = co_await exchanging;
        if (trip.reusable) {
            state->give(peer, std::move(socket));
        } else {
            socket->abort();
            socket.reset();
        }
        if (!trip.result.response && reused && !trip.answerBegan &&
            trip.result.failure == ExchangeResult::Failure::broken) {
            reused = false; // once, on a connection of its own
            continue;
        }
        co_return std::move(trip.result);
    }
}

} // namespace

QCoro::Task<ExchangeResult> ClientConnectionPool::exchange(QHostAddress address, quint16 port, ClientRequest request,
                                                           ExchangeOptions options)
{
    return pooledExchange(d, address, port, std::move(request), options);
}

} // namespace platform::http

#include "http_client_exchange.moc"
