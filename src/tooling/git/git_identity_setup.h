#pragma once

#include "core/models/workspace_models.h"
#include "tooling/git/git_options.h"
#include "tooling/git/git_workspace_config.h"
#include "tooling/git/gitlab_access.h"
#include "tooling/progress/tool_install_session.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tooling {

// Setting Git up for the signed-in developer as one long, cancellable operation, its automatic
// start after a tool check, and Git's tool status.
class GitIdentitySetup
{
public:
    GitIdentitySetup(const GitOptions &options, ExecutableResolver &resolve, GitWorkspaceConfig &config,
                     GitlabAccess &gitlab);

    // Starts at once. A cancel lets the steps under way run to their end (they still write the
    // configuration), but no success or failure follows the cancelled event.
    ToolInstallSession configureGitIdentitySession(QString email, QString credentialUserName, QString name);
    // The given list unless Git is installed, needs attention and the set-up succeeds; then the
    // list with Git's new status in place, stored as the tool status cache.
    QCoro::Task<QList<core::DeveloperToolStatus>> autoConfigureGitIfNeeded(QString email, QString credentialUserName,
                                                                           QString name,
                                                                           QList<core::DeveloperToolStatus> statuses);
    QCoro::Task<core::DeveloperWorkspaceSnapshot> refreshGitToolStatus(core::DeveloperWorkspaceSnapshot snapshot,
                                                                       std::optional<core::GitIdentity> expected);

    // Git's tool status, measured against the identity the developer should commit with.
    QCoro::Task<core::DeveloperToolStatus> inspectGitTool(std::optional<core::GitIdentity> expected);
    static bool gitNeedsAttention(const core::GitIdentity &local, const std::optional<core::GitIdentity> &expected);

private:
    QCoro::Task<void> runIdentitySession(ToolInstallSessionProducer producer, QString email, QString credentialUserName,
                                         QString name);
    QCoro::Task<void> persist(QList<core::DeveloperToolStatus> statuses);

    const GitOptions &m_options;
    ExecutableResolver &m_resolve;
    GitWorkspaceConfig &m_config;
    GitlabAccess &m_gitlab;
};

} // namespace tooling
