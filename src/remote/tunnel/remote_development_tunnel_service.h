#pragma once

#include "core/models/developer_computer_models.h"
#include "platform/http/http_client_exchange.h"
#include "remote/tunnel/tunnel_protocol.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>

class QTimer;
class QWebSocket;

namespace remote {

class TunnelWebSocket;

// Keeps one WebSocket from this computer to the backend, through which the backend forwards
// browser traffic: HTTP requests are replayed against the local agent, WebSockets relayed to
// it frame by frame. The agent token travels only in the handshake header, and only to the
// address derived from the backend URL.
class RemoteDevelopmentTunnelService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        quint16 agentPort = 9400;
        std::chrono::milliseconds initialBackoff{1000};
        std::chrono::milliseconds maxBackoff{30000};
        std::chrono::milliseconds replacedDelay{15000};
        // Real waits are the logged delays times this factor; tests shrink it.
        double reconnectTimeScale = 1.0;
        std::chrono::milliseconds headTimeout{25000};
        // Frames for a relay that has not opened are kept this long, at most this many per
        // relay and this many payload bytes over all relays: a peer that never lets a relay
        // open cannot grow the queue without end.
        std::chrono::milliseconds pendingFrameTimeout{30000};
        int maxPendingFramesPerRelay = 256;
        qsizetype maxPendingBytes = 8 * 1024 * 1024;
        // Largest message accepted from the backend or from a relay (the WebSocket is closed
        // with 1009 above it), and the largest answer body replayed back.
        qint64 maxIncomingMessageBytes = 64 * 1024 * 1024;
        qint64 maxResponseBodyBytes = 48 * 1024 * 1024;
    };

    explicit RemoteDevelopmentTunnelService(QObject *parent = nullptr);
    explicit RemoteDevelopmentTunnelService(Options options, QObject *parent = nullptr);
    ~RemoteDevelopmentTunnelService() override;

    // Complete after the first connection attempt, whether it worked or not.
    QCoro::Task<void> start(QString baseUrl, core::DeveloperComputerRegistration registration);
    QCoro::Task<void> startForWorkspace(QString agentToken, QString baseUrl, QString workspaceId);
    QCoro::Task<void> stop();

    bool isRunningForComputer(const QString &computerId) const;
    bool isRunningForWorkspace(const QString &workspaceId) const;
    RemoteDevelopmentTunnelConnectionState connectionState() const { return m_connectionState; }

Q_SIGNALS:
    void connectionStateChanged(remote::RemoteDevelopmentTunnelConnectionState state);
    // A connection attempt has ended (opened, failed, or been overtaken by a newer one).
    void connectionAttemptSettled();

private:
    struct Pending
    {
        QList<TunnelMessage> frames;
        qsizetype bytes = 0;
        QTimer *expiry = nullptr;
    };

    QCoro::Task<void> _startFor(QString agentToken, QString baseUrl, QString computerId, QString workspaceId);
    bool _isRunningFor(const QString &storedId, const QString &id) const;
    void _connect();
    void _onOpened(TunnelWebSocket *socket, int attempt);
    void _onAttemptFailed(TunnelWebSocket *socket, int attempt, const QString &error);
    void _scheduleReconnect(int attempt, const QString &reason, std::optional<int> closeCode = std::nullopt,
                            const QString &closeReason = QString());
    void _forceReconnect(const QString &reason);
    bool _send(WireMessage message);
    void _dropSocket();
    void _closeUpstreamProxies();
    void _setState(RemoteDevelopmentTunnelConnectionState state);
    void _settleAttempt();

    void _handleMessage(const QByteArray &utf8);
    QCoro::Task<void> _handleHttpRequest(TunnelMessage message);
    void _handleWebSocketConnect(const TunnelMessage &message);
    void _handleWebSocketFrame(const TunnelMessage &message);
    void _handleWebSocketClose(const TunnelMessage &message);
    void _deliverFrame(QWebSocket *relay, const TunnelMessage &message);
    void _discardPending(const QString &id);

    Options m_options;
    TunnelWebSocket *_socket = nullptr;
    TunnelWebSocket *m_attemptSocket = nullptr;
    QTimer *_reconnectTimer = nullptr;
    QString _computerId;
    QString _workspaceId;
    QString _agentToken;
    QString _baseUrl;
    bool _running = false;
    int _generation = 0;
    std::chrono::milliseconds _backoff;
    QHash<QString, QWebSocket *> _upstreamSockets;
    QHash<QString, QWebSocket *> m_openingRelays;
    QHash<QString, Pending> _pendingFrames;
    qsizetype m_pendingBytes = 0;
    // Replays reuse keep-alive connections to the agent instead of connecting for each.
    platform::http::ClientConnectionPool m_agentConnections;
    QByteArray m_agentHost; // the Host field of every replayed request
    // Made once: an address made per request is an allocation for each.
    const QHostAddress m_agentAddress{QHostAddress::LocalHost};
    RemoteDevelopmentTunnelConnectionState m_connectionState = RemoteDevelopmentTunnelConnectionState::disconnected;
};

} // namespace remote
