#pragma once

#include "platform/http/http_message.h"
#include "platform/ordered_json.h"
#include "remote/agent/agent_request_guard.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the workspace agent asks of the parts around it. Each part implements its port in its
// own topic; the agent holds plain pointers, and a port that is not given answers what the
// agent answers without that part.
namespace remote {

// What the agent's routes read of one code-server instance, in the controller's order.
struct AgentInstance
{
    QString projectSlug;
    quint16 upstreamPort = 0;
    bool running = false;
    QString workspacePath; // the editor folder path
    platform::OrderedJson json; // the instance's JSON, as the status route lists it
    // When set, makes that JSON in place of `json`: only the status route needs it, and every
    // request lists the instances, so the JSON is not built for each of them.
    std::function<platform::OrderedJson()> makeJson = {};
};

// The code-server instances the agent routes to, and their stop when remote development is
// switched off.
class AgentInstancesPort
{
public:
    virtual ~AgentInstancesPort() = default;
    // Asked for every request: cheap, and in the controller's order.
    virtual QList<AgentInstance> listInstances() = 0;
    virtual QCoro::Task<void> stopAllInstances() = 0;
};

// Where the server binds, the address its log line names, and the host names and origins
// besides the request's own that may reach the agent.
class AgentNetworkPort
{
public:
    virtual ~AgentNetworkPort() = default;
    virtual QHostAddress serverBindAddress() = 0;
    virtual QString bindAddress() = 0;
    // Built only for a request that needs more than IP literals and "localhost".
    virtual AgentRequestGuard requestGuard() = 0;
};

// The projects part: the overview's project list, and the start and stop of a project's
// editor. Without it the list is empty, and a start or stop goes to the controller.
class AgentProjectsPort
{
public:
    virtual ~AgentProjectsPort() = default;
    virtual QCoro::Task<platform::OrderedJson> loadOverviewProjectsJson() = 0;
    virtual QCoro::Task<platform::http::Response> startProject(QString slug, platform::http::Request request) = 0;
    virtual QCoro::Task<platform::http::Response> stopProject(QString slug, platform::http::Request request) = 0;
};

// The overview page on GET "/". Without it the page is an empty document.
class AgentOverviewPort
{
public:
    virtual ~AgentOverviewPort() = default;
    virtual QCoro::Task<platform::http::Response> serve(platform::http::Request request) = 0;
};

// The agent's reports to the backend in workspace mode, and the workspace configuration they
// read. Without them nothing is sent and no configuration is known.
class AgentReportsPort
{
public:
    virtual ~AgentReportsPort() = default;
    // Sends a heartbeat without waiting for it; the agent's timer does not wait either.
    virtual void startHeartbeat() = 0;
    // The gateway-configuration sync with its retries. A failure is logged, not raised: the
    // agent serves on without the cloud's gateway settings.
    virtual QCoro::Task<void> syncGatewayConfig() = 0;
    // Tells the backend a project's editor status; never fails.
    virtual QCoro::Task<void> reportProjectStatus(QString projectId, QString status) = 0;
    // The workspace configuration; none in local mode, and none when it cannot be read.
    virtual QCoro::Task<std::optional<platform::OrderedJson>> fetchWorkspaceConfig() = 0;
};

// The tunnel step of switching remote development on and off. Without it the agent runs the
// tunnel that setTunnelOptions hands over, and counts it as not connected.
class AgentTunnelPort
{
public:
    virtual ~AgentTunnelPort() = default;
    virtual QCoro::Task<void> ensureTunnel() = 0;
    virtual QCoro::Task<void> stopTunnel() = 0;
    virtual bool isConnected() = 0;
};

} // namespace remote
