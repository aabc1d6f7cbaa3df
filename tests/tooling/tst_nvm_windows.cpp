/*
 * Checks how nvm-windows is found, run and described, using folders laid out like those of Windows
 * and a scripted runner in place of real programs. Tests that need an installed nvm go through the
 * same chain: WindowsLikeFolders supplies the roots, NvmInstall writes files into them, nvmRunner
 * scripts answers for those paths, and ToolingTopics wraps the runner around the service. That
 * order is fixed, because each stage uses paths the previous one produced. The awaited result is
 * then compared, often together with the calls the runner recorded, which show the route taken.
 * Helpers that only parse text or choose folders are called directly, without a runner.
 */
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "tooling_topics.h"
#include "windows_like_folders.h"

#include <QCoroTask>
#include <QtTest>

using namespace core;
using namespace tooling;

namespace {

using Runner = ScriptedProcessRunner;
using Env = QHash<QString, std::optional<QString>>;
using NvmAnswers = QHash<QString, QByteArray>;

// nvm-windows installed the way its installer lays it out: nvm.exe and settings.txt in
// LOCALAPPDATA\nvm, the active version exposed through ProgramFiles\nodejs.
struct NvmInstall
{
    // Writes its files at once, so the folders in `w` must be set up before. With
    // `withSymlinkNode` false, settings.txt still names the symlink folder but no node.exe is put
    // there, and `node` stays empty.
    explicit NvmInstall(WindowsLikeFolders &w, bool withSymlinkNode = true)
    {
        home = p(w.localAppData(), "nvm");
        nvm = WindowsLikeFolders::touch(p(home, "nvm.exe"));
        symlink = p(w.programFiles, "nodejs");
        // The lines end in CRLF, so a reader that kept the carriage return would get a root that
        // names no existing folder.
        WindowsLikeFolders::touch(p(home, "settings.txt"),
                                  ("root: " + home + "\r\npath: " + symlink + "\r\n").toUtf8());
        if (withSymlinkNode)
            node = WindowsLikeFolders::touch(p(symlink, "node.exe"));
    }

    QString home;
    QString nvm;
    QString symlink;
    // Empty when the install was made without a node.exe; nvmRunner takes that as the sign to
    // script no answer for node.
    QString node;
};

// Lookups find nothing; nvm answers by its arguments (unlisted: exit 1, also through cmd.exe);
// node at `nodePath` answers "--version" with `nodeVersion` (none: exit 1).
std::shared_ptr<Runner> nvmRunner(const NvmInstall &install, const QHash<QString, QByteArray> &nvmAnswers,
                                  const std::optional<QByteArray> &nodeVersion)
{
    // Shared, because the service runs programs through it while the test keeps its own pointer to
    // read the recorded calls afterwards.
    auto runner = std::make_shared<Runner>();
    // With the lookup failing, nvm can be found only by looking into the known install folders,
    // which is where NvmInstall put it.
    runner->answer(QStringLiteral("where"), Runner::exited(1));
    runner->answer(QStringLiteral("cmd.exe"), Runner::exited(1));
    const QString nvm = install.nvm;
    // The lambda captures copies, since it is called long after the references passed to this
    // function may have ended. Returning nullopt means that this handler has no answer for the
    // request.
    runner->on([nvm, nvmAnswers](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        if (request.program != nvm)
            return std::nullopt;
        // Arguments are matched as one joined string: {"list", "installed"} becomes the key "list
        // installed", which an entry for "list" does not answer.
        const QString key = request.arguments.join(QLatin1Char(' '));
        if (!nvmAnswers.contains(key))
            return Runner::exited(1);
        return Runner::exited(0, nvmAnswers.value(key));
    });
    // Node's answer is tied to the program alone, so it is given whatever the arguments are.
    if (!install.node.isEmpty())
        runner->answer(install.node, nodeVersion ? Runner::exited(0, *nodeVersion) : Runner::exited(1));
    return runner;
}

} // namespace

// Qt Test runs a slot once for each row of the function with the same name plus "_data". Fixtures
// are local to the slots, so no row sees files or recorded calls of another.
class TestNvmWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The reader has to trim and lower-case keys, split at the first colon only, and let the last
    // of several equal keys win.
    void readsSettingsFile()
    {
        WindowsLikeFolders w;
        const QString folder = p(w.env.root(), "nvm");
        // "PATH : C:\Program Files\nodejs" becomes key "path" with the drive colon still in its
        // value. ":orphan" has no key, "proxy: " has no value and "no colon here" has neither, so
        // these three vanish. "arch" appears twice and ends as 32.
        WindowsLikeFolders::touch(p(folder, "settings.txt"),
                                  "root: C:\\Users\\u\\AppData\\Local\\nvm\r\n"
                                  "PATH : C:\\Program Files\\nodejs\r\n"
                                  "arch: 64\r\n"
                                  ":orphan\r\n"
                                  "proxy: \r\n"
                                  "no colon here\r\n"
                                  "arch: 32\r\n");
        const QMap<QString, QString> expected{
            {"root", "C:\\Users\\u\\AppData\\Local\\nvm"}, {"path", "C:\\Program Files\\nodejs"}, {"arch", "32"}};
        QCOMPARE(NvmWindows::readNvmSettings(folder), expected);
        // A folder without a settings file gives an empty map, so callers need no separate case
        // for it.
        QVERIFY(NvmWindows::readNvmSettings(p(w.env.root(), "missing")).isEmpty());
    }

    // The rule in these rows: take the first dotted number of two or three parts from the first
    // line and drop a leading "v". Text without such a number gives no value rather than an empty
    // string.
    void normalizesNodeVersions_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        using O = std::optional<QString>;
        QTest::newRow("node --version") << O("v22.14.0\r\n") << O("22.14.0");
        // The 64 of the remark must not be taken for a version; the search stops at 22.14.0.
        QTest::newRow("remark in parentheses") << O("22.14.0 (Currently using 64-bit executable)") << O("22.14.0");
        QTest::newRow("two-part version after words") << O("Running version 18.2 now") << O("18.2");
        // The second line does hold a version, v20.1.0, but it is not looked at, so the result is
        // empty.
        QTest::newRow("only the first line") << O("no digits\nv20.1.0") << O();
        QTest::newRow("no current version") << O("No current version. Run 'nvm use x'") << O();
        QTest::newRow("unknown") << O("Unknown") << O();
        QTest::newRow("blank") << O("  \r\n ") << O();
        QTest::newRow("null") << O() << O();
    }
    void normalizesNodeVersions()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(NvmWindows::normalizeNodeVersionString(text), expected);
    }

    // The pinned version is 22.14.0, yet only major and minor count: any 22.14 patch passes, and
    // so does "22.14" without a patch.
    void matchesPinnedVersion_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("expected");
        using O = std::optional<QString>;
        QTest::newRow("pinned") << O("v22.14.0") << true;
        QTest::newRow("other patch") << O("22.14.1 (Currently using 64-bit executable)") << true;
        QTest::newRow("minor only") << O("22.14") << true;
        QTest::newRow("next minor") << O("v22.15.0") << false;
        // Guards against a plain text prefix test: "22.140.0" begins with "22.14" but its minor
        // version is 140.
        QTest::newRow("longer minor") << O("22.140.0") << false;
        QTest::newRow("none") << O() << false;
    }
    void matchesPinnedVersion()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, expected);
        QCOMPARE(NvmWindows::nodeVersionMatchesPinned(text), expected);
    }

    // The root named in settings.txt beside the executable is preferred, but only if it holds
    // nvm.exe itself; otherwise the executable's own folder is used.
    void resolvesHomeFolder()
    {
        WindowsLikeFolders w;
        const QString exeFolder = p(w.env.root(), "bin-nvm");
        const QString exe = WindowsLikeFolders::touch(p(exeFolder, "nvm.exe"));
        const QString realHome = p(w.env.root(), "real-home");
        WindowsLikeFolders::touch(p(realHome, "nvm.exe"));

        // Both folders hold an nvm.exe here, so the result shows that the configured root ranks
        // above the folder the executable was found in.
        WindowsLikeFolders::touch(p(exeFolder, "settings.txt"), ("root: " + realHome + "\n").toUtf8());
        QCOMPARE(NvmWindows::resolveWindowsNvmHome(exe), realHome);

        // A root holding only settings.txt loses against a folder that holds nvm.exe.
        const QString settingsOnly = p(w.env.root(), "settings-only");
        WindowsLikeFolders::touch(p(settingsOnly, "settings.txt"), "arch: 64\n");
        // Replaces the settings file of the first step, so the exe folder now points at a root
        // without nvm.exe.
        WindowsLikeFolders::touch(p(exeFolder, "settings.txt"), ("root: " + settingsOnly + "\n").toUtf8());
        QCOMPARE(NvmWindows::resolveWindowsNvmHome(exe), exeFolder);

        // Nothing anywhere: the executable's folder.
        const QString lonely = p(w.env.root(), "nowhere", "nvm.exe");
        // This folder was never created, so the answer is derived from the path text and does not
        // depend on the disk.
        QCOMPARE(NvmWindows::resolveWindowsNvmHome(lonely), p(w.env.root(), "nowhere"));
    }

    // The three steps build on each other: every step adds a node.exe in a place that ranks
    // higher, and nothing is removed in between. Reordering them would change the expected
    // results.
    void resolvesSymlinkFolder()
    {
        WindowsLikeFolders w;
        const QString emptySymlink = WindowsLikeFolders::mkdir(p(w.env.root(), "symlink-without-node"));
        // The spaces around the value check that the variable is trimmed before it is used as a
        // folder.
        w.env.set(QStringLiteral("NVM_SYMLINK"), "  " + emptySymlink + " ");
        // Nothing holds node.exe: the first candidate.
        QCOMPARE(NvmWindows::resolveWindowsNvmSymlink({}), emptySymlink);
        // The program files folder's nodejs holds one: it wins over the variable.
        WindowsLikeFolders::touch(p(w.programFiles, "nodejs", "node.exe"));
        // The folder in the variable exists but holds no node.exe, so a candidate of lower rank
        // that does hold one is chosen instead.
        QCOMPARE(NvmWindows::resolveWindowsNvmSymlink({}), p(w.programFiles, "nodejs"));
        // The settings file's path comes first when it holds node.exe.
        const QString configured = p(w.env.root(), "configured");
        WindowsLikeFolders::touch(p(configured, "node.exe"));
        QCOMPARE(NvmWindows::resolveWindowsNvmSymlink({{"path", configured}}), configured);
    }

    void contextCarriesTheNvmVariables()
    {
        WindowsLikeFolders w;
        NvmInstall install(w);
        // PATH is set to one known entry so that the joined result can be compared as a whole.
        w.env.set(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        // No nvm answers are scripted, so every nvm run would exit with 1; the context must come
        // from files and variables alone.
        auto runner = nvmRunner(install, {}, std::nullopt);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        const auto context = awaitTask(service.windowsNvmContext());
        QVERIFY(context);
        QCOMPARE(context->home, install.home);
        QCOMPARE(context->symlink, install.symlink);
        // The nvm folders stand before the inherited PATH, so a program started with this value
        // finds their nvm and node ahead of others.
        QCOMPARE(context->path, QStringList({install.home, install.symlink, "/usr/bin"}).join(QDir::listSeparator()));

        // Segments are trimmed, and null or blank ones are dropped. The four inputs " a ", null, "
        // " and "b" leave two, so no empty entry gets between the separators.
        QCOMPARE(NvmWindows::joinPathSegments({QString(" a "), std::nullopt, QString("  "), QString("b")}),
                 QStringList({"a", "b"}).join(QDir::listSeparator()));
    }

    // Without an nvm.exe, both the context and a command end as nullopt, which is no error to the
    // caller.
    void noNvmMeansNoContextAndNoRun()
    {
        WindowsLikeFolders w;
        auto runner = std::make_shared<Runner>();
        runner->answer(QStringLiteral("where"), Runner::exited(1));
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        QCOMPARE(awaitTask(service.windowsNvmContext()), std::nullopt);
        QCOMPARE(awaitTask(service.runWindowsNvmCommand(QStringList{"list"})), std::nullopt);
        // If the lookups make up the whole list of calls, neither nvm nor cmd.exe was started. The
        // number of lookups itself is left open.
        QCOMPARE(runner->callCount(QStringLiteral("where")), runner->calls().size());
    }

    // The direct run exits with 1 because nothing is scripted for it. The service must then try
    // once through cmd.exe, with the same variables.
    void nvmIsRetriedThroughCmd()
    {
        WindowsLikeFolders w;
        NvmInstall install(w);
        auto runner = nvmRunner(install, {}, std::nullopt);
        // The sound form: "/s /c" and the whole command in one more pair of quotes.
        const QString commandLine = "\"\"" + install.nvm + "\" list installed\"";
        // Scripted for exactly these arguments, next to the exit 1 that nvmRunner gives cmd.exe in
        // general, so a command line quoted in another way would still fail. With /s, cmd.exe
        // removes the outermost quotes, which leaves the quoted path followed by list installed.
        runner->answer(QStringLiteral("cmd.exe"), QStringList{"/s", "/c", commandLine},
                       Runner::exited(0, "  * 22.14.0\r\n"));
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        // The output is trimmed at both ends but otherwise kept: the leading "* " that marks the
        // active version survives for the list parser.
        QCOMPARE(awaitTask(service.runWindowsNvmCommand(QStringList{"list", "installed"})),
                 std::optional<QString>("* 22.14.0"));
        QCOMPARE(runner->callsTo(install.nvm).size(), 1);
        const auto cmdCalls = runner->callsTo(QStringLiteral("cmd.exe"));
        QCOMPARE(cmdCalls.size(), 1);
        // cmd.exe parses the command line itself: it must reach it exactly as built, not
        // re-quoted by the process layer.
        QVERIFY(cmdCalls.front().verbatimLastArgument);
        QCOMPARE(cmdCalls.front().arguments.last(), commandLine);
        // The direct run's environment serves as the yardstick. A retry that lost NVM_HOME or
        // NVM_SYMLINK could work on other folders than the first attempt.
        const Env expectedEnv = runner->callsTo(install.nvm).front().environment;
        QCOMPARE(expectedEnv.value("NVM_HOME"), std::optional<QString>(install.home));
        QCOMPARE(expectedEnv.value("NVM_SYMLINK"), std::optional<QString>(install.symlink));
        QCOMPARE(cmdCalls.front().environment, expectedEnv);
    }

    // `cmdRuns` is the number of cmd.exe runs that follow the direct one. Only a process that ran
    // to its end with a failing code leads to a second attempt.
    void nvmOutcomes_data()
    {
        QTest::addColumn<platform::ProcessResult>("direct");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<int>("cmdRuns");
        using O = std::optional<QString>;
        QTest::newRow("standard output") << Runner::exited(0, "1.1.12\r\n", "ignored") << O("1.1.12") << 0;
        // An output of "\r\n" is empty once trimmed, so standard error is read instead and trimmed
        // in the same way.
        QTest::newRow("standard error when the output is empty")
            << Runner::exited(0, "\r\n", " 1.1.11 \r\n") << O("1.1.11") << 0;
        // Exit code 0 counts as success even without text, so there is no value but also no retry.
        QTest::newRow("nothing printed") << Runner::exited(0) << O() << 0;
        QTest::newRow("time-out is not retried") << Runner::timedOut() << O() << 0;
        QTest::newRow("start failure is not retried") << Runner::failedToStart() << O() << 0;
        // Windows codes are 32 bits wide and may arrive as negative numbers. -5 must count as a
        // failure, so cmd.exe is tried once; its scripted exit 1 then leaves no value.
        QTest::newRow("failing code beyond 255, cmd fails too") << Runner::exited(-5) << O() << 1;
    }
    void nvmOutcomes()
    {
        QFETCH(platform::ProcessResult, direct);
        QFETCH(std::optional<QString>, expected);
        QFETCH(int, cmdRuns);
        WindowsLikeFolders w;
        NvmInstall install(w);
        auto runner = nvmRunner(install, {}, std::nullopt);
        // Gives nvm a fixed result that must take the place of the handler set up in nvmRunner,
        // which would answer "version" with exit 1.
        runner->answer(install.nvm, direct);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        QCOMPARE(awaitTask(service.runWindowsNvmCommand(QStringList{"version"})), expected);
        QCOMPARE(runner->callCount(QStringLiteral("cmd.exe")), cmdRuns);
    }

    // The versions keep the order of the list. The "*" marker, the "v", the parentheses and the
    // remark are removed, while the blank line and the sentence without a number yield nothing.
    void listsInstalledVersions()
    {
        WindowsLikeFolders w;
        NvmInstall install(w);
        auto runner = nvmRunner(install,
                                {{"list",
                                  "\r\n    22.15.0\r\n  * 22.14.0 (Currently using 64-bit executable)\r\n"
                                  "    v18.20.4\r\nNo installations recognized.\r\n    (20.1)\r\n"}},
                                std::nullopt);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        QCOMPARE(awaitTask(service.loadNvmInstalledVersions()), (QStringList{"22.15.0", "22.14.0", "18.20.4", "20.1"}));
    }

    // Two sources fail first: there is no node.exe in the symlink folder, and "current" exits with
    // 0 but names no version.
    void activeVersionFallsBackToTheMarkedListLine()
    {
        WindowsLikeFolders w;
        NvmInstall install(w, /*withSymlinkNode=*/false);
        // The active line is the second one and has no "*", only the remark, here with a capital
        // U. Taking the first line, or comparing case exactly, would miss 20.1.0.
        auto runner = nvmRunner(install,
                                {{"current", "No current version. Run 'nvm use x'."},
                                 {"list", "    22.15.0\r\n    20.1.0 (Currently Using 64-bit executable)\r\n"}},
                                std::nullopt);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        QCOMPARE(awaitTask(service.loadNvmActiveVersion()), std::optional<QString>("20.1.0"));
    }

    // A row describes what nvm answers, what node.exe answers and whether the pinned folder
    // exists. From these follow the label and whether a 22.14 version is active.
    void inspectsNvm_data()
    {
        QTest::addColumn<NvmAnswers>("nvmAnswers");
        QTest::addColumn<std::optional<QByteArray>>("nodeVersion");
        QTest::addColumn<bool>("pinnedFolder");
        QTest::addColumn<QString>("versionLabel");
        QTest::addColumn<bool>("pinnedActive");
        using Answers = QHash<QString, QByteArray>;
        using Node = std::optional<QByteArray>;
        QTest::newRow("pinned patch active")
            << Answers{{"current", "22.14.1"}} << Node("v22.14.1") << false << "22.14.1" << true;
        // The folder alone proves that the pinned version is installed. It does not make it
        // active, so setup is still offered.
        QTest::newRow("other version active, pinned folder present")
            << Answers{{"current", "v22.15.0"}} << Node() << true << "Version installiert, nicht aktiv" << false;
        // No line is marked here, so 22.14.0 counts as installed and not as active, although it
        // comes first. The next row differs by the "*" and gives the opposite result.
        QTest::newRow("no current version, pinned in the list")
            << Answers{{"current", "no current version"}, {"list", "  22.14.0\r\n  20.1.0\r\n"}} << Node() << false
            << "Version installiert, nicht aktiv" << false;
        QTest::newRow("no current version, marked list line is pinned")
            << Answers{{"current", "No Current Version"}, {"list", "  * 22.14.0\r\n"}} << Node() << false << "22.14.0"
            << true;
        // With no answers scripted, nvm fails both directly and through cmd.exe, and the version
        // comes from the node.exe in the symlink folder.
        QTest::newRow("node answers when nvm cannot")
            << Answers{} << Node("v22.14.0\r\n") << false << "22.14.0" << true;
        QTest::newRow("nothing readable") << Answers{} << Node() << false << "Node.js-Version fehlt" << false;
    }
    void inspectsNvm()
    {
        // QFETCH is a macro, and the comma inside QHash<QString, QByteArray> would split its
        // argument; hence the alias NvmAnswers.
        QFETCH(NvmAnswers, nvmAnswers);
        QFETCH(std::optional<QByteArray>, nodeVersion);
        QFETCH(bool, pinnedFolder);
        QFETCH(QString, versionLabel);
        QFETCH(bool, pinnedActive);
        WindowsLikeFolders w;
        NvmInstall install(w);
        // Here the folder name carries the "v"; decidesWhetherPinnedNodeIsInPlace uses it without.
        // Both spellings have to be recognised.
        if (pinnedFolder)
            WindowsLikeFolders::mkdir(p(install.home, "v22.14.0"));
        auto runner = nvmRunner(install, nvmAnswers, nodeVersion);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        const DeveloperToolStatus status = awaitTask(service.inspectWindowsNvm());

        QCOMPARE(status.name, QStringLiteral("nvm-windows"));
        QCOMPARE(status.executable, QStringLiteral("nvm"));
        QCOMPARE(status.category, DeveloperToolCategory::versionManager);
        QVERIFY(status.required);
        QVERIFY(status.installed);
        QCOMPARE(status.executablePath, std::optional<QString>(install.nvm));
        QCOMPARE(status.versionLabel, versionLabel);
        // Label, enabled state and attention flag follow from `pinnedActive` together: an active
        // pinned version offers managing versions, anything else offers setting up 22.14.0.
        QCOMPARE(status.installLabel,
                 pinnedActive ? QStringLiteral("Versionen verwalten") : QStringLiteral("Node.js 22.14.0 einrichten"));
        QCOMPARE(status.installEnabled, !pinnedActive);
        QCOMPARE(status.needsAttention, !pinnedActive);
        QCOMPARE(status.infoText,
                 std::optional<QString>("Verwaltet Node.js-Versionen (Ziel: 22.14.0). Versionen können über "
                                        "das Zahnrad eingesehen werden."));
        QCOMPARE(status.metadata, (QMap<QString, QString>{{"manager", "nvm"}, {"pinnedVersion", "22.14.0"}}));
    }

    // A missing nvm is offered for installation but not flagged as needing attention; that flag is
    // for an nvm that is present without the pinned version active.
    void inspectsMissingNvm()
    {
        WindowsLikeFolders w;
        auto runner = std::make_shared<Runner>();
        runner->answer(QStringLiteral("where"), Runner::exited(1));
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        const DeveloperToolStatus status = awaitTask(service.inspectWindowsNvm());
        QVERIFY(!status.installed);
        QCOMPARE(status.versionLabel, QStringLiteral("Nicht gefunden"));
        QCOMPARE(status.installLabel, QStringLiteral("nvm installieren"));
        QVERIFY(status.installEnabled);
        QVERIFY(!status.needsAttention);
        QCOMPARE(status.executablePath, std::nullopt);
        QCOMPARE(status.infoText, std::optional<QString>(status.installHint));
        QCOMPARE(status.installHint, QStringLiteral("Node Version Manager für Node.js und npm-basierte KI-Tools"));
        QVERIFY(!awaitTask(service.hasPinnedNvmNodejs()));
        // Covers both calls above: neither the inspection nor the check for the pinned version
        // started anything but lookups.
        QCOMPARE(runner->callCount(QStringLiteral("where")), runner->calls().size());
    }

    // nvm's own answer comes first. Node's answer counts only if another version is current and
    // the pinned folder exists, as rows two and three show: they differ in the folder alone.
    void decidesWhetherPinnedNodeIsInPlace_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<std::optional<QByteArray>>("nodeVersion");
        QTest::addColumn<bool>("pinnedFolder");
        QTest::addColumn<bool>("expected");
        using Node = std::optional<QByteArray>;
        QTest::newRow("active pinned") << QByteArray("22.14.0") << Node("v22.15.0") << false << true;
        QTest::newRow("other active, no folder") << QByteArray("22.15.0") << Node("v22.14.0") << false << false;
        QTest::newRow("other active, folder, node pinned") << QByteArray("22.15.0") << Node("v22.14.0") << true << true;
        QTest::newRow("other active, folder, node other") << QByteArray("22.15.0") << Node("v22.15.0") << true << false;
    }
    void decidesWhetherPinnedNodeIsInPlace()
    {
        QFETCH(QByteArray, current);
        QFETCH(std::optional<QByteArray>, nodeVersion);
        QFETCH(bool, pinnedFolder);
        QFETCH(bool, expected);
        WindowsLikeFolders w;
        NvmInstall install(w);
        if (pinnedFolder)
            WindowsLikeFolders::mkdir(p(install.home, "22.14.0"));
        auto runner = nvmRunner(install, {{"current", current}}, nodeVersion);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        QCOMPARE(awaitTask(service.hasPinnedNvmNodejs()), expected);
    }

    // Four roots with two spellings each give eight paths, in order of preference. None of these
    // files is created, so the list is built without checking that they exist.
    void pinnedVersionCandidates()
    {
        WindowsLikeFolders w;
        const QString custom = p(w.env.root(), "custom-nvm");
        w.env.set(QStringLiteral("NVM_HOME"), "  " + custom + "  ");
        const QStringList expected{
            p(custom, "v22.14.0", "node.exe"),
            p(custom, "22.14.0", "node.exe"),
            p(w.appData(), "nvm", "v22.14.0", "node.exe"),
            p(w.appData(), "nvm", "22.14.0", "node.exe"),
            p(w.localAppData(), "nvm", "v22.14.0", "node.exe"),
            p(w.localAppData(), "nvm", "22.14.0", "node.exe"),
            p(w.programFiles, "nvm", "v22.14.0", "node.exe"),
            p(w.programFiles, "nvm", "22.14.0", "node.exe"),
        };
        QCOMPARE(windowsNvmVersionExecutableCandidates(), expected);
        // A root named twice is tried once.
        w.env.set(QStringLiteral("NVM_HOME"), p(w.appData(), "nvm"));
        // NVM_HOME now equals the APPDATA root, so its pair of paths would appear twice. Six
        // entries remain, which is the earlier list without the two of the custom folder.
        QCOMPARE(windowsNvmVersionExecutableCandidates(), expected.mid(2));
    }

    // After the package-manager and package-cache places: the pinned version under every nvm
    // root, the system-wide installs, the active-version folder nvm names, then nvm's own
    // default symlink folders.
    void nodeCandidatesEndWithTheNvmPlaces()
    {
        WindowsLikeFolders w;
        const QStringList pinned = windowsNvmVersionExecutableCandidates();
        QStringList expected = pinned;
        expected << p(w.programFiles, "nodejs", "node.exe") << p(w.programFilesX86, "nodejs", "node.exe")
                 << p(w.localAppData(), "nvm", "nodejs", "node.exe") << QStringLiteral("C:\\nvm4w\\nodejs\\node.exe");
        // The first 15 entries belong to the package-manager and package-cache places and are
        // skipped. Adding or removing one of those places shifts this number, here and below.
        QCOMPARE(ExecutableResolver::knownExecutableCandidates(QStringLiteral("node")).mid(15), expected);

        const QString symlink = p(w.env.root(), "nodejs-active");
        w.env.set(QStringLiteral("NVM_SYMLINK"), " " + symlink + " ");
        // The two system-wide installs follow the pinned entries, so the variable's folder goes in
        // at pinned.size() + 2, ahead of the two default symlink folders.
        expected.insert(pinned.size() + 2, p(symlink, "node.exe"));
        QCOMPARE(ExecutableResolver::knownExecutableCandidates(QStringLiteral("node")).mid(15), expected);
    }

    // The active node.exe first, with the nvm variables; a failing one passes to the next
    // candidate, here a version folder that nvm-windows keeps.
    void runsNodeThroughNvmFolders()
    {
        WindowsLikeFolders w;
        NvmInstall install(w);
        const QString versionNode = WindowsLikeFolders::touch(p(install.home, "v20.11.1", "node.exe"));
        // A folder in nvm's home whose name is not a version; the last check of this test shows
        // that it gives no candidate.
        WindowsLikeFolders::mkdir(p(install.home, "arch-not-a-version"));
        // The null node version makes the active node.exe exit with 1, which forces the step to
        // the next candidate.
        auto runner = nvmRunner(install, {}, std::nullopt);
        runner->answer(versionNode, Runner::exited(0, "v20.11.1\r\n"));
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.nvm;
        QCOMPARE(awaitTask(service.runWindowsNodeCommand(QStringList{"--version"})),
                 std::optional<QString>("v20.11.1"));
        const auto nodeRuns = runner->callsTo(install.node);
        QCOMPARE(nodeRuns.size(), 1);
        QCOMPARE(nodeRuns.front().environment.value("NVM_SYMLINK"), std::optional<QString>(install.symlink));
        QCOMPARE(runner->callsTo(versionNode).size(), 1);
        QCOMPARE(awaitTask(service.nvmInstalledVersionExecutableCandidates()), QStringList{versionNode});
    }
};

// Creates the main function with a QCoreApplication, so no display is needed. The .moc include has
// to follow the class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code
// that way.
QTEST_GUILESS_MAIN(TestNvmWindows)
#include "tst_nvm_windows.moc"
