/*
 * These tests check how desktop apps, Chrome and IntelliJ IDEA are located on Windows, using
 * made-up folders and a scripted process runner, so no real PowerShell or `where` is started. A
 * test usually sets up a `WindowsLikeFolders` first, because the paths come from environment
 * variables that it redirects, then scripts the runner, builds `ToolingTopics` on it and awaits a
 * lookup. The recorded calls are then compared with the expected ones, which proves both the
 * result and how far the search had to go. The last two tests skip the runner and examine the IDEA
 * candidate lists directly.
 */
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/windows/windows_command_lines.h"
#include "tooling_topics.h"
#include "windows_like_folders.h"

#include <QCoroTask>
#include <QtTest>

#include <stdexcept>

using namespace tooling;
using namespace tooling::windows_command_lines;

namespace {

using Runner = ScriptedProcessRunner;

// Program path the runner records when the `where` lookup for PowerShell finds nothing. Tests use
// it as a key to count starts of the system copy.
const QString kWindowsPowerShellPath = QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");

// Recognises a query by its exact shape of three arguments, so the command text can then be read
// at index 2 without a further bounds check. A query with an extra switch would no longer match
// and would drop out of `powerShellCommands` as well.
bool isPowerShellQuery(const platform::ProcessRequest &request)
{
    return request.arguments.size() == 3 && request.arguments.at(0) == QLatin1String("-NoProfile") &&
        request.arguments.at(1) == QLatin1String("-Command");
}

// Filters the recorded calls down to command texts in the order they were started. `where` lookups
// are left out, so a test can compare the whole query sequence without caring how PowerShell
// itself was found.
QStringList powerShellCommands(const Runner &runner)
{
    QStringList commands;
    for (const auto &call : runner.calls()) {
        if (isPowerShellQuery(call))
            commands << call.arguments.at(2);
    }
    return commands;
}

// Lookups find nothing; PowerShell answers a command text from `answers` (exit 0 with an
// empty output for any other).
std::shared_ptr<Runner> runnerWithPowerShell(const QHash<QString, platform::ProcessResult> &answers = {})
{
    auto runner = std::make_shared<Runner>();
    // This blanket answer covers `where` with whatever arguments; tests that need a hit add a
    // narrower answer for one argument list afterwards.
    runner->answer(QStringLiteral("where"), Runner::exited(1));
    // The handler holds its own copy of `answers`, because the runner outlives this function and
    // the default argument is a temporary.
    runner->on([answers](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        // Returning no value declines the request, which leaves `where` to the answer above.
        if (!isPowerShellQuery(request))
            return std::nullopt;
        // The fallback is a successful exit with just a line break, so the locator has to trim
        // before it decides that a query found nothing.
        return answers.value(request.arguments.at(2), Runner::exited(0, "\r\n"));
    });
    return runner;
}

} // namespace

class TestDesktopApps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Paths are relative because the LOCALAPPDATA folder differs per run; the test body joins them
    // to it.
    void knownInstallPathEndsTheSearch_data()
    {
        QTest::addColumn<QString>("toolId");
        QTest::addColumn<QStringList>("files"); // below LOCALAPPDATA
        QTest::addColumn<QStringList>("folders"); // below LOCALAPPDATA
        QTest::addColumn<QString>("expected");
        QTest::newRow("claude per-user install") << "claude-desktop" << QStringList{"Programs/Claude/Claude.exe"}
                                                 << QStringList{} << "Programs/Claude/Claude.exe";
        // Existence is enough for a known path: here only a folder bears the name of the program,
        // and it is still returned.
        QTest::newRow("a folder at a known path counts")
            << "claude-desktop" << QStringList{} << QStringList{"AnthropicClaude/claude.exe"}
            << "AnthropicClaude/claude.exe";
        // Both files exist and are listed in the opposite order to the expected preference, so the
        // result shows the order of the locator's own list and not that of the row.
        QTest::newRow("codex: earlier known path first")
            << "codex-desktop" << QStringList{"Programs/OpenAI/Codex/bin/codex.exe", "Programs/OpenAI/Codex/Codex.exe"}
            << QStringList{} << "Programs/OpenAI/Codex/Codex.exe";
    }
    void knownInstallPathEndsTheSearch()
    {
        QFETCH(QString, toolId);
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        WindowsLikeFolders w;
        for (const QString &file : files)
            WindowsLikeFolders::touch(p(w.localAppData(), file));
        for (const QString &folder : folders)
            WindowsLikeFolders::mkdir(p(w.localAppData(), folder));
        auto runner = runnerWithPowerShell();
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        // The same id goes through the specific and the general entry point, which must agree;
        // `resolveToolPath` has to recognise desktop app ids and pass them to the same search.
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(toolId)),
                 std::optional<QString>(p(w.localAppData(), expected)));
        QCOMPARE(awaitTask(service.resolveToolPath(toolId)), std::optional<QString>(p(w.localAppData(), expected)));
        QVERIFY2(runner->calls().isEmpty(), "no lookup and no PowerShell for an app at a known path");
    }

    void appPackageByNameIsTheFirstQuery()
    {
        WindowsLikeFolders w;
        const QString byName =
            QStringLiteral("(Get-AppxPackage -Name 'Claude' | Select-Object -First 1 -ExpandProperty InstallLocation)");
        // The answer carries two leading blanks and a CRLF; the expected path has neither, so the
        // output is trimmed. The location is accepted although no such folder is created here.
        auto runner =
            runnerWithPowerShell({{byName, Runner::exited(0, "  C:\\Program Files\\WindowsApps\\Claude_1.2_x64\r\n")}});
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(QStringLiteral("claude-desktop"))),
                 std::optional<QString>("C:\\Program Files\\WindowsApps\\Claude_1.2_x64"));
        // One recorded query shows that the first usable answer stops the chain before the second
        // name, the pattern and the registry.
        QCOMPARE(powerShellCommands(*runner), QStringList{byName});
        // PowerShell is not on the search path here: the system's own copy is started.
        QCOMPARE(runner->callsTo(kWindowsPowerShellPath).size(), 1);
        // Each query may take up to 15 seconds.
        QCOMPARE(runner->callsTo(kWindowsPowerShellPath).front().timeout, std::chrono::milliseconds(15000));
    }

    // Names, then full-name patterns, then the uninstall registry; a failing or empty answer
    // moves on, and nothing found is none.
    void queriesRunInOrderUntilOneAnswers()
    {
        WindowsLikeFolders w;
        const QString codexByName = appxInstallLocationByNameCommand(QStringLiteral("Codex"));
        // Built with the same helper the locator is expected to use, so this pins the filter
        // handed to it and its place in the sequence, not the wording of the surrounding script.
        const QString registry = uninstallRegistryScript(
            QStringLiteral("($_.DisplayName -like 'Codex*' -or $_.DisplayName -like 'ChatGPT' -or "
                           "$_.DisplayName -like 'ChatGPT Desktop*')"));
        // Exit code 1 comes with text that looks like a path. Expecting all four queries and no
        // result shows that the exit code is judged before the output.
        auto runner = runnerWithPowerShell({{codexByName, Runner::exited(1, "C:\\should\\not\\count")}});
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(QStringLiteral("codex-desktop"))), std::nullopt);
        const QStringList expected{
            "(Get-AppxPackage -Name 'OpenAI.Codex' | Select-Object -First 1 -ExpandProperty InstallLocation)",
            codexByName,
            "(Get-AppxPackage | Where-Object { $_.PackageFullName -like '*Codex*' } | Select-Object -First 1 "
            "-ExpandProperty InstallLocation)",
            registry,
        };
        QCOMPARE(powerShellCommands(*runner), expected);

        // Only the last query has an answer now; the three before it return the blank default, so
        // the search must get past them to reach the registry result.
        auto answering = runnerWithPowerShell(
            {{registry, Runner::exited(0, "C:\\Users\\u\\AppData\\Local\\ChatGPT\\ChatGPT.exe\r\n")}});
        ToolingTopics secondTopics(answering);
        auto &second = secondTopics.desktopApps;
        QCOMPARE(awaitTask(second.resolveDesktopAppPath(QStringLiteral("codex-desktop"))),
                 std::optional<QString>("C:\\Users\\u\\AppData\\Local\\ChatGPT\\ChatGPT.exe"));
    }

    // The Claude app's own names, pattern and registry filter (key name and display name), in
    // the order they are asked; each query is a separate PowerShell run.
    void claudeQueriesUseItsOwnNamesAndFilters()
    {
        WindowsLikeFolders w;
        auto runner = runnerWithPowerShell();
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(QStringLiteral("claude-desktop"))), std::nullopt);
        const QStringList expected{
            "(Get-AppxPackage -Name 'Claude' | Select-Object -First 1 -ExpandProperty InstallLocation)",
            "(Get-AppxPackage -Name 'Anthropic.Claude' | Select-Object -First 1 -ExpandProperty InstallLocation)",
            "(Get-AppxPackage | Where-Object { $_.PackageFullName -like 'Claude_*' } | Select-Object -First 1 "
            "-ExpandProperty InstallLocation)",
            uninstallRegistryScript("($_.PSChildName -eq 'AnthropicClaude') -or ($_.DisplayName -like 'Claude*')"),
        };
        QCOMPARE(powerShellCommands(*runner), expected);
        // Matching the count against the list size, four, shows that the system copy ran every
        // query and none was repeated.
        QCOMPARE(runner->callCount(kWindowsPowerShellPath), expected.size());
    }

    void powerShellFromTheSearchPathIsPreferred()
    {
        WindowsLikeFolders w;
        const QString powershell = WindowsLikeFolders::touch(p(w.env.root(), "pwsh", "powershell.exe"));
        auto runner = runnerWithPowerShell();
        // This answer applies only to `where powershell`. It names a file that exists and ends in
        // CRLF, so the path must be trimmed before it can be started as a program.
        runner->answer(QStringLiteral("where"), QStringList{"powershell"},
                       Runner::exited(0, (powershell + "\r\n").toUtf8()));
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(QStringLiteral("claude-desktop"))), std::nullopt);
        QCOMPARE(runner->callsTo(powershell).size(), 4); // two names, one pattern, the registry
        // The system copy is a fallback, not a second attempt: even though all four queries came
        // back empty, it is not started.
        QCOMPARE(runner->callCount(kWindowsPowerShellPath), 0);
    }

    void otherIdsStartNothing()
    {
        WindowsLikeFolders w;
        auto runner = runnerWithPowerShell();
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        QCOMPARE(awaitTask(service.resolveDesktopAppPath(QStringLiteral("cursor"))), std::nullopt);
        // The two lower-level steps are called directly, since the check in the outer method would
        // otherwise hide whether they reject a foreign id themselves.
        QCOMPARE(awaitTask(service.resolveWindowsDesktopAppFromUninstallRegistry(QStringLiteral("code"))),
                 std::nullopt);
        QCOMPARE(awaitTask(service.resolveWindowsDesktopAppxLocation(QStringLiteral("code"))), std::nullopt);
        QVERIFY(runner->calls().isEmpty());
        // The check takes a tool id, not a file name: "codex-desktop" is the app, while "codex" is
        // a different tool and must not be routed to this search.
        QVERIFY(DesktopAppLocator::isDesktopAppExecutable(QStringLiteral("codex-desktop")));
        QVERIFY(!DesktopAppLocator::isDesktopAppExecutable(QStringLiteral("codex")));
    }

    // An empty LOCALAPPDATA stays empty, so the known places become relative to the working
    // folder; a folder of that name there is not the app, and the search goes on.
    void emptyLocalAppDataNamesNoKnownPlace()
    {
        WindowsLikeFolders w;
        w.env.set(QStringLiteral("LOCALAPPDATA"), QString(""));
        const QString work = p(w.env.root(), "work");
        WorkingFolder cd(work);
        // A real file at the relative place is what gives the test its force: a search that tested
        // the relative candidate for existence would find it and return it instead of none.
        WindowsLikeFolders::touch(p(work, "Programs", "Claude", "Claude.exe"));
        // No drive or leading separator remains, so this candidate would be resolved against the
        // current folder.
        QCOMPARE(DesktopAppLocator::knownDesktopAppCandidates(QStringLiteral("claude-desktop")).last(),
                 p("Programs", "Claude", "Claude.exe"));
        auto runner = runnerWithPowerShell();
        ToolingTopics topics(runner);
        QCOMPARE(awaitTask(topics.desktopApps.resolveDesktopAppPath(QStringLiteral("claude-desktop"))), std::nullopt);
        QCOMPARE(powerShellCommands(*runner).size(), 4); // two names, one pattern, the registry
    }

    // Taken together, the rows fix the order ProgramFiles, then ProgramFiles(x86), then
    // LOCALAPPDATA.
    void chromeFixedPlaces_data()
    {
        QTest::addColumn<QStringList>("installedUnder"); // variables whose folder holds Chrome
        QTest::addColumn<QStringList>("unset");
        QTest::addColumn<QString>("expectedUnder");
        QTest::newRow("per-user install") << QStringList{"LOCALAPPDATA"} << QStringList{} << "LOCALAPPDATA";
        // A missing variable must only drop its own place and not end the search before the
        // per-user folder is tried.
        QTest::newRow("per-user install, ProgramFiles unset")
            << QStringList{"LOCALAPPDATA"} << QStringList{"ProgramFiles", "ProgramFiles(x86)"} << "LOCALAPPDATA";
        QTest::newRow("x86 before per-user")
            << QStringList{"LOCALAPPDATA", "ProgramFiles(x86)"} << QStringList{} << "ProgramFiles(x86)";
        QTest::newRow("machine-wide first")
            << QStringList{"ProgramFiles(x86)", "ProgramFiles"} << QStringList{} << "ProgramFiles";
    }
    void chromeFixedPlaces()
    {
        QFETCH(QStringList, installedUnder);
        QFETCH(QStringList, unset);
        QFETCH(QString, expectedUnder);
        WindowsLikeFolders w;
        for (const QString &variable : installedUnder)
            WindowsLikeFolders::touch(
                p(qEnvironmentVariable(variable.toLatin1()), "Google", "Chrome", "Application", "chrome.exe"));
        // Worked out before the loop below removes variables, because `qEnvironmentVariable`
        // yields an empty string for an unset one.
        const QString expected =
            p(qEnvironmentVariable(expectedUnder.toLatin1()), "Google", "Chrome", "Application", "chrome.exe");
        for (const QString &variable : unset)
            w.env.set(variable, std::nullopt);
        auto runner = runnerWithPowerShell();
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        QCOMPARE(awaitTask(service.resolveToolPath(QStringLiteral("chrome"))), std::optional<QString>(expected));
        // The fixed places are checked on disk, so a hit there costs no process start.
        QVERIFY(runner->calls().isEmpty());
    }

    void chromeFallsBackToTheGeneralLookup()
    {
        WindowsLikeFolders w;
        const QString chrome = WindowsLikeFolders::touch(p(w.env.root(), "apps", "chrome.exe"));
        auto runner = runnerWithPowerShell();
        // The output has no line ending this time, so the lookup must cope with both forms.
        runner->answer(QStringLiteral("where"), QStringList{"chrome"}, Runner::exited(0, chrome.toUtf8()));
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.desktopApps;
        QCOMPARE(awaitTask(service.resolveChromePath()), std::optional<QString>(chrome));
        // Looking at the last `where` call leaves room for other lookups before it.
        QCOMPARE(runner->callsTo(QStringLiteral("where")).last().arguments, QStringList{"chrome"});
    }

    void ideaCandidatesFromFoldersAndToolbox()
    {
        WindowsLikeFolders w;
        const QString lad = w.localAppData();
        const QString pf = w.programFiles;
        // Four kinds of entry try out the scan: a matching folder, another product, a plain file
        // whose name matches, and a match in lower case. Only the matching folders may add
        // candidates, whatever their case.
        WindowsLikeFolders::mkdir(p(pf, "JetBrains", "IntelliJ IDEA 2024.1"));
        WindowsLikeFolders::mkdir(p(pf, "JetBrains", "PyCharm 2024.1"));
        WindowsLikeFolders::touch(p(pf, "JetBrains", "intellij idea notes.txt"));
        WindowsLikeFolders::mkdir(p(lad, "Programs", "intellij idea community 2023.3"));
        // Toolbox nests its installs by product, channel and version, and the binaries are
        // expected below the innermost folder.
        WindowsLikeFolders::mkdir(p(lad, "JetBrains", "Toolbox", "apps", "IDEA-U", "ch-0", "241.1"));

        const QStringList list = windowsJetBrainsIdeaCandidates(&joinAll, lad, pf, w.programFilesX86);
        auto binaries = [](const QString &folder) {
            return QStringList{p(folder, "bin", "idea64.exe"), p(folder, "bin", "idea.bat"),
                               p(folder, "bin", "idea.exe")};
        };
        // The two fixed edition names come first and are listed although neither folder exists;
        // they add only `idea64.exe`, while a folder that was found adds three launchers.
        QStringList expected{p(pf, "JetBrains", "IntelliJ IDEA Ultimate", "bin", "idea64.exe"),
                             p(pf, "JetBrains", "IntelliJ IDEA Community Edition", "bin", "idea64.exe")};
        expected += binaries(p(pf, "JetBrains", "IntelliJ IDEA 2024.1"));
        expected += binaries(p(lad, "Programs", "intellij idea community 2023.3"));
        expected += binaries(p(lad, "JetBrains", "Toolbox", "apps", "IDEA-U", "ch-0", "241.1"));
        QCOMPARE(list, expected);

        // The resolution of "idea" tries the list twice: before and after the package cache.
        const QStringList all = ExecutableResolver::knownExecutableCandidates(QStringLiteral("idea"));
        // With the folders above the list has 2 + 3 × 3 = 11 entries, so the total is 12 + 11 + 3
        // + 11 = 37. The first copy starts at index 12 and the second at 26, running to the end.
        QCOMPARE(all.size(), 12 + expected.size() + 3 + expected.size());
        QCOMPARE(all.mid(12, expected.size()), expected);
        QCOMPARE(all.mid(15 + expected.size()), expected);
    }

    void ideaFolderThatCannotBeListedAddsNothing()
    {
        const QString pfRoot = QStringLiteral("C:\\Program Files\\JetBrains");
        const QString ladRoot = QStringLiteral("C:\\Users\\u\\AppData\\Local\\Programs");
        // Joining with backslashes by hand keeps the paths equal to `pfRoot` and `ladRoot` on
        // whatever system runs the test; otherwise the comparisons in `list` would not match.
        auto join = [](const QStringList &segments) { return segments.join(QLatin1Char('\\')); };
        // Every folder claims to exist, so the scan really reaches `list` and the exception there
        // instead of skipping the folder beforehand.
        auto exists = [](const QString &) { return true; };
        auto list = [&](const QString &path) -> QStringList {
            if (path == pfRoot)
                throw std::runtime_error("access denied");
            if (path == ladRoot)
                return {"IntelliJ IDEA 2024.2"};
            return {};
        };
        const QStringList candidates = windowsJetBrainsIdeaCandidates(
            join, "C:\\Users\\u\\AppData\\Local", "C:\\Program Files", "C:\\Program Files (x86)", exists, list);
        // Two fixed names plus three launchers of the 2024.2 folder make five. The exception costs
        // only the Program Files scan, and index 2 is the first entry after the fixed names.
        QCOMPARE(candidates.size(), 5);
        QCOMPARE(candidates.at(2), ladRoot + "\\IntelliJ IDEA 2024.2\\bin\\idea64.exe");
    }
};

// Runs the slots under a `QCoreApplication` without a GUI. The `.moc` include that follows is
// required because the `Q_OBJECT` class is declared in a source file.
QTEST_GUILESS_MAIN(TestDesktopApps)
#include "tst_desktop_apps.moc"
