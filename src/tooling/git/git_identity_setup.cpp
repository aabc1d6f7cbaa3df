/*
 * Writes the developer's Git identity, credential helper, hooks and token into the app's own Git
 * configuration file, and reports how Git stands on this computer. The set-up runs as a detached
 * coroutine that feeds a progress session; a caller can hand that session on or await its outcome.
 * The automatic path starts the same session after a tool check, then inspects Git again and
 * stores the changed list. Inspection and set-up share one set of collaborators, and the identity
 * just written is what the new status is measured against.
 */
#include "tooling/git/git_identity_setup.h"

#include "core/http/backend_errors.h"
#include "platform/app_error.h"
#include "tooling/catalog/tool_check.h"
#include "tooling/git/git_config_files.h"
#include "tooling/git/git_names.h"
#include "tooling/git/git_texts.h"

namespace tooling {

// Only references are kept, so the options and the three collaborators must outlive this object
// and any set-up still running.
GitIdentitySetup::GitIdentitySetup(const GitOptions &options, ExecutableResolver &resolve, GitWorkspaceConfig &config,
                                   GitlabAccess &gitlab)
    : m_options(options)
    , m_resolve(resolve)
    , m_config(config)
    , m_gitlab(gitlab)
{
}

ToolInstallSession GitIdentitySetup::configureGitIdentitySession(QString email, QString credentialUserName,
                                                                 QString name)
{
    const ToolInstallSessionProducer producer =
        ToolInstallSessionProducer::cancellable(git_texts::configurationCancelled);
    const ToolInstallSession session = producer.session();
    // The coroutine takes its arguments by value and so owns its copies after this function
    // returns; this object is not copied and must stay alive until the run ends.
    producer.runDetached(runIdentitySession(producer, email, credentialUserName, name));
    return session;
}

// Each way out must call finish and then close. The early exits do both themselves, because
// co_return skips the close at the bottom. Nothing is rolled back: settings written before a
// failure stay in the file.
QCoro::Task<void> GitIdentitySetup::runIdentitySession(ToolInstallSessionProducer producer, QString email,
                                                       QString credentialUserName, QString name)
{
    using State = core::DeveloperToolInstallState;
    try {
        const std::optional<QString> gitPath = co_await m_config.resolveGitExecutable();
        if (!gitPath) {
            producer.finish(State::failure, git_texts::gitNotFound);
            producer.close();
            co_return;
        }
        const QString git = *gitPath;
        const QString configPath = git_files::corvaneGitConfigPath();

        producer.running(git_texts::stepCreateFolder);
        // The folder has to exist before the first write to the configuration file inside it.
        m_config.ensureCorvaneGitConfigDirectory();

        producer.running(git_texts::stepUserName + name);
        co_await m_config.setGitConfigFileValue(git, configPath, git_names::userNameKey, name);

        producer.running(git_texts::stepUserEmail + email);
        co_await m_config.setGitConfigFileValue(git, configPath, git_names::userEmailKey, email);

        producer.running(git_texts::stepCredentialHelper);
        // The same helper text goes into the configuration and later to storeGitCredential, so the
        // token is stored through the helper that the configuration names.
        const QString helper = git_files::credentialHelperFor(git_files::corvaneGitCredentialsPath());
        co_await m_config.setGitConfigFileValue(git, configPath, git_names::credentialHelperKey, helper);

        const core::GitlabPublicConfig config = co_await m_gitlab.ensureGitlabPublicConfigLoaded();
        const QString host = git_files::hostOf(config.webOrigin);
        // An empty host only changes the step's text here; it ends the run further down, and only
        // if there are credentials to store.
        producer.running(host.isEmpty()
                             ? git_texts::stepPullRebase
                             : git_texts::stepPullRebaseForBefore + host + git_texts::stepPullRebaseForAfter);
        co_await m_config.configureCorvaneGitPullRebase(configPath, git);

        producer.running(git_texts::stepHooks);
        co_await m_config.configureCorvaneGitHooks(configPath, git);

        const QString userName = credentialUserName.trimmed();
        producer.running(git_texts::stepPrepareToken);

        QString token;
        // A backend refusal is shown with its own message. Other exceptions from these calls pass
        // through to the outer handler.
        try {
            const core::NativeAppGitTokenResult answer = co_await m_gitlab.ensureNativeAppGitToken();
            token = answer.token.value_or(QString()).trimmed();
            // The locally stored token is only a fallback: an answer with no token, or with blanks
            // only, trims to empty and leads here. If nothing is stored either, the token stays
            // empty and the credential step is skipped.
            if (token.isEmpty()) {
                const std::optional<QString> stored = co_await m_gitlab.loadLocalGitAccessToken();
                if (stored)
                    token = stored->trimmed();
            } else {
                producer.running(git_texts::stepTokenProvidedBefore + answer.patName + QStringLiteral(" (") +
                                 answer.action + QLatin1Char(')') + git_texts::stepTokenProvidedAfter);
            }
        } catch (const core::BackendRequestException &refused) {
            producer.finish(State::failure, refused.message());
            producer.close();
            co_return;
        }

        // Both parts are needed for a credential. Lacking one is no failure: the run skips this
        // step, goes on to the scope and can still end in success.
        if (!userName.isEmpty() && !token.isEmpty()) {
            const QString origin = git_files::originForKey(config.webOrigin);
            if (host.isEmpty()) {
                producer.finish(State::failure, git_texts::webOriginUnreadable);
                producer.close();
                co_return;
            }
            const QString key = git_files::credentialUserNameKey(origin);
            producer.running(git_texts::stepSetBefore + key + QLatin1Char('=') + userName);
            co_await m_config.setGitConfigFileValue(git, configPath, key, userName);

            producer.running(git_texts::stepStoreCredentials);
            co_await m_config.storeGitCredential(helper, git, host, token, userName);
        } else {
            producer.running(git_texts::stepSkipCredentials);
        }

        // Reached only once the settings above are written, so a run that failed earlier has not
        // touched the scope.
        producer.running(git_texts::stepScope);
        m_config.syncWorkspaceGitScope();

        // Old global entries go last, so a failure in an earlier step does not cost the developer
        // the identity that was there before.
        producer.running(git_texts::stepRemoveLegacy);
        const core::GitIdentity written{name, email};
        co_await m_config.removeLegacyGlobalGitIdentity(git, written, userName, config.webOrigin);

        producer.finish(State::success, git_texts::configurationDone);
    } catch (const std::exception &error) {
        producer.finish(State::failure, platform::errorText(error));
    }
    producer.close();
}

QCoro::Task<QList<core::DeveloperToolStatus>>
GitIdentitySetup::autoConfigureGitIfNeeded(QString email, QString credentialUserName, QString name,
                                           QList<core::DeveloperToolStatus> statuses)
{
    const auto git = std::find_if(statuses.cbegin(), statuses.cend(), [](const core::DeveloperToolStatus &status) {
        return status.executable == QLatin1String("git");
    });
    // A missing entry, a missing Git or a Git that needs nothing returns the list as it came,
    // without starting a session or storing anything.
    if (git == statuses.cend() || !git->installed || !git->needsAttention)
        co_return statuses;
    const QString trimmedName = name.trimmed();
    const QString trimmedEmail = email.trimmed();
    if (trimmedName.isEmpty() || trimmedEmail.isEmpty())
        co_return statuses;

    const ToolInstallSession session = configureGitIdentitySession(trimmedEmail, credentialUserName, trimmedName);
    const ToolInstallProgressStream::EventHandler noListener;
    // The empty handler means no progress is listened to; only the final state counts, and
    // anything but success leaves the old statuses in place.
    const ToolInstallOutcome outcome = co_await session.outcome(noListener);
    if (outcome.state() != core::DeveloperToolInstallState::success)
        co_return statuses;

    // A named argument: g++ 12 destroys a temporary converted into the awaited call's parameter
    // twice, which released the trimmed name's text while the inspection still used it.
    const std::optional<core::GitIdentity> expected = core::GitIdentity{trimmedName, trimmedEmail};
    const core::DeveloperToolStatus fresh = co_await inspectGitTool(expected);
    QList<core::DeveloperToolStatus> updated = statuses;
    // Replaces each entry for Git and keeps the list's order.
    for (core::DeveloperToolStatus &status : updated) {
        if (status.executable == QLatin1String("git"))
            status = fresh;
    }
    co_await persist(updated);
    co_return updated;
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
GitIdentitySetup::refreshGitToolStatus(core::DeveloperWorkspaceSnapshot snapshot,
                                       std::optional<core::GitIdentity> expected)
{
    const core::DeveloperToolStatus fresh = co_await inspectGitTool(expected);
    snapshot.tools = withPatchedStatus(snapshot.tools, fresh);
    co_await persist(snapshot.tools);
    co_return snapshot;
}

QCoro::Task<void> GitIdentitySetup::persist(QList<core::DeveloperToolStatus> statuses)
{
    // Calling an empty std::function would throw, so without a store the statuses are simply not
    // kept.
    if (!m_options.persistToolStatuses)
        co_return;
    QCoro::Task<void> stored = m_options.persistToolStatuses(statuses);
    co_await std::move(stored);
}

// Names must match exactly after trimming, while emails ignore case: "Kim" against "kim" needs
// attention as a name, but the same difference in an email does not.
bool GitIdentitySetup::gitNeedsAttention(const core::GitIdentity &local,
                                         const std::optional<core::GitIdentity> &expected)
{
    if (!local.isConfigured())
        return true;
    // With no complete identity to compare against, any configured local one is good enough.
    if (!expected || !expected->isConfigured())
        return false;
    return local.name.trimmed() != expected->name.trimmed() ||
        local.email.trimmed().compare(expected->email.trimmed(), Qt::CaseInsensitive) != 0;
}

QCoro::Task<core::DeveloperToolStatus> GitIdentitySetup::inspectGitTool(std::optional<core::GitIdentity> expected)
{
    core::DeveloperToolStatus status;
    status.name = git_texts::toolName;
    status.executable = QStringLiteral("git");
    status.category = core::DeveloperToolCategory::system;
    status.required = true;
    status.installEnabled = true;
    status.installHint = git_texts::installHint;

    const bool hasGit = co_await m_resolve.commandExists(QStringLiteral("git"));
    bool hasBash = false;
    if (hasGit)
        hasBash = co_await m_config.isGitBashAvailable();
    // Git without Git Bash counts as not installed, and only the version label tells the two cases
    // apart. The automatic set-up therefore passes over it.
    if (!hasGit || !hasBash) {
        status.installed = false;
        status.versionLabel = hasGit ? git_texts::gitBashMissing : git_texts::notInstalled;
        status.installLabel = git_texts::installLabel;
        status.infoText = git_texts::infoNotInstalled;
        co_return status;
    }

    const std::optional<QString> gitPath = co_await m_resolve.resolveExecutable(QStringLiteral("git"));
    status.executablePath = gitPath;
    QStringList versionArguments;
    versionArguments << QStringLiteral("--version");
    const std::optional<QString> output = co_await m_resolve.runCommand(QStringLiteral("git"), versionArguments);
    // Only the first line is used: "a\nb" gives "a". No output or a blank first line falls back to
    // a general label.
    QString version = output ? output->split(QLatin1Char('\n')).value(0).trimmed() : QString();
    if (version.isEmpty())
        version = git_texts::versionInstalled;
    const core::GitIdentity local = co_await m_config.loadGitIdentity();
    const QString identityText = local.isConfigured()
        ? local.name + QStringLiteral(" <") + local.email + QLatin1Char('>')
        : git_texts::identityMissing;
    status.versionLabel = version + QStringLiteral(" · ") + identityText;
    status.needsAttention = gitNeedsAttention(local, expected);
    status.installed = true;
    status.installLabel = git_texts::configureLabel;
    status.infoText = git_texts::infoInstalled;
    co_return status;
}

} // namespace tooling
