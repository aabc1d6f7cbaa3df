#include "platform/http/http_client_exchange.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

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

QByteArray serializeRequest(const ClientRequest &request)
{
    Headers headers = request.headers;
    if (!request.body.isEmpty())
        headers.set("content-length", QByteArray::number(request.body.size()));
    QByteArray out =
        request.method + ' ' + (request.target.isEmpty() ? QByteArray("/") : request.target) + " HTTP/1.1\r\n";
    for (const Header &h : headers.entries())
        out += h.name + ": " + h.value + "\r\n";
    out += "\r\n";
    out += request.body;
    return out;
}

QCoro::Task<ClientResponse> exchange(QHostAddress address, quint16 port, ClientRequest request, ExchangeOptions options)
{
    auto socket = std::make_unique<QTcpSocket>();
    Waker waker(socket.get());
    socket->connectToHost(address, port);
    waker.startTimer(options.connectTimeout);
    while (socket->state() != QAbstractSocket::ConnectedState) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            throw HttpExchangeError(
                QStringLiteral("Connection to %1 failed: %2").arg(peerText(address, port), socket->errorString()));
        co_await qCoro(&waker, &Waker::woke);
        if (socket->state() != QAbstractSocket::ConnectedState && waker.timedOut()) {
            socket->abort();
            throw HttpExchangeError(QStringLiteral("Connection to %1 timed out").arg(peerText(address, port)));
        }
    }
    waker.stopTimer();
    socket->write(serializeRequest(request));

    ResponseParser parser(request.method, options.limits);
    while (!parser.isComplete()) {
        if (socket->bytesAvailable() > 0) {
            if (!parser.feed(socket->readAll())) {
                socket->abort();
                throw HttpExchangeError(
                    QStringLiteral("Invalid answer from %1: %2")
                        .arg(peerText(address, port), QString::fromLatin1(parser.failureDescription())));
            }
            continue;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            if (!parser.finish())
                throw HttpExchangeError(
                    QStringLiteral("Connection to %1 broke: %2")
                        .arg(peerText(address, port), QString::fromLatin1(parser.failureDescription())));
            break;
        }
        co_await qCoro(&waker, &Waker::woke);
    }
    socket->abort();
    co_return parser.takeResponse();
}

} // namespace platform::http

#include "http_client_exchange.moc"
