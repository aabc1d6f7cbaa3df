#pragma once

#include "core/models/auth_models.h"
#include "core/models/workspace_models.h"
#include "platform/process.h"
#include "tooling/common/tooling_context.h"
#include "tooling/install/step_process.h"
#include "tooling/progress/tool_install_session.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class AuthSessionService;
}

namespace tooling {

class ExecutableResolver;

// The project's clone list, or the failure text the session reports instead.
struct CloneListOutcome
{
    std::optional<core::ProjectCloneRepositoriesPayload> payload;
    QString failureMessage;
};

// What the clone session needs from other topics. Every entry returns its errors as values;
// an unset entry is a designed default (see each).
struct ProjectCloneOptions
{
    using LineCallback = std::function<void(const QString &line)>;
    using ShouldCancel = std::function<bool()>;

    // The backend's clone list of a project. Unset: the list cannot be loaded.
    std::function<QCoro::Task<CloneListOutcome>(QString projectId)> loadCloneRepositories;
    // The GitLab web origin ("https://gitlab.example"); none or empty when it is not known.
    // Unset: the origin of the build-time GitLab API URL.
    std::function<QCoro::Task<std::optional<QString>>()> loadGitlabWebOrigin;
    // Git for the repository part. Unset: "git" as the resolver finds it.
    std::function<QCoro::Task<std::optional<QString>>()> resolveGitExecutable;
    // Installs the command-line client when it is missing; false when that failed.
    // Unset: nothing to install, counted as done.
    std::function<QCoro::Task<bool>(LineCallback onMessage, ShouldCancel shouldCancel)> ensureCvCliInstalled;
    // Unset: nothing to configure.
    std::function<QCoro::Task<void>()> ensureWorkspaceGitHooksConfigured;
    // Installs the editor extension into the editors found. Unset: nothing to install.
    std::function<QCoro::Task<void>(LineCallback onProgress)> installEditorExtension;
    // Ends the process tree of the git process being waited for. Unset: the process layer's
    // own tree kill.
    std::function<void(std::shared_ptr<StepProcess>)> killProcessTree;
    // Null: chosen for the context's runner.
    std::shared_ptr<StepProcessLauncher> launcher;
};

// The clone list from the session, its failures turned into the session's texts.
std::function<QCoro::Task<CloneListOutcome>(QString projectId)> cloneListFrom(core::AuthSessionService *session);

// The name of the variable through which a git child receives the GitLab token; the token is
// never on a command line, in an address or in a repository's configuration.
inline constexpr auto kGitTokenVariable = "CORVANE_GITLAB_TOKEN";

// The variable that names the GitLab host, as Git names it in a credential request ("host" with
// an explicit port), to which alone the token is given.
inline constexpr auto kGitHostVariable = "CORVANE_GITLAB_HOST";

// The git options that hand the token to one command through Git's credential interface: the
// configured helpers are reset, and an inline helper answers "oauth2" and the token from the
// child's own environment, for a request to the GitLab host only.
QStringList gitCredentialOptions();
// The host of the GitLab web origin as Git names it: an IPv6 literal in brackets, an explicit
// port kept. Empty when the origin has no host.
QString gitlabCredentialHost(const QUrl &webOrigin);

// Brings all repositories of a project onto this computer: clones what is missing, updates
// clean clones, sets up the command-line client, the configuration links and the editor
// extension, reported as one cancellable progress session. Lives as long as its owner, the
// developer workspace service.
class ProjectCloneService
{
public:
    ProjectCloneService(const ToolingContext &context, ExecutableResolver &resolve, ProjectCloneOptions options = {});

    void setOptions(ProjectCloneOptions options) { m_options = std::move(options); }
    const ProjectCloneOptions &options() const { return m_options; }

    ToolInstallSession cloneProjectGroup(core::WorkspaceProject project, QString token);

private:
    struct Operation;

    QCoro::Task<void> run(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation);
    QCoro::Task<int> cloneRepositories(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation,
                                       QString webOrigin, QString groupPath);
    QCoro::Task<int> cloneOneRepository(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation,
                                        QString git, QString address, QString relativePath, QString gitlabPath);
    QCoro::Task<int> syncExistingRepository(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation,
                                            QString git, QString folder, QString address);
    QCoro::Task<int> runGitInRepository(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation,
                                        QString git, QString folder, QStringList arguments, bool withCredentials);
    QCoro::Task<bool> hasLocalChanges(std::shared_ptr<Operation> operation, QString git, QString folder);
    QCoro::Task<platform::ProcessResult> runGit(std::shared_ptr<Operation> operation, platform::ProcessRequest request);
    QCoro::Task<std::optional<QString>> gitlabWebOrigin();
    std::shared_ptr<StepProcessLauncher> launcher() const;

    const ToolingContext &m_context;
    ExecutableResolver &m_resolve;
    ProjectCloneOptions m_options;
};

} // namespace tooling
