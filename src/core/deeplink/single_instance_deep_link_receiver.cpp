#include "core/deeplink/single_instance_deep_link_receiver.h"

#include "core/deeplink/corvane_open_project_deep_link.h"
#include "core/deeplink/deep_link_texts.h"
#include "core/deeplink/single_instance_platform.h"
#include "core/logger.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

namespace core {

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
    if (isListening())
        return true;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect (an owner-only socket, a pipe for the user alone).
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceDeepLinkReceiver::onNewConnection);
    }
    if (m_server->listen(m_serverName))
        return true;
    // A socket left by an instance that ended without closing it; nobody answered the hand-off
    // on it, so it is taken over.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_serverName);
        if (m_server->listen(m_serverName))
            return true;
    }
    BvLogger::error(DeepLinkTexts::logListenFailed + m_server->errorString());
    return false;
}

void SingleInstanceDeepLinkReceiver::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUserPeer(socket->socketDescriptor())) {
            BvLogger::info(DeepLinkTexts::logPeerRefused);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(m_options.readTimeout);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstanceDeepLinkReceiver::onReadyRead(QLocalSocket *socket)
{
    if (socket->property("corvaneDone").toBool())
        return;
    // One line, the link; anything beyond the bound ends the connection unread.
    const qint64 limit = m_options.maxLinkBytes + 2;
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
    if (!isDeepLinkText(text, m_options.maxLinkBytes)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(DeepLinkTexts::acceptedReply);
    socket->disconnectFromServer();
    Q_EMIT linkReceived(text);
}

bool SingleInstanceDeepLinkReceiver::handOff(const QString &serverName, const QString &link,
                                             std::chrono::milliseconds timeout)
{
    if (!isDeepLinkText(link.trimmed()))
        return false;
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    socket.write(link.trimmed().toUtf8() + '\n');
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 16 && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.read(16 - answer.size());
    }
    return answer == DeepLinkTexts::acceptedReply;
}

} // namespace core
