#pragma once

#include "core/models/developer_computer_models.h"
#include "core/session/workspace_context_service.h"
#include "platform/http/http_server.h"
#include "platform/ordered_json.h"
#include "remote/agent/agent_request_guard.h"
#include "remote/config/network_access.h"
#include "remote/proxy/workspace_agent_code_server_proxy.h"
#include "remote/tunnel/remote_development_tunnel_service.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace remote {

// What the agent's routes read of one code-server instance, in the controller's order.
struct AgentInstance
{
    QString projectSlug;
    quint16 upstreamPort = 0;
    bool running = false;
    QString workspacePath; // the editor folder path
    platform::OrderedJson json; // the instance's JSON, as the status route lists it
};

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
        WorkspaceAgentCodeServerProxy::Options proxy;

        // The network access: where the server binds and the address its log line names.
        std::function<QHostAddress()> serverBindAddress = [] { return QHostAddress(QHostAddress::LocalHost); };
        std::function<QString()> bindAddress = [] { return QStringLiteral("127.0.0.1"); };
        // The host names and origins besides the request's own that may reach the agent:
        // the cloud host and the overview URL's origin.
        std::function<AgentRequestGuard()> requestGuard = [] { return AgentRequestGuard{}; };

        // The code-server controller's instances, in its order.
        std::function<QList<AgentInstance>()> listInstances = [] { return QList<AgentInstance>(); };

        // Handlers that other parts of the agent plug in. Until then each answers what the
        // agent answers when it knows no project: the overview page without projects, an empty
        // project list, a start that cannot find the project, and 404 for a stop.
        std::function<QCoro::Task<Response>(Request)> serveOverview;
        std::function<QCoro::Task<platform::OrderedJson>()> loadOverviewProjects;
        std::function<QCoro::Task<Response>(QString slug, Request)> startProject;
        std::function<QCoro::Task<Response>(QString slug, Request)> stopProject;
        std::function<void()> reportHeartbeat;

        static platform::http::Server::Options defaultServerOptions();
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

    QCoro::Task<Response> handle(Request request) override;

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

private:
    QCoro::Task<Response> route(Request request);

    Options m_options;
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
};

} // namespace remote
