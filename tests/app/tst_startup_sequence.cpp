/*
 * Runs the app's start-up registration and the steps that follow it before the UI, against a fake
 * backend, private stores and process runners that start no program. A test usually fills the
 * stores, files and backend answers of a StartupRig, calls registerAll, and then looks services up
 * in the shared registry di or runs the workspace bootstrap. Whatever registration is to read must
 * therefore be in place before registerAll. Results are read from the registered services, from
 * the requests the backend recorded and from the captured log. The registry belongs to the whole
 * process, so the rig empties it on both construction and destruction.
 */
#include "app/corvane_app.h"
#include "app/startup/agent_port_setting.h"
#include "app/startup/startup_failure.h"
#include "app/startup/startup_sequence.h"
#include "app/startup/startup_texts.h"
#include "core/deeplink/corvane_deep_link_service.h"
#include "core/deeplink/deep_link_names.h"
#include "core/deeplink/deep_link_receiver.h"
#include "core/deeplink/deep_link_texts.h"
#include "core/deeplink/single_instance_deep_link_receiver.h"
#include "core/di.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_context_names.h"
#include "core/session/workspace_context_service.h"
#include "core/shell/native_platform_shell.h"
#include "core/tray/tray_icon_service.h"
#include "core/update/app_update_service.h"
#include "core/version/app_version_check_service.h"
#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "platform/process_defaults.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/code_server/code_server_controller_service.h"
#include "remote/computer/developer_computer_service.h"
#include "remote/config/remote_development_config_service.h"
#include "remote/tunnel/remote_development_tunnel_service.h"
#include "support/await_task.h"
#include "support/backend_front.h"
#include "support/fake_backend.h"
#include "support/in_memory_protected_store.h"
#include "support/log_capture.h"
#include "support/scripted_process_runner.h"
#include "support/test_environment.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/editor_trust/editor_trust_settings_service.h"
#include "tooling/git/git_config_files.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/support/support_debug_service.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/shell/route_host.h"

#include <QCoroSignal>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>
#include <coroutine>

using namespace app;
using core::di;

namespace {

// Gives the link the app was started with. It stays empty unless a test sets it before
// registration, and the answer comes without suspending.
class FakeReceiver : public core::DeepLinkReceiver
{
public:
    std::optional<QString> initial;
    QCoro::Task<std::optional<QString>> initialLink() override { co_return initial; }
};

// Every Docker call hangs, as with a Docker Desktop that never answers; the rest fails to
// start. Counts the Docker calls it holds.
class StallingDockerRunner : public platform::ProcessRunner
{
public:
    int stalled = 0;

    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) override
    {
        // The arguments are searched as well as the program, so Docker started through another
        // program counts too: "wsl" with the arguments "docker ps" matches. The search is
        // case-sensitive.
        const bool docker = request.program.contains(QStringLiteral("docker")) ||
            request.arguments.join(QLatin1Char(' ')).contains(QStringLiteral("docker"));
        if (!docker)
            co_return ScriptedProcessRunner::failedToStart();
        // Counted before the suspension, because nothing after it runs: suspend_always returns
        // control to the caller and keeps no handle by which the call could be resumed.
        ++stalled;
        // The answer that never comes.
        co_await std::suspend_always{};
        co_return ScriptedProcessRunner::failedToStart();
    }
};

// A later start of the program that hands its link over while the first process call of the
// start-up sequence is under way (the refresh of the Git hooks runs git), and waits for the
// running instance's answer before the call ends.
class HandingOverRunner : public platform::ProcessRunner
{
public:
    QString serverName;
    QString link;
    // What the receiver sent back; empty when it closed or the wait ran out without an answer.
    QByteArray answer;
    int calls = 0;
    // Sampled at the moment of the hand-over. False proves that the link arrived before the deep
    // link service was in the registry.
    bool deepLinksRegisteredAtHandOver = false;

    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest) override
    {
        // The first call alone hands the link over; later ones just fail to start. A count of 0
        // afterwards means that no process was asked for and the hand-over never took place.
        if (++calls == 1) {
            deepLinksRegisteredAtHandOver = di.isRegistered<core::CorvaneDeepLinkService>();
            QLocalSocket socket;
            socket.connectToServer(serverName);
            socket.write(link.toUtf8() + '\n');
            // Awaiting keeps the event loop turning, which the receiver needs because it lives in
            // this same process; a blocking wait would keep it from answering. The wait ends when
            // the other side closes, or after 10 seconds, and what arrived until then is read from
            // the socket's buffer.
            co_await qCoro(&socket, &QLocalSocket::disconnected, std::chrono::seconds(10));
            answer = socket.readAll();
        }
        co_return ScriptedProcessRunner::failedToStart();
    }
};

// The stored setting that tests plant before registration, to see whether start-up keeps it,
// overwrites it or passes it over for a registered configuration.
const QString kNetworkAccessKey = QStringLiteral("remote_development_network_access");

// A fresh registry on private stores, a fake backend and a runner that starts nothing.
struct StartupRig
{
    StartupRig()
        : keyValues(platform::joinPath(env.appData(), QStringLiteral("application-corvane"),
                                       QStringLiteral("preferences.json")))
    {
        // An earlier test in this process may have left services or process defaults behind, and
        // registration keeps services it finds already registered.
        di.clear();
        platform::clearProcessDefaults();
        // Start-up builds the device id from this name, so a fixed value makes the bootstrap
        // request predictable.
        env.set(QStringLiteral("USER"), QStringLiteral("tester"));
        runner = std::make_shared<ScriptedProcessRunner>();
        // The options hold plain pointers to members of this rig. The rig must therefore stay in
        // place, and the services using them must be gone before the members are.
        options.keyValueStore = &keyValues;
        options.protectedStore = &secrets;
        options.processRunner = runner;
        options.compiledBackendUrl = backend.url();
        options.deepLinkReceiver = &receiver;
        // Port 0 lets the system choose a free one, so runs side by side do not collide. Tests ask
        // the agent for the real port.
        options.workspaceAgentPort = 0;
    }
    // The agent is disposed of while the other services are still registered, and only then is the
    // registry emptied. Both happen in the body, before the stores, the receiver and the backend
    // are destroyed. The check is needed because a failed registration, or a test that never
    // registers, leaves no agent.
    ~StartupRig()
    {
        if (di.isRegistered<remote::WorkspaceAgentService>())
            di.get<remote::WorkspaceAgentService>().dispose();
        di.clear();
    }

    // Runs the registration to its end on the event loop and returns false when a step failed. It
    // may be called again on the same rig, and the registry then keeps its services.
    bool registerAll(const QStringList &arguments) { return awaitTask(registerSingletons(arguments, options)); }

    QString appFile(const QString &name) const
    {
        return platform::joinPath(env.appData(), QStringLiteral("application-corvane"), name);
    }
    QString tokenFile() const { return appFile(core::workspace_context_names::bootstrapTokenFileName); }
    // Creates the folder when it is missing and replaces an existing file. The content is on disk
    // on return, so a step that runs later can read it.
    void writeAppFile(const QString &name, const QByteArray &content) const
    {
        QDir().mkpath(QFileInfo(appFile(name)).absolutePath());
        QFile file(appFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A platform without a known settings path counts as not written.
    bool editorSettingsWritten() const
    {
        const std::optional<QString> path =
            tooling::EditorTrustSettingsService::userSettingsPath(QStringLiteral("code"));
        return path && QFileInfo::exists(*path);
    }

    // First on purpose of order: the path of keyValues is built from env.appData(), so env must be
    // constructed before it, and it is destroyed last.
    TestEnvironment env;
    FakeBackend backend;
    platform::KeyValueStore keyValues;
    platform::InMemoryProtectedStore secrets;
    std::shared_ptr<ScriptedProcessRunner> runner;
    FakeReceiver receiver;
    StartupOptions options;
};

struct Reply
{
    int status = -1; // -1 when nothing answered
    QByteArray contentSecurityPolicy;
    QByteArray body;
};

// Fetches a URL and waits for the reply. The spy's wait runs the event loop, so an agent listening
// in this same thread can answer while the call is under way. After 10 seconds without an end it
// returns the default Reply with status -1.
Reply get(const QString &url)
{
    QNetworkAccessManager network;
    // Declared after the manager so that it is destroyed first; the reply is the manager's child
    // and would otherwise be deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->rawHeader("Content-Security-Policy"), reply->readAll()};
}

int getStatus(const QString &url)
{
    return get(url).status;
}

} // namespace

class TestStartupSequence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localModeRegistersEveryServiceAndSendsNothing()
    {
        StartupRig rig;
        rig.keyValues.setValue(kNetworkAccessKey, QStringLiteral("localhost"));
        QVERIFY(rig.registerAll({}));

        QVERIFY(di.isRegistered<core::WorkspaceContextService>());
        QVERIFY(di.isRegistered<core::AuthSessionService>());
        QVERIFY(di.isRegistered<tooling::DeveloperWorkspaceService>());
        QVERIFY(di.isRegistered<tooling::ToolInstallQueueService>());
        QVERIFY(di.isRegistered<tooling::SupportDebugService>());
        QVERIFY(di.isRegistered<core::TrayIconService>());
        QVERIFY(di.isRegistered<core::AppVersionCheckService>());
        QVERIFY(di.isRegistered<core::AppUpdateService>());
        QVERIFY(di.isRegistered<core::CorvaneDeepLinkService>());
        QVERIFY(di.isRegistered<remote::RemoteDevelopmentConfigService>());
        QVERIFY(di.isRegistered<remote::DeveloperComputerService>());
        QVERIFY(di.isRegistered<remote::RemoteDevelopmentTunnelService>());
        QVERIFY(di.isRegistered<remote::CodeServerControllerService>());
        QVERIFY(di.isRegistered<remote::WorkspaceAgentService>());

        // The stored network access stands; nothing is written for the editors.
        QCOMPARE(di.get<remote::RemoteDevelopmentConfigService>().networkAccess(),
                 remote::RemoteDevelopmentNetworkAccess::localhost);
        QVERIFY(!rig.editorSettingsWritten());

        // In local mode this has to leave the agent and the backend alone, which the empty trail
        // and isRunning() below confirm.
        awaitTask(bootstrapWorkspaceAgentBeforeUi());
        awaitTask(initializeTrayIconSafely());
        // Nothing reaches the backend before the developer acts, and no agent listens.
        QCOMPARE(rig.backend.trail(), QStringList());
        QVERIFY(!di.get<remote::WorkspaceAgentService>().isRunning());
        // Lazily registered services come into being on their first lookup, with what they need.
        QCOMPARE(di.get<remote::DeveloperComputerService>().isHeartbeatRunning(), false);
    }

    // The developer workspace asks the backend for GitLab with the signed-in session: the
    // configuration comes from the backend, not from the build, and the token request carries
    // the session's bearer.
    void theGitTopicAsksTheBackendWithTheSignedInSession()
    {
        StartupRig rig;
        rig.backend.serveAccount();
        // This address appears in the backend's answer alone, so finding it in the result shows
        // where the configuration came from.
        const QString gitlab = QStringLiteral("https://git.session.example");
        rig.backend.server.setResponse(
            "GET", QStringLiteral("/auth/gitlab/config"),
            FakeHttpResponse::json(
                QJsonDocument(QJsonObject{{QStringLiteral("webOrigin"), gitlab},
                                          {QStringLiteral("apiBaseUrl"), gitlab + QStringLiteral("/api/v4")}})
                    .toJson(QJsonDocument::Compact)));
        rig.backend.server.setResponse(
            "POST", QStringLiteral("/my/gitlab-tokens/ensure-native-app"),
            FakeHttpResponse::json(R"({"patName":"corvane-box","action":"created","token":"glpat-1"})"));
        // Valid for another 3600 seconds, so the restored session counts as signed in without a
        // new token.
        const QString jwt = FakeBackend::jwtExpiringIn(3600);
        // The stored session is split: the token lies in the protected store, its type in the
        // ordinary one. Both must be there before restoreSession() reads them.
        awaitTask(rig.secrets.write(kStoredAccessToken, jwt));
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        QVERIFY(rig.registerAll({}));
        awaitTask(di.get<core::AuthSessionService>().restoreSession());
        QVERIFY(di.get<core::AuthSessionService>().isAuthenticated());

        tooling::DeveloperWorkspaceService &workspace = di.get<tooling::DeveloperWorkspaceService>();
        QCOMPARE(awaitTask(workspace.ensureGitlabPublicConfigLoaded()).webOrigin, gitlab);
        const core::NativeAppGitTokenResult token = awaitTask(workspace.ensureNativeAppGitToken());
        QCOMPARE(token.token, std::optional(QStringLiteral("glpat-1")));
        const QList<FakeHttpRequest> asked =
            rig.backend.requests("POST", QStringLiteral("/my/gitlab-tokens/ensure-native-app"));
        // The same request is then checked for the bearer, so the count makes sure there is no
        // second one with other headers.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().header("Authorization"), QByteArray("Bearer ") + jwt.toUtf8());
    }

    void theCodeServerControllerReachesTheToolingOnceRegistered()
    {
        StartupRig rig;
        QVERIFY(rig.registerAll({}));
        // Asks the tooling, not the controller. No folder, or another one, would mean that the
        // tooling does not reach the registered controller.
        const std::optional<QString> folder =
            awaitTask(di.get<tooling::DeveloperWorkspaceService>().resolveCodeServerExtensionsDirectory());
        QCOMPARE(folder, std::optional(di.get<remote::CodeServerControllerService>().extensionsDirectoryPath()));
    }

    void aDockerThatHangsDoesNotHoldUpTheStart()
    {
        StartupRig rig;
        // Left alive for the hanging calls; the process ends them.
        auto *stalling = new StallingDockerRunner;
        // The deleter does nothing, so dropping the last shared pointer leaves the runner in place
        // for the calls still suspended in it.
        rig.options.processRunner =
            std::shared_ptr<platform::ProcessRunner>(stalling, [](platform::ProcessRunner *) {});
        // Called directly and not through registerAll, to set a limit of 20 seconds on the wait. A
        // registration that waited for Docker would run into it.
        QVERIFY(awaitTask(registerSingletons({}, rig.options), std::chrono::seconds(20)));
        // The clean-up of old containers is under way, and start-up went on without it.
        QVERIFY(stalling->stalled >= 1);
    }

    // Services set up before the start-up are the ones it works on: here a workspace's launch
    // context (the arguments name no mode), a configuration open to every interface, and a tray
    // the test lends.
    void aRegisteredServiceIsTheOneTheStartUpUses()
    {
        // Lent to the registry without ownership. It is declared before the rig, so it outlives
        // the rig's destructor, which empties the registry.
        core::TrayIconService tray;
        StartupRig rig;
        // Three values are in play: localhost is stored, allInterfaces is registered and cloud is
        // expected. Cloud at the end can thus come neither from the store nor from the preset,
        // only from start-up forcing it.
        rig.keyValues.setValue(kNetworkAccessKey, QStringLiteral("localhost"));
        auto presetContext = std::make_unique<core::WorkspaceContextService>();
        presetContext->parseLaunchArguments({QStringLiteral("--workspace-mode")});
        // Ownership moves to the registry below; the plain pointer is kept to compare identities
        // afterwards.
        core::WorkspaceContextService *context = presetContext.get();
        di.registerSingleton<core::WorkspaceContextService>(std::move(presetContext));
        remote::RemoteDevelopmentConfigService::Options presetOptions;
        presetOptions.networkAccess = remote::RemoteDevelopmentNetworkAccess::allInterfaces;
        // Shares the rig's store, so the forced value can be seen there as well as in the object.
        presetOptions.keyValueStore = &rig.keyValues;
        auto presetConfig = std::make_unique<remote::RemoteDevelopmentConfigService>(presetOptions);
        remote::RemoteDevelopmentConfigService *config = presetConfig.get();
        di.registerSingleton<remote::RemoteDevelopmentConfigService>(std::move(presetConfig));
        di.registerUnowned<core::TrayIconService>(tray);

        QVERIFY(rig.registerAll({}));
        QCOMPARE(&di.get<core::WorkspaceContextService>(), context);
        QCOMPARE(&di.get<remote::RemoteDevelopmentConfigService>(), config);
        QCOMPARE(&di.get<core::TrayIconService>(), &tray);
        // The registered context decided the mode, and the registered configuration was forced.
        QCOMPARE(config->networkAccess(), remote::RemoteDevelopmentNetworkAccess::cloud);
        // The forced access is also saved, replacing the localhost planted above.
        QCOMPARE(rig.keyValues.value(kNetworkAccessKey), std::optional(QStringLiteral("cloud")));
        // In workspace mode the editors' settings are written; the local-mode test checks the
        // opposite.
        QVERIFY(rig.editorSettingsWritten());
    }

    // The agent binds where the registered configuration says, not where the stored setting would
    // have put a second configuration.
    void theAgentServesTheRegisteredConfiguration()
    {
        StartupRig rig;
        rig.keyValues.setValue(kNetworkAccessKey, QStringLiteral("allInterfaces"));
        remote::RemoteDevelopmentConfigService::Options presetOptions;
        presetOptions.networkAccess = remote::RemoteDevelopmentNetworkAccess::localhost;
        presetOptions.keyValueStore = &rig.keyValues;
        di.registerSingleton<remote::RemoteDevelopmentConfigService>(
            std::make_unique<remote::RemoteDevelopmentConfigService>(presetOptions));

        QVERIFY(rig.registerAll({}));
        auto &agent = di.get<remote::WorkspaceAgentService>();
        // Registration alone leaves the agent stopped, so it has to be started before it has an
        // address.
        agent.startServer(false);
        QCOMPARE(agent.address(), QHostAddress(QHostAddress::LocalHost));
    }

    void aSecondRunRegistersNothingNew()
    {
        StartupRig rig;
        QVERIFY(rig.registerAll({}));
        // Addresses are compared, not contents: a service replaced by an equal one would still
        // leave the others holding the old object.
        auto *workspace = &di.get<tooling::DeveloperWorkspaceService>();
        auto *context = &di.get<core::WorkspaceContextService>();
        auto *deepLinks = &di.get<core::CorvaneDeepLinkService>();
        auto *controller = &di.get<remote::CodeServerControllerService>();
        auto *agent = &di.get<remote::WorkspaceAgentService>();
        auto *session = &di.get<core::AuthSessionService>();
        // The arguments differ from the first run's. Had they been parsed into the context, load()
        // below would report a workspace.
        QVERIFY(rig.registerAll({QStringLiteral("--workspace-mode")}));
        QCOMPARE(&di.get<tooling::DeveloperWorkspaceService>(), workspace);
        QCOMPARE(&di.get<core::WorkspaceContextService>(), context);
        QCOMPARE(&di.get<core::CorvaneDeepLinkService>(), deepLinks);
        QCOMPARE(&di.get<remote::CodeServerControllerService>(), controller);
        QCOMPARE(&di.get<remote::WorkspaceAgentService>(), agent);
        QCOMPARE(&di.get<core::AuthSessionService>(), session);
        // The registered context keeps the first run's decision.
        QVERIFY(!awaitTask(context->load()).isWorkspace());
    }

    void aLinkThatStartedTheAppIsPendingBeforeAnyScreen()
    {
        StartupRig rig;
        // Registration reads the receiver's link, so it is set first. The query's p7 and acme come
        // back below as the project and organization of the pending request, held until a screen
        // takes it.
        rig.receiver.initial = QStringLiteral("application-corvane://open-project?projectId=p7&organizationSlug=acme");
        QVERIFY(rig.registerAll({}));
        QCOMPARE(di.get<core::CorvaneDeepLinkService>().pendingOpenProject(),
                 std::optional(core::CorvaneOpenProjectDeepLink{QStringLiteral("p7"), QStringLiteral("acme")}));
    }

    void aLinkHandedOverWhileARegistrationStepAwaitsReachesTheHandler()
    {
        StartupRig rig;
        // A developer who set Git up before: the developer workspace's start refreshes the hooks.
        const QString gitConfig = tooling::git_files::corvaneGitConfigPath();
        QVERIFY(QDir().mkpath(QFileInfo(gitConfig).absolutePath()));
        // An empty file is enough here: its presence leads to the refresh of the hooks, and with
        // it to the process call that hands the link over.
        QFile config(gitConfig);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();

        // The folder lies under the rig's own root, which keeps this receiver apart from a running
        // instance of the app.
        core::SingleInstanceDeepLinkReceiver receiver({}, {rig.env.root() + QStringLiteral("/links")});
        // Listening starts before registration, so the link meets an open server while no service
        // handles links yet.
        QVERIFY(receiver.listen());
        auto runner = std::make_shared<HandingOverRunner>();
        runner->serverName = receiver.serverName();
        runner->link = QStringLiteral("application-corvane://open-project?projectId=p9&organizationSlug=acme");
        rig.options.processRunner = runner;
        rig.options.deepLinkReceiver = &receiver;

        QVERIFY(rig.registerAll({}));
        // Taken while nobody listened to the receiver yet.
        QVERIFY(runner->calls >= 1);
        QVERIFY(!runner->deepLinksRegisteredAtHandOver);
        // The sender is told that its link was accepted although no handler was registered. The
        // receiver must therefore keep the link until one is.
        QCOMPARE(runner->answer, core::deep_link_names::acceptedReply);
        // Polled, since the kept link may reach the service only after registration has returned.
        QTRY_COMPARE(di.get<core::CorvaneDeepLinkService>().pendingOpenProject(),
                     std::optional(core::CorvaneOpenProjectDeepLink{QStringLiteral("p9"), QStringLiteral("acme")}));
    }

    void aFailingStepEndsTheRegistrationAndIsLogged()
    {
        StartupRig rig;
        // No store: the first service that reads one fails, as a broken store would.
        rig.options.keyValueStore = nullptr;
        // Placed before the registration, because the failure is logged inside it.
        LogCapture log;
        QVERIFY(!rig.registerAll({}));
        QVERIFY(log.contains(startup_texts::logRegistrationFailed));
        // The deep links come after the failing step, so their absence shows that registration
        // stopped there instead of going on with the rest.
        QVERIFY(!di.isRegistered<core::CorvaneDeepLinkService>());
        // Becomes true only when one and the same record is severe and carries an error object;
        // two records with one property each do not count.
        bool severe = false;
        for (const core::LogRecord &record : log.records())
            severe = severe || (record.level == core::LogRecord::Level::severe && record.exception);
        // Logged with its error object, which is what crash reporting sends.
        QVERIFY(severe);
    }

    void aFailedStartIsShownNotSwallowed()
    {
        auto window = createMainWindow(QString());
        auto *root = static_cast<ui::CorvaneApp *>(window.get());
        // The window starts without a screen, so the failure has to show without any route being
        // open.
        QVERIFY(!root->routeHost().currentScreen());
        showStartupFailure(*root);
        QCOMPARE(root->navigator().dialogHost()->openDialogCount(), 1);
        // Found by object name, which the dialog's label must keep for this lookup to work.
        auto *label = root->findChild<QLabel *>(QStringLiteral("startup-failed-message"));
        QVERIFY(label);
        QCOMPARE(label->text(), root->localizations().local_startup_failed());
        // Plain text keeps characters of the message from being read as markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void theCopyPathLabelIsTheTablesText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("de") << "de"
                            << "Pfad kopieren";
        QTest::newRow("en") << "en"
                            << "Copy path";
    }

    void theCopyPathLabelIsTheTablesText()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        ui::CorvaneApp::Options options;
        // The language is set explicitly, so the result does not depend on the system's locale.
        options.localizations = ui::lookupAppLocalizations(QLocale(language));
        ui::CorvaneApp root(options);
        QCOMPARE(core::NativePlatformShell::copyPathLabel(root.localizations()), expected);
    }

    void workspaceBootstrapSignsInSelectsTheWorkspaceAndStartsTheAgent()
    {
        StartupRig rig;
        rig.backend.serveAccount();
        // The workspace belongs to o2, while sign-in first asks for the projects of o1. The
        // selection at the end must therefore come from the workspace.
        rig.backend.server.setResponse("GET", QStringLiteral("/my/workspaces"),
                                       FakeHttpResponse::json(R"([{"id":"ws-1","organizationId":"o2","name":"W"}])"));
        rig.backend.server.enqueue("POST", QStringLiteral("/auth/workspace-bootstrap/exchange"),
                                   FakeHttpResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("accessToken"),
                                                                                     FakeBackend::jwtExpiringIn(3600)}})
                                                              .toJson(QJsonDocument::Compact)));
        // The id is stored with blanks around it and must still match "ws-1" in the backend's
        // list.
        rig.writeAppFile(QStringLiteral("workspace-context.json"), R"({"workspaceCorvaneId":" ws-1 "})");
        // Carries a UTF-8 byte order mark, blanks and a line end around the token. The request
        // body below holds plain "boot-1", so all of that has to be stripped.
        rig.writeAppFile(core::workspace_context_names::bootstrapTokenFileName, "\xEF\xBB\xBF  boot-1 \r\n");

        // No argument names the mode; the context file alone makes this a workspace start.
        QVERIFY(rig.registerAll({}));
        awaitTask(bootstrapWorkspaceAgentBeforeUi());

        const QList<FakeHttpRequest> exchanges =
            rig.backend.requests("POST", QStringLiteral("/auth/workspace-bootstrap/exchange"));
        QCOMPARE(exchanges.size(), 1);
        // Host name, USER and a fixed ending: on a host called "box" this gives
        // "box-tester-local-client".
        const QByteArray deviceId = (QHostInfo::localHostName() + QStringLiteral("-tester-local-client")).toUtf8();
        QCOMPARE(exchanges.first().body, R"({"bootstrapToken":"boot-1","deviceId":")" + deviceId + R"("})");
        // The sign-in, then the agent's snapshot of the workspace's organization learns the
        // session's GitLab and asks for each project's components.
        QCOMPARE(
            rig.backend.trail(),
            (QStringList{QStringLiteral("POST /auth/workspace-bootstrap/exchange"), QStringLiteral("GET /auth/me"),
                         QStringLiteral("GET /my/organizations"), QStringLiteral("GET /my/organizations/o1/projects"),
                         QStringLiteral("GET /my/workspaces"), QStringLiteral("GET /my/organizations/o2/projects"),
                         QStringLiteral("GET /auth/gitlab/config"),
                         QStringLiteral("GET /my/local-app/projects/p3/clone-repositories")}));
        auto &session = di.get<core::AuthSessionService>();
        QVERIFY(session.isAuthenticated());
        // The organizationId of ws-1, which replaced the organization chosen at sign-in.
        QCOMPARE(session.selectedOrganizationId(), std::optional(QStringLiteral("o2")));
        // Spent only now that the backend took it.
        QVERIFY(!QFileInfo::exists(rig.tokenFile()));

        auto &agent = di.get<remote::WorkspaceAgentService>();
        QVERIFY(agent.isRunning());
        // The rig asked for port 0, so the URL needs the port the agent really got. A status of
        // 200 shows that it answers, not just that it reports itself as running.
        QCOMPARE(getStatus(QStringLiteral("http://127.0.0.1:%1/health").arg(agent.port())), 200);
    }

    // The agent as registered reaches its parts: its start sends the heartbeat, and the page and
    // the project list show the projects of the workspace's configuration.
    void theRegisteredAgentReachesItsParts()
    {
        StartupRig rig;
        // The id given here becomes part of the agent's request paths, hence "ws-1" in both
        // backend routes below.
        rig.writeAppFile(QStringLiteral("workspace-context.json"), R"({"workspaceCorvaneId":"ws-1"})");
        rig.writeAppFile(QStringLiteral("workspace-agent.token"), "agent-1\n");
        rig.backend.server.setResponse("POST", QStringLiteral("/workspace-agent/ws-1/heartbeat"),
                                       FakeHttpResponse::json("{}"));
        rig.backend.server.setResponse(
            "GET", QStringLiteral("/workspace-agent/ws-1/config"),
            FakeHttpResponse::json(R"({"projects":[{"projectId":"p1","projectSlug":"shop","projectName":"Shop"}]})"));
        QVERIFY(rig.registerAll({}));

        auto &agent = di.get<remote::WorkspaceAgentService>();
        // Started directly, without the bootstrap, so no bootstrap token or signed-in session is
        // needed.
        agent.startServer(true);
        // The heartbeat leaves after startServer() has returned, so it is polled for.
        QTRY_COMPARE(rig.backend.requests("POST", QStringLiteral("/workspace-agent/ws-1/heartbeat")).size(), 1);

        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(agent.port());
        const Reply page = get(base + u'/');
        QCOMPARE(page.status, 200);
        QVERIFY(!page.contentSecurityPolicy.isEmpty()); // the overview page's, not the agent's empty one
        // The slug comes from the scripted configuration alone, so finding it in the page shows
        // that the agent fetched the configuration and passed it on.
        QVERIFY(page.body.contains(R"(data-project-slug="shop")"));
        const Reply list = get(base + QStringLiteral("/api/overview/projects"));
        QCOMPARE(list.status, 200);
        QVERIFY2(list.body.contains(R"("projectSlug":"shop")"), list.body.constData());
    }

    void aBlankTokenFileSendsNothingAndStays()
    {
        StartupRig rig;
        // Nothing is left once the blanks are trimmed, so there is no token to exchange. The file
        // counts as unspent and stays.
        rig.writeAppFile(core::workspace_context_names::bootstrapTokenFileName, " \n\t ");
        // This rig has no context file, so the argument has to select the workspace mode.
        QVERIFY(rig.registerAll({QStringLiteral("--workspace-mode")}));
        awaitTask(bootstrapWorkspaceAgentBeforeUi());
        QCOMPARE(rig.backend.trail(), QStringList());
        QVERIFY(QFileInfo::exists(rig.tokenFile()));
        // Nobody is signed in: the agent starts without a snapshot all the same.
        QVERIFY(di.get<remote::WorkspaceAgentService>().isRunning());
    }

    void aRefusedExchangeKeepsTheTokenFile()
    {
        StartupRig rig;
        rig.backend.server.setResponse("POST", QStringLiteral("/auth/workspace-bootstrap/exchange"),
                                       FakeHttpResponse::json(R"({"message":"abgelaufen"})", 401));
        rig.writeAppFile(core::workspace_context_names::bootstrapTokenFileName, "boot-2");
        QVERIFY(rig.registerAll({QStringLiteral("--workspace-mode")}));
        // Capturing begins after registration and covers the bootstrap, the step that reads the
        // token.
        LogCapture log;
        awaitTask(bootstrapWorkspaceAgentBeforeUi());
        // One request in all: the refusal is not retried, and no account request follows it.
        QCOMPARE(rig.backend.trail(), QStringList{QStringLiteral("POST /auth/workspace-bootstrap/exchange")});
        QVERIFY(QFileInfo::exists(rig.tokenFile()));
        QVERIFY(!di.get<core::AuthSessionService>().isAuthenticated());
        // The token never reaches the log.
        QVERIFY(!log.allText().contains(QStringLiteral("boot-2")));
    }

    void aLocalStartWithCloudAccessBringsTheComputersTunnelUp_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("tunnel");
        QTest::newRow("cloud") << QStringLiteral("cloud") << true;
        QTest::newRow("localhost") << QStringLiteral("localhost") << false;
    }

    // Local mode, signed in: the section registers the computer and switches remote development
    // on; with cloud access that must reach the backend's tunnel endpoint, with local access not.
    void aLocalStartWithCloudAccessBringsTheComputersTunnelUp()
    {
        QFETCH(QString, access);
        QFETCH(bool, tunnel);
        StartupRig rig;
        // Stands between the app and the fake backend and keeps the tunnel handshakes, which the
        // test reads later. Its URL has to be in the options before registration.
        BackendFront front(rig.backend.server.port());
        QVERIFY(front.listening());
        rig.options.compiledBackendUrl = front.url();
        rig.backend.serveAccount();
        // The id and token in this answer are what the tunnel must present later: pc-1 in the
        // query and computer-token-1 in the header.
        rig.backend.server.setResponse(
            "POST", QStringLiteral("/my/organizations/o1/computers/register"),
            FakeHttpResponse::json(
                R"({"agentToken":"computer-token-1","computer":{"id":"pc-1","publicHostname":"pc-1.gw.example"}})"));
        // Requests without an answer of their own get an empty object, so they do not turn into
        // failures of the start.
        rig.backend.server.setDefaultResponse(FakeHttpResponse::json("{}"));
        rig.keyValues.setValue(kNetworkAccessKey, access);
        awaitTask(rig.secrets.write(kStoredAccessToken, FakeBackend::jwtExpiringIn(3600)));
        rig.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));

        QVERIFY(rig.registerAll({}));
        auto &session = di.get<core::AuthSessionService>();
        awaitTask(session.restoreSession());
        QVERIFY(session.isAuthenticated());
        // With no organization selected this gives an empty string, so the comparison fails with a
        // readable message.
        const QString organization = session.selectedOrganizationId().value_or(QString());
        QCOMPARE(organization, QStringLiteral("o1"));

        // Comes before the agent's start, because the tunnel identifies itself with the id and
        // token that registration brings back.
        awaitTask(di.get<remote::DeveloperComputerService>().ensureRegistered(QStringLiteral("pc"), organization));
        auto &agent = di.get<remote::WorkspaceAgentService>();
        // Returns a failure text, or nothing on success; stopping below answers in the same way.
        const std::optional<QString> failure = awaitTask(agent.startLocalRemoteDevelopment({}));
        QCOMPARE(failure, std::nullopt);
        QVERIFY(agent.isRunning());

        auto &tunnelService = di.get<remote::RemoteDevelopmentTunnelService>();
        if (!tunnel) {
            // No handshake is expected here, so there is nothing to poll for; 100 ms of event loop
            // give a wrong one time to arrive.
            QTest::qWait(100);
            QCOMPARE(front.handshakes().size(), 0);
            QCOMPARE(tunnelService.connectionState(), remote::RemoteDevelopmentTunnelConnectionState::disconnected);
            return;
        }
        QTRY_COMPARE(front.handshakes().size(), 1);
        const QNetworkRequest handshake = front.handshakes().first();
        QCOMPARE(handshake.url().path(), QStringLiteral("/remote-development-tunnel"));
        QCOMPARE(handshake.url().query(), QStringLiteral("computerId=pc-1"));
        QCOMPARE(handshake.rawHeader("X-Computer-Agent-Token"), QByteArray("computer-token-1"));
        QCOMPARE(tunnelService.connectionState(), remote::RemoteDevelopmentTunnelConnectionState::connected);

        // Switching it off ends the tunnel again.
        QCOMPARE(awaitTask(agent.stopLocalRemoteDevelopment()), std::nullopt);
        QCOMPARE(tunnelService.connectionState(), remote::RemoteDevelopmentTunnelConnectionState::disconnected);
        // The service reports its state at once, but the front learns of the closed socket through
        // the event loop, so this is polled.
        QTRY_COMPARE(front.openSockets().size(), 0);
    }

    void aFailingAgentStartIsLoggedAndTheStartGoesOn()
    {
        StartupRig rig;
        // Another program holds the agent's port.
        QTcpServer holder;
        // The holder keeps listening until the test ends, so the agent cannot bind the port it is
        // given below.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        rig.options.workspaceAgentPort = holder.serverPort();
        QVERIFY(rig.registerAll({QStringLiteral("--workspace-mode")}));
        // The URLs that lead to the agent name the port it was given, not the designed one.
        QCOMPARE(di.get<remote::RemoteDevelopmentConfigService>().overviewUrl(),
                 QStringLiteral("http://127.0.0.1:%1/").arg(holder.serverPort()));
        LogCapture log;
        // Returns normally although the agent cannot bind. The failure shows in two log lines, one
        // for the agent's start and one for the bootstrap around it.
        awaitTask(bootstrapWorkspaceAgentBeforeUi());
        QVERIFY(log.contains(startup_texts::logAgentStartFailed));
        QVERIFY(log.contains(startup_texts::logWorkspaceBootstrapFailed));
    }

    void theAgentPortSettingTakesOnlyAPortNumber_data()
    {
        // Optional, so that a missing setting and a stored empty text are separate cases. Whatever
        // is not a plain decimal number from 1 to 65535, apart from blanks around it, falls back
        // to 9400.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << std::optional<QString>() << 9400;
        QTest::newRow("a port") << std::optional(QStringLiteral("47113")) << 47113;
        QTest::newRow("blanks around") << std::optional(QStringLiteral(" 9500 ")) << 9500;
        QTest::newRow("highest") << std::optional(QStringLiteral("65535")) << 65535;
        // A server bound to port 0 gets a random free port, which a stored setting must not ask
        // for.
        QTest::newRow("zero") << std::optional(QStringLiteral("0")) << 9400;
        // One above the highest port; cut to 16 bits it would become 0.
        QTest::newRow("too high") << std::optional(QStringLiteral("65536")) << 9400;
        QTest::newRow("wraps to a port") << std::optional(QStringLiteral("74936")) << 9400;
        // Many number parsers accept a sign and would give 9500, so the fallback shows that digits
        // alone count.
        QTest::newRow("signed") << std::optional(QStringLiteral("+9500")) << 9400;
        // Read as hexadecimal this would be 9472, so 9400 shows that the prefix is not understood.
        QTest::newRow("hex") << std::optional(QStringLiteral("0x2500")) << 9400;
        QTest::newRow("text") << std::optional(QStringLiteral("port")) << 9400;
        QTest::newRow("empty") << std::optional(QString()) << 9400;
    }

    void theAgentPortSettingTakesOnlyAPortNumber()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, expected);
        TestEnvironment env;
        platform::KeyValueStore store(platform::joinPath(env.appData(), QStringLiteral("preferences.json")));
        // The "absent" row writes nothing, while the "empty" row stores an empty text under the
        // key.
        if (stored)
            QVERIFY(store.setValue(QStringLiteral("workspace_agent_port"), *stored));
        // The cast gives both sides the type int, which QCOMPARE needs to compare them.
        QCOMPARE(int(workspaceAgentPortSetting(store)), expected);
    }
};

// Supplies main() with the application object, whose event loop the awaited tasks, sockets and
// widgets need.
QTEST_MAIN(TestStartupSequence)
#include "tst_startup_sequence.moc"
