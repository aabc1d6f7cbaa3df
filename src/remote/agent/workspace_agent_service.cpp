/*
 * Runs the agent's HTTP server, decides who answers each request, and switches remote development
 * on and off. A request passes screenHead(), then handle() gives it to route(), which picks the
 * overview, the project operations, the controller or the code-server proxy. Starting brings up
 * the server before the tunnel; stopping takes down the tunnel, then the instances, then the
 * server. A set m_server means running, while m_localActive says that remote development is
 * wanted. The context and local projects are kept between calls for restarts and project lookups.
 */
#include "remote/agent/workspace_agent_service.h"

#include "core/logger.h"
#include "remote/agent/agent_request_body.h"
#include "remote/agent/agent_routes.h"
#include "remote/agent/agent_texts.h"
#include "remote/code_server/code_server_controller_service.h"
#include "remote/code_server/code_server_names.h"

#include <QDir>
#include <QFile>
#include <QVarLengthArray>

namespace remote {

using platform::OrderedJson;
using platform::http::Request;
using platform::http::Response;

// The held-body bound equals four uploads of the largest size: 4 * 64 MiB = 256 MiB.
platform::http::Server::Options WorkspaceAgentService::Options::defaultServerOptions()
{
    platform::http::Server::Options options;
    options.maxConnections = 64;
    // Editor uploads go through the proxy whole, so the body bound is an editor's, not a form's.
    options.limits.maxBodyBytes = 64 * 1024 * 1024;
    // A few uploads at once; beyond that a request is refused rather than the memory taken.
    options.maxHeldBodyBytes = 256 * 1024 * 1024;
    return options;
}

WorkspaceAgentCodeServerProxy::Options WorkspaceAgentService::Options::defaultProxyOptions()
{
    WorkspaceAgentCodeServerProxy::Options options;
    // 64 - 16 = 48, so proxied editor requests cannot use up every connection and the agent's own
    // routes stay reachable.
    options.maxRequestsInFlight = defaultServerOptions().maxConnections - 16;
    return options;
}

// An instance list or network given in the options wins over the ones built here from the
// controller and the config. The initializers read m_options, not the parameter, which has been
// moved from.
WorkspaceAgentService::WorkspaceAgentService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_controllerInstances(m_options.controller)
    , m_configuredNetwork(m_options.config)
    , m_instances(m_options.instances ? *m_options.instances : m_controllerInstances)
    , m_network(m_options.network ? *m_options.network : m_configuredNetwork)
    , m_proxy(m_options.proxy)
{
    // Qt deletes children in ~QObject, which runs after this class's members are destroyed, so the
    // owner outlives the server and the proxy.
    if (m_options.partsOwner)
        m_options.partsOwner->setParent(this);
}

void WorkspaceAgentService::updateLocalSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot)
{
    // The snapshot is kept for its workspace root. The projects are also copied to a list of their
    // own, which updateLocalProjects() can replace alone and which localProjectFor() searches.
    m_localSnapshot = snapshot;
    m_localProjects = snapshot.projects;
}

void WorkspaceAgentService::updateLocalProjects(const QList<core::WorkspaceProject> &projects)
{
    m_localProjects = projects;
}

// An empty result means started, already connected or not a workspace; a text means the server
// could not start. Exceptions from loading the context, the gateway sync or the tunnel step are
// not turned into text here but reach the awaiting caller.
QCoro::Task<std::optional<QString>>
WorkspaceAgentService::startIfNeeded(std::optional<core::DeveloperWorkspaceSnapshot> snapshot)
{
    core::WorkspaceContext loaded = core::WorkspaceContext::localMode();
    if (m_options.loadContext) {
        QCoro::Task<core::WorkspaceContext> loading = m_options.loadContext();
        loaded = co_await loading;
    }
    m_context = loaded;
    if (!loaded.isWorkspace())
        co_return std::nullopt;
    if (snapshot)
        updateLocalSnapshot(*snapshot);
    // Both are tested because dispose() drops the server without clearing m_agentStarted. If a
    // server already exists, startServer() returns at once and only the flags are set.
    if (!m_agentStarted || !m_server) {
        try {
            startServer(true);
        } catch (const std::exception &error) {
            core::BvLogger::error(agent_texts::agentStartFailedLog, error);
            const auto *appError = dynamic_cast<const platform::AppError *>(&error);
            co_return appError ? appError->message() : QString::fromLocal8Bit(error.what());
        }
        m_localActive = true;
        m_agentStarted = true;
    } else if (m_options.tunnel && m_options.tunnel->isConnected()) {
        co_return std::nullopt;
    }
    if (m_options.reports) {
        QCoro::Task<void> syncing = m_options.reports->syncGatewayConfig();
        co_await syncing;
    }
    QCoro::Task<void> ensuring = ensureTunnelStep();
    co_await ensuring;
    co_return std::nullopt;
}

// A tunnel given in the options takes over entirely; otherwise the steps in _ensureTunnel() run.
// stopTunnelStep() makes the same choice, so start and stop reach the same tunnel.
QCoro::Task<void> WorkspaceAgentService::ensureTunnelStep()
{
    if (m_options.tunnel) {
        QCoro::Task<void> ensuring = m_options.tunnel->ensureTunnel();
        co_await ensuring;
    } else {
        // The tunnel's own dependencies come through setTunnelOptions; without them this is a
        // no-op.
        QCoro::Task<void> ensuring = _ensureTunnel();
        co_await ensuring;
    }
}

QCoro::Task<void> WorkspaceAgentService::stopTunnelStep()
{
    if (m_options.tunnel) {
        QCoro::Task<void> stopping = m_options.tunnel->stopTunnel();
        co_await stopping;
    } else {
        QCoro::Task<void> stopping = _stopTunnel();
        co_await stopping;
    }
}

WorkspaceAgentService::~WorkspaceAgentService() = default;

// Does nothing when a server exists, so new settings take effect only after dispose(). Failures
// leave as exceptions, which the start methods turn into text.
void WorkspaceAgentService::startServer(bool heartbeat)
{
    if (m_server)
        return;
    platform::http::Server::Options serverOptions = m_options.server;
    // The address is asked for at each start, which is how a restart picks up a changed network
    // access.
    serverOptions.address = m_network.serverBindAddress();
    serverOptions.port = m_options.port;
    auto server = std::make_unique<platform::http::Server>(*this, serverOptions);
    // listen() comes before the member is set: if it throws, the local pointer frees the server,
    // m_server stays null, and a later start can try again.
    server->listen();
    m_server = std::move(server);
    core::BvLogger::info(agent_texts::agentListeningLog + m_network.bindAddress() + u':' +
                         QString::number(m_server->port()));
    if (heartbeat) {
        if (m_options.reports)
            m_options.reports->startHeartbeat();
        // The timer first fires after a whole period, hence the direct call before it. The reports
        // are looked at again on each tick, and without them a tick does nothing.
        m_heartbeatTimer = std::make_unique<QTimer>();
        connect(m_heartbeatTimer.get(), &QTimer::timeout, this, [this] {
            if (m_options.reports)
                m_options.reports->startHeartbeat();
        });
        m_heartbeatTimer->start(m_options.heartbeatPeriod);
    }
}

// May be called twice or without a server. The timer goes first so that no heartbeat follows the
// close.
void WorkspaceAgentService::dispose()
{
    m_heartbeatTimer.reset();
    if (m_server) {
        m_server->close();
        // release() makes m_server null at once, so isRunning() is false and startServer() can
        // build a new server while the old object still waits for the event loop to delete it.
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

QHostAddress WorkspaceAgentService::address() const
{
    return m_server ? m_server->address() : QHostAddress();
}

Response WorkspaceAgentService::json(int status, const OrderedJson &value)
{
    Response r;
    r.status = status;
    r.headers.append("Content-Type", "application/json; charset=utf-8");
    r.body = value.toCompact();
    return r;
}

// Decides from the head alone, before the body counts: a foreign host or origin gets a 403, a
// code-server request is left to the server's general bound, and another route with a large body
// gets the smaller own-route bound.
platform::http::HeadVerdict WorkspaceAgentService::screenHead(const Request &head, qint64 bodyBytes)
{
    // The guard is passed as a function so that the network's names and origins are gathered only
    // for requests that need them.
    switch (AgentRequestGuard::check(head, [this] { return m_network.requestGuard(); })) {
    case AgentRequestGuard::Verdict::allowed:
        break;
    case AgentRequestGuard::Verdict::foreignHost:
    case AgentRequestGuard::Verdict::foreignOrigin:
        return {Response::text(403, "Forbidden"), std::nullopt};
    }
    // Only a body beyond the own routes' bound needs the route looked up: most requests have
    // none, and the lookup lists the instances.
    if (bodyBytes >= 0 && bodyBytes <= m_options.maxOwnRouteBodyBytes)
        return {};
    // A negative bodyBytes also gets here, since it fails the range test above. route() repeats
    // the lookup with a fresh list, so an instance that stops in between is no longer chosen.
    if (routeFor(head, m_instances.listInstances()).kind == AgentRoute::Kind::codeServer)
        return {};
    return {std::nullopt, m_options.maxOwnRouteBodyBytes};
}

QCoro::Task<Response> WorkspaceAgentService::handle(Request request)
{
    return route(std::move(request));
}

AgentRoute WorkspaceAgentService::routeFor(const Request &request, const QList<AgentInstance> &instances)
{
    // On the stack: the list is made for every request, and an agent serves a few projects.
    QVarLengthArray<AgentRouteInstance, 8> routed;
    routed.reserve(instances.size());
    // The order must stay that of `instances`, because route() uses the index in the result to
    // pick from that list.
    for (const AgentInstance &instance : instances)
        routed.append({instance.projectSlug, instance.running});
    return routeAgentRequest(request, routed);
}

Response WorkspaceAgentService::failureAnswer(std::exception_ptr error)
{
    // An exception_ptr can be inspected only by throwing it again. Anything not derived from
    // std::exception goes to the base handler's answer.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        core::BvLogger::error(agent_texts::agentRequestFailedLog, failure);
        const auto *appError = dynamic_cast<const platform::AppError *>(&failure);
        return Response::text(500, appError ? appError->message().toUtf8() : QByteArray(failure.what()));
    } catch (...) {
        return Handler::failureAnswer(std::current_exception());
    }
}

// This is no coroutine: it returns the task of whoever answers, and its own locals end at that
// return. Whatever a handler needs after suspending must be moved or copied into it.
QCoro::Task<Response> WorkspaceAgentService::route(Request request)
{
    using platform::http::answeredNow;
    const QList<AgentInstance> instances = m_instances.listInstances();
    const AgentRoute route = routeFor(request, instances);
    switch (route.kind) {
    case AgentRoute::Kind::languageRedirect:
    case AgentRoute::Kind::projectRedirect: {
        // A 301 may be cached, so a browser can go straight to the target next time without asking
        // the agent.
        Response redirect = Response::empty(301);
        redirect.headers.append("location", route.location);
        return answeredNow(std::move(redirect));
    }
    case AgentRoute::Kind::overview:
        if (m_options.overview)
            return m_options.overview->serve(std::move(request));
        return answeredNow(
            Response::html(200, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>"));
    case AgentRoute::Kind::health: {
        OrderedJson body = OrderedJson::object();
        body.insert(QStringLiteral("ok"), OrderedJson(true));
        return answeredNow(json(200, body));
    }
    case AgentRoute::Kind::status: {
        OrderedJson list = OrderedJson::array();
        // An instance that brings makeJson has its JSON built only here, when the status is asked
        // for; otherwise its ready value is used.
        for (const AgentInstance &instance : instances)
            list.append(instance.makeJson ? instance.makeJson() : instance.json);
        OrderedJson body = OrderedJson::object();
        body.insert(QStringLiteral("instances"), list);
        return answeredNow(json(200, body));
    }
    case AgentRoute::Kind::overviewProjects:
        return overviewProjectsAnswer();
    case AgentRoute::Kind::startProject:
        // The project operations come first, then the controller. With neither, a start answers
        // 409 with a text for the user, while a stop answers a plain 404.
        if (m_options.projects)
            return m_options.projects->startProject(route.slug, std::move(request));
        if (m_options.controller)
            return startWithController(route.slug, std::move(request));
        return answeredNow(Response::text(409, agent_texts::agentLocalProjectMissing.toUtf8()));
    case AgentRoute::Kind::stopProject:
        if (m_options.projects)
            return m_options.projects->stopProject(route.slug, std::move(request));
        if (m_options.controller)
            return stopWithController(route.slug, std::move(request));
        return answeredNow(Response::empty(404));
    case AgentRoute::Kind::badSlug:
        return answeredNow(Response::text(400, "Bad Request"));
    case AgentRoute::Kind::codeServer: {
        // The index is valid because the route was made from this same list; listing the instances
        // again here could shift it.
        const AgentInstance &instance = instances.at(route.instance);
        CodeServerProxyTarget target{instance.projectSlug, instance.upstreamPort, instance.workspacePath};
        QString prefix = WorkspaceAgentCodeServerProxy::publicPrefixFor(instance.projectSlug, route.path);
        // route.path is a text of its own, so it stays usable although the request is moved in the
        // same call. strip is true only when the path itself named the project.
        return m_proxy.handle(std::move(target), std::move(prefix), std::move(request), route.strip, route.path);
    }
    case AgentRoute::Kind::notFound:
        break;
    }
    return answeredNow(Response::empty(404));
}

QCoro::Task<Response> WorkspaceAgentService::overviewProjectsAnswer()
{
    // Without project operations the answer is still well formed: {"projects":[]}.
    OrderedJson projects = OrderedJson::array();
    if (m_options.projects) {
        QCoro::Task<OrderedJson> loading = m_options.projects->loadOverviewProjectsJson();
        projects = co_await loading;
    }
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("projects"), projects);
    co_return json(200, body);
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
    // A blank file gives an empty text, not none, so the caller has to test for emptiness as well.
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

void WorkspaceAgentService::setTunnelOptions(TunnelOptions options)
{
    m_tunnelOptions = std::move(options);
}

// Does nothing unless a tunnel is set and the network access is cloud. networkAccess must be set
// whenever the tunnel is, as it is called untested; the other callbacks may be empty.
QCoro::Task<void> WorkspaceAgentService::_ensureTunnel()
{
    RemoteDevelopmentTunnelService *tunnel = m_tunnelOptions.tunnel;
    if (!tunnel || m_tunnelOptions.networkAccess() != RemoteDevelopmentNetworkAccess::cloud)
        co_return;
    core::WorkspaceContext context = core::WorkspaceContext::localMode();
    if (m_tunnelOptions.context) {
        QCoro::Task<core::WorkspaceContext> loading = m_tunnelOptions.context();
        context = co_await loading;
    }
    QString backendUrl;
    if (m_tunnelOptions.backendUrl) {
        QCoro::Task<QString> asking = m_tunnelOptions.backendUrl();
        backendUrl = co_await asking;
    }
    // Trimming before the test lets a blank answer count as none, so the context's URL takes its
    // place. With neither, the step logs and ends without an exception.
    backendUrl = backendUrl.trimmed();
    if (backendUrl.isEmpty())
        backendUrl = context.backendUrl.value_or(QString()).trimmed();
    if (backendUrl.isEmpty()) {
        core::BvLogger::error(agent_texts::agentTunnelSkippedEmptyBackendLog);
        co_return;
    }

    // A workspace identifies itself by its id and the token from its file, a developer's computer
    // further down by its registration. Both must be present here, or the tunnel is skipped with a
    // log line.
    if (context.isWorkspace()) {
        const QString workspaceId = context.workspaceCorvaneId.value_or(QString()).trimmed();
        const QString agentToken = readTokenFile(context.agentTokenPath.value_or(QString())).value_or(QString());
        if (workspaceId.isEmpty() || agentToken.isEmpty()) {
            core::BvLogger::error(agent_texts::agentTunnelSkippedMissingIdentityLog);
            co_return;
        }
        // Asking first makes repeated calls harmless: a tunnel already running for this id is left
        // as it is.
        if (!tunnel->isRunningForWorkspace(workspaceId)) {
            QCoro::Task<void> starting = tunnel->startForWorkspace(agentToken, backendUrl, workspaceId);
            co_await starting;
        }
        co_return;
    }

    if (!m_tunnelOptions.loadRegistration)
        co_return;
    QCoro::Task<std::optional<core::DeveloperComputerRegistration>> loading = m_tunnelOptions.loadRegistration();
    const std::optional<core::DeveloperComputerRegistration> registration = co_await loading;
    // A computer that is not registered gets no tunnel, and that is no error.
    if (registration && !tunnel->isRunningForComputer(registration->id)) {
        QCoro::Task<void> starting = tunnel->start(backendUrl, *registration);
        co_await starting;
    }
}

QCoro::Task<void> WorkspaceAgentService::_stopTunnel()
{
    if (m_tunnelOptions.tunnel) {
        QCoro::Task<void> stopping = m_tunnelOptions.tunnel->stop();
        co_await stopping;
    }
}

// The id is searched through the whole list before any slug is compared, so a project with the
// right id wins over an earlier one with the right slug. A blank or unknown id falls back to the
// slug. The result is a copy.
std::optional<core::WorkspaceProject> WorkspaceAgentService::localProjectFor(const std::optional<QString> &projectId,
                                                                             const QString &slug) const
{
    const QString id = projectId.value_or(QString()).trimmed();
    if (!id.isEmpty()) {
        for (const core::WorkspaceProject &project : m_localProjects) {
            if (project.id == id)
                return project;
        }
    }
    const QString wanted = slug.trimmed();
    for (const core::WorkspaceProject &project : m_localProjects) {
        if (project.slug == wanted)
            return project;
    }
    return std::nullopt;
}

QString WorkspaceAgentService::homeDirectory() const
{
    if (!m_options.homeDirectory.isEmpty())
        return m_options.homeDirectory;
    // A variable holding only spaces counts as unset. The order is the option, HOME, USERPROFILE,
    // then the current directory, so the result does not depend on either variable being there.
    const QString home = qEnvironmentVariable("HOME").trimmed();
    if (!home.isEmpty())
        return home;
    const QString profile = qEnvironmentVariable("USERPROFILE").trimmed();
    return profile.isEmpty() ? QDir::currentPath() : profile;
}

// The slug and request are taken by value so that they live in the coroutine's frame across the
// awaits.
QCoro::Task<Response> WorkspaceAgentService::startWithController(QString slug, Request request)
{
    const AgentRequestBody body = AgentRequestBody::read(request.body);
    const std::optional<QString> requestedId = body.text(QStringLiteral("projectId"));
    // Without an id in the body the slug stands in for it, both in the lookup and in the call to
    // the controller.
    const QString projectId = requestedId.value_or(slug);
    const std::optional<core::WorkspaceProject> project = localProjectFor(projectId, slug);
    if (!project)
        co_return Response::text(409, agent_texts::agentLocalProjectMissing.toUtf8());
    const std::optional<int> port = body.integer(QStringLiteral("upstreamPort"));
    // Until a snapshot has been stored, the home directory serves as the workspace root.
    const QString workspaceRoot = m_localSnapshot ? m_localSnapshot->workspaceRoot : homeDirectory();
    QCoro::Task<CodeServerInstance> starting = m_options.controller->startLocal(
        projectId, project->localPath, slug, project->repositories, workspaceRoot, port);
    const CodeServerInstance instance = co_await starting;
    // The report waits for the start to finish, so a start that throws is not reported as running.
    // It carries the id the instance came back with, not the requested one.
    if (m_options.reports) {
        QCoro::Task<void> reporting =
            m_options.reports->reportProjectStatus(instance.projectId, code_server_names::statusRunning);
        co_await reporting;
    }
    co_return json(200, instance.toJson());
}

// Unlike a start, this does not consult the local projects, so a project that has left the list
// can still be stopped. A missing id is passed on as missing, and the slug goes along with it.
QCoro::Task<Response> WorkspaceAgentService::stopWithController(QString slug, Request request)
{
    const std::optional<QString> projectId = AgentRequestBody::read(request.body).text(QStringLiteral("projectId"));
    QCoro::Task<CodeServerInstance> stopping = m_options.controller->stopLocal(projectId, slug);
    const CodeServerInstance instance = co_await stopping;
    if (m_options.reports) {
        QCoro::Task<void> reporting =
            m_options.reports->reportProjectStatus(instance.projectId, code_server_names::statusStopped);
        co_await reporting;
    }
    co_return json(200, instance.toJson());
}

// ---- remote development on and off ----

namespace {

QString failureText(const std::exception &error)
{
    const auto *appError = dynamic_cast<const platform::AppError *>(&error);
    return appError ? appError->message() : QString::fromLocal8Bit(error.what());
}

} // namespace

// Unlike startIfNeeded(), this also runs outside a workspace, where the heartbeat and the gateway
// sync are left out. Failures of the server, sync and tunnel come back as text; a failed sync or
// tunnel leaves the server running.
QCoro::Task<std::optional<QString>>
WorkspaceAgentService::startLocalRemoteDevelopment(core::DeveloperWorkspaceSnapshot snapshot)
{
    updateLocalSnapshot(snapshot);
    core::WorkspaceContext loaded = core::WorkspaceContext::localMode();
    if (m_options.loadContext) {
        QCoro::Task<core::WorkspaceContext> loading = m_options.loadContext();
        loaded = co_await loading;
    }
    m_context = loaded;
    // Set before the server starts, so that after a failed start restartForNetworkAccessChange()
    // still tries again.
    m_localActive = true;
    const bool workspace = loaded.isWorkspace();
    try {
        startServer(workspace);
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    try {
        if (workspace && m_options.reports) {
            QCoro::Task<void> syncing = m_options.reports->syncGatewayConfig();
            co_await syncing;
        }
        QCoro::Task<void> ensuring = ensureTunnelStep();
        co_await ensuring;
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    co_return std::nullopt;
}

// Each step has its own try block, so a failing tunnel keeps neither the instances from being
// stopped nor the server from being closed. The first failure is the one returned: if the tunnel
// gives "A" and the instances give "B", the caller gets "A".
QCoro::Task<std::optional<QString>> WorkspaceAgentService::stopLocalRemoteDevelopment()
{
    m_localActive = false;
    m_agentStarted = false;
    std::optional<QString> failure;
    try {
        QCoro::Task<void> stopping = stopTunnelStep();
        co_await stopping;
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    try {
        QCoro::Task<void> stopping = m_instances.stopAllInstances();
        co_await stopping;
    } catch (const std::exception &error) {
        if (!failure)
            failure = failureText(error);
    }
    if (m_options.stopComputerHeartbeat)
        m_options.stopComputerHeartbeat();
    // Comes last, so the server goes on answering while the tunnel and the instances are being
    // stopped.
    dispose();
    co_return failure;
}

QCoro::Task<std::optional<QString>>
WorkspaceAgentService::restartForNetworkAccessChange(core::DeveloperWorkspaceSnapshot snapshot)
{
    if (!m_localActive && !isRunning())
        co_return std::nullopt;
    // The context from the last start is used again, not reloaded, so the heartbeat returns only
    // if that start was in a workspace.
    const bool heartbeat = m_context && m_context->isWorkspace();
    // The old server must go first, since startServer() would otherwise return early and keep the
    // old address.
    dispose();
    updateLocalSnapshot(snapshot);
    // A server that was up without remote development being wanted is closed and not started
    // again.
    if (!m_localActive)
        co_return std::nullopt;
    try {
        startServer(heartbeat);
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    try {
        QCoro::Task<void> ensuring = ensureTunnelStep();
        co_await ensuring;
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    co_return std::nullopt;
}

} // namespace remote
