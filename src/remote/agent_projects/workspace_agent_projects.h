#pragma once

#include "core/models/workspace_models.h"
#include "platform/http/http_message.h"
#include "platform/ordered_json.h"
#include "remote/agent/agent_ports.h"
#include "remote/agent_projects/agent_projects_ports.h"
#include "remote/agent_projects/workspace_agent_overview_project.h"
#include "remote/code_server/code_server_instance.h"
#include "tooling/progress/tool_install_session.h"

#include <QCoroTask>
#include <QObject>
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
class WorkspaceAgentProjects : public QObject, public AgentProjectsPort
{
    Q_OBJECT
public:
    using Response = platform::http::Response;
    using Request = platform::http::Request;

    struct Options
    {
        // Without it there are no instances, the code-server image counts as missing, and a
        // start or stop that gets as far as the controller answers 500.
        ProjectsControllerPort *controller = nullptr;
        // The workspace configuration (none in local mode) and the status report after a start
        // or stop.
        AgentReportsPort *reports = nullptr;
        // Without it there are no local projects, and only the code-server image is checked.
        ProjectsWorkspacePort *workspace = nullptr;
        // Without it there is no Git token to clone with.
        ProjectsClonePort *clone = nullptr;
        // Without it the agent is not signed in.
        ProjectsSessionPort *session = nullptr;

        // The home folder rule (HOME, USERPROFILE, the current folder) when empty.
        QString homeDirectory;
        // The search for a ".git" folder stops after this many entries and then counts as
        // finding none, so that one huge folder cannot hold the event loop for long.
        int gitSearchEntryLimit = 50000;
    };

    explicit WorkspaceAgentProjects(Options options, QObject *parent = nullptr);

    // The overview list. A configuration it cannot read is logged and the local list given.
    QCoro::Task<QList<WorkspaceAgentOverviewProject>> loadOverviewProjects();
    QCoro::Task<platform::OrderedJson> loadOverviewProjectsJson() override;
    QCoro::Task<Response> startProject(QString slug, Request request) override;
    QCoro::Task<Response> stopProject(QString slug, Request request) override;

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
