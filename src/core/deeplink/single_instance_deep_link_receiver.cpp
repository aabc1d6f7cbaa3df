/*
 * Makes one start of the program the running instance and passes the requests of later starts to
 * it over a local socket. claim() first tries handOver() as a client; only when nobody answers
 * does it listen itself. On the listening side, onNewConnection() sets up each connection,
 * onReadyRead() collects one newline-ended request, answers it, and then either emits
 * showWindowRequested() or gives the link to deliverLink() of the base class. The client calls
 * block, while the listening side works from socket signals and needs an event loop.
 */
#include "core/deeplink/single_instance_deep_link_receiver.h"

#include "core/deeplink/corvane_open_project_deep_link.h"
#include "core/deeplink/deep_link_names.h"
#include "core/deeplink/deep_link_texts.h"
#include "core/deeplink/single_instance_platform.h"
#include "core/logger.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

namespace core {

// m_serverName reads m_options, not the moved-from parameter; this relies on the header declaring
// m_options before m_serverName.
SingleInstanceDeepLinkReceiver::SingleInstanceDeepLinkReceiver(QStringList launchArguments, Options options,
                                                               QObject *parent)
    : DeepLinkReceiver(parent)
    , m_arguments(std::move(launchArguments))
    , m_options(std::move(options))
    , m_serverName(m_options.serverName.isEmpty() ? defaultServerName() : m_options.serverName)
{
}

SingleInstanceDeepLinkReceiver::~SingleInstanceDeepLinkReceiver() = default;

QCoro::Task<std::optional<QString>> SingleInstanceDeepLinkReceiver::initialLink()
{
    co_return deepLinkArgument(m_arguments);
}

std::optional<QString> SingleInstanceDeepLinkReceiver::deepLinkArgument(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString trimmed = argument.trimmed();
        if (isDeepLinkText(trimmed))
            return trimmed;
    }
    return std::nullopt;
}

bool SingleInstanceDeepLinkReceiver::isDeepLinkText(const QString &text, qsizetype maxBytes)
{
    // Measured in UTF-8 because that is the form sent over the socket: a link of 3000 two-byte
    // characters counts as 6000 bytes and fails a bound of 4096.
    if (text.isEmpty() || text.toUtf8().size() > maxBytes)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == kCorvaneDeepLinkScheme;
}

QString SingleInstanceDeepLinkReceiver::defaultServerName()
{
    return defaultDeepLinkServerName();
}

bool SingleInstanceDeepLinkReceiver::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstanceDeepLinkReceiver::listen()
{
    return listenUnlessAnswered() == ListenOutcome::listening;
}

SingleInstanceDeepLinkReceiver::ListenOutcome SingleInstanceDeepLinkReceiver::listenUnlessAnswered()
{
    if (isListening())
        return ListenOutcome::listening;
    // A socket that answers is a running instance's, whatever state it is in. Listening would
    // not fail on it: the server is set up beside the name and moved over it, which takes a live
    // socket away from its instance as silently as a stale one.
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        // The probe sends no request; a successful connect alone shows that the name is held. It
        // can block for up to handOffTimeout.
        if (probe.waitForConnected(int(m_options.handOffTimeout.count()))) {
            probe.abort();
            return ListenOutcome::heldByRunningInstance;
        }
    }
    // The server object survives a failed attempt, so a second call reuses it and newConnection
    // stays connected just once.
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect (an owner-only socket, a pipe for the user alone).
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceDeepLinkReceiver::onNewConnection);
    }
    if (m_server->listen(m_serverName))
        return ListenOutcome::listening;
    // Left by an instance that was killed: nobody answered on it above.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_serverName);
        if (m_server->listen(m_serverName))
            return ListenOutcome::listening;
    }
    BvLogger::error(deep_link_texts::logListenFailed + m_server->errorString());
    return ListenOutcome::failed;
}

SingleInstanceClaim SingleInstanceDeepLinkReceiver::claim()
{
    // The same choice as initialLink(), so a start that ends up listening still reports this link
    // as its own, and one that hands over has already passed it on.
    const std::optional<QString> link = deepLinkArgument(m_arguments);
    const QByteArray request = link ? link->toUtf8() : deep_link_names::showWindowRequest;
    // Twice: a start that claims the socket between this one's look and its own listen is
    // the running instance then, and gets the request.
    for (int round = 0; round < 2; ++round) {
        switch (handOver(m_serverName, request, m_options.handOffTimeout)) {
        case SingleInstanceHandOff::taken:
            return SingleInstanceClaim::handedOver;
        case SingleInstanceHandOff::notTaken:
            BvLogger::error(deep_link_texts::logHandOffNotTaken);
            return SingleInstanceClaim::notTaken;
        case SingleInstanceHandOff::noInstance:
            break;
        }
        switch (listenUnlessAnswered()) {
        case ListenOutcome::listening:
            return SingleInstanceClaim::listening;
        case ListenOutcome::failed:
            return SingleInstanceClaim::notListening;
        case ListenOutcome::heldByRunningInstance:
            break;
        }
    }
    // In both rounds nobody took the request, yet somebody held the socket a moment later. Giving
    // up here keeps the start from looping.
    BvLogger::error(deep_link_texts::logHandOffNotTaken);
    return SingleInstanceClaim::notTaken;
}

void SingleInstanceDeepLinkReceiver::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUserPeer(socket->socketDescriptor())) {
            BvLogger::info(deep_link_texts::logPeerRefused);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Started once and never restarted, so bytes that trickle in do not extend the time. As a
        // child of the socket it is destroyed with it, and it also ends a connection that is slow
        // to close after the answer.
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(m_options.readTimeout);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstanceDeepLinkReceiver::onReadyRead(QLocalSocket *socket)
{
    // One request per connection: whatever follows the first line is ignored.
    if (socket->property("corvaneDone").toBool())
        return;
    // One line, the link; anything beyond the bound ends the connection unread.
    const qint64 limit = m_options.maxLinkBytes + 2;
    // A request can arrive in several pieces. The part read so far is kept as a property on the
    // socket, so each connection has its own buffer. The two bytes added to the limit leave room
    // for "\r\n": with maxLinkBytes at 4096, up to 4098 bytes are read, and 4098 without a newline
    // drop the connection.
    QByteArray buffer = socket->property("corvaneBuffer").toByteArray();
    buffer += socket->read(limit - buffer.size());
    const qsizetype newline = buffer.indexOf('\n');
    if (newline < 0) {
        if (buffer.size() >= limit) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setProperty("corvaneBuffer", buffer);
        return;
    }
    socket->setProperty("corvaneDone", true);
    QByteArray line = buffer.left(newline);
    if (line.endsWith('\r'))
        line.chop(1);
    const QString text = QString::fromUtf8(line).trimmed();
    const bool showWindow = text.toUtf8() == deep_link_names::showWindowRequest;
    if (!showWindow && !isDeepLinkText(text, m_options.maxLinkBytes)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The answer goes out before the request is acted on, so the waiting start is not held up by
    // the subscribers. disconnectFromServer() lets pending bytes be written before it closes.
    socket->write(deep_link_names::acceptedReply);
    socket->disconnectFromServer();
    if (showWindow) {
        BvLogger::info(deep_link_texts::logShowWindowRequested);
        Q_EMIT showWindowRequested();
        return;
    }
    deliverLink(text);
}

bool SingleInstanceDeepLinkReceiver::handOff(const QString &serverName, const QString &link,
                                             std::chrono::milliseconds timeout)
{
    // Refused before any connection is made. The result does not tell a bad link from an absent
    // instance or one that did not answer.
    if (!isDeepLinkText(link.trimmed()))
        return false;
    return handOver(serverName, link.trimmed().toUtf8(), timeout) == SingleInstanceHandOff::taken;
}

SingleInstanceHandOff SingleInstanceDeepLinkReceiver::handOver(const QString &serverName, const QByteArray &request,
                                                               std::chrono::milliseconds timeout)
{
    // One deadline covers connecting, writing and reading: if connecting takes 4000 of 10000 ms,
    // about 6000 remain for the rest. Each wait gets at least 1 ms.
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(remaining()))
        return SingleInstanceHandOff::noInstance;
    // The newline ends the request; without it the other side keeps buffering until its read
    // time-out. From here on a failure means notTaken, since somebody did answer the connect.
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(remaining()))
        return SingleInstanceHandOff::notTaken;
    QByteArray answer;
    // The answer may come in pieces, such as "o" and then "k\n". Reading stops at a newline, at 16
    // bytes or at the deadline, and only an exact match with the expected reply counts as taken.
    while (!answer.contains('\n') && answer.size() < 16 && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining()))
            break;
        answer += socket.read(16 - answer.size());
    }
    return answer == deep_link_names::acceptedReply ? SingleInstanceHandOff::taken : SingleInstanceHandOff::notTaken;
}

} // namespace core
