/*
 * Runs the flows behind one project, from opening and cloning it to showing its details and
 * passing its path or links on. The flows call services, dialogs and the window through tables of
 * callbacks, whose empty entries the constructor fills where it has a default. Opening runs in a
 * fixed order: clone if the folder is absent, check the tools, launch, mark as opened, restart the
 * snapshot. A flow can outlive this object while it waits, so it keeps a QPointer to it and tests
 * that before touching members again. The ids in m_cloning keep two clones of one project from
 * overlapping.
 */
#include "ui/projects/project_actions.h"

#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/settings/build_settings.h"
#include "core/settings/corvane_frontend_url.h"
#include "core/settings/settings_names.h"
#include "core/shell/native_platform_shell.h"
#include "platform/app_error.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/requirements/project_tool_requirements.h"
#include "ui/dev_setup/install_dialog/install_tool_dialog.h"
#include "ui/kit/logged_task.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/pictures/project_icons.h"
#include "ui/projects/project_membership_dialog.h"
#include "ui/projects/projects_texts.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace ui {

namespace {

// A tool the snapshot doesn't know counts as missing. A status that is not installed but has an
// update available counts as present, so installed = false with an update gives false here.
bool toolIsMissing(const core::DeveloperWorkspaceSnapshot &snapshot, const QString &toolId)
{
    const std::optional<core::DeveloperToolStatus> status = snapshot.toolByExecutable(toolId);
    return !status || (!status->installed && !status->hasUpdateAvailable());
}

} // namespace

// Callbacks supplied by the caller are kept and only empty ones are filled. The session is
// dereferenced at once, so it must not be null. Without a workspace its services stay empty: most
// flows test for that, but cloneProject calls resolveGitAccessTokenForOperations and
// cloneProjectGroup untested, so these two must then be supplied.
ProjectActions::ProjectActions(Options options, QObject *parent)
    : QObject(parent)
    , m_session(*options.session)
    , m_window(options.window)
    , m_services(std::move(options.services))
    , m_dialogs(std::move(options.dialogs))
    , m_host(std::move(options.host))
{
    // A local pointer lets the lambdas copy it; options itself ends with the constructor.
    tooling::DeveloperWorkspaceService *workspace = options.workspace;
    if (workspace) {
        if (!m_services.defaultProjectToolOption)
            m_services.defaultProjectToolOption = [workspace] { return workspace->defaultProjectToolOption(); };
        if (!m_services.gitlabWebOrigin)
            m_services.gitlabWebOrigin = [workspace] { return workspace->gitlabPublicConfig().webOrigin; };
        if (!m_services.launchToolForProject)
            m_services.launchToolForProject = [workspace](QString toolId, QString folder) {
                return workspace->launchToolForProject(std::move(toolId), std::move(folder));
            };
        if (!m_services.markProjectOpened)
            m_services.markProjectOpened = [workspace](QString id) { workspace->markProjectOpened(id); };
        if (!m_services.resolveGitAccessTokenForOperations)
            m_services.resolveGitAccessTokenForOperations = [workspace](QString userName) {
                return workspace->resolveGitAccessTokenForOperations(std::move(userName));
            };
        if (!m_services.cloneProjectGroup)
            m_services.cloneProjectGroup = [workspace](core::WorkspaceProject project, QString token) {
                return workspace->cloneProjectGroup(std::move(project), std::move(token));
            };
        if (!m_services.openPathInTerminal)
            m_services.openPathInTerminal = [workspace](QString folder) {
                return workspace->openPathInTerminal(std::move(folder));
            };
    }
    // This default needs no workspace, so it stands outside the block above. The shell is a local
    // of the coroutine and therefore lives until the awaited call is done.
    if (!m_services.openPathInFileManager)
        m_services.openPathInFileManager = [](QString folder) -> QCoro::Task<bool> {
            const core::NativePlatformShell shell;
            co_return co_await shell.openPathInFileManager(std::move(folder), false);
        };
    if (!m_dialogs.missingTools)
        m_dialogs.missingTools = [](MissingDevToolsDialogInputs inputs) {
            // The ui:: prefix selects the free function; without it the name would resolve to the
            // member function, which itself calls this callback.
            return ui::showMissingDevToolsDialog(std::move(inputs));
        };
    if (!m_dialogs.membership)
        m_dialogs.membership = [](QString name) { return showProjectMembershipDialog(std::move(name)); };
    if (!m_dialogs.installProgress)
        m_dialogs.installProgress = [](QString title, tooling::ToolInstallSession session) {
            return showInstallToolDialog(std::move(title), std::move(session));
        };
    if (!m_dialogs.details)
        m_dialogs.details = [](core::WorkspaceProject project, std::optional<QString> iconUrl,
                               QList<ProjectToolState> launchers, ProjectDetailsActions actions) {
            return showProjectDetailsDialog(std::move(project), std::move(iconUrl), std::move(launchers),
                                            std::move(actions));
        };
    // The one window callback with a default, which is why copy() can call it untested while the
    // others are checked before use.
    if (!m_host.copyToClipboard)
        m_host.copyToClipboard = [](QString text) { QGuiApplication::clipboard()->setText(text); };
}

const AppLocalizations &ProjectActions::texts() const
{
    return AppLocalizations::of(m_window.data());
}

// Does nothing once the window is gone, so a caller may report an error after a wait without
// checking the window itself.
void ProjectActions::snack(const QString &text)
{
    if (m_window && m_host.snackBar)
        m_host.snackBar(text);
}

QString ProjectActions::frontendUrl() const
{
    return m_services.frontendUrl ? m_services.frontendUrl()
                                  : core::BuildSettings::value(core::settings_names::frontendUrl);
}

// The icon is looked up among the session's projects, not those of the workspace snapshot, and the
// session resolves the stored value to a URL.
std::optional<QString> ProjectActions::iconUrlFor(const QString &projectId) const
{
    core::AuthSessionService *session = &m_session;
    return projectIconUrlForProject(projectId, m_session.projects(), [session](const std::optional<QString> &value) {
        return session->resolveBackendMediaUrl(value);
    });
}

// The recorded health can be older than the disk, so the folder is checked as well: a project
// recorded as healthy whose folder was deleted still needs a clone. A path that names a plain file
// counts as no folder.
bool ProjectActions::projectNeedsClone(const core::WorkspaceProject &project)
{
    return project.health == core::WorkspaceHealth::needsClone || !QFileInfo(project.localPath).isDir();
}

// Finds the project by id in a newer snapshot. When the id is no longer there the caller's copy
// comes back, so the result is always usable but may be old.
core::WorkspaceProject ProjectActions::latestProjectFromSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                                 const core::WorkspaceProject &project)
{
    for (const core::WorkspaceProject &candidate : snapshot.projects) {
        if (candidate.id == project.id)
            return candidate;
    }
    return project;
}

// The launch id is the same on both paths; the search only finds the label the launcher list uses
// for it. If the default tool isn't in that list, the option's own label is shown.
QCoro::Task<void> ProjectActions::openProjectWithDefaultTool(core::WorkspaceProject project)
{
    const core::ProjectLaunchToolOption option =
        m_services.defaultProjectToolOption ? m_services.defaultProjectToolOption() : core::ProjectLaunchToolOption{};
    for (const ProjectToolState &tool : projectToolsInDialogOrder()) {
        if (tool.launchId == option.executable) {
            // The project is moved out inside the loop, so the return must follow directly.
            co_await openProjectTool(tool.label, tool.launchId, std::move(project));
            co_return;
        }
    }
    co_await openProjectTool(option.label, option.executable, std::move(project));
}

QCoro::Task<void> ProjectActions::openProjectTool(QString label, QString launchId, core::WorkspaceProject project)
{
    // The pointer lives in the coroutine's frame, so it can still be tested after a wait in which
    // this object was destroyed.
    const QPointer<ProjectActions> self(this);
    std::optional<core::DeveloperWorkspaceSnapshot> snapshot = m_host.snapshot ? m_host.snapshot() : std::nullopt;
    if (!snapshot)
        co_return;
    if (projectNeedsClone(project)) {
        const bool cloned = co_await cloneProject(project);
        // self is tested first because isMounted() reads a member of this object.
        if (!self || !cloned || !isMounted())
            co_return;
        // A successful clone has restarted the snapshot, so the snapshot and the project are both
        // taken anew. The old copies would still describe the state before the clone.
        snapshot = m_host.snapshot ? m_host.snapshot() : std::nullopt;
        if (!snapshot)
            co_return;
        project = latestProjectFromSnapshot(*snapshot, project);
    }
    // The launch tool is checked apart from the project's requirements, as it need not be one of
    // them. After a clone this check runs on the new snapshot, so a user who went ahead with tools
    // missing there can be asked again here.
    const bool toolMissing = toolIsMissing(*snapshot, launchId);
    const QList<core::DeveloperToolStatus> missing =
        tooling::ProjectToolRequirements::missingToolsForProject(*snapshot, project);
    if (!missing.isEmpty() || toolMissing) {
        // The label is passed only if the launch tool itself is missing; it adds a separate row to
        // the dialog.
        const std::optional<QString> launchLabel = toolMissing ? std::optional<QString>(label) : std::nullopt;
        const std::optional<MissingDevToolsDialogResult> answer =
            co_await showMissingDevToolsDialog(missing, true, false, launchLabel);
        if (!self)
            co_return;
        if (answer == MissingDevToolsDialogResult::openDevSetup) {
            if (isMounted() && m_host.activateDevSetupTab)
                m_host.activateDevSetupTab(project.id);
            co_return;
        }
        // An empty answer also differs from proceedAnyway, so closing the dialog in any way stops
        // the launch.
        if (answer != MissingDevToolsDialogResult::proceedAnyway)
            co_return;
    }
    bool launched = false;
    if (m_services.launchToolForProject) {
        QCoro::Task<bool> launching = m_services.launchToolForProject(launchId, project.localPath);
        launched = co_await std::move(launching);
    }
    // If the window went away during the launch, the project is not marked as opened, even when
    // the tool did start.
    if (!self || !isMounted())
        co_return;
    if (!launched) {
        snack(texts().local_snackbar_open_failed(label));
        co_return;
    }
    // The mark is set before the restart, so the new snapshot is requested after it.
    if (m_services.markProjectOpened)
        m_services.markProjectOpened(project.id);
    if (isMounted() && m_host.restartWorkspaceSnapshot) {
        const SnapshotRestart how{.quiet = true, .reuseTools = true};
        co_await m_host.restartWorkspaceSnapshot(how);
    }
}

// Checks membership, Git Bash and the required tools, then gets a token and runs the clone in the
// progress dialog. Once the id is in m_cloning, every exit must call release while this object
// exists; a forgotten id would make later clones of the project return false.
QCoro::Task<bool> ProjectActions::cloneProject(core::WorkspaceProject project)
{
    const QPointer<ProjectActions> self(this);
    // One clone per project at a time: a second one would run git in the same folders.
    if (m_cloning.contains(project.id))
        co_return false;
    const QString id = project.id;
    m_cloning.insert(id);
    // Captures self rather than this, so it can be called on any path: if the object is gone, its
    // set is gone too and nothing is done.
    const auto release = [self, id] {
        if (self)
            self->m_cloning.remove(id);
    };

    // A project without an access level is not cloned, whatever the user answers. A yes opens the
    // project's edit page; no and an empty answer both fail the comparison with true.
    if (!project.accessLevel) {
        const std::optional<bool> manage = co_await m_dialogs.membership(project.name);
        if (self && manage == true && isMounted()) {
            try {
                if (m_host.openUrl)
                    m_host.openUrl(core::CorvaneFrontendUrl::projectEditUri(project.id),
                                   texts().local_clone_membership_required_cta());
            } catch (const platform::AppError &) {
                // A frontend address that can't be built is only logged, and the flow goes on to
                // release the id.
                core::BvLogger::error(projects_texts::logFrontendUrlMissing, std::current_exception());
            }
        }
        release();
        co_return false;
    }

    if (m_host.ensureGitBashForWindows) {
        const bool present = co_await m_host.ensureGitBashForWindows();
        if (!self || !present) {
            release();
            co_return false;
        }
    }

    // Read after the waits above, so it is current. Without a snapshot the tool check is skipped
    // and the clone goes on.
    const std::optional<core::DeveloperWorkspaceSnapshot> snapshot = m_host.snapshot ? m_host.snapshot() : std::nullopt;
    if (snapshot) {
        const QList<core::DeveloperToolStatus> missing =
            tooling::ProjectToolRequirements::missingToolsForProject(*snapshot, project);
        if (!missing.isEmpty()) {
            const std::optional<MissingDevToolsDialogResult> answer =
                co_await showMissingDevToolsDialog(missing, true, true, std::nullopt, project.name);
            if (!self) {
                co_return false;
            }
            // This branch doesn't return: the next test ends the flow for openDevSetup as for any
            // other answer but proceedAnyway, and releases the id there.
            if (answer == MissingDevToolsDialogResult::openDevSetup && isMounted() && m_host.activateDevSetupTab)
                m_host.activateDevSetupTab(project.id);
            if (answer != MissingDevToolsDialogResult::proceedAnyway) {
                release();
                co_return false;
            }
        }
    }

    QString userName;
    if (const std::optional<core::AuthenticatedUser> &user = m_session.user())
        userName = user->email.trimmed();
    QString token;
    try {
        QCoro::Task<std::optional<QString>> resolving = m_services.resolveGitAccessTokenForOperations(userName);
        // A resolver that returns no token doesn't end the flow, and the clone is started with an
        // empty one. An AppError does end it.
        token = (co_await std::move(resolving)).value_or(QString());
    } catch (const platform::AppError &error) {
        // Not signed in, a refused token request or Git missing: the user learns why nothing
        // was cloned, and the error stays inside the flow.
        core::BvLogger::error(projects_texts::logGitTokenFailed, std::current_exception());
        if (self) {
            snack(error.message());
            release();
        }
        co_return false;
    }
    // Checked before the session is created, so no clone is started for a window that closed while
    // the token was fetched.
    if (!self || !isMounted()) {
        release();
        co_return false;
    }

    // The session is moved into the dialog, and the id stays in m_cloning until the dialog
    // answers.
    tooling::ToolInstallSession session = m_services.cloneProjectGroup(project, token);
    const std::optional<bool> succeeded =
        co_await m_dialogs.installProgress(texts().local_clone_project_title(project.name), std::move(session));
    if (!self)
        co_return false;
    // Released before the restart below, so isCloning() already returns false while the new
    // snapshot is loaded.
    release();
    if (succeeded != true || !isMounted())
        co_return false;
    if (m_host.markExpanded)
        m_host.markExpanded(id);
    if (m_host.restartWorkspaceSnapshot) {
        // Uses the default options, unlike the quiet restart after a launch. It is awaited because
        // openProjectTool reads the snapshot as soon as this flow returns true.
        const SnapshotRestart full;
        co_await m_host.restartWorkspaceSnapshot(full);
    }
    // No member is used after the last wait, so self isn't tested here; the caller has to do that.
    co_return true;
}

// Both a window that is gone beforehand and one that closes during the wait give an empty answer.
// The callers treat that as a stop, so a late proceedAnyway has no effect.
QCoro::Task<std::optional<MissingDevToolsDialogResult>>
ProjectActions::showMissingDevToolsDialog(QList<core::DeveloperToolStatus> tools, bool allowProceedAnyway,
                                          bool forClone, std::optional<QString> launchToolLabel,
                                          std::optional<QString> projectName)
{
    if (!isMounted())
        co_return std::nullopt;
    MissingDevToolsDialogInputs inputs;
    inputs.tools = std::move(tools);
    inputs.allowProceedAnyway = allowProceedAnyway;
    inputs.forClone = forClone;
    inputs.launchToolLabel = std::move(launchToolLabel);
    inputs.projectName = std::move(projectName);
    const QPointer<ProjectActions> self(this);
    const std::optional<MissingDevToolsDialogResult> answer = co_await m_dialogs.missingTools(std::move(inputs));
    if (!self || !isMounted())
        co_return std::nullopt;
    co_return answer;
}

// Actions without a target stay empty: with no dashboard URL, for example, openInWebFrontend is
// not set. The lambdas hold self and their own copies of the data, so they don't depend on this
// coroutine's locals.
QCoro::Task<void> ProjectActions::showDetails(core::WorkspaceProject project)
{
    const QPointer<ProjectActions> self(this);
    const std::optional<QString> iconUrl = iconUrlFor(project.id);
    const QString webOrigin = m_services.gitlabWebOrigin ? m_services.gitlabWebOrigin() : QString();

    ProjectDetailsActions actions;
    actions.clone = [self, project] {
        if (self)
            runLogged(
                [](QPointer<ProjectActions> flows, core::WorkspaceProject p) -> QCoro::Task<void> {
                    if (flows)
                        co_await flows->cloneProject(std::move(p));
                }(self, project),
                projects_texts::logFlowFailed);
    };
    actions.copyPath = [self, project] {
        if (self)
            self->copy(project.localPath, self->texts().local_project_path_label());
    };
    actions.openInFileManager = [self, path = project.localPath] {
        if (self)
            runLogged(self->openInFileManager(path), projects_texts::logFlowFailed);
    };
    actions.openInTerminal = [self, path = project.localPath] {
        if (self)
            runLogged(self->openInTerminal(path), projects_texts::logFlowFailed);
    };
    if (const std::optional<QString> dashboard = project.applicationCorvaneDashboardUrl(frontendUrl())) {
        actions.openInWebFrontend = [self, url = *dashboard] {
            if (self && self->m_host.openUrl)
                self->m_host.openUrl(QUrl(url), self->texts().local_action_open_in_application_corvane());
        };
    }
    if (const std::optional<QString> group = project.gitlabOrganizationDashboardUrl(webOrigin)) {
        actions.openGitlab = [self, url = *group] {
            if (self && self->m_host.openUrl)
                self->m_host.openUrl(QUrl(url), QStringLiteral("GitLab"));
        };
    }
    if (!project.gitlabGroupPath.trimmed().isEmpty()) {
        // The URL is built on the click, as the repository name is not known before; a name that
        // gives no URL does nothing.
        actions.openRepository = [self, project, webOrigin](const QString &name) {
            const std::optional<QString> url = project.gitlabRepositoryBrowserUrl(webOrigin, name);
            if (self && url && self->m_host.openUrl)
                self->m_host.openUrl(QUrl(*url), name);
        };
    }
    // Passes the project as it was when the details opened. openProjectTool checks the folder
    // again and takes the newer project after a clone.
    actions.launch = [self, project](const ProjectToolState &tool) {
        if (self)
            runLogged(self->openProjectTool(tool.label, tool.launchId, project), projects_texts::logFlowFailed);
    };
    co_await m_dialogs.details(project, iconUrl, projectToolsInDialogOrder(), std::move(actions));
}

QCoro::Task<void> ProjectActions::openInTerminal(QString path)
{
    const QPointer<ProjectActions> self(this);
    bool opened = false;
    try {
        // A missing service, a false result and an exception all leave opened false, so they end
        // in the same message.
        if (m_services.openPathInTerminal)
            opened = co_await m_services.openPathInTerminal(path);
    } catch (...) {
        core::BvLogger::error(projects_texts::logFileManagerFailed, std::current_exception());
        opened = false;
    }
    if (self && !opened && isMounted())
        snack(LocalClientMessages::openInTerminalFailureMessage(texts()));
}

QCoro::Task<void> ProjectActions::openInFileManager(QString path)
{
    const QPointer<ProjectActions> self(this);
    bool opened = false;
    try {
        // Works like openInTerminal: the exception is logged here, and the user is told after the
        // try block if the window still exists.
        if (m_services.openPathInFileManager)
            opened = co_await m_services.openPathInFileManager(path);
    } catch (...) {
        core::BvLogger::error(projects_texts::logFileManagerFailed, std::current_exception());
        opened = false;
    }
    if (self && !opened && isMounted())
        snack(LocalClientMessages::openInFileManagerFailureMessage(texts()));
}

void ProjectActions::copy(const QString &text, const QString &label)
{
    // The text is copied even without a window; only the confirmation needs one.
    m_host.copyToClipboard(text);
    if (isMounted())
        snack(texts().local_snackbar_copied(label));
}

QCoro::Task<void> ProjectActions::openCreateProjectInCorvane()
{
    // Tested before the address is built, so no address error is logged when there is no way to
    // show the page.
    if (!m_host.openBrowserPage)
        co_return;
    QUrl url;
    try {
        url = core::CorvaneFrontendUrl::projectsCreateUri();
    } catch (const platform::AppError &) {
        core::BvLogger::error(projects_texts::logFrontendUrlMissing, std::current_exception());
        co_return;
    }
    // No wait comes before this, and the callback takes its strings by value, so t isn't needed
    // once the wait begins.
    const AppLocalizations &t = texts();
    co_await m_host.openBrowserPage(t.local_empty_no_projects_open_title(), t.local_empty_no_projects_open_body(),
                                    t.local_empty_no_projects_cta(), url);
}

} // namespace ui
