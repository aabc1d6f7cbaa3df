/*
 * Carries the agent's traffic with the backend over one shared HTTP client. Heartbeat,
 * configuration fetch and status report each start at target(), which gathers URL, workspace id
 * and token afresh, and then build their address with endpointUrl(). The gateway sync builds on
 * the fetch: it reads the URLs, host name and organization from the answer, stores them, selects
 * the organization and refreshes the local projects. A retry loop around it watches whether the
 * stored overview URL still points to the local machine. Failures end as log lines or as a
 * returned text.
 */
#include "remote/agent_reports/workspace_agent_reports.h"

#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/models/json_errors.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "remote/agent_reports/agent_reports_names.h"
#include "remote/agent_reports/agent_reports_texts.h"
#include "remote/config/remote_development_config_service.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace remote {

using platform::OrderedJson;

namespace {

// A present string value, trimmed; none when the key is absent. Another type is an error.
std::optional<QString> presentText(const OrderedJson &config, const QString &key)
{
    // Only a missing key gives none. An explicit JSON null is no string and raises the error
    // below, while "  " gives a present but empty text.
    if (!config.contains(key))
        return std::nullopt;
    const OrderedJson value = config.value(key);
    if (!value.isString())
        throw core::JsonTypeError(QStringLiteral("Workspace-Konfiguration: \"") + key +
                                  QStringLiteral("\" ist kein Text."));
    return value.toString().trimmed();
}

QString errorText(const std::exception &error)
{
    // The pointer form of the cast gives null for other exception types instead of throwing, so
    // those fall through to what().
    if (const auto *app = dynamic_cast<const platform::AppError *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

QCoro::Task<void> pause(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

} // namespace

// The client takes its timeout from m_options because the parameter has been moved from by then.
// This relies on m_options being declared before m_http in the class.
WorkspaceAgentReports::WorkspaceAgentReports(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(std::make_unique<core::BackendHttpClient>(m_options.reportTimeout))
{
    // target() calls readFile without checking it, and calling an empty std::function throws, so a
    // default must be in place from here on.
    if (!m_options.readFile)
        m_options.readFile = &WorkspaceAgentReports::readTokenFile;
}

// Defined here, where BackendHttpClient is a complete type; the header only forward-declares it,
// which is not enough for unique_ptr to delete it.
WorkspaceAgentReports::~WorkspaceAgentReports() = default;

std::optional<QString> WorkspaceAgentReports::readTokenFile(const QString &path)
{
    const QString trimmed = path.trimmed();
    // An empty path, a missing file and a folder all give none.
    if (trimmed.isEmpty() || !QFileInfo(trimmed).isFile())
        return std::nullopt;
    QFile file(trimmed);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Trimming drops the line break that often ends such a file; the token goes into a header
    // value, where it must not appear.
    return QString::fromUtf8(file.readAll()).trimmed();
}

QUrl WorkspaceAgentReports::endpointUrl(const QString &backendUrl, const QString &workspaceId, const QString &endpoint)
{
    // The id is one path segment: a "/", "?" or "#" in it must not reach another endpoint.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(workspaceId));
    // With the id "team/7" and the endpoint "/config" the path ends in
    // "/workspace-agent/team%2F7/config". Strict mode makes a malformed backend URL an invalid
    // QUrl instead of having Qt repair it.
    return QUrl(backendUrl + QStringLiteral("/workspace-agent/") + segment + endpoint, QUrl::StrictMode);
}

std::optional<QString> WorkspaceAgentReports::ipv4FromTailscaleOutput(const QByteArray &output)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    const QStringList parts = QString::fromUtf8(output).trimmed().split(whitespace, Qt::SkipEmptyParts);
    const QString first = parts.isEmpty() ? QString() : parts.first();
    if (ipv4.match(first).hasMatch())
        return first;
    return std::nullopt;
}

// Runs the checks in order and stops at the first that fails, so outside workspace mode neither
// the backend URL nor the token file is touched. Nothing is cached here: a replaced token file
// takes effect with the next request.
QCoro::Task<std::optional<WorkspaceAgentReports::Target>> WorkspaceAgentReports::target()
{
    if (!m_options.loadContext || !m_options.backendUrl)
        co_return std::nullopt;
    const core::WorkspaceContext context = co_await m_options.loadContext();
    if (!context.isWorkspace())
        co_return std::nullopt;
    const QString loadedUrl = co_await m_options.backendUrl();
    const QString backendUrl = loadedUrl.trimmed();
    if (backendUrl.isEmpty())
        co_return std::nullopt;
    const QString workspaceId = context.workspaceCorvaneId.value_or(QString()).trimmed();
    // "." and ".." would be read as path steps however they are encoded.
    if (workspaceId.isEmpty() || workspaceId == QLatin1String(".") || workspaceId == QLatin1String(".."))
        co_return std::nullopt;
    // A context without a token path passes an empty path, which the default reader answers with
    // none.
    const std::optional<QString> token = m_options.readFile(context.agentTokenPath.value_or(QString()));
    if (!token)
        co_return std::nullopt;
    co_return Target{backendUrl, workspaceId, *token};
}

// Tries the candidates one after another and takes the first that both succeeds and prints an IPv4
// address. The time limit applies to each candidate, so with the defaults, three hanging probes
// hold a heartbeat for about 30 seconds.
QCoro::Task<std::optional<QString>> WorkspaceAgentReports::resolveTailscaleIpv4()
{
    // The local shared pointer keeps the runner alive while the coroutine is suspended in a probe.
    std::shared_ptr<platform::ProcessRunner> runner =
        m_options.processRunner ? m_options.processRunner : platform::defaultProcessRunner();
    for (const QString &candidate : m_options.tailscaleCandidates) {
        platform::ProcessRequest request;
        request.program = candidate;
        request.arguments = {QStringLiteral("ip"), QStringLiteral("-4")};
        request.timeout = m_options.tailscaleTimeout;
        request.killGrace = std::chrono::milliseconds(500);
        request.outputLimit = 64 * 1024;
        const platform::ProcessResult result = co_await runner->run(request);
        if (!result.succeeded())
            continue;
        const std::optional<QString> address = ipv4FromTailscaleOutput(result.standardOutput);
        if (address)
            co_return address;
    }
    co_return std::nullopt;
}

void WorkspaceAgentReports::startHeartbeat()
{
    // A QCoro task starts running at the call, and dropping the returned task does not cancel it.
    // The coroutine goes on using this object's members, so the object has to outlive a heartbeat
    // under way.
    reportHeartbeat();
}

QCoro::Task<void> WorkspaceAgentReports::reportHeartbeat()
{
    // Comes before the Tailscale probe, so that no process is started when there is nowhere to
    // report to.
    const std::optional<Target> to = co_await target();
    if (!to)
        co_return;
    const std::optional<QString> address = co_await resolveTailscaleIpv4();
    OrderedJson body = OrderedJson::object();
    // The heartbeat carries its token in the body; the other two requests send it in a header.
    body.insert(QStringLiteral("agentToken"), OrderedJson(to->agentToken));
    body.insert(QStringLiteral("version"), OrderedJson(agent_reports_names::heartbeatVersion));
    // Without an address the key is left out rather than sent as null, and the heartbeat still
    // goes out.
    if (address)
        body.insert(QStringLiteral("tailscaleIp"), OrderedJson(*address));
    const QByteArray method = QByteArrayLiteral("POST");
    const QUrl url = endpointUrl(to->backendUrl, to->workspaceId, QStringLiteral("/heartbeat"));
    const core::HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    const QByteArray payload = body.toCompact();
    std::optional<core::HttpAnswer> answer;
    try {
        // The body carries the agent token: a redirect to another origin is not followed.
        core::HttpAnswer received =
            co_await m_http->send(method, url, headers, payload, core::BackendHttpClient::Redirects::sameOriginOnly);
        answer = std::move(received);
    } catch (const std::exception &error) {
        core::BvLogger::error(agent_reports_texts::agentHeartbeatFailedLog, error);
        co_return;
    }
    // Any other status ends the heartbeat without a log line; only a failed request or an
    // unreadable body is logged.
    if (answer->status < 200 || answer->status > 299)
        co_return;
    QString parseError;
    const std::optional<OrderedJson> json = OrderedJson::parse(answer->body, &parseError);
    if (!json) {
        core::BvLogger::error(agent_reports_texts::agentHeartbeatFailedLog, core::JsonFormatError(parseError));
        co_return;
    }
    if (!json->isObject())
        co_return;
    const OrderedJson value = json->value(QStringLiteral("applyLoginPassword"));
    // Any JSON type is turned into text, so that only null and a blank string count as nothing to
    // apply. The values false and 0 become "false" and "0" and count as present.
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (value.isNumber())
        text = QString::fromUtf8(value.toCompact());
    else if (!value.isNull())
        text = QString::fromUtf8(value.toCompact());
    if (!text.trimmed().isEmpty())
        co_await applyLoginPassword();
}

QCoro::Task<void> WorkspaceAgentReports::applyLoginPassword()
{
    // The backend may ask the agent to apply a login password; this agent has none to apply.
    co_return;
}

QCoro::Task<std::optional<OrderedJson>> WorkspaceAgentReports::fetchWorkspaceConfig()
{
    const std::optional<Target> to = co_await target();
    if (!to)
        co_return std::nullopt;
    const QByteArray method = QByteArrayLiteral("GET");
    const QUrl url = endpointUrl(to->backendUrl, to->workspaceId, QStringLiteral("/config"));
    const core::HttpHeaders headers{
        {agent_reports_names::workspaceAgentTokenHeader.toLatin1(), to->agentToken.toUtf8()}};
    const QByteArray payload;
    // Passed with this one request, so the configuration has its own limit instead of the report
    // timeout the client was built with.
    const std::optional<std::chrono::milliseconds> timeout = m_options.configTimeout;
    std::optional<core::HttpAnswer> answer;
    try {
        core::HttpAnswer received = co_await m_http->send(method, url, headers, payload,
                                                          core::BackendHttpClient::Redirects::sameOriginOnly, timeout);
        answer = std::move(received);
    } catch (const std::exception &error) {
        core::BvLogger::error(agent_reports_texts::agentConfigFetchFailedLog, error);
        co_return std::nullopt;
    }
    // Stricter than the heartbeat, which takes any 2xx status: here only 200 is expected to carry
    // a configuration.
    if (answer->status != 200)
        co_return std::nullopt;
    QString parseError;
    std::optional<OrderedJson> json = OrderedJson::parse(answer->body, &parseError);
    if (!json) {
        core::BvLogger::error(agent_reports_texts::agentConfigFetchFailedLog, core::JsonFormatError(parseError));
        co_return std::nullopt;
    }
    if (!json->isObject())
        co_return std::nullopt;
    co_return json;
}

// None means either that the values were applied or that there was no configuration to apply; the
// caller cannot tell the two apart from the result. Text means a failure that the retry must not
// repeat.
QCoro::Task<std::optional<QString>> WorkspaceAgentReports::syncWorkspaceGatewayConfig()
{
    const std::optional<OrderedJson> config = co_await fetchWorkspaceConfig();
    if (!config)
        co_return std::nullopt;
    QString overviewUrl;
    QString hostName;
    QString organizationId;
    // All values are read before the first one is stored, so a value of the wrong type leaves the
    // stored configuration as it was.
    try {
        const std::optional<QString> start = presentText(*config, QStringLiteral("workspaceStartUrl"));
        // The second key counts only when the first is absent. A present but empty
        // "workspaceStartUrl" still wins, and the empty result then leaves the stored URL alone.
        // The host name below follows the same rule.
        overviewUrl =
            start ? *start : presentText(*config, QStringLiteral("remoteDevelopmentBaseUrl")).value_or(QString());
        const std::optional<QString> publicHost = presentText(*config, QStringLiteral("publicHostname"));
        hostName = publicHost ? *publicHost : presentText(*config, QStringLiteral("hostname")).value_or(QString());
        organizationId = presentText(*config, QStringLiteral("organizationId")).value_or(QString());
    } catch (const platform::AppError &error) {
        co_return error.message();
    }
    if (!m_options.config)
        co_return QStringLiteral("Remote-Entwicklungskonfiguration fehlt.");
    try {
        // Empty means not configured, so an earlier value is kept rather than overwritten. The URL
        // is stored first; if storing the host name then fails, the URL is not rolled back.
        if (!overviewUrl.isEmpty())
            co_await m_options.config->setCloudOverviewUrl(overviewUrl);
        if (!hostName.isEmpty())
            co_await m_options.config->setCloudPublicHostname(hostName);
    } catch (const std::exception &error) {
        co_return errorText(error);
    }
    // A failed organization selection is logged and only suppresses the refresh. The sync still
    // ends without an error, since the URL and host name are already stored.
    bool refresh = true;
    if (!organizationId.isEmpty() && m_options.selectOrganization) {
        try {
            co_await m_options.selectOrganization(organizationId);
        } catch (const std::exception &error) {
            core::BvLogger::error(agent_reports_texts::agentOrganizationAutoSelectFailedLog, error);
            refresh = false;
        }
    }
    if (refresh && m_options.refreshLocalProjects)
        co_await m_options.refreshLocalProjects();
    co_return std::nullopt;
}

// Repeats the sync while the overview URL still contains 127.0.0.1. An error text ends the loop at
// once, but a failed fetch gives none and so is tried again as long as the URL is local. With 3
// attempts and a delay of 3 seconds there are at most two pauses, 6 seconds plus the requests
// themselves.
QCoro::Task<std::optional<QString>> WorkspaceAgentReports::syncWorkspaceGatewayConfigWithRetry()
{
    // At least one sync runs, even when the option is 0 or negative.
    const int attempts = std::max(1, m_options.syncAttempts);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const std::optional<QString> failure = co_await syncWorkspaceGatewayConfig();
        if (failure)
            co_return failure;
        const QString overviewUrl = m_options.config ? m_options.config->overviewUrl() : QString();
        if (!overviewUrl.contains(QLatin1String("127.0.0.1")))
            co_return std::nullopt;
        // Checked before the pause, so the last attempt does not wait for a retry that will not
        // come. Giving up is logged here and returns none, which keeps syncGatewayConfig() from
        // logging it a second time.
        if (attempt == attempts) {
            core::BvLogger::error(agent_reports_texts::agentOverviewNotSyncedLog + overviewUrl + u')');
            co_return std::nullopt;
        }
        co_await pause(m_options.syncRetryDelay);
    }
    co_return std::nullopt;
}

QCoro::Task<void> WorkspaceAgentReports::syncGatewayConfig()
{
    const std::optional<QString> failure = co_await syncWorkspaceGatewayConfigWithRetry();
    if (failure)
        core::BvLogger::error(agent_reports_texts::agentGatewaySyncFailedLog, *failure);
}

// Takes its strings by value because the coroutine outlives the call expression: references to the
// caller's temporaries could dangle after the first suspension.
QCoro::Task<void> WorkspaceAgentReports::reportProjectStatus(QString projectId, QString status)
{
    const std::optional<Target> to = co_await target();
    if (!to)
        co_return;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("projectId"), OrderedJson(projectId));
    body.insert(QStringLiteral("status"), OrderedJson(status));
    const QByteArray method = QByteArrayLiteral("POST");
    const QUrl url = endpointUrl(to->backendUrl, to->workspaceId, QStringLiteral("/code-server-status"));
    const core::HttpHeaders headers{
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {agent_reports_names::workspaceAgentTokenHeader.toLatin1(), to->agentToken.toUtf8()}};
    const QByteArray payload = body.toCompact();
    try {
        const core::HttpAnswer answer =
            co_await m_http->send(method, url, headers, payload, core::BackendHttpClient::Redirects::sameOriginOnly);
        // The answer's status is not examined; only an exception from the request reaches the log.
        Q_UNUSED(answer);
    } catch (const std::exception &error) {
        core::BvLogger::error(agent_reports_texts::agentStatusReportFailedLog, error);
    }
}

} // namespace remote
