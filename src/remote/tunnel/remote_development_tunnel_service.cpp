#include "remote/tunnel/remote_development_tunnel_service.h"

#include "core/logger.h"
#include "remote/agent_reports/agent_reports_names.h"
#include "remote/tunnel/tunnel_names.h"
#include "remote/tunnel/tunnel_texts.h"
#include "remote/tunnel/tunnel_web_socket.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <optional>

namespace remote {

using core::BvLogger;
using State = RemoteDevelopmentTunnelConnectionState;

namespace {

// Built for the failures only, not for every request.
TunnelHeaders plainTextHeaders()
{
    return {{QByteArrayLiteral("content-type"), QByteArrayLiteral("text/plain")}};
}

// The comparison is exact, so DELETE and unknown methods keep their body; for the four named here
// a body sent by the backend is dropped.
bool mayCarryBody(const QByteArray &method)
{
    return method != "GET" && method != "HEAD" && method != "OPTIONS" && method != "TRACE";
}

// A token with a line break or other control character would let the value write further
// header lines of the handshake.
bool isHeaderSafe(const QString &value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QWebSocket *newSocket(QObject *parent, qint64 maxMessage)
{
    // The parent owns the socket, so one that is never closed explicitly still goes away with the
    // service.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    // The peer is the agent on this machine, which a proxy configured for the application could
    // not reach as 127.0.0.1.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Message and frame limits are separate in QWebSocket. Both are set to the same value, so a
    // message sent as one frame may be as large as one sent in fragments.
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxMessage));
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(maxMessage));
    return socket;
}

// Messages are small and many (one per request and per relayed frame), and several may be in
// flight: none should wait for the peer's delayed acknowledgement of the one before. QWebSocket
// does not offer the option; its connection is its child once opened.
void disableNagle(QWebSocket *socket)
{
    if (auto *connection = socket->findChild<QAbstractSocket *>())
        connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

// Ends a socket without any of its handlers hearing of it. Null is accepted, so callers can pass a
// member that may be unset.
template <typename Socket>
void closeQuietly(Socket *socket)
{
    if (!socket)
        return;
    // Must come before abort(), which can emit disconnected: a handler still attached would then
    // schedule a reconnect or send a "ws_close" for a socket dropped on purpose.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    // Deferred because callers are often inside a signal of this very socket; deleting it at once
    // would destroy the sender while it is still emitting.
    socket->deleteLater();
}

} // namespace

RemoteDevelopmentTunnelService::RemoteDevelopmentTunnelService(QObject *parent)
    : RemoteDevelopmentTunnelService(Options{}, parent)
{
}

RemoteDevelopmentTunnelService::RemoteDevelopmentTunnelService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , _backoff(options.initialBackoff)
    , m_agentHost("127.0.0.1:" + QByteArray::number(options.agentPort))
{
}

// Tears down like stop(), but emits neither a state change nor connectionAttemptSettled, so no
// listener is called back into an object that is being destroyed.
RemoteDevelopmentTunnelService::~RemoteDevelopmentTunnelService()
{
    _running = false;
    ++_generation;
    _closeUpstreamProxies();
    _dropSocket();
    closeQuietly(m_attemptSocket);
    m_attemptSocket = nullptr;
}

QCoro::Task<void> RemoteDevelopmentTunnelService::start(QString baseUrl,
                                                        core::DeveloperComputerRegistration registration)
{
    co_await _startFor(registration.agentToken, baseUrl, registration.id, QString());
}

QCoro::Task<void> RemoteDevelopmentTunnelService::startForWorkspace(QString agentToken, QString baseUrl,
                                                                    QString workspaceId)
{
    co_await _startFor(agentToken, baseUrl, QString(), workspaceId);
}

// Shared by both ways of starting. It returns once the first attempt has settled, whether it
// opened or failed: a failure is not thrown but leaves a reconnect scheduled, so callers read the
// connection state to learn the outcome.
QCoro::Task<void> RemoteDevelopmentTunnelService::_startFor(QString agentToken, QString baseUrl, QString computerId,
                                                            QString workspaceId)
{
    const QString token = agentToken.trimmed();
    const QString base = baseUrl.trimmed();
    const QString computer = computerId.trimmed();
    const QString workspace = workspaceId.trimmed();
    // Starting again with the same id, address and token is a no-op, which keeps a working tunnel
    // and its relays. A change in any of them goes on to a new attempt.
    const bool alreadyRunning = workspace.isEmpty() ? isRunningForComputer(computer) : isRunningForWorkspace(workspace);
    if (_running && alreadyRunning && _baseUrl == base && _agentToken == token)
        co_return;
    _baseUrl = base;
    // Only one id is kept and the workspace wins; _connect() picks the token header by whether the
    // workspace id is empty.
    _computerId = workspace.isEmpty() ? computer : QString();
    _workspaceId = workspace;
    _agentToken = token;
    _running = true;
    _connect();
    // The attempt socket is cleared before each emission of the signal, so the condition is
    // already up to date on waking. If _connect() made no attempt and none was open, there is
    // nothing to wait for.
    while (m_attemptSocket)
        co_await qCoro(this, &RemoteDevelopmentTunnelService::connectionAttemptSettled);
}

QCoro::Task<void> RemoteDevelopmentTunnelService::stop()
{
    _running = false;
    // Replays still waiting for the agent compare their generation after the wait and then drop
    // their answer.
    ++_generation;
    if (_reconnectTimer) {
        _reconnectTimer->stop();
        _reconnectTimer->deleteLater();
        _reconnectTimer = nullptr;
    }
    _closeUpstreamProxies();
    _dropSocket();
    // Wakes a start that is still waiting for its attempt, which would otherwise never hear that
    // the attempt was given up.
    _settleAttempt();
    _setState(State::disconnected);
    co_return;
}

bool RemoteDevelopmentTunnelService::_isRunningFor(const QString &storedId, const QString &id) const
{
    const QString wanted = id.trimmed();
    // _running alone is not enough: after a refused address it stays true while the state may
    // still be disconnected. Such a tunnel does not count as running, so starting again with the
    // same values tries once more.
    return !wanted.isEmpty() && _running && storedId.trimmed() == wanted &&
        (m_connectionState == State::connected || m_connectionState == State::connecting ||
         m_connectionState == State::reconnecting);
}

bool RemoteDevelopmentTunnelService::isRunningForComputer(const QString &computerId) const
{
    return _isRunningFor(_computerId, computerId);
}

bool RemoteDevelopmentTunnelService::isRunningForWorkspace(const QString &workspaceId) const
{
    return _isRunningFor(_workspaceId, workspaceId);
}

void RemoteDevelopmentTunnelService::_setState(State state)
{
    if (m_connectionState == state)
        return;
    m_connectionState = state;
    Q_EMIT connectionStateChanged(state);
}

void RemoteDevelopmentTunnelService::_settleAttempt()
{
    // Does nothing without an attempt, so the signal is not emitted for one that has already
    // opened or failed.
    if (!m_attemptSocket)
        return;
    closeQuietly(m_attemptSocket);
    m_attemptSocket = nullptr;
    Q_EMIT connectionAttemptSettled();
}

// Begins a new attempt in place of whatever socket or attempt exists. Called on start and by the
// reconnect timer; it returns silently when stopped or when the address, the token or both ids are
// missing.
void RemoteDevelopmentTunnelService::_connect()
{
    if (!_running || _baseUrl.isEmpty() || _agentToken.isEmpty() || (_workspaceId.isEmpty() && _computerId.isEmpty()))
        return;
    // This may be the very timer whose timeout is running now, hence deleteLater(). Clearing it
    // also keeps an explicit start from being followed by a second, scheduled attempt.
    if (_reconnectTimer) {
        _reconnectTimer->stop();
        _reconnectTimer->deleteLater();
        _reconnectTimer = nullptr;
    }
    const QUrl url = tunnelConnectionUrl(_baseUrl, _workspaceId, _computerId);
    if (url.isEmpty() || !isHeaderSafe(_agentToken)) {
        // Retrying cannot make the address safe; the tunnel stays down until a new start.
        BvLogger::error(tunnel_texts::logInsecureRefused);
        return;
    }
    // A tunnel that was connected, or is already retrying, reports reconnecting; connecting is
    // kept for attempts that follow the disconnected state.
    _setState(m_connectionState == State::disconnected || m_connectionState == State::connecting ? State::connecting
                                                                                                 : State::reconnecting);
    // Raised before the old sockets are dropped, so everything captured under the earlier number
    // is stale from here on.
    const int attempt = ++_generation;
    _dropSocket();
    _settleAttempt();

    const QString &header = _workspaceId.isEmpty() ? tunnel_names::computerAgentTokenHeader
                                                   : agent_reports_names::workspaceAgentTokenHeader;
    TunnelWebSocket::Options socketOptions;
    socketOptions.maxIncomingMessageBytes = m_options.maxIncomingMessageBytes;
    auto *socket = new TunnelWebSocket(socketOptions, this);
    // Set before open(), because both handlers ignore a socket that is not the current attempt; a
    // failure reported from within open() would otherwise be lost.
    m_attemptSocket = socket;
    connect(socket, &TunnelWebSocket::opened, this, [this, socket, attempt] { _onOpened(socket, attempt); });
    connect(socket, &TunnelWebSocket::failed, this,
            [this, socket, attempt](const QString &error) { _onAttemptFailed(socket, attempt, error); });
    socket->open(url, {{header.toLatin1(), _agentToken.toUtf8()}});
}

// Turns the attempt's socket into the tunnel's socket, or drops it if the service was stopped or
// moved on to another generation in the meantime.
void RemoteDevelopmentTunnelService::_onOpened(TunnelWebSocket *socket, int attempt)
{
    if (socket != m_attemptSocket)
        return;
    // Removes the handlers of the attempt phase. Otherwise a later failure would also reach
    // _onAttemptFailed() besides the handler connected below.
    disconnect(socket, nullptr, this, nullptr);
    m_attemptSocket = nullptr;
    if (!_running || attempt != _generation) {
        closeQuietly(socket);
        Q_EMIT connectionAttemptSettled();
        return;
    }
    _socket = socket;
    // Only a connection that really opened resets the wait, so a run of failed attempts keeps
    // growing it.
    _backoff = m_options.initialBackoff;
    _setState(State::connected);
    connect(socket, &TunnelWebSocket::textMessageReceived, this, &RemoteDevelopmentTunnelService::_handleMessage);
    connect(socket, &TunnelWebSocket::closed, this, [this, socket, attempt](int code, const QString &reason) {
        if (socket == _socket)
            _scheduleReconnect(attempt, QStringLiteral("onDone"), code, reason);
    });
    connect(socket, &TunnelWebSocket::failed, this, [this, socket, attempt] {
        if (socket == _socket)
            _scheduleReconnect(attempt, QStringLiteral("onError"));
    });
    BvLogger::info(tunnel_texts::logConnectedFor + (_workspaceId.isEmpty() ? _computerId : _workspaceId));
    Q_EMIT connectionAttemptSettled();
}

void RemoteDevelopmentTunnelService::_onAttemptFailed(TunnelWebSocket *socket, int attempt, const QString &error)
{
    if (socket != m_attemptSocket)
        return;
    // Cleared before the reconnect is scheduled and the signal emitted, so a waiting start finds
    // the attempt over.
    m_attemptSocket = nullptr;
    closeQuietly(socket);
    if (attempt == _generation) {
        BvLogger::error(tunnel_texts::logConnectFailed, error);
        _scheduleReconnect(attempt, QStringLiteral("connectFailed"));
    }
    Q_EMIT connectionAttemptSettled();
}

// Drops the tunnel with its relays and arms one timer for the next attempt. Calls from an outdated
// generation, or after stop(), change nothing.
void RemoteDevelopmentTunnelService::_scheduleReconnect(int attempt, const QString &reason,
                                                        std::optional<int> closeCode, const QString &closeReason)
{
    if (!_running || attempt != _generation)
        return;
    // Close code 4000, or a reason containing "replaced" in any letter case, gets the fixed
    // replaced delay and leaves the backoff as it was.
    const bool replaced = closeCode == 4000 || closeReason.toLower().contains(QLatin1String("replaced"));
    std::chrono::milliseconds delay = m_options.replacedDelay;
    if (!replaced) {
        delay = _backoff;
        // The current value is used first and doubled for the next time. With an initial backoff
        // of 1 s and a maximum of 30 s, successive failures wait 1, 2, 4, 8, 16, 30 and 30 s.
        _backoff = std::clamp(_backoff * 2, m_options.initialBackoff, m_options.maxBackoff);
    }
    QString line = tunnel_texts::logSchedulingReconnect + reason;
    if (closeCode)
        line += QStringLiteral(", code=") + QString::number(*closeCode);
    if (!closeReason.isEmpty())
        line += QStringLiteral(", reason=") + closeReason;
    // Whole seconds, cut off rather than rounded: 1500 ms is logged as 1s. The time scale applied
    // to the timer below is not part of this figure.
    line += QStringLiteral(") in ") + QString::number(delay.count() / 1000) + QStringLiteral("s");
    BvLogger::info(line);

    _dropSocket();
    _closeUpstreamProxies();
    _setState(State::reconnecting);
    if (_reconnectTimer) {
        _reconnectTimer->stop();
        _reconnectTimer->deleteLater();
    }
    _reconnectTimer = new QTimer(this);
    _reconnectTimer->setSingleShot(true);
    _reconnectTimer->setInterval(static_cast<int>(delay.count() * m_options.reconnectTimeScale));
    connect(_reconnectTimer, &QTimer::timeout, this, [this] { _connect(); });
    _reconnectTimer->start();
}

// Gives up the present connection without waiting for the socket to report a close. The generation
// is raised first and the new number passed on, since _scheduleReconnect() accepts nothing but the
// current one.
void RemoteDevelopmentTunnelService::_forceReconnect(const QString &reason)
{
    if (!_running)
        return;
    BvLogger::info(tunnel_texts::logForcingReconnect + reason + QLatin1Char(')'));
    ++_generation;
    _dropSocket();
    _closeUpstreamProxies();
    _scheduleReconnect(_generation, reason);
}

// The one way out to the backend. On false the message is lost and, while the service runs, the
// tunnel and all relays have been torn down already, so a caller must look its relay up again
// before relying on the maps.
bool RemoteDevelopmentTunnelService::_send(WireMessage message)
{
    if (_socket && _socket->isOpen()) {
        if (!_socket->sendText(std::move(message))) {
            BvLogger::error(tunnel_texts::logSendFailed, _socket->errorString());
            _forceReconnect(QStringLiteral("sendFailed"));
            return false;
        }
        return true;
    }
    _forceReconnect(QStringLiteral("socketNotOpen"));
    return false;
}

void RemoteDevelopmentTunnelService::_dropSocket()
{
    TunnelWebSocket *socket = _socket;
    _socket = nullptr;
    closeQuietly(socket);
    // Replays still running for the dropped tunnel see the generation move on and answer
    // nobody; their ids mean nothing to a new connection.
}

void RemoteDevelopmentTunnelService::_closeUpstreamProxies()
{
    // The maps are emptied before any socket is closed, so nothing that looks up an id during the
    // teardown finds a relay that is about to go.
    const auto open = _upstreamSockets;
    const auto opening = m_openingRelays;
    _upstreamSockets.clear();
    m_openingRelays.clear();
    for (auto it = _pendingFrames.begin(); it != _pendingFrames.end(); ++it)
        if (it->expiry)
            it->expiry->deleteLater();
    _pendingFrames.clear();
    m_pendingBytes = 0;
    // Relays dropped with the tunnel end silently: a "ws_close" for each would find no tunnel
    // and force one more reconnection.
    for (QWebSocket *relay : open)
        closeQuietly(relay);
    for (QWebSocket *relay : opening)
        closeQuietly(relay);
}

void RemoteDevelopmentTunnelService::_handleMessage(const QByteArray &utf8)
{
    try {
        auto message = decodeTunnelMessage(utf8);
        if (!message)
            return;
        switch (message->kind) {
        case TunnelMessage::Kind::ping:
            _send(pongMessage());
            break;
        case TunnelMessage::Kind::wsClose:
            _handleWebSocketClose(*message);
            break;
        case TunnelMessage::Kind::http:
            // Without an id an answer could not be matched to its request, so such messages are
            // ignored; connects and frames are treated alike.
            if (!message->id.isEmpty()) {
                // Runs on its own; answers go out in the order they complete.
                [[maybe_unused]] QCoro::Task<void> replay = _handleHttpRequest(std::move(*message));
            }
            break;
        case TunnelMessage::Kind::wsConnect:
            if (!message->id.isEmpty())
                _handleWebSocketConnect(*message);
            break;
        case TunnelMessage::Kind::wsFrame:
            if (!message->id.isEmpty())
                _handleWebSocketFrame(*message);
            break;
        }
    } catch (const std::exception &error) {
        BvLogger::error(tunnel_texts::logMessageHandlingFailed, error);
    }
}

// Replays one request against the agent and sends back its answer, or a 400 for an unusable path
// and a 502 for a failed exchange. The message is taken by value because the coroutine outlives
// the handler that decoded it.
QCoro::Task<void> RemoteDevelopmentTunnelService::_handleHttpRequest(TunnelMessage message)
{
    const QString id = message.id;
    QByteArray target = agentTarget(m_options.agentPort, message.path);
    if (target.isEmpty()) {
        _send(httpResponseMessage(id, 400, plainTextHeaders(), tunnel_texts::errorBadPath.toUtf8()));
        co_return;
    }
    platform::http::ClientRequest request;
    request.method = message.method;
    request.target = std::move(target);
    // Literals and the host field made once: a few allocations less for every request.
    // The fields are filtered as they are set, without a filtered list of their own between.
    request.headers.reserve(2 + message.headers.size());
    request.headers.append(QByteArrayLiteral("Host"), m_agentHost);
    request.headers.set(QByteArrayLiteral("accept-encoding"), QByteArrayLiteral("identity"));
    for (auto &header : message.headers) {
        if (isForwardedRequestHeader(header.first, header.second))
            request.headers.set(header.first, std::move(header.second));
    }
    if (mayCarryBody(message.method) && !message.body.isEmpty())
        request.body = std::move(message.body);
    // The coroutine's frame lives until the agent has answered; emptying the message here keeps
    // its leftovers from being held for all that time.
    message = TunnelMessage();

    platform::http::ExchangeOptions exchangeOptions;
    exchangeOptions.headTimeout = m_options.headTimeout;
    exchangeOptions.limits.maxBodyBytes = m_options.maxResponseBodyBytes;
    const quint16 port = m_options.agentPort;
    // Taken before the wait and compared after it. An answer that comes back under another
    // generation belongs to a connection that no longer exists, and its id means nothing to the
    // new one.
    const int generation = _generation;
    const QPointer<RemoteDevelopmentTunnelService> self(this);
    QCoro::Task<platform::http::ClientResponse> exchanging =
        m_agentConnections.exchange(m_agentAddress, port, std::move(request), exchangeOptions);
    std::optional<platform::http::ClientResponse> response;
    QString failureText;
    // The failure is only noted here and answered after the checks below, so a failed exchange is
    // subject to the same generation test as a successful one.
    try {
        response = co_await exchanging;
    } catch (const platform::http::HttpExchangeError &error) {
        using Failure = platform::http::HttpExchangeError::Failure;
        failureText = error.failure() == Failure::headTimeout ? tunnel_texts::errorHeadTimeout
            : error.failure() == Failure::bodyTooLarge        ? tunnel_texts::errorBodyTooLarge
                                                              : error.message();
    }
    // The pointer is tested first, since reading _generation needs the service to be alive still.
    if (!self || generation != _generation)
        co_return;
    if (!response) {
        _send(httpResponseMessage(id, 502, plainTextHeaders(), failureText.toUtf8()));
        co_return;
    }
    // Repeated fields go back as one, their values joined with ", ", in the place of the first.
    TunnelHeaders headers;
    headers.reserve(response->headers.entries().size());
    for (const auto &field : response->headers.entries()) {
        if (!shouldForwardResponseHeader(field.name) || field.value.isEmpty())
            continue;
        // Names are compared without regard to case: "Vary: accept" followed by "vary: origin"
        // goes back as the single field "Vary: accept, origin".
        auto same = std::find_if(headers.begin(), headers.end(), [&](const auto &kept) {
            return kept.first.compare(field.name, Qt::CaseInsensitive) == 0;
        });
        if (same != headers.end())
            same->second += ", " + field.value;
        else
            headers.append({field.name, field.value});
    }
    const int status = response->status;
    QByteArray body = std::move(response->body);
    response.reset();
    // The answer shares the body's bytes; the socket writes their base64 form piece by piece.
    WireMessage answer = httpResponseMessage(id, status, headers, body);
    // Together with the reset above this gives up the local hold on the bytes, so a large body is
    // not kept by this frame once the answer is done with it.
    body = QByteArray();
    _send(std::move(answer));
}

// Opens a relay to the agent for the backend's id. The relay sits in m_openingRelays until its
// handshake completes, then in _upstreamSockets; each outcome is reported as "ws_open" or
// "ws_close".
void RemoteDevelopmentTunnelService::_handleWebSocketConnect(const TunnelMessage &message)
{
    const QString id = message.id;
    const QUrl url = agentUrl(QStringLiteral("ws"), m_options.agentPort, message.path);
    if (url.isEmpty()) {
        // Frames for this id may have arrived ahead of the connect; with no relay to come they
        // would sit in the queue until they expire.
        _discardPending(id);
        _send(wsCloseMessage(id, tunnel_texts::errorBadPath));
        return;
    }
    if (_upstreamSockets.contains(id) || m_openingRelays.contains(id))
        return; // one relay per id; a repeated connect would orphan the first
    QNetworkRequest request(url);
    for (const auto &header : filterRequestHeaders(message.headers))
        request.setRawHeader(header.first, header.second);
    auto *relay = newSocket(this, m_options.maxIncomingMessageBytes);
    m_openingRelays.insert(id, relay);
    const int generation = _generation;

    // A failing socket can emit both error and disconnected. The first call removes the relay from
    // the map and the second then finds no match, so the backend gets one "ws_close". The error
    // text is read before the socket is aborted.
    const auto failed = [this, relay, id, generation] {
        if (m_openingRelays.value(id) != relay || generation != _generation)
            return;
        m_openingRelays.remove(id);
        const QString reason = relay->errorString();
        closeQuietly(relay);
        _discardPending(id);
        _send(wsCloseMessage(id, reason));
    };
    connect(relay, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, failed);
    connect(relay, &QWebSocket::disconnected, this, failed);
    connect(relay, &QWebSocket::connected, this, [this, relay, id] {
        // From here on an end of the relay is no longer a failed opening; the handlers for an open
        // relay are attached at the end of this block.
        disconnect(relay, nullptr, this, nullptr);
        disableNagle(relay);
        m_openingRelays.remove(id);
        _upstreamSockets.insert(id, relay);
        // "ws_open" goes out before any frame of the relay. If it fails, _forceReconnect() has
        // usually dropped this relay already; the pointer is still usable then because
        // deleteLater() waits for the event loop, and closing twice does no harm.
        if (!_send(wsOpenMessage(id))) {
            if (_upstreamSockets.value(id) == relay)
                _upstreamSockets.remove(id);
            closeQuietly(relay);
            return;
        }
        // Early frames are delivered in their order of arrival before control returns to the event
        // loop, so they precede frames the tunnel brings later. With nothing queued, take() gives
        // an empty entry and these steps have no effect.
        auto pending = _pendingFrames.take(id);
        if (pending.expiry)
            pending.expiry->deleteLater();
        m_pendingBytes -= pending.bytes;
        for (const auto &frame : pending.frames)
            _deliverFrame(relay, frame);
        connect(relay, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &text) { _send(wsFrameMessage(id, false, text.toUtf8())); });
        connect(relay, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray &bytes) { _send(wsFrameMessage(id, true, bytes)); });
        // Detaching first makes this run once even when an error is followed by disconnected. The
        // map is checked because _handleWebSocketClose() has already taken out a relay that the
        // backend closed, and the id may by then name another one.
        const auto ended = [this, relay, id] {
            disconnect(relay, nullptr, this, nullptr);
            if (_upstreamSockets.value(id) == relay)
                _upstreamSockets.remove(id);
            relay->deleteLater();
            _send(wsCloseMessage(id));
        };
        connect(relay, &QWebSocket::disconnected, this, ended);
        connect(relay, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, ended);
    });
    relay->open(request);
}

void RemoteDevelopmentTunnelService::_deliverFrame(QWebSocket *relay, const TunnelMessage &message)
{
    // Empty frames are not passed on, in either form.
    if (message.payload.isEmpty())
        return;
    if (message.binary)
        relay->sendBinaryMessage(message.payload);
    else
        relay->sendTextMessage(QString::fromUtf8(message.payload));
}

// Passes a frame to its open relay or, while there is none, queues it for a relay still opening or
// a connect still to come.
void RemoteDevelopmentTunnelService::_handleWebSocketFrame(const TunnelMessage &message)
{
    if (QWebSocket *relay = _upstreamSockets.value(message.id)) {
        _deliverFrame(relay, message);
        return;
    }
    // The lookup creates a missing entry. That is why the limit branch discards even when this is
    // the first frame: no empty entry is left behind. The reference is invalid after that call.
    Pending &pending = _pendingFrames[message.id];
    const qsizetype size = message.payload.size();
    // The frame count applies to one id, the byte count to all ids together. Passing either limit
    // drops this id's whole queue with the new frame: at a limit of 3 frames, the fourth removes
    // all four.
    if (pending.frames.size() >= m_options.maxPendingFramesPerRelay ||
        m_pendingBytes + size > m_options.maxPendingBytes) {
        BvLogger::info(tunnel_texts::logPendingFramesDropped);
        _discardPending(message.id);
        return;
    }
    // Started by the first frame and not restarted by later ones, so the timeout bounds the age of
    // the oldest queued frame.
    if (!pending.expiry) {
        pending.expiry = new QTimer(this);
        pending.expiry->setSingleShot(true);
        const QString id = message.id;
        connect(pending.expiry, &QTimer::timeout, this, [this, id] {
            BvLogger::info(tunnel_texts::logPendingFramesDropped);
            _discardPending(id);
        });
        pending.expiry->start(m_options.pendingFrameTimeout);
    }
    pending.frames.append(message);
    pending.bytes += size;
    m_pendingBytes += size;
}

// Every removal of a queue must also take its bytes off m_pendingBytes, or the shared budget would
// shrink for good. An unknown id is ignored.
void RemoteDevelopmentTunnelService::_discardPending(const QString &id)
{
    auto it = _pendingFrames.find(id);
    if (it == _pendingFrames.end())
        return;
    m_pendingBytes -= it->bytes;
    // Deferred, since the call may come from this timer's own timeout.
    if (it->expiry)
        it->expiry->deleteLater();
    _pendingFrames.erase(it);
}

void RemoteDevelopmentTunnelService::_handleWebSocketClose(const TunnelMessage &message)
{
    _discardPending(message.id);
    // A relay that is still opening ends without a "ws_close" in reply, as its handlers are
    // detached before it is aborted.
    if (QWebSocket *opening = m_openingRelays.take(message.id))
        closeQuietly(opening);
    // An open relay keeps its end handler: once it has closed, the backend hears "ws_close".
    if (QWebSocket *relay = _upstreamSockets.take(message.id))
        relay->close();
}

} // namespace remote
