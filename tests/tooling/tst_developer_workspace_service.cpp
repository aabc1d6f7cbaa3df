/*
 * These tests pin down how the workspace root is chosen, stored and created. An override kept in
 * the key-value store wins; without one the root is a suggestion that depends on whether a
 * workspace context in workspace mode is registered in `di`. `Fixture` bundles temporary folders,
 * a scripted runner, a store and the service, and tests compare what the service reports with what
 * is in the store and on disk. The last test leaves `Fixture` aside to check the process-wide
 * defaults.
 */
#include "core/di.h"
#include "core/session/workspace_context_service.h"
#include "platform/app_error.h"
#include "platform/key_value_store.h"
#include "platform/process_defaults.h"
#include "support/await_failure.h"
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "tooling/developer_workspace_service.h"
#include "windows_like_folders.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace core;
using namespace tooling;

namespace {

// Store key of the override; its absence means that the suggestion applies.
const QString kRootKey = QStringLiteral("corvane_workspace_root");

// A service whose probes are answered by a script (nothing is started) and whose preferences
// go to a store file of its own under the test's application data folder.
struct Fixture
{
    // `di` is shared by the whole process. Clearing it on both sides keeps a workspace context
    // registered by one test from switching the next one to workspace mode.
    Fixture() { di.clear(); }
    ~Fixture() { di.clear(); }

    // Passes a plain pointer to `store`, which stays owned by the fixture and must outlive the
    // service.
    DeveloperWorkspaceServiceOptions options()
    {
        DeveloperWorkspaceServiceOptions o;
        o.processRunner = runner;
        o.keyValueStore = &store;
        return o;
    }

    QString localSuggestion() const { return p(w.profile(), "Documents", "application-corvane"); }
    QString workspaceSuggestion() const { return p(w.profile(), "workspace"); }

    // Registers a workspace context the way the start-up sequence does, in workspace mode.
    void enterWorkspaceMode()
    {
        // The service already exists when this runs, yet the tests see the mode change, so it must
        // look the context up when asked and not keep an answer from its construction.
        auto context = std::make_unique<WorkspaceContextService>();
        context->parseLaunchArguments(QStringList{QStringLiteral("--workspace-mode")});
        di.registerSingleton<WorkspaceContextService>(std::move(context));
    }

    // Declaration order matters: `store` needs the folder from `w`, and `options()` reads `runner`
    // and `store` while `service` is being built. Destruction runs in reverse, so the service goes
    // before the store it points to.
    WindowsLikeFolders w;
    std::shared_ptr<ScriptedProcessRunner> runner = std::make_shared<ScriptedProcessRunner>();
    platform::KeyValueStore store{p(w.appData(), "preferences.json")};
    DeveloperWorkspaceService service{options()};
};

} // namespace

class TestDeveloperWorkspaceService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suggestedRoots()
    {
        Fixture f;
        QCOMPARE(f.service.suggestedWorkspaceRoot(), f.localSuggestion());
        QCOMPARE(f.service.workspaceModeSuggestedRoot(), f.workspaceSuggestion());
        QCOMPARE(f.service.workspaceRoot(), f.localSuggestion());

        // Both variables have to go, since either could supply the home folder. The suggestion is
        // worked out anew on each call, so the same service now answers with a path relative to
        // ".".
        f.w.env.set(QStringLiteral("USERPROFILE"), std::nullopt);
        f.w.env.set(QStringLiteral("HOME"), std::nullopt);
        QCOMPARE(f.service.suggestedWorkspaceRoot(), p(".", "Documents", "application-corvane"));
        QVERIFY(f.runner->calls().isEmpty());
    }

    void setWorkspaceRoot_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("keepsOverride");
        QTest::newRow("a folder, trimmed") << QStringLiteral("  /data/projects  ") << true;
        QTest::newRow("blanks clear the override") << QStringLiteral("   ") << false;
        // The real suggestion lies in a temporary folder that is not known until the fixture
        // exists, so the rows carry a marker which the test body replaces.
        QTest::newRow("the suggestion clears the override") << QStringLiteral("<suggestion>") << false;
        QTest::newRow("the suggestion with blanks clears it too") << QStringLiteral("  <suggestion> ") << false;
    }
    void setWorkspaceRoot()
    {
        QFETCH(QString, input);
        QFETCH(bool, keepsOverride);
        Fixture f;
        input.replace(QStringLiteral("<suggestion>"), f.localSuggestion());
        // An earlier override is stored and loaded first; without it, the rows that clear could
        // pass even if nothing were removed.
        f.store.setValue(kRootKey, QStringLiteral("/previous"));
        awaitTask(f.service.initialize());
        QCOMPARE(f.service.workspaceRoot(), QStringLiteral("/previous"));

        QVERIFY(awaitTask(f.service.setWorkspaceRoot(input)));
        if (keepsOverride) {
            QCOMPARE(f.service.workspaceRoot(), input.trimmed());
            // The trimmed text is stored, so "  /data/projects  " is kept as "/data/projects".
            QCOMPARE(f.store.value(kRootKey), std::optional<QString>(input.trimmed()));
        } else {
            QCOMPARE(f.service.workspaceRoot(), f.localSuggestion());
            // Clearing removes the key instead of storing the suggestion, so the root can still
            // follow a later change of home folder or mode.
            QCOMPARE(f.service.workspaceRootOverride(), std::nullopt);
            QVERIFY(!f.store.contains(kRootKey));
        }
        // Neither checked nor created.
        if (keepsOverride)
            QVERIFY(!QFileInfo::exists(input.trimmed()));
    }

    void initializeReadsStoredPreferencesAsTheyAre()
    {
        Fixture f;
        const QString missing = p(f.w.env.root(), "not", "there");
        f.store.setValue(kRootKey, missing);
        f.store.setValue(QStringLiteral("corvane_default_project_tool"), QStringLiteral("cursor"));
        awaitTask(f.service.initialize());
        // A stored root is taken over even though its folder does not exist, and loading it does
        // not create the folder.
        QCOMPARE(f.service.workspaceRoot(), missing);
        QCOMPARE(f.service.defaultProjectTool(), std::optional<QString>("cursor"));
        QVERIFY(!QFileInfo::exists(missing));
    }

    void localModeDefaultsChangeNothing()
    {
        Fixture f;
        // Outside workspace mode this call neither stores nor creates anything.
        awaitTask(f.service.ensureWorkspaceDefaults());
        QVERIFY(!f.service.workspaceRuntime());
        QCOMPARE(f.service.workspaceRoot(), f.localSuggestion());
        QVERIFY(!f.store.contains(kRootKey));
        QVERIFY(!QFileInfo::exists(f.workspaceSuggestion()));
    }

    void workspaceModeStoresAndCreatesItsRoot()
    {
        Fixture f;
        f.enterWorkspaceMode();
        awaitTask(f.service.ensureWorkspaceDefaults());
        QVERIFY(f.service.workspaceRuntime());
        QCOMPARE(f.service.workspaceRoot(), f.workspaceSuggestion());
        QCOMPARE(f.store.value(kRootKey), std::optional<QString>(f.workspaceSuggestion()));
        QVERIFY(QFileInfo(f.workspaceSuggestion()).isDir());

        // Choosing the local-mode suggestion removes the override; the root follows the mode.
        QVERIFY(awaitTask(f.service.setWorkspaceRoot(f.localSuggestion())));
        QVERIFY(!f.store.contains(kRootKey));
        QCOMPARE(f.service.workspaceRoot(), f.workspaceSuggestion());
    }

    void workspaceModeKeepsAStoredRoot()
    {
        Fixture f;
        f.enterWorkspaceMode();
        const QString stored = p(f.w.env.root(), "cloud-workspace");
        // `initialize` is not called here, so `ensureWorkspaceDefaults` must load the stored value
        // itself before deciding whether a default is needed. The blanks and the tab are trimmed
        // away.
        f.store.setValue(kRootKey, "  " + stored + "\t");
        awaitTask(f.service.ensureWorkspaceDefaults());
        QCOMPARE(f.service.workspaceRoot(), stored);
        // Only the suggested root is created on disk; a root the user stored is left as it is,
        // even when missing.
        QVERIFY(!QFileInfo::exists(stored));
        QVERIFY(!QFileInfo::exists(f.workspaceSuggestion()));
    }

    // A store that cannot be written fails the call, after the new root took effect.
    void storeFailurePassesOn()
    {
        Fixture f;
        // Putting a plain file where the application data folder was makes it impossible to write
        // `preferences.json` below it.
        QDir(f.w.appData()).removeRecursively();
        WindowsLikeFolders::touch(f.w.appData(), "not a folder");
        // The reporter is a process-wide setting. It is silenced for the expected failure and
        // reset before the first `QVERIFY`, which would leave the slot on failure.
        platform::KeyValueStore::setProblemReporter([](const QString &) {});
        const std::exception_ptr failure = awaitFailure(f.service.setWorkspaceRoot(QStringLiteral("/elsewhere")));
        platform::KeyValueStore::setProblemReporter({});
        QVERIFY(failure);
        QCOMPARE(f.service.workspaceRoot(), QStringLiteral("/elsewhere"));
    }

    // Options left empty take the runner and store that the start-up sequence installed; with
    // none installed the service fails loudly instead of reaching for the user's real files.
    void emptyOptionsUseTheProcessWideDefaults()
    {
        WindowsLikeFolders w;
        // Starts from no defaults, so the expected exception does not depend on what ran earlier.
        platform::clearProcessDefaults();
        QVERIFY_THROWS_EXCEPTION(platform::AppError, DeveloperWorkspaceService{});

        auto runner = std::make_shared<ScriptedProcessRunner>();
        runner->answer(QStringLiteral("where"), ScriptedProcessRunner::exited(1));
        platform::KeyValueStore store(p(w.appData(), "defaults.json"));
        platform::ProcessDefaults defaults;
        defaults.processRunner = runner;
        defaults.keyValueStore = &store;
        platform::installProcessDefaults(defaults);
        {
            // The inner scope destroys the service before the defaults are cleared and before the
            // local `store` it uses goes away.
            DeveloperWorkspaceService service;
            QVERIFY(!awaitTask(service.commandExists(QStringLiteral("hvm"))));
            // A negative answer alone could have come from elsewhere; the recorded call proves
            // that the installed runner was asked.
            QVERIFY(runner->callCount(QStringLiteral("where")) > 0);
            QVERIFY(awaitTask(service.setWorkspaceRoot(QStringLiteral("/data/projects"))));
            QCOMPARE(store.value(kRootKey), std::optional<QString>("/data/projects"));
        }
        // The defaults hold a raw pointer to the local `store`, so they are cleared before it is
        // destroyed.
        platform::clearProcessDefaults();
    }
};

QTEST_GUILESS_MAIN(TestDeveloperWorkspaceService)
#include "tst_developer_workspace_service.moc"
