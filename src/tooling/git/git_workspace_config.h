#pragma once

#include "core/models/workspace_models.h"
#include "platform/process.h"
#include "tooling/common/tooling_context.h"
#include "tooling/git/git_options.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tooling {

// The developer's Git settings for the service's projects, kept apart from their own global
// ones: a configuration file, a credentials file and a pre-commit hook of the app's own, made
// to apply below the workspace folder by one marked include block in the user's ".gitconfig".
// Also where Git and Git Bash are found.
class GitWorkspaceConfig
{
public:
    GitWorkspaceConfig(const ToolingContext &context, ExecutableResolver &resolve, const GitOptions &options,
                       std::function<QString()> workspaceRoot);

    QCoro::Task<std::optional<QString>> resolveGitExecutable();
    // Only the bash of Git for Windows counts, never another bash on the search path.
    QCoro::Task<std::optional<QString>> resolveGitBashExecutable();
    QCoro::Task<bool> isGitBashAvailable();

    QCoro::Task<core::GitIdentity> loadGitIdentity();
    // The value, empty when it is unset or Git fails.
    QCoro::Task<QString> getGitConfigFileValue(QString git, QString filePath, QString key);
    // Throws GitProcessError when Git refuses.
    QCoro::Task<void> setGitConfigFileValue(QString git, QString filePath, QString key, QString value);
    // Hands one credential to Git's credential interface with only `helper` active. The password
    // goes on standard input only. Throws GitProcessError when Git refuses.
    QCoro::Task<void> storeGitCredential(QString helper, QString git, QString host, QString password, QString userName);

    void ensureCorvaneGitConfigDirectory();
    // Writes the hooks folder and the pre-commit hook anew.
    void ensureCorvaneGitHooks();
    QCoro::Task<void> configureCorvaneGitHooks(QString configFilePath, QString git);
    QCoro::Task<void> configureCorvaneGitPullRebase(QString configFilePath, QString git);
    // Puts the block for the current workspace folder into the user's ".gitconfig", leaving the
    // rest of it alone. Throws AppError when the file cannot be read or written.
    void syncWorkspaceGitScope();
    // Takes back what earlier versions of the app wrote into the global configuration: only the
    // values it set for this account (`identity`, `credentialUserName`) and a credential helper
    // that names its own credentials file; the developer's own settings stay.
    QCoro::Task<void> removeLegacyGlobalGitIdentity(QString git, core::GitIdentity identity, QString credentialUserName,
                                                    QString webOrigin);
    // Hook, "core.hooksPath" and scope block, when Git is present.
    QCoro::Task<void> ensureWorkspaceGitHooksConfigured();

    // Runs Git (no shell) with the topic's time-out.
    QCoro::Task<platform::ProcessResult> runGit(QString git, QStringList arguments,
                                                std::optional<QByteArray> standardInput = std::nullopt);

private:
    const ToolingContext &m_context;
    ExecutableResolver &m_resolve;
    const GitOptions &m_options;
    std::function<QString()> m_workspaceRoot;
};

} // namespace tooling
