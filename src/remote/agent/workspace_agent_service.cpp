#include "remote/agent/workspace_agent_service.h"

#include "core/logger.h"
#include "remote/agent/agent_routes.h"
#include "remote/agent/agent_texts.h"

#include <QFile>

namespace remote {

using platform::OrderedJson;
using platform::http::Request;
using platform::http::Response;

platform::http::Server::Options WorkspaceAgentService::Options::defaultServerOptions()
{
    platform::http::Server::Options options;
    options.maxConnections = 64;
    // Editor uploads go through the proxy whole, so the body bound is an editor's, not a form's.
    options.limits.maxBodyBytes = 64 * 1024 * 1024;
    return options;
}

WorkspaceAgentService::WorkspaceAgentService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_proxy(m_options.proxy)
{
}

WorkspaceAgentService::~WorkspaceAgentService() = default;

void WorkspaceAgentService::startServer(bool heartbeat)
{
    if (m_server)
        return;
    platform::http::Server::Options serverOptions = m_options.server;
    serverOptions.address = m_options.serverBindAddress();
    serverOptions.port = m_options.port;
    auto server = std::make_unique<platform::http::Server>(*this, serverOptions);
    server->listen();
    m_server = std::move(server);
    core::BvLogger::info(kAgentListeningLog + m_options.bindAddress() + u':' + QString::number(m_server->port()));
    if (heartbeat) {
        if (m_options.reportHeartbeat)
            m_options.reportHeartbeat();
        m_heartbeatTimer = std::make_unique<QTimer>();
        connect(m_heartbeatTimer.get(), &QTimer::timeout, this, [this] {
            if (m_options.reportHeartbeat)
                m_options.reportHeartbeat();
        });
        m_heartbeatTimer->start(m_options.heartbeatPeriod);
    }
}

void WorkspaceAgentService::dispose()
{
    m_heartbeatTimer.reset();
    if (m_server) {
        m_server->close();
        m_server.release()->deleteLater(); // its connections may be inside their own slots
    }
}

bool WorkspaceAgentService::isRunning() const
{
    return m_server != nullptr;
}

quint16 WorkspaceAgentService::port() const
{
    return m_server ? m_server->port() : 0;
}

Response WorkspaceAgentService::json(int status, const OrderedJson &value)
{
    Response r;
    r.status = status;
    r.headers.append("Content-Type", "application/json; charset=utf-8");
    r.body = value.toCompact();
    return r;
}

QCoro::Task<Response> WorkspaceAgentService::handle(Request request)
{
    switch (m_options.requestGuard().check(request)) {
    case AgentRequestGuard::Verdict::allowed:
        break;
    case AgentRequestGuard::Verdict::foreignHost:
    case AgentRequestGuard::Verdict::foreignOrigin:
        co_return Response::text(403, "Forbidden");
    }
    try {
        co_return co_await route(std::move(request));
    } catch (const std::exception &error) {
        core::BvLogger::error(kAgentRequestFailedLog, error);
        const auto *appError = dynamic_cast<const platform::AppError *>(&error);
        co_return Response::text(500, appError ? appError->message().toUtf8() : QByteArray(error.what()));
    }
}

QCoro::Task<Response> WorkspaceAgentService::route(Request request)
{
    const QList<AgentInstance> instances = m_options.listInstances();
    QList<AgentRouteInstance> routed;
    for (const AgentInstance &instance : instances)
        routed.append({instance.projectSlug, instance.running});
    const AgentRoute route = routeAgentRequest(request, routed);
    switch (route.kind) {
    case AgentRoute::Kind::languageRedirect:
    case AgentRoute::Kind::projectRedirect: {
        Response redirect = Response::empty(301);
        redirect.headers.append("location", route.location);
        co_return redirect;
    }
    case AgentRoute::Kind::overview:
        if (m_options.serveOverview)
            co_return co_await m_options.serveOverview(std::move(request));
        co_return Response::html(200, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>");
    case AgentRoute::Kind::health: {
        OrderedJson body = OrderedJson::object();
        body.insert(QStringLiteral("ok"), OrderedJson(true));
        co_return json(200, body);
    }
    case AgentRoute::Kind::status: {
        OrderedJson list = OrderedJson::array();
        for (const AgentInstance &instance : instances)
            list.append(instance.json);
        OrderedJson body = OrderedJson::object();
        body.insert(QStringLiteral("instances"), list);
        co_return json(200, body);
    }
    case AgentRoute::Kind::overviewProjects: {
        OrderedJson projects = OrderedJson::array();
        if (m_options.loadOverviewProjects)
            projects = co_await m_options.loadOverviewProjects();
        OrderedJson body = OrderedJson::object();
        body.insert(QStringLiteral("projects"), projects);
        co_return json(200, body);
    }
    case AgentRoute::Kind::startProject:
        if (m_options.startProject)
            co_return co_await m_options.startProject(route.slug, std::move(request));
        co_return Response::text(409, kAgentLocalProjectMissing.toUtf8());
    case AgentRoute::Kind::stopProject:
        if (m_options.stopProject)
            co_return co_await m_options.stopProject(route.slug, std::move(request));
        co_return Response::empty(404);
    case AgentRoute::Kind::badSlug:
        co_return Response::text(400, "Bad Request");
    case AgentRoute::Kind::codeServer: {
        const AgentInstance &instance = instances.at(route.instance);
        const QString path = QString::fromLatin1(request.encodedPath());
        CodeServerProxyTarget target{instance.projectSlug, instance.upstreamPort, instance.workspacePath};
        co_return co_await m_proxy.handle(target,
                                          WorkspaceAgentCodeServerProxy::publicPrefixFor(instance.projectSlug, path),
                                          std::move(request), route.strip);
    }
    case AgentRoute::Kind::notFound:
        break;
    }
    co_return Response::empty(404);
}

// ---- tunnel ----

namespace {

// A token file the workspace's provisioning wrote: its text trimmed, none when the path is
// empty or the file is missing or unreadable.
std::optional<QString> readTokenFile(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QFile file(trimmed);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

void WorkspaceAgentService::setTunnelOptions(TunnelOptions options)
{
    m_tunnelOptions = std::move(options);
}

QCoro::Task<void> WorkspaceAgentService::_ensureTunnel()
{
    RemoteDevelopmentTunnelService *tunnel = m_tunnelOptions.tunnel;
    if (!tunnel || m_tunnelOptions.networkAccess() != RemoteDevelopmentNetworkAccess::cloud)
        co_return;
    core::WorkspaceContext context = core::WorkspaceContext::localMode();
    if (m_tunnelOptions.context)
        context = co_await m_tunnelOptions.context();
    QString backendUrl;
    if (m_tunnelOptions.backendUrl)
        backendUrl = co_await m_tunnelOptions.backendUrl();
    backendUrl = backendUrl.trimmed();
    if (backendUrl.isEmpty())
        backendUrl = context.backendUrl.value_or(QString()).trimmed();
    if (backendUrl.isEmpty()) {
        core::BvLogger::error(kAgentTunnelSkippedEmptyBackendLog);
        co_return;
    }

    if (context.isWorkspace()) {
        const QString workspaceId = context.workspaceCorvaneId.value_or(QString()).trimmed();
        const QString agentToken = readTokenFile(context.agentTokenPath.value_or(QString())).value_or(QString());
        if (workspaceId.isEmpty() || agentToken.isEmpty()) {
            core::BvLogger::error(kAgentTunnelSkippedMissingIdentityLog);
            co_return;
        }
        if (!tunnel->isRunningForWorkspace(workspaceId))
            co_await tunnel->startForWorkspace(agentToken, backendUrl, workspaceId);
        co_return;
    }

    if (!m_tunnelOptions.loadRegistration)
        co_return;
    const std::optional<core::DeveloperComputerRegistration> registration = co_await m_tunnelOptions.loadRegistration();
    if (registration && !tunnel->isRunningForComputer(registration->id))
        co_await tunnel->start(backendUrl, *registration);
}

QCoro::Task<void> WorkspaceAgentService::_stopTunnel()
{
    if (m_tunnelOptions.tunnel)
        co_await m_tunnelOptions.tunnel->stop();
}

} // namespace remote
