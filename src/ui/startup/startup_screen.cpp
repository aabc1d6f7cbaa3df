/*
 * Runs the application's start-up behind a status screen and then replaces that screen with home
 * or sign-in. The constructor queues bootstrap(), a coroutine that loads the workspace context,
 * signs in, prepares the tools on a first run, starts the agent in workspace mode and looks at
 * updates; a failure that reaches its catch leads to sign-in. Helper coroutines bridge callback
 * streams to co_await through StreamEnd. The screen may disappear while a step is suspended, so it
 * travels as a QPointer and is checked with shown() before a status is written or the route
 * changed.
 */
#include "ui/startup/startup_screen.h"

#include "core/di.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_bootstrap.h"
#include "core/session/workspace_context_service.h"
#include "core/update/app_update_service.h"
#include "core/version/app_version_check_service.h"
#include "platform/app_error.h"
#include "remote/agent/workspace_agent_service.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/editor_trust/editor_trust_settings_service.h"
#include "ui/brand/local_client_shell.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/after_next_frame.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/navigator.h"
#include "ui/shell/route_host.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/startup/startup_messages.h"
#include "ui/startup/startup_texts.h"
#include "ui/version/version_check_result_dialog.h"

#include <QCoroSignal>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace ui {

namespace {

// Fires once when a stream the start-up reads has ended (or was left).
class StreamEnd : public QObject
{
    Q_OBJECT
public:
    // Only the first call emits, so a stream that is ended from two places resumes the waiter
    // once.
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT ended();
    }
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void ended();

private:
    bool m_done = false;
};

// The flag is tested first because a stream may end before anyone waits: ended() would then
// already have been emitted and the co_await would never resume.
QCoro::Task<void> waitFor(StreamEnd *end)
{
    if (!end->isDone())
        co_await qCoro(end, &StreamEnd::ended);
}

// The QPointer turns null when the widget is deleted, and isShown() covers a screen that still
// exists after its route was replaced.
bool shown(const QPointer<StartupScreen> &screen)
{
    return screen && screen->isShown();
}

void setStatus(const QPointer<StartupScreen> &screen, const QString &text)
{
    if (shown(screen))
        screen->setStatusText(text);
}

// The first tool check; false when the screen went away while it ran, which ends the
// preparation at once.
QCoro::Task<bool> runFirstToolCheck(QPointer<StartupScreen> screen, tooling::DeveloperWorkspaceService *workspace,
                                    core::GitIdentity identity, std::shared_ptr<QList<core::DeveloperToolStatus>> tools)
{
    const std::shared_ptr<tooling::ToolCheckStream> stream = workspace->inspectToolsWithProgress(identity);
    auto end = std::make_unique<StreamEnd>();
    StreamEnd *endPointer = end.get();
    auto left = std::make_shared<bool>(false);
    // Weak, so the callback handed to the stream does not keep it alive; the local shared pointer
    // does that until the wait is over.
    const std::weak_ptr<tooling::ToolCheckStream> weakStream = stream;
    stream->listen(
        endPointer,
        [screen, tools, left, endPointer, weakStream](const tooling::ToolCheckProgress &progress) {
            if (!shown(screen)) {
                *left = true;
                if (const auto running = weakStream.lock())
                    running->cancelSubscription();
                // Ends the wait here, without relying on the end callback once the subscription is
                // cancelled.
                endPointer->finish();
                return;
            }
            // The event marked done carries the finished list; nothing else fills tools, so a
            // check that breaks off before it leaves the list empty.
            if (progress.done) {
                *tools = progress.completedTools();
                return;
            }
            // One status line for possibly several running tools: the first item still being
            // checked is named, and with none the old text stays.
            for (const tooling::ToolCheckItem &item : progress.items) {
                if (item.status == tooling::ToolCheckItemStatus::checking) {
                    screen->setStatusText(checkingToolText(item.name));
                    break;
                }
            }
        },
        [endPointer](const std::optional<QString> &error) {
            // An error ends the check but not the start-up: the wait is released and the result is
            // still true.
            if (error)
                core::BvLogger::error(startup_texts::logToolCheckFailed, *error);
            endPointer->finish();
        });
    co_await waitFor(endPointer);
    co_return !*left;
}

// The first run's preparation: only when signed in and no tool status cache exists.
QCoro::Task<void> prepareWorkspaceIfNeeded(QPointer<StartupScreen> screen, StartupServices services)
{
    core::AuthSessionService &session = *services.session;
    tooling::DeveloperWorkspaceService &workspace = *services.workspace;
    // A signed-out first start skips this and writes no cache here, so a later signed-in start can
    // still run it.
    if (!session.isAuthenticated() || workspace.hasPersistedToolStatuses())
        co_return;
    core::GitIdentity identity;
    if (const std::optional<core::AuthenticatedUser> &user = session.user()) {
        identity.name = user->name.trimmed();
        identity.email = user->email.trimmed();
    }
    setStatus(screen, startup_texts::checkingTools);

    auto tools = std::make_shared<QList<core::DeveloperToolStatus>>();
    bool stillShown = true;
    // A check that throws is only logged and leaves stillShown true; the steps below have their
    // own catches too, so one failing does not stop the rest.
    try {
        stillShown = co_await runFirstToolCheck(screen, &workspace, identity, tools);
    } catch (...) {
        core::BvLogger::error(startup_texts::logToolCheckFailed, std::current_exception());
    }
    if (!stillShown)
        co_return;

    QList<core::DeveloperToolStatus> list = *tools;
    // An empty list means the check gave no result: the two steps that work on tool statuses are
    // then skipped, while the trust settings step runs regardless.
    if (!list.isEmpty()) {
        try {
            // The returned list replaces the old one, so the Git step below works on the statuses
            // after this step.
            list = co_await workspace.autoInstallCvCliIfNeeded(list);
        } catch (...) {
            core::BvLogger::error(startup_texts::logCvCliFailed, std::current_exception());
        }
    }
    try {
        const tooling::EditorTrustSettingsService trustSettings{};
        trustSettings.ensureConfigured();
    } catch (...) {
        core::BvLogger::error(startup_texts::logTrustSettingsFailed, std::current_exception());
    }
    if (identity.isConfigured() && !list.isEmpty()) {
        setStatus(screen, startup_texts::configuringGit);
        try {
            const QList<core::DeveloperToolStatus> configured =
                co_await workspace.autoConfigureGitIfNeeded(identity.email, identity.email, identity.name, list);
            Q_UNUSED(configured);
        } catch (...) {
            core::BvLogger::error(startup_texts::logGitConfigFailed, std::current_exception());
        }
    }
}

// The workspace's silent update: reads the installation's events until it ends or fails.
QCoro::Task<void> installUpdateSilently(QPointer<StartupScreen> screen, core::AppUpdateService *update,
                                        core::AppVersionCheckResult result)
{
    core::BvLogger::info(startup_texts::logAutoUpdate + result.currentVersionLabel + QStringLiteral(" -> ") +
                         result.latestVersionLabel);
    setStatus(screen, startup_texts::updatingApp);
    try {
        const core::AppUpdateSession session = update->install(*result.asset);
        // Shared with both callbacks, since the stream can outlive this coroutine and may still
        // call them after the wait.
        auto end = std::make_shared<StreamEnd>();
        // The stream has no way to unsubscribe: once reading has stopped, the listener
        // ignores whatever still comes.
        auto reading = std::make_shared<bool>(true);
        session.progress->listen(
            [end, reading](const core::AppUpdateProgress &event) {
                if (!*reading || event.state != core::AppUpdateState::failed)
                    return;
                *reading = false;
                core::BvLogger::error(startup_texts::logAutoUpdateFailed + event.message.value_or(QString()));
                end->finish();
            },
            [end] { end->finish(); });
        co_await waitFor(end.get());
    } catch (...) {
        core::BvLogger::error(startup_texts::logAutoUpdateError, std::current_exception());
    }
}

void showFailedUpdateNotice(core::AppUpdateService *update, std::chrono::milliseconds duration)
{
    // Both keys give null once the shell is gone, and the notice is then dropped.
    Navigator *navigator = rootNavigatorKey.currentState();
    ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState();
    if (!navigator || !messenger)
        return;
    // The start-up screen may be gone by now, so the texts come from the route host.
    const AppLocalizations &t = AppLocalizations::of(navigator->routeHost());
    SnackBarRequest request;
    request.text = t.local_update_install_previous_failed(update->windowsUpdateResultLogPath());
    request.duration = duration;
    messenger->showSnackBar(request);
}

// After the next frame, and only while the screen is still shown: `then`.
void afterScreenFrame(const QPointer<StartupScreen> &screen, std::function<void()> then)
{
    // Checked again inside, since the route can change between the request and the frame.
    afterNextFrame(screen, [screen, then = std::move(then)] {
        if (shown(screen))
            then();
    });
}

// Screen, services and options come by value: the coroutine outlives the timer call that starts
// it, so references to that lambda's captures could dangle.
QCoro::Task<void> bootstrap(QPointer<StartupScreen> screen, StartupServices services, StartupScreenOptions options)
{
    // Declared outside the try because the routing after it still needs these results.
    bool signedIn = false;
    bool workspaceMode = false;
    std::optional<core::AppVersionCheckResult> update;
    std::optional<core::AppUpdateFailureInfo> failedUpdate;
    try {
        // Thrown inside the try so that a missing registration takes the same path as other
        // failures: log, sign-in, bootstrapFinished().
        if (!services.context || !services.session || !services.versionCheck || !services.update ||
            !services.workspace || !services.agent)
            throw platform::AppError(QStringLiteral("start-up services are not registered"));
        core::AuthSessionService &session = *services.session;

        // 1. The version check runs beside the steps up to 8.
        QCoro::Task<std::optional<core::AppVersionCheckResult>> versionCheck = services.versionCheck->checkForUpdate();

        // 2.
        const core::WorkspaceContext context = co_await services.context->load();
        workspaceMode = context.isWorkspace();

        // 3. The bootstrap sign-in; only a token the backend took is spent.
        if (workspaceMode) {
            co_await session.configureWorkspaceBackendUrl(services.context);
            const QString tokenPath = context.bootstrapTokenPath.value_or(QString()).trimmed();
            const std::optional<QString> token = core::readWorkspaceBootstrapToken(tokenPath);
            if (token) {
                const QString deviceId = core::workspaceBootstrapDeviceId();
                const bool exchanged = co_await session.restoreWorkspaceBootstrapSession(*token, deviceId);
                if (exchanged && !tokenPath.isEmpty() && QFile::exists(tokenPath))
                    QFile::remove(tokenPath);
            }
        }

        // 4.
        if (!session.isAuthenticated())
            co_await session.restoreSession();

        // 5.
        if (workspaceMode && session.isAuthenticated()) {
            const QString workspaceId = context.workspaceCorvaneId.value_or(QString()).trimmed();
            if (!workspaceId.isEmpty()) {
                const bool selected = co_await session.selectOrganizationForWorkspaceCorvaneId(workspaceId);
                // A refused selection is no failure; the start goes on with whatever organization
                // the session has.
                Q_UNUSED(selected);
            }
        }

        // 6.
        co_await prepareWorkspaceIfNeeded(screen, services);

        // 7. An agent that does not start is a failure of the start-up as a whole.
        if (workspaceMode) {
            co_await services.workspace->ensureWorkspaceDefaults();
            // Stays empty when signed out; startIfNeeded() is called either way, then without a
            // snapshot.
            std::optional<core::DeveloperWorkspaceSnapshot> snapshot;
            if (session.isAuthenticated()) {
                const std::optional<core::UserOrganization> organization = session.selectedOrganization();
                const QList<core::UserProject> projects = session.projects();
                snapshot = co_await services.workspace->loadSnapshot(organization, projects);
            }
            // A returned text is the failure; throwing it jumps to the catch, so the update steps
            // below are skipped and sign-in follows even with a valid session.
            const std::optional<QString> agentFailure = co_await services.agent->startIfNeeded(snapshot);
            if (agentFailure)
                throw platform::AppError(*agentFailure);
        }

        // 8.
        update = co_await versionCheck;
        failedUpdate = co_await services.update->consumePendingUpdateFailure();

        // 9. When the installer starts, the app ends here.
        if (workspaceMode && update && update->updateAvailable && update->asset)
            co_await installUpdateSilently(screen, services.update, *update);

        // Taken at the very end, so the route follows the session's state after all the steps.
        signedIn = session.isAuthenticated();
    } catch (...) {
        core::BvLogger::error(startup_texts::logBootstrapFailed, std::current_exception());
        afterScreenFrame(screen, [] {
            if (Navigator *navigator = rootNavigatorKey.currentState())
                navigator->pushReplacementNamed(AppRoutes::signIn);
        });
        if (screen)
            Q_EMIT screen->bootstrapFinished();
        co_return;
    }

    // 10.
    const bool offerUpdate = update && update->updateAvailable && !workspaceMode;
    // Copied out as plain values because the lambda can run after this coroutine's frame is gone.
    core::AppUpdateService *updateService = services.update;
    const std::chrono::milliseconds noticeDuration = options.failedUpdateNoticeDuration;
    const bool failed = failedUpdate.has_value();
    afterScreenFrame(screen, [signedIn, offerUpdate, update, failed, updateService, noticeDuration] {
        Navigator *navigator = rootNavigatorKey.currentState();
        if (!navigator)
            return;
        // Signed in with an update outside workspace mode: home replaces this screen, then the
        // queued call opens the dialog over home. That call hangs on the navigator because this
        // screen is being deleted.
        navigator->pushReplacementNamed(signedIn ? AppRoutes::home : AppRoutes::signIn);
        // The frame after that: over whatever route is current then.
        QTimer::singleShot(0, navigator, [offerUpdate, update, failed, updateService, noticeDuration] {
            Navigator *current = rootNavigatorKey.currentState();
            if (offerUpdate && current)
                showVersionCheckResultDialog(*current, *update);
            if (failed)
                showFailedUpdateNotice(updateService, noticeDuration);
        });
    });
    if (screen)
        Q_EMIT screen->bootstrapFinished();
}

// A missing service becomes null instead of an error here; bootstrap() checks all six together.
template <typename T>
T *lookup()
{
    return core::di.isRegistered<T>() ? &core::di.get<T>() : nullptr;
}

} // namespace

StartupServices StartupServices::fromRegistry()
{
    StartupServices services;
    services.context = lookup<core::WorkspaceContextService>();
    services.session = lookup<core::AuthSessionService>();
    services.versionCheck = lookup<core::AppVersionCheckService>();
    services.update = lookup<core::AppUpdateService>();
    services.workspace = lookup<tooling::DeveloperWorkspaceService>();
    services.agent = lookup<remote::WorkspaceAgentService>();
    return services;
}

StartupScreen::StartupScreen(QWidget *parent, Options options)
    : StartupScreen(StartupServices::fromRegistry(), parent, options)
{
}

StartupScreen::StartupScreen(StartupServices services, QWidget *parent, Options options)
    : QWidget(parent)
    , m_body(new LocalClientLaunchBody)
{
    setObjectName(QStringLiteral("startupScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The body is created without a parent; adding it to the layout makes this screen its owner.
    layout->addWidget(m_body);
    m_body->setStatus(AppLocalizations::of(this).local_startup_preparing());
    // Started once, without waiting, as soon as the route host has made this the current
    // screen: every step checks that it still is.
    QTimer::singleShot(0, this, [this, services, options] {
        // The task object is dropped at once; a QCoro coroutine keeps running without it and frees
        // itself at the end.
        QCoro::Task<void> running = bootstrap(QPointer<StartupScreen>(this), services, options);
        Q_UNUSED(running);
    });
}

void StartupScreen::setStatusText(const QString &text)
{
    m_statusText = text;
    m_body->setStatus(text);
    Q_EMIT statusTextChanged(text);
}

bool StartupScreen::isShown() const
{
    const auto *host = qobject_cast<const RouteHost *>(parentWidget());
    // Without a RouteHost as parent the screen counts as shown, so it also works standing alone.
    // Under a host this is false until replaceRoute() has made it current, hence the queued start
    // in the constructor.
    return !host || host->currentScreen() == this;
}

} // namespace ui

#include "startup_screen.moc"
