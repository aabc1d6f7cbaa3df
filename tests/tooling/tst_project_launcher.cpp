/*
 * Runs ProjectLauncher against fakes and checks which tools it offers, which default it keeps and
 * what exactly it starts or opens. Each test builds its own LaunchFixture, arranges installed
 * tools, cached statuses or fake programs, awaits a launcher coroutine, then inspects the recorded
 * calls, the opened URLs or the key-value store. Lambdas inside the fixture answer the launcher's
 * questions from fixture members, so a test can change those members after the launcher exists and
 * the next call sees the new state.
 */
#include "tooling/launch/project_launcher.h"
#include "tooling_topics.h"

#include "platform/key_value_store.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>

using namespace tooling;

namespace {

// Member order matters: store takes its path from env, and topics holds a raw pointer to store.
// The launcher's callbacks capture this, so launcher is declared last and destroyed first, while
// everything they read is still alive.
struct LaunchFixture
{
    TestEnvironment env;
    FakeExecutables fakes;
    platform::KeyValueStore store{env.root() + QStringLiteral("/store.json")};
    ToolingTopics topics{std::make_shared<platform::SystemProcessRunner>()};
    QSet<QString> installed;
    std::optional<QList<core::DeveloperToolStatus>> cache;
    QList<QUrl> openedUrls;
    QStringList trustWrittenBeforeCalls;
    std::unique_ptr<ProjectLauncher> launcher;

    LaunchFixture()
    {
        topics.context.keyValueStore = &store;
        fakes.replacePath();
        ProjectLaunchOptions options;
        // The id is taken by value because a coroutine copies its parameters into its frame,
        // whereas a reference could dangle once the coroutine suspends.
        options.toolIsInstalled = [this](QString id) -> QCoro::Task<bool> { co_return installed.contains(id); };
        options.loadPersistedToolStatuses = [this]() -> QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>> {
            std::optional<QList<core::DeveloperToolStatus>> copy = cache;
            co_return copy;
        };
        // Links are recorded instead of opened, and returning true reports success to the
        // launcher.
        options.openUrl = [this](const QUrl &url) {
            openedUrls << url;
            return true;
        };
        launcher = std::make_unique<ProjectLauncher>(topics.context, topics.resolve, options);
    }

    // An empty ids list still yields a cache, one with no tools in it, which differs from the
    // initial nullopt that means no cache was ever saved.
    void setCache(const QStringList &ids)
    {
        QList<core::DeveloperToolStatus> statuses;
        for (const QString &id : ids) {
            core::DeveloperToolStatus status;
            status.executable = id;
            status.installed = true;
            statuses << status;
        }
        cache = statuses;
    }

    QString folder(const QString &name)
    {
        const QString path = env.root() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }
};

QStringList executables(const QList<core::ProjectLaunchToolOption> &options)
{
    QStringList ids;
    for (const auto &option : options)
        ids << option.executable;
    return ids;
}

// Mixes a space, shell operators, a command substitution, backticks, a quote and a percent
// variable. If a shell interpreted the name, it would be split or expanded and no longer match the
// folder the tests compare against.
const QString kOddName = QStringLiteral("a b&c;$(touch pwned)`x`'%PATH%");

} // namespace

class TestProjectLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installedToolsWithoutCacheAskEachTool()
    {
        LaunchFixture fx;
        fx.installed = {"code"};
        QCOMPARE(executables(awaitTask(fx.launcher->installedProjectLaunchTools())), QStringList{"code"});
        // The installed set still holds only code, so getting codex and idea shows that the cache
        // replaces the per-tool questions. Git is dropped because it is not a launch option, and
        // the result follows the launcher's order, not the cache's.
        fx.setCache({"idea", "codex", "git"});
        QCOMPARE(executables(awaitTask(fx.launcher->installedProjectLaunchTools())), QStringList({"codex", "idea"}));
    }

    void reconcileDefaultTool_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<QString>("expected");
        // First means first in the launcher's option order: code is listed before codex here, yet
        // codex is chosen.
        QTest::newRow("cursor missing, first installed option wins")
            << "cursor" << QStringList{"code", "codex"} << true << "codex";
        QTest::newRow("none stored counts as cursor") << "" << QStringList{"idea"} << true << "idea";
        QTest::newRow("installed default stays") << "code" << QStringList{"cursor", "code"} << true << "code";
        // Code is installed in this row, but without a cache the missing cursor default is left
        // alone.
        QTest::newRow("no cache, nothing changes") << "cursor" << QStringList{"code"} << false << "cursor";
        QTest::newRow("nothing installed") << "cursor" << QStringList{} << true << "cursor";
    }
    void reconcileDefaultTool()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, installed);
        QFETCH(bool, withCache);
        QFETCH(QString, expected);
        LaunchFixture fx;
        // An empty value leaves the key absent, so the launcher has to supply its own default.
        if (!stored.isEmpty())
            fx.store.setValue("corvane_default_project_tool", stored);
        fx.installed = QSet<QString>(installed.begin(), installed.end());
        if (withCache)
            fx.setCache(installed);
        awaitTask(fx.launcher->reconcileDefaultProjectToolWithInstalled());
        QCOMPARE(fx.launcher->defaultProjectTool(), expected);
        QCOMPARE(fx.store.value("corvane_default_project_tool").value_or("cursor"), expected);
    }

    void setDefaultToolOnlyForInstalledOptions()
    {
        LaunchFixture fx;
        QCOMPARE(fx.launcher->defaultProjectToolOption().label, QStringLiteral("Cursor"));
        // Git is installed but is no launch option, while idea is an option but not installed.
        // Either failing condition must leave the key unset.
        fx.installed = {"code", "git"};
        awaitTask(fx.launcher->setDefaultProjectToolExecutable(" git "));
        awaitTask(fx.launcher->setDefaultProjectToolExecutable("idea"));
        QVERIFY(!fx.store.value("corvane_default_project_tool"));
        // The surrounding spaces are trimmed before the lookup and before storing.
        awaitTask(fx.launcher->setDefaultProjectToolExecutable(" code "));
        QCOMPARE(fx.store.value("corvane_default_project_tool"), std::optional<QString>("code"));
        QCOMPARE(fx.launcher->defaultProjectToolOption().label, QStringLiteral("VS Code"));
    }

    void editorGetsTrustArgumentsAndTheFolderAsOneArgument_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("trust");
        QTest::newRow("cursor") << "cursor" << QStringList{"--disable-workspace-trust", "--new-window", "--classic"};
        QTest::newRow("code") << "code" << QStringList{"--disable-workspace-trust"};
        QTest::newRow("idea") << "idea" << QStringList{};
    }
    void editorGetsTrustArgumentsAndTheFolderAsOneArgument()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, trust);
        LaunchFixture fx;
        fx.fakes.define(tool, FakeResponse::exit(0));
        const QString folder = fx.folder(kOddName);
        QVERIFY(awaitTask(fx.launcher->launchToolForProject(tool, folder)));
        QCOMPARE(fx.fakes.calls(tool).size(), 1);
        // Comparing the whole list fixes the order too: the trust flags come first and the folder
        // is a single last argument, so cursor receives four arguments in total.
        QCOMPARE(fx.fakes.calls(tool).first().arguments, trust + QStringList{folder});
        QVERIFY(!QFileInfo::exists(fx.env.root() + "/pwned"));
        // The trust keys were written before the editor started.
        QVERIFY(QFile::exists(fx.env.appData() + "/Code/User/settings.json"));
    }

    void launchFailures()
    {
        LaunchFixture fx;
        // Not found, a failing launcher, a desktop app that is not installed.
        QVERIFY(!awaitTask(fx.launcher->launchToolForProject("code", fx.folder("p"))));
        // The program now exists but exits with 3, so a launch counts as successful only if the
        // editor's exit code is good.
        fx.fakes.define("code", FakeResponse::exit(3));
        QVERIFY(!awaitTask(fx.launcher->launchToolForProject("code", fx.folder("p"))));
        QVERIFY(!awaitTask(fx.launcher->launchToolForProject("claude-desktop", fx.folder("p"))));
        QVERIFY(fx.openedUrls.isEmpty());
        // An interactive tool needs an existing folder.
        fx.fakes.define("claude", FakeResponse::exit(0));
        // With both programs defined, the missing folder is the only reason left for the launch to
        // fail.
        fx.fakes.define("x-terminal-emulator", FakeResponse::exit(0));
        QVERIFY(!awaitTask(fx.launcher->launchToolForProject("claude", fx.env.root() + "/missing")));
        QCOMPARE(fx.fakes.callCount("x-terminal-emulator"), 0);
    }

    void desktopAppLinksEncodeTheFolder()
    {
        LaunchFixture fx;
        fx.installed = {"codex-desktop", "claude-desktop"};
        const QString folder = fx.folder("My Projects/a b");
        QVERIFY(awaitTask(fx.launcher->launchToolForProject("codex-desktop", folder)));
        QVERIFY(awaitTask(fx.launcher->launchToolForProject("claude-desktop", folder)));
        QCOMPARE(fx.openedUrls.size(), 2);
        // The listed characters stay literal, while spaces and slashes are encoded: "My Projects/a
        // b" ends as "My%20Projects%2Fa%20b".
        const QString encoded = QString::fromLatin1(folder.toUtf8().toPercentEncoding("!~*'()"));
        QCOMPARE(fx.openedUrls.at(0).toString(QUrl::FullyEncoded), "codex://threads/new?path=" + encoded);
        QCOMPARE(fx.openedUrls.at(1).toString(QUrl::FullyEncoded), "claude://code/new?folder=" + encoded);
        QVERIFY(encoded.contains("%20") && encoded.contains("%2F"));
    }

    void consolesOpenInTheTerminalInTheFolder_data()
    {
        QTest::addColumn<QString>("terminalVariable");
        QTest::addColumn<QString>("program");
        QTest::newRow("TERMINAL") << "my-term"
                                  << "my-term";
        // An empty TERMINAL is treated as no choice, so the fallback program is used.
        QTest::newRow("fallback") << ""
                                  << "x-terminal-emulator";
    }
    void consolesOpenInTheTerminalInTheFolder()
    {
        QFETCH(QString, terminalVariable);
        QFETCH(QString, program);
        LaunchFixture fx;
        fx.env.set("TERMINAL", terminalVariable);
        fx.fakes.define(program, FakeResponse::exit(0));
        const QString claude = fx.fakes.define("claude", FakeResponse::exit(0));
        const QString folder = fx.folder(kOddName);

        QVERIFY(awaitTask(fx.launcher->launchToolForProject("claude", folder)));
        // The launch may return before the terminal has recorded its call, hence the wait. The
        // count is cumulative, so the later wait asks for 2.
        QVERIFY(fx.fakes.waitForCalls(program, 1));
        QCOMPARE(fx.fakes.calls(program).at(0).arguments, QStringList({"-e", claude}));
        // Canonical paths are compared because the temporary root may be reached through a
        // symlink.
        QCOMPARE(QDir(fx.fakes.calls(program).at(0).workingDirectory).canonicalPath(), QDir(folder).canonicalPath());

        QVERIFY(awaitTask(fx.launcher->openPathInTerminal(folder)));
        QVERIFY(fx.fakes.waitForCalls(program, 2));
        // The folder reaches the terminal only as its working directory, never as an argument.
        QCOMPARE(fx.fakes.calls(program).at(1).arguments, QStringList());
        QCOMPARE(QDir(fx.fakes.calls(program).at(1).workingDirectory).canonicalPath(), QDir(folder).canonicalPath());
        // The fake terminal does not run what follows -e, so any call here would mean the launcher
        // had started the tool directly.
        QCOMPARE(fx.fakes.callCount("claude"), 0);
        QVERIFY(!QFileInfo::exists(fx.env.root() + "/pwned"));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include has to
// follow the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestProjectLauncher)
#include "tst_project_launcher.moc"
