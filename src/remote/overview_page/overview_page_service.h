#pragma once

#include "core/models/auth_models.h"
#include "platform/http/http_message.h"
#include "platform/ordered_json.h"
#include "remote/agent/agent_ports.h"
#include "remote/agent_projects/workspace_agent_overview_project.h"
#include "remote/overview_page/workspace_agent_overview.h"

#include <QCoroTask>
#include <functional>
#include <optional>

namespace remote {

// What the page shows of the signed-in session.
struct OverviewSessionView
{
    std::optional<core::AuthenticatedUser> user;
    std::optional<core::UserOrganization> organization;
};

// Answers the agent's GET "/": gathers the projects, the session and the workspace
// configuration and sends the document with its Content-Security-Policy.
class OverviewPageService : public AgentOverviewPort
{
public:
    struct Options
    {
        // The overview projects; none known until the agent's projects are plugged in.
        std::function<QCoro::Task<QList<WorkspaceAgentOverviewProject>>()> loadOverviewProjects;
        // Signs the agent in for its own operations; the page does not depend on the result.
        std::function<QCoro::Task<bool>()> ensureAuthenticated;
        // The session's user and selected organization; none by default.
        std::function<OverviewSessionView()> session;
        // The workspace configuration; none in local mode.
        std::function<QCoro::Task<std::optional<platform::OrderedJson>>()> fetchWorkspaceConfig;
        // Makes a media address absolute against the backend; without one the trimmed address.
        std::function<QString(const std::optional<QString> &)> resolveMediaUrl;
        // The computer's own host name (QSysInfo::machineHostName when unset).
        std::function<QString()> hostName;
        // A fresh nonce per answer (newOverviewNonce when unset).
        std::function<QString()> nonce;
        // How often the page polls the project list.
        std::chrono::milliseconds pollInterval = kOverviewPollInterval;
    };

    explicit OverviewPageService(Options options);

    QCoro::Task<platform::http::Response> serve(platform::http::Request request) override;

    // The context and host name from the session and the configuration; raises
    // core::JsonTypeError for a configuration value that is present and not a string.
    static WorkspaceAgentOverviewContext
    contextFor(const OverviewSessionView &session, const std::optional<platform::OrderedJson> &config,
               const std::function<QString(const std::optional<QString> &)> &resolve);
    static QString hostNameFor(const std::optional<platform::OrderedJson> &config, const QString &ownHostName);

private:
    platform::http::Response page(const OverviewSessionView &session,
                                  const std::optional<platform::OrderedJson> &config,
                                  const QList<WorkspaceAgentOverviewProject> &projects) const;

    Options m_options;
};

} // namespace remote
