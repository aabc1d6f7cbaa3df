/*
 * Checks a DeveloperWorkspaceService that is given just a process runner and a key-value store.
 * Tests that need a live service build their own Fixture, so the store file and the service state
 * do not carry over between them. They wait for the service's tasks with awaitTask before
 * comparing. The launch tool list, the default tool with its stored value, and the failure of a
 * clone without a list source are covered.
 */
#include "tooling/developer_workspace_service.h"

#include "platform/key_value_store.h"
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace tooling;

// The clone and launch operations as the façade offers them, with its own defaults wired.
class TestCloneLaunchFacade : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Members are built in this order and destroyed in reverse: the store's path needs
        // env.root(), and the service is handed the store's address, so the store has to outlive
        // it.
        TestEnvironment env;
        platform::KeyValueStore store{env.root() + QStringLiteral("/store.json")};
        DeveloperWorkspaceService service{[this] {
            DeveloperWorkspaceServiceOptions options;
            options.processRunner = std::make_shared<platform::SystemProcessRunner>();
            options.keyValueStore = &store;
            return options;
        }()};
    };

private Q_SLOTS:
    void launchOptionsInDesignedOrder()
    {
        const QList<core::ProjectLaunchToolOption> options = DeveloperWorkspaceService::projectLaunchToolOptions();
        QStringList rows;
        for (const auto &option : options)
            rows << option.label + '|' + option.executable + '|' + option.iconAssetPath;
        // The comparison is sensitive to order, so moving an entry fails it just as renaming one
        // does.
        QCOMPARE(rows,
                 QStringList({
                     "Cursor|cursor|assets/tech-icons/cursor.png",
                     "Antigravity|antigravity|assets/tech-icons/antigravity.png",
                     "Claude Code Desktop|claude-desktop|assets/tech-icons/claude-code.png",
                     "Claude Code CLI|claude|assets/tech-icons/claude-code.png",
                     "ChatGPT Desktop|codex-desktop|assets/tech-icons/codex.png",
                     "Codex CLI|codex|assets/tech-icons/codex.png",
                     "VS Code|code|assets/tech-icons/vscode.png",
                     "IntelliJ IDEA Ultimate Edition|idea|assets/tech-icons/intellij-idea.png",
                 }));
    }

    void defaultToolFollowsTheInstalledTools()
    {
        Fixture fx;
        FakeExecutables fakes;
        fakes.define("code", FakeResponse::exit(0));
        // With PATH replaced, tools installed on the developer's machine cannot change the count
        // of one expected below.
        fakes.replacePath();
        QCOMPARE(fx.service.defaultProjectToolOption().executable, QStringLiteral("cursor"));
        // Without a tool check cache the default is left alone.
        awaitTask(fx.service.reconcileDefaultProjectToolWithInstalled());
        QCOMPARE(fx.service.defaultProjectToolOption().executable, QStringLiteral("cursor"));
        QCOMPARE(awaitTask(fx.service.installedProjectLaunchTools()).size(), 1);
        awaitTask(fx.service.setDefaultProjectToolExecutable(QStringLiteral("code")));
        // Reads the raw key instead of asking the service, which pins the name under which the
        // choice is stored.
        QCOMPARE(fx.store.value("corvane_default_project_tool"), std::optional<QString>("code"));
    }

    void cloneWithoutAListSourceFailsWithItsText()
    {
        Fixture fx;
        core::WorkspaceProject project;
        project.id = QStringLiteral("p");
        project.localPath = fx.env.root() + QStringLiteral("/p");
        const ToolInstallSession session = fx.service.cloneProjectGroup(project, QStringLiteral("token"));
        QVERIFY(session.canCancel());
        const ToolInstallOutcome outcome = awaitTask(session.outcome());
        QCOMPARE(outcome.state(), core::DeveloperToolInstallState::failure);
        // Only the fixed beginning is compared; the cause after the colon is left open.
        QVERIFY(outcome.message().startsWith(QStringLiteral("Repository-Liste konnte nicht geladen werden: ")));
    }
};

QTEST_GUILESS_MAIN(TestCloneLaunchFacade)
#include "tst_clone_launch_facade.moc"
