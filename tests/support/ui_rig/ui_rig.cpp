/*
 * Assembles the app for screen tests around a fake backend, a scripted process runner and files in
 * a test environment. The constructor writes sample files, serves the account, fills the
 * process-wide `di` registry and, if asked, signs in and stores tool statuses; open() then shows
 * one window at a time. Because that registry is shared and gets cleared at both ends of a rig's
 * life, two rigs must not be alive at once. Window, services and stores have to go down in that
 * order, which the destructor sees to.
 */
#include "support/ui_rig/ui_rig.h"

#include "app/startup/startup_sequence.h"
#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "core/update/app_update_service.h"
#include "core/version/app_version_check_service.h"
#include "platform/environment.h"
#include "platform/process_defaults.h"
#include "remote/agent/workspace_agent_service.h"
#include "support/await_task.h"
#include "support/ui_rig/samples.h"
#include "tooling/developer_workspace_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using core::di;

namespace {

QString appDataFile(const TestEnvironment &env, const QString &name)
{
    return platform::joinPath(env.appData(), QStringLiteral("application-corvane"), name);
}

core::DeveloperToolStatus tool(const QString &id, const QString &name, core::DeveloperToolCategory category,
                               bool installed, const QString &versionLabel, const QString &installLabel,
                               bool installEnabled = true)
{
    // The id doubles as the executable's name: "docker" gives C:\Tools\docker.exe. A tool that is
    // not installed keeps an empty path. Attention flags and metadata are left for the caller to
    // add.
    core::DeveloperToolStatus status;
    status.name = name;
    status.executable = id;
    status.category = category;
    status.installed = installed;
    status.versionLabel = versionLabel;
    status.installLabel = installLabel;
    status.installEnabled = installEnabled;
    status.installHint = name + QStringLiteral(" für die Entwicklung");
    if (installed)
        status.executablePath = QStringLiteral("C:\\Tools\\") + id + QStringLiteral(".exe");
    return status;
}

} // namespace

// `env` has to be declared before `keyValues` in the class: members are built in declaration
// order, and the path of the preferences file comes from `env`.
UiRig::UiRig(Options options)
    : keyValues(appDataFile(env, QStringLiteral("preferences.json")))
    , runner(std::make_shared<ScriptedProcessRunner>())
    , m_options(std::move(options))
{
    // The registry outlives a single rig, so whatever an earlier test registered is dropped before
    // anything new goes in.
    di.clear();
    platform::clearProcessDefaults();
    env.set(QStringLiteral("USER"), QStringLiteral("tester"));
    // Must come before serveAccount: sampleOrganizations() builds logo addresses from the paths
    // set here, and with empty paths the logos would be left out of the account without any error.
    writeSampleFiles();
    backend.serveAccount(sampleOrganizations(), sampleProjects());
    // Until serveVersionManifest() replaces this standing answer, each version check gets a 404.
    backend.server.setResponse("GET", QStringLiteral("/local-client-version.json"),
                               FakeHttpResponse::json(R"({"message":"none"})", 404));

    // The stores, like the link receiver below, are handed over as plain pointers to members of
    // the rig, so services using them must be gone before the rig is.
    startupOptions.keyValueStore = &keyValues;
    startupOptions.protectedStore = &secrets;
    startupOptions.processRunner = runner;
    startupOptions.compiledBackendUrl = backend.url();
    startupOptions.deepLinkReceiver = &deepLinks;
    startupOptions.workspaceAgentPort = m_options.workspaceAgentPort;

    // The version check asks the fake backend; the self-update stays inside the environment
    // and never ends the process.
    core::AppVersionCheckService::Options versionOptions;
    const QString manifest = backend.server.url(QStringLiteral("/local-client-version.json")).toString();
    // The address is captured by value, since the callback is kept and called long after this
    // constructor has returned.
    versionOptions.manifestUrl = [manifest] { return QUrl(manifest); };
    versionOptions.timeout = std::chrono::seconds(5);
    di.registerSingleton<core::AppVersionCheckService>(std::make_unique<core::AppVersionCheckService>(versionOptions));
    core::AppUpdateService::Options updateOptions;
    updateOptions.tempFolder = env.temp();
    updateOptions.processRunner = runner;
    updateOptions.exitProcess = [](int) {};
    di.registerSingleton<core::AppUpdateService>(std::make_unique<core::AppUpdateService>(updateOptions));

    // On failure or time-out the rig stays not ready and the sign-in and tool cache are skipped,
    // as both need services from the registry.
    m_ready = awaitTask(app::registerSingletons(m_options.arguments, startupOptions), std::chrono::seconds(30));
    if (!m_ready)
        return;
    if (m_options.signedIn) {
        // Token and session type are stored first because restoreSession() is to find them, as
        // after a restart. The token runs for 3600 seconds, and from here on ready also means
        // authenticated.
        awaitTask(secrets.write(kStoredAccessToken, FakeBackend::jwtExpiringIn(3600)));
        keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        awaitTask(di.get<core::AuthSessionService>().restoreSession());
        m_ready = di.get<core::AuthSessionService>().isAuthenticated();
    }
    if (m_options.seedToolCache)
        di.get<tooling::DeveloperWorkspaceService>().persistToolStatuses(sampleToolStatuses());
}

UiRig::~UiRig()
{
    // The window goes first, while the services it may use still exist. The agent is looked up
    // only if registered, as start-up may have failed before that. Clearing the registry here, not
    // later, matters because members such as the stores are destroyed after this body ends.
    close();
    if (di.isRegistered<remote::WorkspaceAgentService>())
        di.get<remote::WorkspaceAgentService>().dispose();
    di.clear();
}

void UiRig::writeSampleFiles()
{
    m_logoPath = env.writeFile(QStringLiteral("media/acme.png"), samplePng(QColor(0x0E, 0x7C, 0x86)));
    m_secondLogoPath = env.writeFile(QStringLiteral("media/globex.png"), samplePng(QColor(0xC0, 0x39, 0x2B)));
    // Projects of every health under the default workspace root: one cloned, one whose folder
    // holds no repository yet, one not on this computer.
    const QString root = platform::joinPath(env.userProfile(), QStringLiteral("Documents"),
                                            QStringLiteral("application-corvane"), QStringLiteral("acme"));
    // mkpath also creates the parents, so one call makes the project folder and the repository in
    // its backend folder. The folders carry the names of the first two Acme projects in lower
    // case; Mobile-App gets none.
    QDir().mkpath(
        platform::joinPath(root, QStringLiteral("shop-api"), QStringLiteral("backend"), QStringLiteral(".git")));
    QDir().mkpath(platform::joinPath(root, QStringLiteral("design-system")));
}

QJsonArray UiRig::sampleOrganizations() const
{
    const auto organization = [](const QString &id, const QString &name, const QString &slug, const QString &role,
                                 int projects, const QString &logo) {
        QJsonObject object{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("slug"), slug},
                           {QStringLiteral("role"), role},
                           {QStringLiteral("projectCount"), projects}};
        // Without a logo the key is absent, not an empty string; Northwind Labs covers that case.
        if (!logo.isEmpty())
            object.insert(QStringLiteral("logoUrl"), logo);
        return object;
    };
    return QJsonArray{
        organization(QStringLiteral("o1"), QStringLiteral("Acme Software GmbH"), QStringLiteral("acme"),
                     QStringLiteral("admin"), 3, QUrl::fromLocalFile(m_logoPath).toString()),
        organization(QStringLiteral("o2"), QStringLiteral("Northwind Labs"), QStringLiteral("northwind"),
                     QStringLiteral("developer"), 1, QString()),
        organization(QStringLiteral("o3"), QStringLiteral("Globex Corporation International Holdings"),
                     QStringLiteral("globex"), QStringLiteral("developer"), 12,
                     QUrl::fromLocalFile(m_secondLogoPath).toString()),
        // A logo that cannot be loaded shows the placeholder.
        organization(QStringLiteral("o4"), QStringLiteral("Initech"), QStringLiteral("initech"),
                     QStringLiteral("owner"), 0, QStringLiteral("file:///nowhere/initech.png")),
    };
}

QHash<QString, QJsonArray> UiRig::sampleProjects()
{
    // The keys must match the ids in sampleOrganizations(). The lists are independent of the
    // projectCount given there: o3 reports 12 and still has an empty list here.
    return {
        {QStringLiteral("o1"),
         QJsonArray{FakeBackend::project(QStringLiteral("p1"), QStringLiteral("Shop-API")),
                    FakeBackend::project(QStringLiteral("p2"), QStringLiteral("Design-System")),
                    FakeBackend::project(QStringLiteral("p3"), QStringLiteral("Mobile-App"))}},
        {QStringLiteral("o2"), QJsonArray{FakeBackend::project(QStringLiteral("p4"), QStringLiteral("Portal"))}},
        {QStringLiteral("o3"), QJsonArray{}},
        {QStringLiteral("o4"), QJsonArray{}},
    };
}

QList<core::DeveloperToolStatus> UiRig::sampleToolStatuses()
{
    using C = core::DeveloperToolCategory;
    QList<core::DeveloperToolStatus> tools;
    // Installed and fine.
    tools << tool(QStringLiteral("docker"), QStringLiteral("Docker Desktop"), C::system, true, QStringLiteral("4.30.0"),
                  QStringLiteral("Docker Desktop starten"));
    // Installed, but it needs the developer (Git without identity).
    core::DeveloperToolStatus git = tool(QStringLiteral("git"), QStringLiteral("Git"), C::system, true,
                                         QStringLiteral("2.45.1"), QStringLiteral("Git konfigurieren"));
    // The tool counts as installed all the same; the flag and its text come on top of that state.
    git.needsAttention = true;
    git.infoText = QStringLiteral("Git-Identität fehlt.");
    tools << git;
    // Installed with an update.
    core::DeveloperToolStatus cv = tool(QStringLiteral("cv"), QStringLiteral("cv CLI"), C::system, true,
                                        QStringLiteral("1.2.0"), QStringLiteral("cv CLI aktualisieren"));
    // Metadata holds strings, so the flag is the text "true". The local version repeats the
    // version label, 1.2.0, and the remote one is higher; keep the three in step when changing
    // them.
    cv.metadata.insert(QStringLiteral("cv_update"), QStringLiteral("true"));
    cv.metadata.insert(QStringLiteral("cv_local_version"), QStringLiteral("1.2.0"));
    cv.metadata.insert(QStringLiteral("cv_remote_version"), QStringLiteral("1.4.0"));
    tools << cv;
    core::DeveloperToolStatus extension =
        tool(QStringLiteral("application-corvane-extension"), QStringLiteral("Application Corvane Extension"), C::ide,
             true, QStringLiteral("0.9.0"), QStringLiteral("Extension aktualisieren"));
    // As the catalog reports an update: the flag with both versions.
    extension.metadata.insert(QStringLiteral("extension_update"), QStringLiteral("true"));
    extension.metadata.insert(QStringLiteral("extension_local_version"), QStringLiteral("0.9.0"));
    extension.metadata.insert(QStringLiteral("extension_remote_version"), QStringLiteral("1.1.0"));
    // A comma-separated list of editor ids, the same ids that the entries for VS Code and Cursor
    // use below.
    extension.metadata.insert(QStringLiteral("extension_editors"), QStringLiteral("code,cursor"));
    tools << extension;
    // Missing and installable.
    tools << tool(QStringLiteral("nvm"), QStringLiteral("Node.js (nvm)"), C::versionManager, false,
                  QStringLiteral("Nicht installiert"), QStringLiteral("nvm installieren"));
    tools << tool(QStringLiteral("cursor"), QStringLiteral("Cursor"), C::ide, false,
                  QStringLiteral("Nicht installiert"), QStringLiteral("Cursor installieren"));
    // Missing, and the app cannot install it.
    tools << tool(QStringLiteral("claude-desktop"), QStringLiteral("Claude Desktop"), C::aiApp, false,
                  QStringLiteral("Nicht installiert"), QStringLiteral("Claude Desktop installieren"), false);
    // Partly there.
    tools << tool(QStringLiteral("android-sdk"), QStringLiteral("Android SDK"), C::mobile, false,
                  QStringLiteral("Teilweise installiert (2/4)"), QStringLiteral("Android SDK installieren"));
    tools << tool(QStringLiteral("code"), QStringLiteral("VS Code"), C::ide, true, QStringLiteral("1.90.0"),
                  QStringLiteral("VS Code installieren"));
    tools << tool(QStringLiteral("claude"), QStringLiteral("Claude Code"), C::aiTerminal, true, QStringLiteral("1.0.3"),
                  QStringLiteral("Claude Code installieren"));
    return tools;
}

void UiRig::serveVersionManifest(const QString &version, bool withInstaller)
{
    // The build number is fixed, so "1.5.0" is labelled "1.5.0-7". Calling this again replaces the
    // previous manifest, and only checks made afterwards see the new one.
    QJsonObject manifest{{QStringLiteral("version"), version},
                         {QStringLiteral("build"), 7},
                         {QStringLiteral("version_label"), version + QStringLiteral("-7")}};
    if (withInstaller) {
        // The architecture is taken from the running build so that the asset fits on whatever
        // machine the tests run. The checksum has the 64 digits of a SHA-256 but belongs to no
        // real file, and a test that downloads the installer has to script that path itself.
        const QJsonObject asset{
            {QStringLiteral("platform"), QStringLiteral("windows")},
            {QStringLiteral("arch"), core::AppVersionCheckService::buildArchitecture()},
            {QStringLiteral("installer_type"), QStringLiteral("exe")},
            {QStringLiteral("file_name"), QStringLiteral("CorvaneAppSetup.exe")},
            {QStringLiteral("url"), backend.server.url(QStringLiteral("/downloads/CorvaneAppSetup.exe")).toString()},
            {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))},
            {QStringLiteral("size_bytes"), 1048576},
        };
        manifest.insert(QStringLiteral("assets"), QJsonArray{asset});
    }
    backend.server.setResponse("GET", QStringLiteral("/local-client-version.json"),
                               FakeHttpResponse::json(QJsonDocument(manifest).toJson(QJsonDocument::Compact)));
}

ui::CorvaneApp &UiRig::open(const QString &route, ui::Brightness brightnessValue, const QString &language, QSize size,
                            std::optional<QMap<QString, ui::RouteBuilder>> routes)
{
    // The old window goes before the brightness changes; otherwise it would still react to the
    // signal.
    close();
    brightness.set(brightnessValue);
    ui::CorvaneApp::Options options;
    // A missing map keeps the app's own routes, whereas an empty map that was passed in replaces
    // them with none.
    if (routes)
        options.routes = *routes;
    options.initialRoute = route;
    options.localizations = ui::lookupAppLocalizations(QLocale(language));
    options.brightnessProvider = &brightness;
    options.reducedMotion = true;
    m_app = std::make_unique<ui::CorvaneApp>(std::move(options));
    m_app->resize(size);
    m_app->show();
    (void)QTest::qWaitForWindowExposed(m_app.get());
    settle();
    // The reference is good until the next open() or close(), which destroys the window.
    return *m_app;
}

void UiRig::close()
{
    m_app.reset();
    // Even without a pause this clears objects the window left behind through deleteLater, so they
    // do not linger into the next window or past the services.
    settle(0);
}

void UiRig::settle(int ms)
{
    // The first pass removes objects already waiting for deletion. Timers and replies that run
    // during the wait may schedule more, which the second pass removes before the caller looks at
    // the screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
