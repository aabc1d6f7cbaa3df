/*
 * Clones or updates all repositories of a project in one detached coroutine that reports through a
 * session producer. It checks git and the token, loads the repository list, turns it into steps,
 * works through the repositories one after another and then sets up the cv CLI, the git hooks, the
 * configuration links and the editor extension. A shared Operation carries the project, the token
 * and the current git process, through which a cancel can end that process. Steps are replaced as
 * whole lists, while lines go out as running events and can mark a step by their wording.
 */
#include "tooling/clone/project_clone_session.h"

#include "core/http/backend_errors.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/settings/build_setting_readers.h"
#include "core/settings/settings_names.h"
#include "platform/app_error.h"
#include "platform/environment.h"
#include "tooling/clone/clone_texts.h"
#include "tooling/clone/configuration_links.h"
#include "tooling/clone/repository_layout.h"
#include "tooling/resolve/executable_resolver.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace tooling {

using core::DeveloperToolInstallState;
using Status = InstallProgressStepStatus;

namespace {

// The ids by which setStep() and stepStatus() find a step; the visible labels are separate texts.
const QString kLoadReposId = QStringLiteral("load-repos");
const QString kCvCliId = QStringLiteral("cv-cli");
const QString kConfigLinksId = QStringLiteral("config-links");
const QString kExtensionId = QStringLiteral("extension");
// Followed by the relative path, as in "repo:backend/api", which keeps repository steps apart from
// the fixed ids above.
const QString kRepoPrefix = QStringLiteral("repo:");
// The repository part's answer when no GitLab host is configured; no exit code of git.
constexpr int kConfigurationMissing = -100000;

// Changes a copy of the list and hands it back whole. An id without a step changes no status.
void setStep(const ToolInstallSessionProducer &producer, const QString &id, Status status)
{
    QList<InstallProgressStep> steps = producer.steps();
    for (InstallProgressStep &step : steps) {
        if (step.id == id)
            step.status = status;
    }
    producer.setSteps(steps);
}

Status stepStatus(const ToolInstallSessionProducer &producer, const QString &id)
{
    for (const InstallProgressStep &step : producer.steps()) {
        if (step.id == id)
            return step.status;
    }
    // An unknown id reads as pending, so a caller need not check first that the step exists.
    return Status::pending;
}

// A relative path that may stand below the project folder and can never be read as an option.
bool usableRelativePath(const QString &relativePath)
{
    if (!repository_layout::isUsableRelativePath(relativePath))
        return false;
    // Both separators are made one before splitting, so a part is checked wherever it stands:
    // "group\-x" is refused just as "-x" is.
    QString path = relativePath;
    path.replace(u'\\', u'/');
    for (const QString &part : path.split(u'/')) {
        if (part.startsWith(u'-'))
            return false;
    }
    return true;
}

// Two relative paths that name one folder give one key: Windows compares names without regard
// to case, and either separator may stand between the parts.
QString folderKey(const QString &relativePath)
{
    // "Backend\Api" and "backend/api" both give "backend/api". The key serves comparison only and
    // is not used as a path.
    QString key = relativePath;
    key.replace(u'\\', u'/');
    return key.toCaseFolded();
}

QString parentFolderOf(const QString &path)
{
    // Cuts at the last separator of either kind: "backend/api" gives "backend". A plain "api"
    // gives ".", the project folder itself.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return cut < 0 ? QStringLiteral(".") : path.left(cut);
}

// Puts either a payload or a failure text into the outcome. The id is taken by value so that it
// lives in the coroutine's frame; the session is not owned and has to stay alive until the request
// has ended.
QCoro::Task<CloneListOutcome> loadFromSession(core::AuthSessionService *session, QString projectId)
{
    CloneListOutcome outcome;
    if (!session) {
        outcome.failureMessage = clone_texts::repositoryListFailedPrefix + clone_texts::noCloneListSource;
        co_return outcome;
    }
    // The session reports failures as exceptions; this is where they become the clone
    // session's texts.
    try {
        QCoro::Task<core::ProjectCloneRepositoriesPayload> request = session->fetchProjectCloneRepositories(projectId);
        core::ProjectCloneRepositoriesPayload payload = co_await std::move(request);
        outcome.payload = std::move(payload);
    } catch (const core::BackendRequestException &error) {
        // A backend error brings a complete text and goes out without the prefix that other errors
        // get.
        outcome.failureMessage = error.message();
    } catch (...) {
        outcome.failureMessage =
            clone_texts::repositoryListFailedPrefix + platform::errorText(std::current_exception());
    }
    co_return outcome;
}

// A missing setting gives no origin rather than an exception. The run turns that into an empty
// host, which cloneRepositories() answers with kConfigurationMissing.
std::optional<QString> webOriginFromBuildSettings()
{
    std::optional<QString> origin;
    try {
        const QString apiBaseUrl = core::requireEnvUrl(core::settings_names::gitApiBaseUrl);
        origin = core::GitlabPublicConfig::fromApiBaseUrl(apiBaseUrl).webOrigin;
    } catch (const platform::AppError &) {
        // Not configured: the repository part reports it.
    }
    return origin;
}

} // namespace

std::function<QCoro::Task<CloneListOutcome>(QString projectId)> cloneListFrom(core::AuthSessionService *session)
{
    // Captures the bare pointer, so the session has to outlive the returned function and the loads
    // started through it.
    return [session](QString projectId) { return loadFromSession(session, std::move(projectId)); };
}

QStringList gitCredentialOptions()
{
    // Git runs "!" helpers through its shell with the action ("get", "store", "erase") as
    // the argument; only "get" is answered. Git hands these options on to every git it starts,
    // also in a submodule whose remote is another server, so the helper reads the request and
    // answers the GitLab host alone: over https, or over http when that host is this computer
    // itself. The helper text is constant: token and host are read from the child's environment
    // when it runs.
    const QString token = QLatin1String(kGitTokenVariable);
    const QString host = QLatin1String(kGitHostVariable);
    // The function reads "key=value" lines up to an empty line and keeps protocol and host. For
    // https and the configured host it prints a user name and the token; for "localhost:8080" over
    // http it does so too if that is the configured host. In the other cases it prints nothing,
    // and git has no credential from it.
    const QString helper = QStringLiteral("!f() { test \"$1\" = get || return 0; p=; h=; "
                                          "while IFS= read -r l && test -n \"$l\"; do case \"$l\" in "
                                          "protocol=*) p=${l#protocol=} ;; host=*) h=${l#host=} ;; esac; done; "
                                          "test -n \"$h\" && test \"$h\" = \"$") +
        host +
        QStringLiteral("\" || return 0; case \"$p\" in https) ;; http) case \"$h\" in "
                       "127.0.0.1|127.0.0.1:*|localhost|localhost:*|\"[::1]\"|\"[::1]\":*) ;; "
                       "*) return 0 ;; esac ;; *) return 0 ;; esac; echo username=oauth2; "
                       "printf 'password=%s\\n' \"$") +
        token + QStringLiteral("\"; }; f");
    // An empty helper value makes git forget the helpers configured so far. It has to come first:
    // the helper after it is then the only one asked, and no configured store is handed the token
    // to keep.
    return {QStringLiteral("-c"), QStringLiteral("credential.helper="), QStringLiteral("-c"),
            QStringLiteral("credential.helper=") + helper};
}

QString gitlabCredentialHost(const QUrl &webOrigin)
{
    // As Git names the host of an address: an IPv6 literal in brackets, an explicit port kept.
    QString host = webOrigin.host();
    // An empty or unparsable address has no host. The empty result is the sign for a missing
    // configuration.
    if (host.isEmpty())
        return host;
    // QUrl gives an IPv6 host without brackets, and no other host contains a colon: "::1" becomes
    // "[::1]", and with port 8443 "[::1]:8443".
    if (host.contains(u':'))
        host = u'[' + host + u']';
    // The port is -1 when the address names none.
    if (webOrigin.port() >= 0)
        host += u':' + QString::number(webOrigin.port());
    return host;
}

// The state of one run. The coroutines share ownership of it, while the cancel hook holds it
// weakly.
struct ProjectCloneService::Operation
{
    core::WorkspaceProject project;
    // Stored trimmed; an empty token ends the run before the repository list is loaded.
    QString token;
    QList<core::ProjectCloneRepository> repositories;
    // Runs parallel to repositories: the same index belongs to the same repository, so both have
    // to grow together.
    QStringList relativePaths;
    // The GitLab host as Git names it in a credential request; the only one given the token.
    QString gitlabHost;
    // The git process being waited for, so that a cancel can end it.
    std::shared_ptr<StepProcess> running;
};

namespace {

// Sets the two variables that the helper from gitCredentialOptions() reads. Options and
// environment belong to the same process; without the host variable the helper stays silent.
void addCredentialEnvironment(platform::ProcessRequest &request, const QString &token, const QString &gitlabHost)
{
    request.environment.insert(QLatin1String(kGitTokenVariable), token);
    request.environment.insert(QLatin1String(kGitHostVariable), gitlabHost);
}

// A line of the repository part: marks the step of the first repository (in list order) that
// the line names, then goes out as a running event.
void handleCloneLine(const ToolInstallSessionProducer &producer, const QStringList &relativePaths,
                     const QString &rawLine)
{
    const QString line = rawLine.trimmed();
    if (producer.isCancelled() || line.isEmpty())
        return;
    for (const QString &relativePath : relativePaths) {
        if (!line.contains(relativePath))
            continue;
        const QString id = kRepoPrefix + relativePath;
        // The wording decides the status. A line that matches none of the cases, such as a plain
        // error text of git, leaves the step as it is.
        if (line.startsWith(QStringLiteral("Übersprungen")))
            setStep(producer, id, Status::skipped);
        else if (line.contains(QStringLiteral("fehlgeschlagen")))
            setStep(producer, id, Status::failed);
        else if (line.startsWith(clone_texts::cloning) || line.startsWith(clone_texts::updating))
            setStep(producer, id, Status::running);
        break;
    }
    // Sent whether or not the line named a repository.
    producer.running(line);
}

} // namespace

ProjectCloneService::ProjectCloneService(const ToolingContext &context, ExecutableResolver &resolve,
                                         ProjectCloneOptions options)
    : m_context(context)
    , m_resolve(resolve)
    , m_options(std::move(options))
{
}

std::shared_ptr<StepProcessLauncher> ProjectCloneService::launcher() const
{
    // A launcher from the options wins over the one for the context's process runner.
    return m_options.launcher ? m_options.launcher : StepProcessLauncher::forRunner(m_context.processRunner);
}

ToolInstallSession ProjectCloneService::cloneProjectGroup(core::WorkspaceProject project, QString token)
{
    const auto producer = ToolInstallSessionProducer::cancellable(clone_texts::cloneCancelled);
    auto operation = std::make_shared<Operation>();
    operation->project = std::move(project);
    operation->token = token.trimmed();
    const auto kill = m_options.killProcessTree;
    // The weak pointer keeps the hook from holding the operation, and with it the token, after the
    // run. Between two git processes there is nothing to end; the run then notices the cancel at
    // its next check.
    producer.setCancelHook([weak = std::weak_ptr<Operation>(operation), kill] {
        const auto op = weak.lock();
        if (!op || !op->running)
            return;
        if (kill)
            kill(op->running);
        else
            op->running->kill();
    });
    // Taken before run() is called, because a QCoro task starts at once and may report before its
    // first wait.
    const ToolInstallSession session = producer.session();
    producer.runDetached(run(producer, std::move(operation)));
    return session;
}

QCoro::Task<std::optional<QString>> ProjectCloneService::gitlabWebOrigin()
{
    // A given loader has the last word, even when it answers with no origin; the build settings
    // count only without one.
    if (m_options.loadGitlabWebOrigin) {
        QCoro::Task<std::optional<QString>> load = m_options.loadGitlabWebOrigin();
        std::optional<QString> origin = co_await std::move(load);
        co_return origin;
    }
    co_return webOriginFromBuildSettings();
}

// Takes both arguments by value, so the coroutine's frame keeps them alive while nobody waits for
// the task. A cancel is not thrown but looked up, so a new part that waits needs its own stopped()
// check before it goes on.
QCoro::Task<void> ProjectCloneService::run(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation)
{
    // After a cancel the cancelled event was the last word; only the stream's end follows.
    const auto stopped = [&producer] {
        if (!producer.isCancelled())
            return false;
        producer.close();
        return true;
    };

    const QString gitId = QStringLiteral("git");
    // Git is asked for before the token is looked at, so a computer that lacks both hears about
    // git first.
    QCoro::Task<bool> probe = m_resolve.commandExists(gitId);
    const bool gitExists = co_await std::move(probe);
    if (stopped())
        co_return;
    if (!gitExists) {
        producer.finish(DeveloperToolInstallState::failure, clone_texts::gitRequired);
        co_return;
    }
    if (operation->token.isEmpty()) {
        producer.finish(DeveloperToolInstallState::failure, clone_texts::noGitToken);
        co_return;
    }

    // The repositories are still unknown, so the list holds a single step for now and is replaced
    // once they are loaded.
    QList<InstallProgressStep> loading;
    loading.append(InstallProgressStep{kLoadReposId, clone_texts::stepLoadRepos, Status::running});
    producer.setSteps(loading);
    producer.running(clone_texts::loadingRepositoryList);

    CloneListOutcome list;
    if (m_options.loadCloneRepositories) {
        QCoro::Task<CloneListOutcome> load = m_options.loadCloneRepositories(operation->project.id);
        CloneListOutcome loaded = co_await std::move(load);
        list = std::move(loaded);
    } else {
        // Leaves the outcome without a payload, so a missing loader takes the same way out as a
        // failed load.
        list.failureMessage = clone_texts::repositoryListFailedPrefix + clone_texts::noCloneListSource;
    }
    if (stopped())
        co_return;
    if (!list.payload) {
        setStep(producer, kLoadReposId, Status::failed);
        producer.finish(DeveloperToolInstallState::failure, list.failureMessage);
        co_return;
    }
    if (list.payload->repositories.isEmpty()) {
        setStep(producer, kLoadReposId, Status::failed);
        producer.finish(DeveloperToolInstallState::failure, clone_texts::noRepositories);
        co_return;
    }

    QList<InstallProgressStep> steps;
    steps.append(InstallProgressStep{kLoadReposId, clone_texts::stepLoadRepos, Status::done});
    QSet<QString> stepFolders;
    for (const core::ProjectCloneRepository &repository : list.payload->repositories) {
        // Nameless repositories drop out here, so they get no step and are not part of the number
        // shown in the cloning line.
        if (repository.name.isEmpty())
            continue;
        const QString relativePath = repository_layout::localRepositoryRelativePath(repository);
        operation->repositories.append(repository);
        operation->relativePaths.append(relativePath);
        // A second repository for a folder already named is skipped; it has no step of its own,
        // which could only ever show the first one's state.
        if (!stepFolders.contains(folderKey(relativePath))) {
            stepFolders.insert(folderKey(relativePath));
            steps.append(InstallProgressStep{kRepoPrefix + relativePath, relativePath, Status::pending});
        }
    }
    // The later parts are listed as pending from the start, so the listener sees the whole plan
    // before the first clone.
    steps.append(InstallProgressStep{kCvCliId, clone_texts::stepCvCli, Status::pending});
    steps.append(InstallProgressStep{kConfigLinksId, clone_texts::stepConfigLinks, Status::pending});
    steps.append(InstallProgressStep{kExtensionId, clone_texts::stepExtension, Status::pending});
    producer.setSteps(steps);

    QCoro::Task<std::optional<QString>> loadOrigin = gitlabWebOrigin();
    const std::optional<QString> webOrigin = co_await std::move(loadOrigin);
    const QString origin = webOrigin.value_or(QString());
    producer.running(clone_texts::cloningPrefix + QString::number(operation->repositories.size()) +
                     clone_texts::cloningMiddle + list.payload->gitlabGroupPath + clone_texts::cloningSuffix);
    const QString groupPath = repository_layout::resolveGitlabGroupPathForClone(
        list.payload->gitlabGroupPath, operation->project.organizationSlug, operation->project.slug);

    if (stopped())
        co_return;
    QCoro::Task<int> repositories = cloneRepositories(producer, operation, origin, groupPath);
    const int code = co_await std::move(repositories);
    // runGit() clears this as well when it returns normally. Here it ensures that a cancel during
    // the later parts finds no git process to end.
    operation->running.reset();
    if (stopped())
        co_return;
    if (code == kConfigurationMissing) {
        // The GitLab address is not configured: nothing could be cloned, and the session has no
        // outcome to report beyond the logged error.
        core::BvLogger::error(QStringLiteral("[DeveloperWorkspace] ") + clone_texts::webOriginMissing);
        producer.close();
        co_return;
    }

    // Settles the steps that the repository part left open. A running one takes the overall
    // result, and after a failure a pending one becomes skipped: with 127 for a missing git no
    // repository was started, so they end as skipped.
    for (const QString &relativePath : operation->relativePaths) {
        const QString id = kRepoPrefix + relativePath;
        const Status status = stepStatus(producer, id);
        if (status == Status::running)
            setStep(producer, id, code == 0 ? Status::done : Status::failed);
        else if (status == Status::pending && code != 0)
            setStep(producer, id, Status::skipped);
    }

    int result = code;
    // One failed repository is enough to leave out all later parts.
    if (code != 0) {
        setStep(producer, kCvCliId, Status::skipped);
        setStep(producer, kConfigLinksId, Status::skipped);
        setStep(producer, kExtensionId, Status::skipped);
    } else {
        setStep(producer, kCvCliId, Status::running);
        producer.running(clone_texts::installingCvCli);
        // Without an installer the CLI counts as present. A failed installation produces a line
        // for the user but does not change the session's result.
        bool cvCliInstalled = true;
        if (m_options.ensureCvCliInstalled) {
            // Holds the producer by value, so the callback stays usable for as long as the
            // installer keeps it.
            ProjectCloneOptions::LineCallback onMessage = [producer](const QString &message) {
                const QString text = message.trimmed();
                if (!text.isEmpty() && !producer.isCancelled())
                    producer.running(text);
            };
            ProjectCloneOptions::ShouldCancel shouldCancel = [producer] { return producer.isCancelled(); };
            QCoro::Task<bool> install = m_options.ensureCvCliInstalled(std::move(onMessage), std::move(shouldCancel));
            const bool installed = co_await std::move(install);
            cvCliInstalled = installed;
        }
        if (!cvCliInstalled && !producer.isCancelled())
            producer.running(clone_texts::cvCliNotInstalled);
        // The hooks are configured even when the CLI could not be installed.
        if (!producer.isCancelled() && m_options.ensureWorkspaceGitHooksConfigured) {
            QCoro::Task<void> hooks = m_options.ensureWorkspaceGitHooksConfigured();
            co_await std::move(hooks);
        }
        setStep(producer, kCvCliId, producer.isCancelled() ? Status::skipped : Status::done);

        setStep(producer, kConfigLinksId, Status::running);
        producer.running(clone_texts::linkingConfiguration);
        const int links = configuration_links::linkLocalConfigurationEntries(
            [producer](const QString &line) {
                const QString text = line.trimmed();
                if (!text.isEmpty() && !producer.isCancelled())
                    producer.running(text);
            },
            operation->project.localPath);
        setStep(producer, kConfigLinksId, links == 0 ? Status::done : Status::failed);
        // The repository part gave 0 on this path, so from here the linking decides: a failed link
        // skips the extension and makes the session end as a failure.
        result = links;
        if (stopped())
            co_return;

        if (result == 0) {
            setStep(producer, kExtensionId, Status::running);
            producer.running(clone_texts::installingExtension);
            if (m_options.installEditorExtension) {
                ProjectCloneOptions::LineCallback onProgress = [producer](const QString &line) {
                    if (!producer.isCancelled())
                        producer.running(line);
                };
                QCoro::Task<void> install = m_options.installEditorExtension(std::move(onProgress));
                co_await std::move(install);
            }
            if (stopped())
                co_return;
            // The installer's task carries no value, so its normal end counts as done.
            setStep(producer, kExtensionId, Status::done);
        } else {
            setStep(producer, kExtensionId, Status::skipped);
        }
    }

    if (result == 0)
        producer.finish(DeveloperToolInstallState::success, clone_texts::cloneSucceeded);
    else
        producer.finish(DeveloperToolInstallState::failure, clone_texts::cloneIncomplete);
    producer.close();
}

// Handles one repository at a time, since the operation has room for one running process. A
// failure does not stop the loop, and the last failing code is returned: 128, 0 and 1 in a row
// give 1. Other answers are 127 without git, 1 for a project folder that is not absolute, 130
// after a cancel and kConfigurationMissing without a host.
QCoro::Task<int> ProjectCloneService::cloneRepositories(ToolInstallSessionProducer producer,
                                                        std::shared_ptr<Operation> operation, QString webOrigin,
                                                        QString groupPath)
{
    // Captures references to this coroutine's parameters. They live in its frame and so stay valid
    // across the waits below.
    const auto log = [&producer, &operation](const QString &line) {
        handleCloneLine(producer, operation->relativePaths, line);
    };

    std::optional<QString> git;
    if (m_options.resolveGitExecutable) {
        QCoro::Task<std::optional<QString>> resolve = m_options.resolveGitExecutable();
        std::optional<QString> found = co_await std::move(resolve);
        git = std::move(found);
    } else {
        const QString gitId = QStringLiteral("git");
        QCoro::Task<std::optional<QString>> resolve = m_resolve.resolveExecutable(gitId);
        std::optional<QString> found = co_await std::move(resolve);
        git = std::move(found);
    }
    if (!git) {
        log(clone_texts::gitNotFound);
        co_return 127;
    }
    const QString gitProgram = *git;

    const QString projectFolder = operation->project.localPath;
    // A relative folder would depend on the process's current directory, so it is refused before
    // any folder is created.
    if (!QDir::isAbsolutePath(projectFolder)) {
        log(clone_texts::projectCloneFailedPrefix + clone_texts::projectFolderNotAbsolute + projectFolder);
        co_return 1;
    }
    QDir().mkpath(projectFolder);

    const QString host = gitlabCredentialHost(QUrl(webOrigin.trimmed()));
    if (host.isEmpty())
        co_return kConfigurationMissing;
    operation->gitlabHost = host;

    int result = 0;
    // The folders already used in this run, by folderKey(). The first repository in the list gets
    // the folder.
    QSet<QString> takenFolders;
    for (qsizetype index = 0; index < operation->repositories.size(); ++index) {
        if (producer.isCancelled())
            co_return 130;
        const core::ProjectCloneRepository repository = operation->repositories.at(index);
        if (repository.name.isEmpty())
            continue;
        const QString gitlabPath = repository.gitlabRepositoryPath(groupPath);
        const QString relativePath = operation->relativePaths.at(index);
        const QString stepId = kRepoPrefix + relativePath;
        if (!usableRelativePath(relativePath)) {
            // A name from the backend that would lead out of the project folder or read as an
            // option is never used as a path.
            setStep(producer, stepId, Status::skipped);
            if (!producer.isCancelled())
                producer.running(clone_texts::skippedUnsafeName + repository.name);
            continue;
        }
        if (takenFolders.contains(folderKey(relativePath))) {
            // Updating the first one's clone from another repository would leave that folder
            // pointing elsewhere, and the developer's pushes from it would go there. The line
            // bypasses the step marking: the step belongs to the first repository.
            if (!producer.isCancelled())
                producer.running(clone_texts::skippedFolderTaken + gitlabPath + QStringLiteral(" -> ") + relativePath);
            continue;
        }
        takenFolders.insert(folderKey(relativePath));
        const QString folder = platform::joinPath(projectFolder, relativePath);
        // The address holds no token, so none gets into the clone's configuration; git receives it
        // from the credential helper.
        const QString address = QStringLiteral("https://") + host + u'/' + gitlabPath + QStringLiteral(".git");

        setStep(producer, stepId, Status::running);
        // A ".git" folder marks an existing clone, which is updated in place. Anything else goes
        // to "git clone", which refuses a target folder that is not empty.
        if (QFileInfo(platform::joinPath(folder, QStringLiteral(".git"))).isDir()) {
            QCoro::Task<bool> status = hasLocalChanges(operation, gitProgram, folder);
            const bool changed = co_await std::move(status);
            // Uncommitted work is left as it is. The skip does not touch the result, so the
            // session can still succeed.
            if (changed) {
                log(clone_texts::skippedLocalChanges + relativePath);
                setStep(producer, stepId, Status::skipped);
                continue;
            }
            log(clone_texts::updating + relativePath);
            QCoro::Task<int> sync = syncExistingRepository(producer, operation, gitProgram, folder, address);
            const int code = co_await std::move(sync);
            // Asked before the code is looked at, because a git process ended by the cancel would
            // otherwise be reported as a failed update.
            if (producer.isCancelled())
                co_return 130;
            if (code != 0) {
                log(clone_texts::updateFailed + relativePath);
                setStep(producer, stepId, Status::failed);
                result = code;
            } else {
                setStep(producer, stepId, Status::done);
            }
            continue;
        }

        QCoro::Task<int> clone = cloneOneRepository(producer, operation, gitProgram, address, relativePath, gitlabPath);
        const int code = co_await std::move(clone);
        if (producer.isCancelled())
            co_return 130;
        // The reason has already been logged by cloneOneRepository(), so only the step is left to
        // set.
        if (code != 0) {
            setStep(producer, stepId, Status::failed);
            result = code;
        } else {
            setStep(producer, stepId, Status::done);
        }
    }
    co_return result;
}

QCoro::Task<int> ProjectCloneService::cloneOneRepository(ToolInstallSessionProducer producer,
                                                         std::shared_ptr<Operation> operation, QString git,
                                                         QString address, QString relativePath, QString gitlabPath)
{
    const QString projectFolder = operation->project.localPath;
    // Makes the folders above the clone, "backend" for "backend/api"; git creates the last one
    // itself.
    QDir(projectFolder).mkpath(parentFolderOf(relativePath));
    handleCloneLine(producer, operation->relativePaths,
                    clone_texts::cloning + gitlabPath + QStringLiteral(" -> ") + relativePath);

    platform::ProcessRequest request;
    request.program = git;
    // Options of git itself have to stand before the subcommand, so they open the list.
    request.arguments = gitCredentialOptions();
    // "--" ends the options: neither the address nor the folder can be read as one.
    request.arguments << QStringLiteral("clone") << QStringLiteral("-b") << QStringLiteral("main")
                      << QStringLiteral("--") << address << relativePath;
    // Git resolves the relative target folder against this directory.
    request.workingDirectory = projectFolder;
    addCredentialEnvironment(request, operation->token, operation->gitlabHost);
    // Keeps git from asking on a terminal: a missing credential makes the command fail instead of
    // waiting for input.
    request.environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    QCoro::Task<platform::ProcessResult> run = runGit(operation, std::move(request));
    const platform::ProcessResult result = co_await std::move(run);
    if (producer.isCancelled())
        co_return 130;
    // A process that did not finish must not pass as a success: unfinished with 0 becomes 1,
    // unfinished with another code keeps it, and finished with 128 gives 128.
    const int code = result.finished() ? result.exitCode : (result.exitCode == 0 ? 1 : result.exitCode);
    if (code != 0) {
        const QString text = QString::fromUtf8(result.standardError).trimmed();
        // Prefers git's own message and falls back to a general line that names the path.
        handleCloneLine(producer, operation->relativePaths,
                        text.isEmpty() ? clone_texts::cloneFailed + relativePath : text);
    }
    co_return code;
}

QCoro::Task<int> ProjectCloneService::syncExistingRepository(ToolInstallSessionProducer producer,
                                                             std::shared_ptr<Operation> operation, QString git,
                                                             QString folder, QString address)
{
    // Built outside any braced initialiser: GCC 12 destroys the temporaries of one inside a
    // coroutine twice.
    QList<QStringList> commands;
    // Parallel to commands: true for those that contact the server and therefore get the
    // credential options.
    QList<bool> talksToGitlab;
    QStringList setUrl;
    // Comes first so that the fetch and the pull use the current address, even when the clone was
    // made from another one.
    setUrl << QStringLiteral("remote") << QStringLiteral("set-url") << QStringLiteral("origin") << address;
    commands.append(setUrl);
    talksToGitlab.append(false);
    QStringList fetch;
    fetch << QStringLiteral("fetch") << QStringLiteral("origin");
    commands.append(fetch);
    talksToGitlab.append(true);
    QStringList checkout;
    // The pull merges into whatever branch is checked out, so main has to be the current one by
    // then.
    checkout << QStringLiteral("checkout") << QStringLiteral("main");
    commands.append(checkout);
    talksToGitlab.append(false);
    QStringList pull;
    // When the local main has commits of its own and has diverged, the pull fails instead of
    // creating a merge commit.
    pull << QStringLiteral("pull") << QStringLiteral("--ff-only") << QStringLiteral("origin") << QStringLiteral("main");
    commands.append(pull);
    talksToGitlab.append(true);
    for (qsizetype index = 0; index < commands.size(); ++index) {
        QCoro::Task<int> step =
            runGitInRepository(producer, operation, git, folder, commands.at(index), talksToGitlab.at(index));
        const int code = co_await std::move(step);
        // The commands build on each other, so the first failure ends the row: after a failed
        // fetch nothing is checked out.
        if (code != 0)
            co_return code;
    }
    co_return 0;
}
QCoro::Task<int> ProjectCloneService::runGitInRepository(ToolInstallSessionProducer producer,
                                                         std::shared_ptr<Operation> operation, QString git,
                                                         QString folder, QStringList arguments, bool withCredentials)
{
    // Asked before each command, so a cancel between two of them starts no further process.
    if (producer.isCancelled())
        co_return 130;
    platform::ProcessRequest request;
    request.program = git;
    // "-C" makes git work in the clone without changing the process's directory. Like the
    // credential options it belongs before the subcommand, which is appended last.
    request.arguments << QStringLiteral("-C") << folder;
    // The purely local commands run without the token in their environment.
    if (withCredentials) {
        request.arguments << gitCredentialOptions();
        addCredentialEnvironment(request, operation->token, operation->gitlabHost);
    }
    request.arguments << arguments;
    request.environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    QCoro::Task<platform::ProcessResult> run = runGit(operation, std::move(request));
    const platform::ProcessResult result = co_await std::move(run);
    const int code = result.finished() ? result.exitCode : (result.exitCode == 0 ? 1 : result.exitCode);
    if (code != 0) {
        const QString text = QString::fromUtf8(result.standardError).trimmed();
        // A failure without a message logs nothing here; cloneRepositories() adds a line of its
        // own for every failed update.
        if (!text.isEmpty())
            handleCloneLine(producer, operation->relativePaths, text);
    }
    co_return code;
}

QCoro::Task<bool> ProjectCloneService::hasLocalChanges(std::shared_ptr<Operation> operation, QString git,
                                                       QString folder)
{
    // Asks about tracked files only, so new files that git does not know do not hold up an update.
    // The output has one line per change, such as " M src/a.cpp", and is empty for an unchanged
    // clone.
    platform::ProcessRequest request;
    request.program = git;
    request.arguments << QStringLiteral("-C") << folder << QStringLiteral("status") << QStringLiteral("--porcelain")
                      << QStringLiteral("--untracked-files=no");
    request.environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    QCoro::Task<platform::ProcessResult> run = runGit(operation, std::move(request));
    const platform::ProcessResult result = co_await std::move(run);
    // When the state cannot be found out the clone counts as changed, so it is skipped rather than
    // updated.
    if (!result.succeeded())
        co_return true;
    co_return !ExecutableResolver::decodeProcessOutput(result.standardOutput).trimmed().isEmpty();
}

// The clone, update and status commands all run through here, which keeps operation->running in
// line with the process being waited for.
QCoro::Task<platform::ProcessResult> ProjectCloneService::runGit(std::shared_ptr<Operation> operation,
                                                                 platform::ProcessRequest request)
{
    const std::shared_ptr<StepProcessLauncher> runner = launcher();
    // Stores the process as soon as the launcher reports it; from then on the cancel hook can
    // reach it.
    StepProcessCallback onStarted = [operation](std::shared_ptr<StepProcess> process) {
        operation->running = std::move(process);
    };
    QCoro::Task<platform::ProcessResult> running = runner->run(std::move(request), std::move(onStarted));
    platform::ProcessResult result = co_await std::move(running);
    // Cleared once the result is there, so a later cancel does not address a process that has
    // ended.
    operation->running.reset();
    co_return result;
}

} // namespace tooling
