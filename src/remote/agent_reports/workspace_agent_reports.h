#pragma once

#include "core/session/workspace_context_service.h"
#include "platform/ordered_json.h"
#include "remote/agent/agent_ports.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace core {
class BackendHttpClient;
}
namespace platform {
class ProcessRunner;
}

namespace remote {

class RemoteDevelopmentConfigService;

// The workspace agent's three ways of talking to the backend in workspace mode, all under
// "/workspace-agent/<workspace id>": the heartbeat, the workspace configuration (and the sync
// of its gateway part), and the editors' status reports. Each request checks its
// preconditions anew and is silently skipped when one fails. None of them passes an error to
// its caller but the sync, which lets a configuration of the wrong shape through.
class WorkspaceAgentReports : public QObject, public AgentReportsPort
{
    Q_OBJECT
public:
    struct Options
    {
        // The agent's workspace context (cached or loaded); local mode when unset.
        std::function<QCoro::Task<core::WorkspaceContext>()> loadContext;
        // The session's backend URL after it was pointed at the workspace's backend; none
        // when unset.
        std::function<QCoro::Task<QString>()> backendUrl;
        // Reads a token file: its text trimmed when the file exists, else none.
        std::function<std::optional<QString>(const QString &path)> readFile;
        // Where the gateway part of the configuration goes; required for the sync.
        RemoteDevelopmentConfigService *config = nullptr;
        // Selects the configuration's organization in the session; the selection is skipped
        // when unset.
        std::function<QCoro::Task<void>(QString organizationId)> selectOrganization;
        // Reloads the agent's local projects from the session (never fails).
        std::function<QCoro::Task<void>()> refreshLocalProjects;

        // Runs the Tailscale probe; the process default when null.
        std::shared_ptr<platform::ProcessRunner> processRunner;
        QStringList tailscaleCandidates = {QStringLiteral("/opt/homebrew/bin/tailscale"),
                                           QStringLiteral("/usr/local/bin/tailscale"), QStringLiteral("tailscale")};
        // A probe that hangs is ended with its whole process tree after this long, so the
        // heartbeats it belongs to do not pile up.
        std::chrono::milliseconds tailscaleTimeout{10000};
        std::chrono::milliseconds configTimeout{10000};
        // How long the heartbeat and the status report may take; they are not repeated.
        std::chrono::milliseconds reportTimeout{30000};
        int syncAttempts = 3;
        std::chrono::milliseconds syncRetryDelay{3000};
    };

    explicit WorkspaceAgentReports(Options options, QObject *parent = nullptr);
    ~WorkspaceAgentReports() override;

    // Never fails: a failure is logged.
    QCoro::Task<void> reportHeartbeat();
    // Sends a heartbeat without waiting for it (the agent's timer does not wait either).
    void startHeartbeat() override;
    QCoro::Task<std::optional<QString>> resolveTailscaleIpv4();
    // The configuration object; none when a precondition fails, the answer is not 200 with a
    // JSON object, or the request fails (logged).
    QCoro::Task<std::optional<platform::OrderedJson>> fetchWorkspaceConfig() override;
    // Applies the gateway part of the configuration. Gives the error's text for a value of the
    // wrong type or one that cannot be stored (the retry stops there), none otherwise.
    QCoro::Task<std::optional<QString>> syncWorkspaceGatewayConfig();
    QCoro::Task<std::optional<QString>> syncWorkspaceGatewayConfigWithRetry();
    // The sync with its retries, its failure logged.
    QCoro::Task<void> syncGatewayConfig() override;
    // Never fails: a failure is logged.
    QCoro::Task<void> reportProjectStatus(QString projectId, QString status) override;

    // The endpoint's address: the backend URL, "/workspace-agent/", the workspace id as one
    // percent-encoded path segment, and the endpoint's path.
    static QUrl endpointUrl(const QString &backendUrl, const QString &workspaceId, const QString &endpoint);
    // The first word of a Tailscale "ip -4" output when it is an IPv4 address.
    static std::optional<QString> ipv4FromTailscaleOutput(const QByteArray &output);
    // The agent's token-file rule.
    static std::optional<QString> readTokenFile(const QString &path);

private:
    struct Target
    {
        QString backendUrl;
        QString workspaceId;
        QString agentToken;
    };
    // The shared preconditions; none when one of them fails.
    QCoro::Task<std::optional<Target>> target();
    QCoro::Task<void> applyLoginPassword();

    Options m_options;
    std::unique_ptr<core::BackendHttpClient> m_http;
};

} // namespace remote
