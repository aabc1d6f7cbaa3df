#pragma once

#include "core/models/developer_computer_models.h"
#include "core/models/workspace_models.h"
#include "core/session/workspace_context_service.h"
#include "platform/http/http_server.h"
#include "platform/ordered_json.h"
#include "remote/agent/agent_default_ports.h"
#include "remote/agent/agent_ports.h"
#include "remote/agent/agent_request_guard.h"
#include "remote/agent/agent_routes.h"
#include "remote/config/network_access.h"
#include "remote/proxy/workspace_agent_code_server_proxy.h"
#include "remote/tunnel/remote_development_tunnel_service.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace remote {

class CodeServerControllerService;
class RemoteDevelopmentConfigService;

// The workspace agent's local web server: the route table, the JSON answers, the failure
// rule and the server's life (bind, log line, heartbeat timer, dispose). Requests run
// concurrently on the event loop; a request that fails is answered 500 with its error's text
// and the server goes on serving.
class WorkspaceAgentService : public QObject, public platform::http::Handler
{
    Q_OBJECT
public:
    using Response = platform::http::Response;
    using Request = platform::http::Request;

    struct Options
    {
        quint16 port = 9400;
        std::chrono::milliseconds heartbeatPeriod{30000};
        // Connection cap, head and body bounds, idle time-out; the address comes from the
        // network access below.
        platform::http::Server::Options server = defaultServerOptions();
        // The proxy's cap on requests in flight stays below the server's connection cap, so
        // that the agent's own routes are reached while editors keep requests waiting.
        WorkspaceAgentCodeServerProxy::Options proxy = defaultProxyOptions();
        // The body bound of the agent's own routes: a start or stop names a project in a few
        // bytes. Only requests for an editor may bring the server's larger bodies.
        qint64 maxOwnRouteBodyBytes = 64 * 1024;

        // The code-server controller: the instances of the status route and the routing, the
        // start and stop of a project's editor while no projects part is given, and the stop of
        // every instance when remote development is switched off.
        CodeServerControllerService *controller = nullptr;
        // The network access: where the server binds, the address its log line names, and the
        // host names and origins the guard lets through.
        RemoteDevelopmentConfigService *config = nullptr;
        // Stand in for the controller's instances and the configuration's network access.
        AgentInstancesPort *instances = nullptr;
        AgentNetworkPort *network = nullptr;
        // How this process was launched (WorkspaceContextService::load); local mode when not
        // given.
        std::function<QCoro::Task<core::WorkspaceContext>()> loadContext;

        // The parts of the agent; see their ports for what the agent does without them.
        AgentProjectsPort *projects = nullptr;
        AgentOverviewPort *overview = nullptr;
        AgentReportsPort *reports = nullptr;
        AgentTunnelPort *tunnel = nullptr;
        // Takes over the objects behind the ports above when the one who built them does not
        // outlive the agent: it becomes the agent's child.
        QObject *partsOwner = nullptr;

        // The folder a start falls back to for the workspace root while no snapshot is held;
        // HOME, else USERPROFILE, else the current folder when empty.
        QString homeDirectory;
        // Switching remote development off ends the computer's heartbeat too; nothing when not
        // given.
        std::function<void()> stopComputerHeartbeat;

        static platform::http::Server::Options defaultServerOptions();
        static WorkspaceAgentCodeServerProxy::Options defaultProxyOptions();
    };

    explicit WorkspaceAgentService(Options options, QObject *parent = nullptr);
    ~WorkspaceAgentService() override;

    // Binds and listens (nothing happens while listening already); raises
    // platform::http::HttpServerError when the address cannot be bound.
    void startServer(bool heartbeat);
    // Stops the heartbeat timer and closes the server, dropping its connections.
    void dispose();
    bool isRunning() const;
    // The port actually bound (Options::port unless that is 0).
    quint16 port() const;
    // The address listened on; null while stopped.
    QHostAddress address() const;

    // Workspace mode only: brings the server up with its heartbeat once, then syncs the
    // gateway configuration and ensures the tunnel; later calls only sync and ensure the
    // tunnel, or do nothing while it is connected. Gives the failure's text when the server
    // could not be started (after logging it), none otherwise; the flags then stay as they were.
    QCoro::Task<std::optional<QString>> startIfNeeded(std::optional<core::DeveloperWorkspaceSnapshot> snapshot);
    // Stores the snapshot and takes its projects as the local projects.
    void updateLocalSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot);
    void updateLocalProjects(const QList<core::WorkspaceProject> &projects);
    const QList<core::WorkspaceProject> &localProjects() const { return m_localProjects; }
    const std::optional<core::DeveloperWorkspaceSnapshot> &localSnapshot() const { return m_localSnapshot; }
    bool isAgentStarted() const { return m_agentStarted; }
    bool isLocalRemoteDevelopmentActive() const { return m_localActive; }

    // The Host and Origin guard and the body bound, decided on the head before any body is
    // read: a page of another site gets its 403 without the agent holding what it sent.
    platform::http::HeadVerdict screenHead(const Request &head, qint64 bodyBytes) override;
    // Not a coroutine: every answer is the route's own task; a failure is answered by
    // failureAnswer. Only for requests whose head screenHead let through.
    QCoro::Task<Response> handle(Request request) override;
    // The 500 rule: the failure logged, its message as the answer.
    Response failureAnswer(std::exception_ptr error) override;

    static Response json(int status, const platform::OrderedJson &value);

    // ---- tunnel ----
    // The tunnel and what ensuring it reads. The start-up sequence hands them over with the
    // tunnel it created; until then ensuring the tunnel does nothing.
    struct TunnelOptions
    {
        RemoteDevelopmentTunnelService *tunnel = nullptr;
        // Only cloud access starts a tunnel.
        std::function<RemoteDevelopmentNetworkAccess()> networkAccess = [] {
            return RemoteDevelopmentNetworkAccess::cloud;
        };
        // The agent's cached context, or a freshly loaded one.
        std::function<QCoro::Task<core::WorkspaceContext>()> context;
        // The session's backend URL once it has been pointed at the workspace's backend
        // (configureWorkspaceBackendUrl, then backendUrl).
        std::function<QCoro::Task<QString>()> backendUrl;
        // The stored computer registration, for a tunnel of this computer.
        std::function<QCoro::Task<std::optional<core::DeveloperComputerRegistration>>()> loadRegistration;
    };
    void setTunnelOptions(TunnelOptions options);

    // ---- remote development on and off ----
    // Each gives the text of the first failure, none when every step succeeded.
    // Switches remote development on: stores the snapshot, caches the context, marks it
    // active (so a later restart retries a bind that fails here), starts the server (with the
    // heartbeat and the gateway-configuration sync in workspace mode only) and ensures the
    // tunnel.
    QCoro::Task<std::optional<QString>> startLocalRemoteDevelopment(core::DeveloperWorkspaceSnapshot snapshot);
    // Switches it off: clears both flags, then stops the tunnel, every code-server instance and
    // the computer's heartbeat, and closes the server. A failing step does not keep the later
    // ones from running, so the server never stays up after remote development was switched off.
    QCoro::Task<std::optional<QString>> stopLocalRemoteDevelopment();
    // Rebinds after the network access changed: nothing while remote development is off and
    // the server is stopped; otherwise closes the server, stores the snapshot and, while
    // active, listens again on the address the new access gives and ensures the tunnel.
    QCoro::Task<std::optional<QString>> restartForNetworkAccessChange(core::DeveloperWorkspaceSnapshot snapshot);

private:
    // The tunnel steps of the life-cycle operations: the port's, else the agent's own.
    QCoro::Task<void> ensureTunnelStep();
    QCoro::Task<void> stopTunnelStep();

    // Not a coroutine: each route's answer is its own task, so that a proxied request carries
    // no frame of the whole route table (g++ gives every route's locals a place in it).
    QCoro::Task<Response> route(Request request);
    static AgentRoute routeFor(const Request &request, const QList<AgentInstance> &instances);
    QCoro::Task<Response> overviewProjectsAnswer();
    // The start and stop of a project's editor through the controller.
    QCoro::Task<Response> startWithController(QString slug, Request request);
    QCoro::Task<Response> stopWithController(QString slug, Request request);
    std::optional<core::WorkspaceProject> localProjectFor(const std::optional<QString> &projectId,
                                                          const QString &slug) const;
    QString homeDirectory() const;

    Options m_options;
    ControllerAgentInstances m_controllerInstances;
    ConfiguredAgentNetwork m_configuredNetwork;
    AgentInstancesPort &m_instances;
    AgentNetworkPort &m_network;
    WorkspaceAgentCodeServerProxy m_proxy;
    std::unique_ptr<platform::http::Server> m_server;
    std::unique_ptr<QTimer> m_heartbeatTimer;

    // ---- tunnel ----
    // Starts the tunnel for this workspace or computer unless it already runs for it; the
    // life-cycle operations call it after the server is up.
    QCoro::Task<void> _ensureTunnel();
    // Ends the tunnel when remote development is switched off.
    QCoro::Task<void> _stopTunnel();
    friend class TestWorkspaceAgentTunnel;
    TunnelOptions m_tunnelOptions;
    std::optional<core::WorkspaceContext> m_context;
    QList<core::WorkspaceProject> m_localProjects;
    std::optional<core::DeveloperWorkspaceSnapshot> m_localSnapshot;
    bool m_localActive = false;
    bool m_agentStarted = false;
};

} // namespace remote
