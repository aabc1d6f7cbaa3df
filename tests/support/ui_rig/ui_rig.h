#pragma once

#include "app/startup/startup_options.h"
#include "core/deeplink/deep_link_receiver.h"
#include "core/models/workspace_models.h"
#include "platform/key_value_store.h"
#include "support/fake_backend.h"
#include "support/in_memory_protected_store.h"
#include "support/scripted_process_runner.h"
#include "support/test_environment.h"
#include "support/ui_rig/fixed_brightness.h"
#include "ui/shell/app_routes.h"

#include <QJsonArray>
#include <QSize>

#include <memory>

namespace ui {
class CorvaneApp;
}

// Deep links that never come.
class SilentDeepLinks : public core::DeepLinkReceiver
{
public:
    QCoro::Task<std::optional<QString>> initialLink() override { co_return std::nullopt; }
};

struct UiRigOptions
{
    // Signed in from a stored session against the fake backend's sample account.
    bool signedIn = true;
    // The tool status cache holds the sample statuses, so no tool check (and no process) runs.
    bool seedToolCache = true;
    // The program's arguments ("--workspace-mode").
    QStringList arguments;
    // The workspace agent's port; 0: one the system picks.
    quint16 workspaceAgentPort = 0;
};

// The whole app on private stores: the real registry (as the start-up sequence builds it)
// against FakeBackend, a runner that starts nothing, the version check and self-update
// pointed at the fake backend, sample data, and CorvaneApp offscreen on a chosen route,
// brightness and language. One rig at a time per process: the registry is the process's.
class UiRig
{
public:
    using Options = UiRigOptions;

    explicit UiRig(Options options = {});
    ~UiRig();
    UiRig(const UiRig &) = delete;
    UiRig &operator=(const UiRig &) = delete;

    // False when the registry could not be built (the reason is in the log).
    bool isReady() const { return m_ready; }

    // Opens the shell on `route` (replacing a shell opened before) and waits until it is
    // exposed. `routes` replaces the app's table where a test needs its own screen.
    ui::CorvaneApp &open(const QString &route, ui::Brightness brightness = ui::Brightness::light,
                         const QString &language = QStringLiteral("en"), QSize size = {1280, 720},
                         std::optional<QMap<QString, ui::RouteBuilder>> routes = std::nullopt);
    ui::CorvaneApp *app() const { return m_app.get(); }
    void close();

    // Lets queued work run (deliveries, image loads, layouts) for about `ms` milliseconds.
    static void settle(int ms = 50);

    // The sample data the fake backend serves and the cache holds.
    QJsonArray sampleOrganizations() const;
    static QHash<QString, QJsonArray> sampleProjects();
    static QList<core::DeveloperToolStatus> sampleToolStatuses();
    // The version manifest's answer at "/local-client-version.json".
    void serveVersionManifest(const QString &version, bool withInstaller);

    TestEnvironment env;
    FakeBackend backend;
    platform::KeyValueStore keyValues;
    platform::InMemoryProtectedStore secrets;
    std::shared_ptr<ScriptedProcessRunner> runner;
    SilentDeepLinks deepLinks;
    FixedBrightness brightness;
    app::StartupOptions startupOptions;

private:
    void writeSampleFiles();

    Options m_options;
    bool m_ready = false;
    QString m_logoPath;
    QString m_secondLogoPath;
    std::unique_ptr<ui::CorvaneApp> m_app;
};
