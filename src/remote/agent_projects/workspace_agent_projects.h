#pragma once

#include "core/models/workspace_models.h"
#include "platform/http/http_message.h"
#include "platform/ordered_json.h"
#include "remote/agent_projects/workspace_agent_overview_project.h"
#include "remote/code_server/code_server_instance.h"
#include "tooling/progress/tool_install_session.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace remote {

// How cloning a project for the agent ended. `error` is a failure that is no refusal (the
// token request or the progress stream broke): the request answers 500 with it.
struct AgentCloneOutcome
{
    bool success = false;
    QString message;
    std::optional<QString> error;
};

// What the workspace agent knows about projects and does with them: the overview list, the
// missing tools, whether a project must be cloned, and the start and stop requests.
// The agent's neighbours come in as ports; a port that is not wired says "not available"
// (no sign-in, no Git token, no clone), never a success it did not have.
class WorkspaceAgentProjects : public QObject
{
    Q_OBJECT
public:
    using Response = platform::http::Response;
    using Request = platform::http::Request;

    struct Options
    {
        // The code-server controller.
        std::function<QList<CodeServerInstance>()> listInstances;
        std::function<QCoro::Task<bool>()> isCodeServerImageAvailable;
        std::function<QCoro::Task<CodeServerInstance>(std::optional<QString> projectId, QString localPath,
                                                      QString projectSlug, QList<core::WorkspaceRepository>,
                                                      QString workspaceRoot, std::optional<int> upstreamPort)>
            startLocal;
        std::function<QCoro::Task<CodeServerInstance>(std::optional<QString> projectId, QString projectSlug)> stopLocal;

        // The agent's reports: the workspace configuration (none in local mode) and the
        // status report after a start or stop.
        std::function<QCoro::Task<std::optional<platform::OrderedJson>>()> fetchWorkspaceConfig;
        std::function<QCoro::Task<void>(QString projectId, QString status)> reportProjectStatus;

        // The agent's local projects and snapshot.
        std::function<QList<core::WorkspaceProject>()> localProjects;
        std::function<std::optional<core::DeveloperWorkspaceSnapshot>()> localSnapshot;
        // Reloads the local projects from the session (never fails).
        std::function<QCoro::Task<void>()> refreshLocalProjectsFromSession;
        // The tools a project lacks for remote development, judged from the snapshot; without
        // it only the code-server image is checked.
        std::function<QList<core::DeveloperToolStatus>(const core::DeveloperWorkspaceSnapshot &,
                                                       const core::WorkspaceProject &)>
            missingRemoteDevelopmentTools;

        // The session: sign-in for the agent's operations (false when unset), the user's
        // e-mail, the selected organization's slug, a project's icon address.
        std::function<QCoro::Task<bool>()> ensureAuthenticated;
        std::function<QString()> signedInUserEmail;
        std::function<QString()> selectedOrganizationSlug;
        std::function<std::optional<QString>(const QString &projectId)> projectIconUrl;

        // The developer tooling: the Git token for a user (none when unset) and the clone.
        std::function<QCoro::Task<std::optional<QString>>(QString userName)> resolveGitAccessToken;
        std::function<tooling::ToolInstallSession(const core::WorkspaceProject &, const QString &token)>
            cloneProjectGroup;

        // The home folder rule (HOME, USERPROFILE, the current folder) when unset.
        std::function<QString()> homeDirectory;
        // The search for a ".git" folder stops after this many entries and then counts as
        // finding none, so that one huge folder cannot hold the event loop for long.
        int gitSearchEntryLimit = 50000;
    };

    explicit WorkspaceAgentProjects(Options options, QObject *parent = nullptr);

    // The overview list. A configuration it cannot read is logged and the local list given.
    QCoro::Task<QList<WorkspaceAgentOverviewProject>> loadOverviewProjects();
    QCoro::Task<platform::OrderedJson> loadOverviewProjectsJson();
    QCoro::Task<Response> startProject(QString slug, Request request);
    QCoro::Task<Response> stopProject(QString slug, Request request);

    QCoro::Task<QStringList> missingDependencyLabelsForProject(std::optional<core::WorkspaceProject> project);
    bool projectNeedsClone(const core::WorkspaceProject &project) const;
    QCoro::Task<AgentCloneOutcome> cloneProjectForAgent(core::WorkspaceProject project);
    static QCoro::Task<AgentCloneOutcome> waitForInstallSession(tooling::ToolInstallSession session);

    // Pure rules, open for tests. The configuration readers raise core::JsonTypeError for a
    // value of the wrong type.
    static std::optional<platform::OrderedJson>
    projectEntryFromConfig(const std::optional<platform::OrderedJson> &config, const std::optional<QString> &projectId,
                           const QString &slug);
    std::optional<core::WorkspaceProject>
    synthesizeLocalProjectFromConfig(const std::optional<platform::OrderedJson> &config,
                                     const std::optional<platform::OrderedJson> &entry,
                                     const std::optional<QString> &projectId, const QString &slug) const;
    static QString expandWorkspaceRoot(const QString &value, const QString &home);
    static QString defaultHomeDirectory();
    static bool containsGitRepository(const QString &folder, int entryLimit);

private:
    std::optional<core::WorkspaceProject> localProjectForRequest(const QString &projectId, const QString &slug) const;
    QList<WorkspaceAgentOverviewProject> localOverview(bool imageAvailable) const;
    QList<WorkspaceAgentOverviewProject> configuredOverview(const platform::OrderedJson &config,
                                                            bool imageAvailable) const;
    QStringList missingLabels(bool imageAvailable, const std::optional<core::WorkspaceProject> &project) const;
    QCoro::Task<Response> start(QString slug, Request request);
    QString homeDirectory() const;

    Options m_options;
};

} // namespace remote
