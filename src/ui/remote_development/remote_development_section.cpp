/*
 * Shows the remote-development section and runs its flows: switching it on and off, changing the
 * network access and starting or stopping a project's editor. The view is not patched: a new
 * snapshot or a service signal leads to rebuild(), which makes the content afresh from the
 * services and the fields m_snapshot, m_busy and m_pendingEnabled. The flows are coroutines that
 * may outlive the widget, so they copy what they need before the first wait and check a guarded
 * pointer before touching the section again. Nothing is shown until setSnapshot() has been called.
 */
#include "ui/remote_development/remote_development_section.h"
#include "ui/kit/logged_task.h"

#include "core/di.h"
#include "core/http/backend_errors.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "platform/app_error.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/code_server/code_server_controller_service.h"
#include "remote/computer/developer_computer_service.h"
#include "remote/config/remote_development_config_service.h"
#include "remote/tunnel/remote_development_tunnel_service.h"
#include "tooling/common/tooling_names.h"
#include "tooling/requirements/project_tool_requirements.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/centered_column.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/centered_empty_state.h"
#include "ui/pictures/project_icons.h"
#include "ui/remote_development/code_server_controls.h"
#include "ui/remote_development/organization_required_dialog.h"
#include "ui/remote_development/remote_development_texts.h"
#include "ui/remote_development/remote_development_views.h"
#include "ui/remote_development/remote_project_card.h"
#include "ui/remote_development/remote_project_grid.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

using remote::RemoteDevelopmentNetworkAccess;
using remote::RemoteDevelopmentTunnelConnectionState;

namespace {

// A service handed in wins over the registered one, which lets a caller replace single services.
// The result is borrowed, not owned.
template <typename Service>
Service *fromRegistry(Service *given)
{
    if (given)
        return given;
    // Checked before get(), so that a missing registration surfaces as an AppError with a readable
    // text.
    if (!core::di.isRegistered<Service>())
        throw platform::AppError(QStringLiteral("A service of the remote-development section is not registered."));
    return &core::di.get<Service>();
}

// Null when the navigator or its host is not there. Each caller decides what that means: a
// confirmation counts as refused, while the loading dialog is just left out.
QPointer<DialogHost> rootDialogHost()
{
    Navigator *navigator = rootNavigatorKey.currentState();
    return QPointer<DialogHost>(navigator ? navigator->dialogHost() : nullptr);
}

// Stands in for a tool the snapshot has no entry for. It is marked as not installed but
// installable, so the missing-tools dialog shows its install hint and not the informational text.
core::DeveloperToolStatus fixedStatus(const QString &name, const QString &executable, const QString &installLabel,
                                      const QString &versionLabel, const QString &installHint)
{
    core::DeveloperToolStatus status;
    status.name = name;
    status.executable = executable;
    status.category = core::DeveloperToolCategory::ide;
    status.installLabel = installLabel;
    status.installed = false;
    status.versionLabel = versionLabel;
    status.installHint = installHint;
    status.required = false;
    status.installEnabled = true;
    status.needsAttention = false;
    return status;
}

// Turns a caught exception into the text shown to the user, so that notices and card subtitles
// word the same failure alike.
QString failureTextOf(std::exception_ptr error)
{
    return remote::DeveloperComputerService::formatRemoteDevBackendError(std::move(error));
}

} // namespace

// Resolves the services, connects the signals that lead to a rebuild and starts loading the
// workspace context. It throws an AppError when a service it needs is neither given nor
// registered.
RemoteDevelopmentSection::RemoteDevelopmentSection(Services services, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("local-remote-development-section"));
    m_services.agent = fromRegistry(m_services.agent);
    m_services.config = fromRegistry(m_services.config);
    m_services.tunnel = fromRegistry(m_services.tunnel);
    m_services.session = fromRegistry(m_services.session);
    m_services.context = fromRegistry(m_services.context);
    // Registered lazily and needed only for cloud access: looked up when it is needed.
    if (!m_services.codeServers) {
        // The adapter is owned by the section through m_ownControls and has no QObject parent, so
        // it has a single owner. Controls that were handed in stay with their giver.
        m_ownControls =
            std::make_unique<ControllerCodeServerControls>(*fromRegistry<remote::CodeServerControllerService>(nullptr));
        m_services.codeServers = m_ownControls.get();
    }

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // These three signals can arrive before the first snapshot; rebuild() then returns at once.
    connect(m_services.codeServers, &CodeServerControls::changed, this, &RemoteDevelopmentSection::rebuild);
    connect(m_services.config, &remote::RemoteDevelopmentConfigService::changed, this,
            &RemoteDevelopmentSection::rebuild);
    connect(m_services.tunnel, &remote::RemoteDevelopmentTunnelService::connectionStateChanged, this,
            &RemoteDevelopmentSection::rebuild);

    // The context is cached by its service; until it is here, local mode is assumed.
    const QPointer<RemoteDevelopmentSection> self(this);
    QCoro::connect(m_services.context->load(), this, [self](const core::WorkspaceContext &loaded) {
        if (!self)
            return;
        self->m_context = loaded;
        self->rebuild();
    });
}

RemoteDevelopmentSection::~RemoteDevelopmentSection() = default;

// Keeps its own copy, which the flows copy again when they start, so a later snapshot does not
// change a flow under way.
void RemoteDevelopmentSection::setSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot)
{
    m_snapshot = snapshot;
    rebuild();
}

// Decides between the control card and the disabled card. While enabling, busy and pending are
// both true, so the result is false even with the agent running; while disabling, pending is
// false, so the control card stays until the agent has stopped.
bool RemoteDevelopmentSection::isActive() const
{
    // An enabling operation keeps the disabled card until it ends, even once the agent runs.
    return m_services.agent->isRunning() && !(m_busy && m_pendingEnabled);
}

bool RemoteDevelopmentSection::isLoadingDialogOpen() const
{
    return m_loadingDialog && m_loadingDialog->isOpen();
}

// A context that has not arrived yet counts as local too.
bool RemoteDevelopmentSection::isLocalMode() const
{
    return !m_context || !m_context->isWorkspace();
}

// Empty unless the access is cloud, since the other modes do not depend on the tunnel. Callers
// read empty as nothing to wait for.
std::optional<RemoteDevelopmentTunnelConnectionState> RemoteDevelopmentSection::tunnelState() const
{
    if (m_services.config->networkAccess() != RemoteDevelopmentNetworkAccess::cloud)
        return std::nullopt;
    return m_services.tunnel->connectionState();
}

// Without cloud access the page is available at once; with it, only a connected tunnel will do, so
// reconnecting gives false.
bool RemoteDevelopmentSection::isOverviewAvailable() const
{
    const std::optional<RemoteDevelopmentTunnelConnectionState> state = tunnelState();
    return !state || *state == RemoteDevelopmentTunnelConnectionState::connected;
}

// The access is fixed while the section is active or an editor runs. This only drives the look of
// the disabled card; setNetworkAccess() makes its own check against the agent itself.
bool RemoteDevelopmentSection::isNetworkAccessChangeable() const
{
    if (isActive())
        return false;
    for (const remote::CodeServerInstance &instance : m_services.codeServers->listInstances()) {
        if (instance.isRunning())
            return false;
    }
    return true;
}

// The pointers hold only until the next rebuild(), which gives up the whole content.
QList<RemoteProjectCard *> RemoteDevelopmentSection::projectCards() const
{
    return m_content ? m_content->findChildren<RemoteProjectCard *>() : QList<RemoteProjectCard *>();
}

// The window's height less 220, kept between 280 and 560: a window of 720 gives 500, one of 900
// would give 680 and is cut to 560, and one of 480 would give 260 and is raised to 280.
int RemoteDevelopmentSection::emptyStateHeight() const
{
    const QWidget *shown = window();
    return std::clamp((shown ? shown->height() : 720) - 220, 280, 560);
}

// The empty state has a fixed height taken from the window, so no layout adapts it; it has to be
// set again here.
void RemoteDevelopmentSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_emptyState)
        m_emptyState->setFixedHeight(emptyStateHeight());
}

// Makes the content anew from the current state. Pointers into the old content do not survive a
// call, which is why the callbacks below hold the section and values instead of widgets.
void RemoteDevelopmentSection::rebuild()
{
    if (!m_snapshot)
        return;
    // The old content leaves the tree at once (a button of it may be inside its own click) and
    // is deleted on a later turn.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // It pointed into the content just given up; resizeEvent() must not reach it any more.
    m_emptyState = nullptr;

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_snapshot->projects.isEmpty()) {
        layout->addWidget(buildEmptyState());
    } else {
        // The agent serves what the section shows while it runs.
        if (m_services.agent->isRunning())
            m_services.agent->updateLocalSnapshot(*m_snapshot);
        if (isActive()) {
            // In line with the bodies of the cards below, which keep room for their shadows.
            const QMargins shadow = RemoteProjectCard::cardOptions().shadowMargins;
            auto *row = new QHBoxLayout;
            row->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
            row->addWidget(buildControlCard());
            layout->addLayout(row);
            // The cards' own shadow margin counts towards the gap of 16: a top margin of 6 would
            // leave 10 to add.
            layout->addSpacing(16 - shadow.top());
            layout->addWidget(buildProjectList(m_services.codeServers->listInstances()));
        } else {
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            QWidget *card = buildDisabledCard();
            // The card gets 100 of 102 shares of the width, and the equal stretches beside it keep
            // it in the middle.
            row->addWidget(card, 100);
            row->addStretch(1);
            layout->addSpacing(12);
            layout->addLayout(row);
        }
    }
    layout->addStretch(1);
    m_content = content;
    m_layout->addWidget(content);
    // A child made after its parent became visible starts hidden, so it is shown explicitly.
    content->show();
}

// The height is set here as well as on a resize, because building the state does not by itself
// cause a resize of the section.
QWidget *RemoteDevelopmentSection::buildEmptyState()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    const QPointer<RemoteDevelopmentSection> self(this);
    auto *state = new CenteredEmptyState(
        QStringLiteral("devices"), t.local_empty_remote_development_no_projects_body(),
        t.local_empty_remote_development_no_projects_title(), t.local_empty_no_projects_cta(), [self] {
            if (self && self->m_actions.createProject)
                runLogged(self->m_actions.createProject(), remote_development_texts::logFlowFailed);
        });
    state->setObjectName(QStringLiteral("local-remote-dev-empty"));
    state->setFixedHeight(emptyStateHeight());
    m_emptyState = state;
    return state;
}

// Shown while the section is active. The tunnel state picks title and tone; a failing setting
// becomes an error text on the card, so the button for switching off stays within reach.
QWidget *RemoteDevelopmentSection::buildControlCard()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    RemoteDevelopmentControlInputs inputs;
    inputs.busy = m_busy;
    const std::optional<RemoteDevelopmentTunnelConnectionState> state = tunnelState();
    using State = RemoteDevelopmentTunnelConnectionState;
    // The agent runs at this point, so a disconnected tunnel is shown as one still on its way up.
    // No tunnel state at all falls through to the active title.
    if (state && (*state == State::connecting || *state == State::disconnected)) {
        inputs.title = t.local_remote_development_connecting_title();
        inputs.subtitle = t.local_remote_development_connecting_subtitle();
        inputs.tone = RemoteDevelopmentTone::primary;
    } else if (state && *state == State::reconnecting) {
        inputs.title = t.local_remote_development_reconnecting_title();
        inputs.subtitle = t.local_remote_development_reconnecting_subtitle();
        inputs.tone = RemoteDevelopmentTone::warning;
    } else {
        inputs.title = t.local_remote_development_active_title();
        inputs.tone = RemoteDevelopmentTone::success;
        // The label and the address need the gateway port setting, which may be unusable.
        try {
            // An exception here would leave rebuild() half done, with the old content already
            // gone, so its text becomes the subtitle.
            inputs.subtitle = m_services.config->serverDomainLabel();
        } catch (...) {
            inputs.subtitle = failureTextOf(std::current_exception());
            inputs.subtitleIsError = true;
        }
    }
    std::optional<QUrl> overviewUrl;
    try {
        overviewUrl = QUrl(m_services.config->overviewUrl());
    } catch (...) {
        inputs.overviewError = failureTextOf(std::current_exception());
        core::BvLogger::error(remote_development_texts::logOverviewUrlFailed, std::current_exception());
    }
    // Two separate conditions: the page must be reachable and its address must have been readable.
    inputs.overviewAvailable = isOverviewAvailable() && overviewUrl.has_value();
    const QPointer<RemoteDevelopmentSection> self(this);
    inputs.disable = [self] {
        if (self)
            runLogged(self->setRemoteDevelopmentEnabled(false), remote_development_texts::logFlowFailed);
    };
    if (overviewUrl) {
        // The address is fixed at build time; a change of the configuration rebuilds the card and
        // with it this callback.
        const QUrl url = *overviewUrl;
        inputs.openOverview = [self, url] {
            if (self && self->m_actions.openOverview)
                runLogged(self->m_actions.openOverview(url, remote_development_texts::overviewLabel),
                          remote_development_texts::logFlowFailed);
        };
    }
    return new RemoteDevelopmentControlCard(inputs, this);
}

// Shown while the section is off and also during the whole of an enabling operation, when busy is
// set. The callbacks start the flows, which check their own conditions again.
QWidget *RemoteDevelopmentSection::buildDisabledCard()
{
    RemoteDevelopmentDisabledInputs inputs;
    inputs.access = m_services.config->networkAccess();
    inputs.changeable = isNetworkAccessChangeable();
    inputs.localMode = isLocalMode();
    inputs.busy = m_busy;
    const QPointer<RemoteDevelopmentSection> self(this);
    inputs.changeAccess = [self](RemoteDevelopmentNetworkAccess access) {
        if (self)
            runLogged(self->setNetworkAccess(access), remote_development_texts::logFlowFailed);
    };
    inputs.start = [self] {
        if (self)
            runLogged(self->setRemoteDevelopmentEnabled(true), remote_development_texts::logFlowFailed);
    };
    return new RemoteDevelopmentDisabledCard(inputs, this);
}

// Makes one card per project of the snapshot, in the snapshot's order. An instance is matched by
// slug; one whose slug belongs to no project gets no card.
QWidget *RemoteDevelopmentSection::buildProjectList(const QList<remote::CodeServerInstance> &instances)
{
    // A later instance of the same slug replaces an earlier one.
    QHash<QString, remote::CodeServerInstance> bySlug;
    for (const remote::CodeServerInstance &instance : instances)
        bySlug.insert(instance.projectSlug, instance);
    const QList<core::UserProject> userProjects = m_services.session->projects();
    core::AuthSessionService *session = m_services.session;
    const auto resolve = [session](const std::optional<QString> &value) {
        return session->resolveBackendMediaUrl(value);
    };

    auto *grid = new RemoteProjectGrid(this);
    grid->setObjectName(QStringLiteral("local-remote-dev-projects"));
    const QPointer<RemoteDevelopmentSection> self(this);
    for (const core::WorkspaceProject &project : m_snapshot->projects) {
        std::optional<remote::CodeServerInstance> instance;
        if (const auto found = bySlug.constFind(project.slug); found != bySlug.cend())
            instance = *found;
        RemoteProjectCard::Actions actions;
        // The callbacks hold the project by value, since m_snapshot can be replaced while the card
        // is still on screen.
        actions.clone = [self, project] {
            if (self && self->m_actions.cloneProject)
                runLogged(self->m_actions.cloneProject(project), remote_development_texts::logFlowFailed);
        };
        actions.start = [self, project] {
            if (self)
                runLogged(self->startProjectCodeServer(project), remote_development_texts::logFlowFailed);
        };
        actions.stop = [self, project] {
            if (self)
                runLogged(self->stopProjectCodeServer(project), remote_development_texts::logFlowFailed);
        };
        // A project without an instance gets an empty address here, which openProjectEditor()
        // answers by doing nothing.
        const QString url = instance ? instance->url.trimmed() : QString();
        actions.open = [self, project, url] {
            if (self)
                self->openProjectEditor(project, url);
        };
        grid->addCard(new RemoteProjectCard(project, projectIconUrlForProject(project.id, userProjects, resolve),
                                            instance, std::move(actions), grid));
    }
    return grid;
}

void RemoteDevelopmentSection::openProjectEditor(const core::WorkspaceProject &project, const QString &url)
{
    // The editor's own address, also with cloud access: no browser session is set up for it.
    if (url.isEmpty() || !m_actions.openUrl)
        return;
    m_actions.openUrl(QUrl(url), project.name);
}

// Without a messenger the text is dropped, so a notice is no substitute for logging a failure.
void RemoteDevelopmentSection::showNotice(const QString &text) const
{
    if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState())
        messenger->showSnackBar({.text = text});
}

QCoro::Task<core::WorkspaceContext> RemoteDevelopmentSection::context()
{
    core::WorkspaceContextService *service = m_services.context;
    const core::WorkspaceContext loaded = co_await service->load();
    co_return loaded;
}

// ---- network access ----

QCoro::Task<void> RemoteDevelopmentSection::setNetworkAccess(RemoteDevelopmentNetworkAccess access)
{
    // Taken before the first wait: afterwards the section may have been destroyed, and only this
    // pointer can tell.
    const QPointer<RemoteDevelopmentSection> self(this);
    if (m_services.agent->isRunning())
        co_return;
    // Asked again at the time of the call, because the card that started this was drawn from an
    // earlier state.
    for (const remote::CodeServerInstance &instance : m_services.codeServers->listInstances()) {
        if (instance.isRunning())
            co_return;
    }
    // Choosing the current access again neither stores anything nor restarts the agent.
    if (access == m_services.config->networkAccess())
        co_return;
    // Copied out of the members so that storing and restarting can go on to the end without the
    // section.
    remote::RemoteDevelopmentConfigService *config = m_services.config;
    remote::WorkspaceAgentService *agent = m_services.agent;
    const core::DeveloperWorkspaceSnapshot snapshot = m_snapshot.value_or(core::DeveloperWorkspaceSnapshot{});
    // The new access is stored before the agent is restarted, so the restart already finds it in
    // the configuration.
    QCoro::Task<void> storing = config->setNetworkAccess(access);
    co_await std::move(storing);
    QCoro::Task<std::optional<QString>> restarting = agent->restartForNetworkAccessChange(snapshot);
    const std::optional<QString> failure = co_await std::move(restarting);
    if (!self)
        co_return;
    if (failure)
        showNotice(remote_development_texts::changeFailedPrefix +
                   failureTextOf(std::make_exception_ptr(platform::AppError(*failure))));
    // Done after a failure as well, so that the card shows the access the configuration now holds
    // and not the one that was clicked.
    rebuild();
}

// ---- enabling and disabling ----

void RemoteDevelopmentSection::openLoadingDialog(bool enabling, std::shared_ptr<CancelToken> token)
{
    // Without a host there is no dialog and no way to cancel, but the operation itself goes on.
    const QPointer<DialogHost> host = rootDialogHost();
    if (!host)
        return;
    const AppLocalizations &t = AppLocalizations::of(this);
    auto *content = new RemoteDevelopmentLoadingDialog(enabling ? t.local_remote_development_activating_title()
                                                                : t.local_remote_development_deactivating_title(),
                                                       enabling ? t.local_remote_development_activating_subtitle()
                                                                : t.local_remote_development_deactivating_subtitle());
    DialogOptions options;
    // A tap outside must not close it: that would hide the operation without setting the cancel
    // flag.
    options.barrierDismissible = false;
    options.identifier = QStringLiteral("local-remote-dev-loading-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    m_loadingDialog = handle;
    const QPointer<DialogHandle> guarded(handle);
    // Cancelling sets the shared flag and closes the dialog at once, but interrupts nothing. The
    // steps read the flag between their waits and undo what they began; until they end, m_busy
    // stays set.
    connect(content, &RemoteDevelopmentLoadingDialog::cancelRequested, handle, [token, guarded] {
        token->cancelled = true;
        if (guarded)
            guarded->close();
    });
}

void RemoteDevelopmentSection::closeLoadingDialog()
{
    // Through its own handle: another dialog (the Docker Desktop confirmation, the missing
    // tools) may lie above it by now, and that one stays.
    if (m_loadingDialog)
        m_loadingDialog->close();
    m_loadingDialog = nullptr;
}

// True only after an explicit yes. A missing host or a dialog closed without a result gives false,
// so the network is not opened up without consent.
QCoro::Task<bool> RemoteDevelopmentSection::confirmLocalNetworkActivation()
{
    const QPointer<DialogHost> host = rootDialogHost();
    if (!host)
        co_return false;
    auto *content = new LocalNetworkActivationConfirmDialog(AppLocalizations::of(this));
    DialogOptions options;
    options.identifier = QStringLiteral("local-remote-dev-local-network-confirm-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    // With the handle as context the connection ends with it, so the lambda's raw pointer is not
    // used after that.
    connect(content, &LocalNetworkActivationConfirmDialog::answered, handle,
            [handle](bool confirmed) { handle->close(confirmed); });
    QCoro::Task<QVariant> answering = dialogResult(QPointer<DialogHandle>(handle));
    const QVariant result = co_await std::move(answering);
    co_return result.isValid() && result.toBool();
}

// Returns when the dialog has closed, however that came about; its result is not looked at.
QCoro::Task<void> RemoteDevelopmentSection::showOrganizationRequired()
{
    const QPointer<DialogHost> host = rootDialogHost();
    if (!host)
        co_return;
    auto *content = new OrganizationRequiredDialog(AppLocalizations::of(this));
    DialogOptions options;
    options.identifier = QStringLiteral("local-remote-dev-org-required-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    connect(content, &OrganizationRequiredDialog::closeRequested, handle, [handle] { handle->close(); });
    QCoro::Task<QVariant> answering = dialogResult(QPointer<DialogHandle>(handle));
    co_await std::move(answering);
}

// True only when the computer is registered and both addresses are stored. On false the user has
// already been told here, as far as a dialog or messenger was there, so the caller just stops.
QCoro::Task<bool> RemoteDevelopmentSection::ensureCloudRegistration()
{
    const QPointer<RemoteDevelopmentSection> self(this);
    // No selection and an id of blanks alone are treated the same: both end up empty.
    const QString organizationId = m_services.session->selectedOrganizationId().value_or(QString()).trimmed();
    if (organizationId.isEmpty()) {
        co_await showOrganizationRequired();
        co_return false;
    }
    remote::RemoteDevelopmentConfigService *config = m_services.config;
    try {
        // Looked up inside the try, so a service that is not registered ends as a notice and false
        // like any other failure.
        remote::DeveloperComputerService *computer = fromRegistry(m_services.computer);
        QCoro::Task<core::DeveloperComputerRegistration> registering =
            computer->ensureRegistered(config->hostName(), organizationId);
        const core::DeveloperComputerRegistration registration = co_await std::move(registering);
        // Stored one after the other: if the second store fails, the first value stays in the
        // configuration and the result is still false.
        QCoro::Task<void> storingHost = config->setCloudPublicHostname(registration.publicHostname);
        co_await std::move(storingHost);
        QCoro::Task<void> storingUrl = config->setCloudOverviewUrl(registration.overviewUrl);
        co_await std::move(storingUrl);
        co_return true;
    } catch (...) {
        const QString text = failureTextOf(std::current_exception());
        if (self)
            self->showNotice(text);
        co_return false;
    }
}

// Checks the editor image and the extension. The image is probed at the time of the call, while
// the extension is judged by the snapshot alone. An empty list means that enabling may go on.
QCoro::Task<QList<core::DeveloperToolStatus>> RemoteDevelopmentSection::missingRemoteDevelopmentPrerequisites()
{
    const core::DeveloperWorkspaceSnapshot snapshot = m_snapshot.value_or(core::DeveloperWorkspaceSnapshot{});
    CodeServerControls *controls = m_services.codeServers;
    QList<core::DeveloperToolStatus> missing;

    QCoro::Task<bool> probing = controls->isCodeServerImageAvailable();
    const bool imageAvailable = co_await std::move(probing);
    if (!imageAvailable) {
        if (std::optional<core::DeveloperToolStatus> listed =
                snapshot.toolByExecutable(tooling::tooling_names::codeServerToolId)) {
            // The snapshot's entry may still say installed; the probe has just found otherwise and
            // overrules it, and a blank version label is filled in to match.
            listed->installed = false;
            if (listed->versionLabel.trimmed().isEmpty())
                listed->versionLabel = remote_development_texts::notInstalled;
            missing.append(*listed);
        } else {
            missing.append(
                fixedStatus(remote_development_texts::codeServerName, tooling::tooling_names::codeServerToolId,
                            remote_development_texts::codeServerInstallLabel, remote_development_texts::notInstalled,
                            remote_development_texts::codeServerInstallHint));
        }
    }
    const std::optional<core::DeveloperToolStatus> extension =
        snapshot.toolByExecutable(tooling::tooling_names::extensionToolId);
    if (!extension) {
        // No entry means that nobody has looked, so the label says not checked. An entry that says
        // not installed is passed on as it stands.
        missing.append(fixedStatus(remote_development_texts::extensionName, tooling::tooling_names::extensionToolId,
                                   remote_development_texts::extensionInstallLabel,
                                   remote_development_texts::notChecked,
                                   remote_development_texts::extensionInstallHint));
    } else if (!extension->installed) {
        missing.append(*extension);
    }
    co_return missing;
}

// The steps in order: prerequisites, cloud registration if asked for, agent start, then the
// enabled mark. The started flag tells the caller whether there is an agent left to stop, also
// when this ends with an exception.
QCoro::Task<void> RemoteDevelopmentSection::enableSteps(std::shared_ptr<CancelToken> token, bool cloudRegistration,
                                                        std::shared_ptr<bool> started)
{
    const QPointer<RemoteDevelopmentSection> self(this);
    remote::WorkspaceAgentService *agent = m_services.agent;
    core::AuthSessionService *session = m_services.session;
    // Looked up before anything is started, so a missing service throws while there is still
    // nothing to undo.
    remote::DeveloperComputerService *computer = cloudRegistration ? fromRegistry(m_services.computer) : nullptr;
    const core::DeveloperWorkspaceSnapshot snapshot = m_snapshot.value_or(core::DeveloperWorkspaceSnapshot{});

    QCoro::Task<QList<core::DeveloperToolStatus>> collecting = missingRemoteDevelopmentPrerequisites();
    const QList<core::DeveloperToolStatus> missing = co_await std::move(collecting);
    // Nothing has been started yet, so leaving is enough. The check for the section also guards
    // the member access below.
    if (token->cancelled || !self)
        co_return;
    if (!missing.isEmpty()) {
        // Missing tools are not an error: they are reported through the action and the steps end
        // normally. Without a cancel the caller then goes on to afterChange, as after a success.
        if (m_actions.prerequisitesMissing) {
            QCoro::Task<void> telling = m_actions.prerequisitesMissing(missing);
            co_await std::move(telling);
        }
        co_return;
    }
    if (cloudRegistration) {
        QCoro::Task<bool> registering = ensureCloudRegistration();
        const bool registered = co_await std::move(registering);
        if (token->cancelled || !registered)
            co_return;
    }
    QCoro::Task<std::optional<QString>> starting = agent->startLocalRemoteDevelopment(snapshot);
    const std::optional<QString> failure = co_await std::move(starting);
    // The start has returned, with or without a failure: whatever it brought up (the server, the
    // active flag that makes a later rebind listen again) is undone on every way out below.
    *started = true;
    // Leaves with the started flag set, so the caller's error path stops the agent again and shows
    // the text.
    if (failure)
        throw platform::AppError(*failure);
    if (token->cancelled) {
        // Stopped here, after which the flag is cleared so that the caller does not stop the agent
        // a second time.
        QCoro::Task<std::optional<QString>> stopping = agent->stopLocalRemoteDevelopment();
        co_await std::move(stopping);
        *started = false;
        co_return;
    }
    // Marked as enabled only once the agent has started. If this throws, the started flag is still
    // set and the caller takes the agent down again.
    if (computer) {
        QCoro::Task<std::optional<core::DeveloperComputerRegistration>> loading = computer->loadRegistration();
        const std::optional<core::DeveloperComputerRegistration> registration = co_await std::move(loading);
        if (registration) {
            QCoro::Task<void> marking =
                computer->markRemoteDevEnabled(true, session->selectedOrganizationId(), *registration);
            co_await std::move(marking);
        }
    }
}

// The reverse of enabling: the mark is withdrawn first, then the agent is stopped. A failure of
// the first step is kept as a text, one of the second is thrown.
QCoro::Task<void> RemoteDevelopmentSection::disableSteps(std::shared_ptr<CancelToken> token, bool cloudRegistration)
{
    const QPointer<RemoteDevelopmentSection> self(this);
    remote::WorkspaceAgentService *agent = m_services.agent;
    core::AuthSessionService *session = m_services.session;
    std::optional<QString> kept;
    if (cloudRegistration) {
        try {
            remote::DeveloperComputerService *computer = fromRegistry(m_services.computer);
            QCoro::Task<std::optional<core::DeveloperComputerRegistration>> loading = computer->loadRegistration();
            const std::optional<core::DeveloperComputerRegistration> registration = co_await std::move(loading);
            if (registration) {
                QCoro::Task<void> marking =
                    computer->markRemoteDevEnabled(false, session->selectedOrganizationId(), *registration);
                co_await std::move(marking);
            }
        } catch (...) {
            // The backend's flag is not worth keeping the agent up for.
            kept = failureTextOf(std::current_exception());
        }
    }
    // The last point at which a cancel counts; once the stop has been requested it runs to its
    // end.
    if (token->cancelled)
        co_return;
    QCoro::Task<std::optional<QString>> stopping = agent->stopLocalRemoteDevelopment();
    const std::optional<QString> failure = co_await std::move(stopping);
    // Shown before the throw below, so that a failed mark is still reported when stopping fails
    // too.
    if (kept && self)
        self->showNotice(*kept);
    if (failure)
        throw platform::AppError(*failure);
}

// Frames both directions: it confirms, marks the section busy, opens the loading dialog, runs the
// steps and cleans up. Failures of the steps are caught, because the dialog and the busy flag must
// be released on those ways out too.
QCoro::Task<void> RemoteDevelopmentSection::setRemoteDevelopmentEnabled(bool enabled)
{
    const QPointer<RemoteDevelopmentSection> self(this);
    if (m_busy)
        co_return;
    // Only switching on with access from all interfaces asks first; the question comes before the
    // busy flag, so a refusal leaves nothing to reset.
    if (enabled && m_services.config->networkAccess() == RemoteDevelopmentNetworkAccess::allInterfaces) {
        QCoro::Task<bool> confirming = confirmLocalNetworkActivation();
        const bool confirmed = co_await std::move(confirming);
        if (!confirmed || !self)
            co_return;
    }

    // Shared by the dialog's cancel button and the steps; the shared pointer keeps it alive
    // whichever of them ends last.
    auto token = std::make_shared<CancelToken>();
    m_busy = true;
    m_pendingEnabled = enabled;
    openLoadingDialog(enabled, token);
    // A copy of its own, because the member is out of reach once the section has been destroyed.
    const QPointer<DialogHandle> dialog = m_loadingDialog;
    rebuild();

    // Held outside the section: an agent that was started must be stopped again even if the widget
    // has gone meanwhile.
    remote::WorkspaceAgentService *agent = m_services.agent;
    remote::RemoteDevelopmentConfigService *config = m_services.config;
    auto started = std::make_shared<bool>(false);
    std::exception_ptr failure;
    try {
        QCoro::Task<core::WorkspaceContext> loading = context();
        const core::WorkspaceContext loaded = co_await std::move(loading);
        // Only cloud access in local mode registers this computer. With a workspace context the
        // result is false, even if the access is cloud.
        const bool cloudRegistration =
            !loaded.isWorkspace() && config->networkAccess() == RemoteDevelopmentNetworkAccess::cloud;
        // If the section went away while the context was loading, neither direction runs and
        // nothing has been started.
        if (self && enabled) {
            QCoro::Task<void> enabling = enableSteps(token, cloudRegistration, started);
            co_await std::move(enabling);
        } else if (self) {
            QCoro::Task<void> disabling = disableSteps(token, cloudRegistration);
            co_await std::move(disabling);
        }
        // Catches a cancel that came late in enabling, for instance while the registration was
        // being marked: the steps then return with the flag still set. While disabling, the flag
        // stays false and nothing is stopped here.
        if (token->cancelled) {
            if (*started) {
                QCoro::Task<std::optional<QString>> stopping = agent->stopLocalRemoteDevelopment();
                co_await std::move(stopping);
            }
        } else if (self && m_actions.afterChange) {
            QCoro::Task<void> reloading = m_actions.afterChange();
            co_await std::move(reloading);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Handled after the try block, since C++ does not allow co_await inside a catch handler and
    // the agent may have to be stopped here.
    if (failure) {
        core::BvLogger::error(remote_development_texts::logOperationFailed, failure);
        if (enabled && *started) {
            QCoro::Task<std::optional<QString>> stopping = agent->stopLocalRemoteDevelopment();
            co_await std::move(stopping);
        }
        // Someone who cancelled did not ask for the change any more, so the failure goes to the
        // log alone.
        if (!token->cancelled && self)
            self->showNotice(remote_development_texts::changeFailedPrefix + failureTextOf(failure));
    }

    // The dialog is closed by its own handle even when the section has gone meanwhile: nothing
    // else would ever close it.
    if (dialog)
        dialog->close();
    if (!self)
        co_return;
    // Reset together, and before the rebuild, so that the new card is enabled again and isActive()
    // goes by the agent alone.
    m_loadingDialog = nullptr;
    m_busy = false;
    m_pendingEnabled = false;
    rebuild();
}

// ---- project cards ----

QCoro::Task<void> RemoteDevelopmentSection::startProjectCodeServer(core::WorkspaceProject project)
{
    // Starts one project's editor after checking its tools. The snapshot is copied so that the
    // check, the start and the update of the agent all work on the same state.
    const QPointer<RemoteDevelopmentSection> self(this);
    const core::DeveloperWorkspaceSnapshot snapshot = m_snapshot.value_or(core::DeveloperWorkspaceSnapshot{});
    CodeServerControls *controls = m_services.codeServers;
    remote::WorkspaceAgentService *agent = m_services.agent;

    QList<core::DeveloperToolStatus> missing =
        tooling::ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(snapshot, project);
    QCoro::Task<bool> probing = controls->isCodeServerImageAvailable();
    const bool imageAvailable = co_await std::move(probing);
    if (!self)
        co_return;
    // The snapshot may be older than the image. If the probe finds the image, the code-server
    // entry is dropped from the list and no longer blocks the start.
    if (imageAvailable) {
        missing.removeIf([](const core::DeveloperToolStatus &tool) {
            return tool.executable == tooling::tooling_names::codeServerToolId;
        });
    }
    // Whatever is still missing ends the start; the action only gets to tell the user about it.
    if (!missing.isEmpty()) {
        if (m_actions.projectMissingTools) {
            QCoro::Task<void> telling = m_actions.projectMissingTools(project, missing);
            co_await std::move(telling);
        }
        co_return;
    }
    // Without its clone there is no folder to open, so nothing is started.
    if (remoteProjectNeedsClone(project))
        co_return;
    try {
        QCoro::Task<remote::CodeServerInstance> starting = controls->startLocal(
            project.id, project.localPath, project.slug, project.repositories, snapshot.workspaceRoot);
        co_await std::move(starting);
        // Needs the copied snapshot and the agent only, so it is done even if the section has
        // gone; just the redraw depends on the widget.
        agent->updateLocalSnapshot(snapshot);
        if (self)
            self->rebuild();
    } catch (...) {
        const QString text = failureTextOf(std::current_exception());
        if (self)
            self->showNotice(remote_development_texts::codeServerStartFailedPrefix + text);
    }
}

QCoro::Task<void> RemoteDevelopmentSection::stopProjectCodeServer(core::WorkspaceProject project)
{
    // Needed for the redraw at the end alone; the stop itself runs on the controls and the project
    // copied into this coroutine.
    const QPointer<RemoteDevelopmentSection> self(this);
    CodeServerControls *controls = m_services.codeServers;
    try {
        QCoro::Task<remote::CodeServerInstance> stopping = controls->stopLocal(project.id, project.slug);
        co_await std::move(stopping);
    } catch (...) {
        // The controller marked the instance stopped and told its listeners before the container
        // removal failed, so the card already shows it stopped; nothing for the user to act on.
        core::BvLogger::error(remote_development_texts::logStopFailed, std::current_exception());
    }
    // Redrawn after success and failure alike, so the card follows what the controller lists.
    if (self)
        self->rebuild();
}

// ---- the start page ----

QCoro::Task<void> openRemoteDevelopmentOverview(QPointer<QWidget> window, core::AuthSessionService *session,
                                                remote::RemoteDevelopmentConfigService *config, QUrl url, QString label,
                                                std::function<void(QUrl, QString)> openUrl)
{
    // Stays quiet once the window has gone: the user has left the place the message belongs to.
    const auto notify = [window](const QString &text) {
        if (!window)
            return;
        if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState())
            messenger->showSnackBar({.text = text});
    };
    // Only the cloud address needs a browser session; the others are opened directly.
    if (config->networkAccess() != RemoteDevelopmentNetworkAccess::cloud) {
        openUrl(url, label);
        co_return;
    }
    // The browser session is set up for a signed-in user, so both the token and the user must be
    // there before the request is made.
    if (!session->accessToken() || !session->user()) {
        if (window)
            notify(AppLocalizations::of(window).local_snackbar_open_failed(label));
        co_return;
    }
    try {
        // The page's address is exchanged for one that sets up the session, and it is this second
        // address that gets opened.
        QCoro::Task<QString> establishing = session->establishRemoteDevelopmentBrowserSession(url.toString());
        const QString establishUrl = co_await std::move(establishing);
        // The request may have outlasted the window; opening a page then would come as a surprise.
        if (!window)
            co_return;
        // A backend answer is a link from outside: it goes through the http/https opener.
        openUrl(QUrl(establishUrl), label);
    } catch (const core::BackendRequestException &error) {
        // A request error carries its own message, which is shown as it is; it has to be caught
        // before the general handler, which would reword it.
        notify(error.message());
    } catch (...) {
        notify(failureTextOf(std::current_exception()));
    }
}

} // namespace ui
