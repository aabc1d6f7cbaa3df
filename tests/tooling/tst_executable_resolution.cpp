/*
 * Checks how a tool id becomes the path of an executable, and how that path is then run. The
 * resolver walks an ordered list of known places, takes the first absolute one that exists, asks
 * "where" about the others and ends with the bare name; claude also falls back to the WinGet
 * package folders. The pure parts (decoding, choosing among lookup lines, path rules, package
 * walk) are tested with plain data. The rest runs against a folder tree made by WindowsLikeFolders
 * and a scripted runner whose recorded calls show the order and number of lookups. In those tests
 * the folders and answers have to be in place before the awaited call.
 */
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling_topics.h"
#include "windows_like_folders.h"

#include <QCoroTask>
#include <QtTest>

using namespace tooling;

namespace {

using Runner = ScriptedProcessRunner;

// Joins with a backslash whatever the host system is, so that the expected Windows texts stay the
// same everywhere. It is handed to the candidate list and the package walk as their join function.
QString backslashJoin(const QStringList &segments)
{
    return segments.join(QLatin1Char('\\'));
}

// Keeps the order of the calls, which the tests compare with the candidate order. A call without
// arguments would show up as an empty string and so still count.
QStringList whereArguments(const Runner &runner)
{
    QStringList arguments;
    for (const auto &call : runner.callsTo(QStringLiteral("where")))
        arguments << call.arguments.value(0);
    return arguments;
}

// Answers "where <name>" with the given lines; every other lookup finds nothing.
void answerWhere(Runner &runner, const QString &name, const QStringList &lines)
{
    // Builds the output with CRLF after each line, the last one included: {a, b} becomes
    // "a\r\nb\r\n". The answer is bound to this one argument; the tests register whereFindsNothing
    // beforehand for the other names.
    runner.answer(QStringLiteral("where"), QStringList{name},
                  Runner::exited(0, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()));
}

void whereFindsNothing(Runner &runner)
{
    // No argument list is given, so this answer serves lookups of whatever name. Exit code 1 with
    // empty output is the form in which a lookup reports that nothing was found.
    runner.answer(QStringLiteral("where"), Runner::exited(1, {}, "INFO: Could not find files\r\n"));
}

} // namespace

class TestExecutableResolution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its data by name, here decodesProcessOutput with
    // decodesProcessOutput_data. Renaming only one of them would leave the test without its rows.
    void decodesProcessOutput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version with CRLF") << QByteArray("v2.43.0\r\n") << QStringLiteral("v2.43.0");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("only line breaks") << QByteArray("\r\n\r\n") << QString();
        // Outer white space goes and so do the carriage returns, but the line feed between a and b
        // stays, which keeps multi-line output separable.
        QTest::newRow("inner line feeds stay") << QByteArray("  a\r\nb\r\n") << QStringLiteral("a\nb");
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows; unsplit, \x9fe would be read as one escape that is too large for a char.
        QTest::newRow("UTF-8") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                             "e\r\n")
                               << QStringLiteral("Grüße");
        // The bytes fc and df do not form valid UTF-8, so the text is read as Latin-1, where they
        // are ü and ß. The result equals that of the UTF-8 row.
        QTest::newRow("invalid UTF-8 is Latin-1") << QByteArray("Gr\xfc\xdf"
                                                                "e")
                                                  << QStringLiteral("Grüße");
        // A carriage return is deleted and not turned into a line break, even when no line feed
        // follows it.
        QTest::newRow("lone carriage returns removed") << QByteArray("a\rb") << QStringLiteral("ab");
    }
    void decodesProcessOutput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(ExecutableResolver::decodeProcessOutput(bytes), expected);
    }

    // In most rows the expected line is not the first one, so that simply taking the first lookup
    // line would fail. The preference depends on the tool id as well as on the file extension.
    void picksPreferredLookupLine_data()
    {
        QTest::addColumn<QString>("toolId");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cursor: .CMD beats .exe in any case")
            << "cursor" << QStringList{"C:\\a\\Cursor.exe", "C:\\b\\bin\\CURSOR.CMD"} << "C:\\b\\bin\\CURSOR.CMD";
        // The dot in the folder name "x.y" is enough for the path not to count as an
        // extension-less script. It falls to the general score, which is still below that of a
        // .cmd file.
        QTest::newRow("cursor: dotted extension-less path is only a general 50")
            << "cursor" << QStringList{"C:\\x.y\\cursor", "C:\\a\\tool.cmd"} << "C:\\a\\tool.cmd";
        // This path has no dot at all, so it is recognised as the extension-less script and ranks
        // even below cursor.sh.
        QTest::newRow("cursor: dot-free extension-less script is last")
            << "cursor" << QStringList{"C:\\bin\\cursor", "C:\\bin\\cursor.sh"} << "C:\\bin\\cursor.sh";
        // The reverse of the cursor rule: the same two extensions are ranked the other way round,
        // so the two tools can't share one order.
        QTest::newRow("code: .exe beats .cmd")
            << "code" << QStringList{"C:\\vs\\bin\\code.cmd", "C:\\vs\\Code.exe"} << "C:\\vs\\Code.exe";
        QTest::newRow("claude: npm shim beats WinGet link .exe")
            << "claude"
            << QStringList{"C:\\Users\\u\\AppData\\Local\\Microsoft\\WinGet\\Links\\claude.exe",
                           "C:\\Users\\u\\AppData\\Roaming\\npm\\claude.cmd"}
            << "C:\\Users\\u\\AppData\\Roaming\\npm\\claude.cmd";
        // With equal scores the earlier line wins, here the link. Compare the row above, where the
        // .cmd extension lifts the npm shim over the same link.
        QTest::newRow("claude: WinGet link .exe ties with an extension-less shim")
            << "claude"
            << QStringList{"C:\\Users\\u\\AppData\\Local\\Microsoft\\WinGet\\Links\\claude.exe",
                           "C:\\Users\\u\\AppData\\Roaming\\npm\\claude"}
            << "C:\\Users\\u\\AppData\\Local\\Microsoft\\WinGet\\Links\\claude.exe";
        // The link is written with forward slashes and must still be recognised as a WinGet link;
        // otherwise it would tie with the real binary and win by coming first.
        QTest::newRow("claude: real binary beats WinGet link")
            << "claude"
            << QStringList{"C:/Users/u/AppData/Local/Microsoft/WinGet/Links/claude.exe",
                           "C:\\Users\\u\\.local\\bin\\claude.exe"}
            << "C:\\Users\\u\\.local\\bin\\claude.exe";
        // The wanted line is last, behind an .exe and a .bat, so position can't explain the
        // result.
        QTest::newRow("codex: .cmd first")
            << "codex" << QStringList{"C:\\a\\codex.exe", "C:\\b\\codex.bat", "C:\\c\\codex.cmd"} << "C:\\c\\codex.cmd";
        QTest::newRow("antigravity: ide .exe after the scripts")
            << "antigravity" << QStringList{"C:\\x\\Antigravity IDE.exe", "C:\\x\\bin\\antigravity-ide.cmd"}
            << "C:\\x\\bin\\antigravity-ide.cmd";
        // An id without rules of its own uses the general order. The lines are listed in exactly
        // the reverse of that order.
        QTest::newRow("general: .exe, then .cmd, then the rest")
            << "node" << QStringList{"C:\\n\\node", "C:\\n\\node.cmd", "C:\\n\\node.exe"} << "C:\\n\\node.exe";
        QTest::newRow("ties keep the lookup order")
            << "node" << QStringList{"C:\\first\\node.exe", "C:\\second\\node.exe"} << "C:\\first\\node.exe";
        QTest::newRow("native separators")
            << "cursor" << QStringList{"/opt/cursor/Cursor.exe", "/opt/cursor/bin/cursor.cmd"}
            << "/opt/cursor/bin/cursor.cmd";
    }
    void picksPreferredLookupLine()
    {
        QFETCH(QString, toolId);
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        QCOMPARE(ExecutableResolver::pickPreferredExecutable(toolId, lines), std::optional<QString>(expected));
        // An empty lookup gives no value, not an empty path. The check does not depend on the
        // row's lines, only on its tool id.
        QCOMPARE(ExecutableResolver::pickPreferredExecutable(toolId, {}), std::nullopt);
    }

    void picksPreferredGitLine_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        // The "cmd" folder is matched without regard to case and wins from the last position,
        // ahead of both a mingw64 path and a neutral one.
        QTest::newRow("cmd folder wins") << QStringList{"C:\\Git\\mingw64\\bin\\git.exe", "C:\\Tools\\git.exe",
                                                        "C:\\Program Files\\Git\\CMD\\git.exe"}
                                         << "C:\\Program Files\\Git\\CMD\\git.exe";
        // Without a cmd folder, a path outside mingw64 is preferred. The forward slashes in the
        // first line must not hide that it lies in mingw64.
        QTest::newRow("not mingw64") << QStringList{"C:/Git/mingw64/bin/git.exe", "C:\\Git\\bin\\git.exe"}
                                     << "C:\\Git\\bin\\git.exe";
        // A mingw64 path is only ranked low, not excluded, so it is still returned when nothing
        // else was found.
        QTest::newRow("only mingw64") << QStringList{"C:\\Git\\mingw64\\bin\\git.exe"}
                                      << "C:\\Git\\mingw64\\bin\\git.exe";
    }
    void picksPreferredGitLine()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        QCOMPARE(ExecutableResolver::pickPreferredGitExecutable(lines), std::optional<QString>(expected));
    }

    // The Windows texts of the package-manager places, with the service's defaults for blank
    // roots.
    void alternateInstallCandidatesForGit()
    {
        // Three arguments are blank, one as a single space and two as null strings, and both forms
        // count as not given. The result then uses C:\ProgramData\chocolatey and the scoop folder
        // below the profile. The two Program Files roots are passed, yet no candidate in this list
        // is built on them.
        const QStringList list = windowsAlternateInstallCandidates(
            QStringLiteral(" "), QStringLiteral("git"), QStringLiteral("C:\\Users\\u"), backslashJoin,
            QStringLiteral("C:\\Users\\u\\AppData\\Local"), QString(), QStringLiteral("C:\\Program Files"),
            QStringLiteral("C:\\Program Files (x86)"), QString());
        // The order is part of the contract, because the resolver tries candidates from the top. A
        // tool without special places has 12 entries here; git has 15 through its cmd and bin
        // folders under Scoop and the tools folder under Chocolatey.
        const QStringList expected{
            "C:\\Users\\u\\AppData\\Local\\Microsoft\\WinGet\\Links\\git.exe",
            "C:\\Users\\u\\AppData\\Local\\Microsoft\\WinGet\\Links\\git.cmd",
            "C:\\Users\\u\\AppData\\Local\\Microsoft\\WinGet\\Links\\git",
            "C:\\ProgramData\\chocolatey\\bin\\git.exe",
            "C:\\ProgramData\\chocolatey\\bin\\git.cmd",
            "C:\\ProgramData\\chocolatey\\bin\\git.bat",
            "C:\\ProgramData\\chocolatey\\bin\\git",
            "C:\\Users\\u\\scoop\\shims\\git.exe",
            "C:\\Users\\u\\scoop\\shims\\git.cmd",
            "C:\\Users\\u\\scoop\\shims\\git",
            "C:\\Users\\u\\scoop\\apps\\git\\current\\git.exe",
            "C:\\Users\\u\\scoop\\apps\\git\\current\\git",
            "C:\\Users\\u\\scoop\\apps\\git\\current\\cmd\\git.exe",
            "C:\\Users\\u\\scoop\\apps\\git\\current\\bin\\git.exe",
            "C:\\ProgramData\\chocolatey\\lib\\git\\tools\\git.exe",
        };
        QCOMPARE(list, expected);
    }

    // Every candidate that is not an existing file costs one lookup, in order; the first
    // existing absolute candidate ends the search without a lookup of its own.
    void gitCandidateOrderAndLookupCount()
    {
        WindowsLikeFolders w;
        const QString lad = w.localAppData();
        const QString choco = p(w.programData, "chocolatey");
        const QString scoop = p(w.profile(), "scoop");
        // The first candidate in the list that exists on disk. The 18 places before it are absent,
        // so each of them is looked up first: 15 of the package managers and 3 of the package
        // cache.
        const QString gitExe = WindowsLikeFolders::touch(p(w.programFiles, "Git", "cmd", "git.exe"));
        // A later candidate that also exists must not be reached.
        WindowsLikeFolders::touch(p(w.programFiles, "Git", "bin", "git.exe"));

        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        const auto found = awaitTask(service.resolveExecutable(QStringLiteral("git")));
        QCOMPARE(found, std::optional<QString>(gitExe));

        const QStringList expectedLookups{
            p(lad, "Microsoft", "WinGet", "Links", "git.exe"),
            p(lad, "Microsoft", "WinGet", "Links", "git.cmd"),
            p(lad, "Microsoft", "WinGet", "Links", "git"),
            p(choco, "bin", "git.exe"),
            p(choco, "bin", "git.cmd"),
            p(choco, "bin", "git.bat"),
            p(choco, "bin", "git"),
            p(scoop, "shims", "git.exe"),
            p(scoop, "shims", "git.cmd"),
            p(scoop, "shims", "git"),
            p(scoop, "apps", "git", "current", "git.exe"),
            p(scoop, "apps", "git", "current", "git"),
            p(scoop, "apps", "git", "current", "cmd", "git.exe"),
            p(scoop, "apps", "git", "current", "bin", "git.exe"),
            p(choco, "lib", "git", "tools", "git.exe"),
            p(lad, "Pub", "Cache", "bin", "git.bat"),
            p(lad, "Pub", "Cache", "bin", "git.cmd"),
            p(lad, "Pub", "Cache", "bin", "git"),
        };
        QCOMPARE(whereArguments(*runner), expectedLookups);
        // Equal sizes show that no process other than "where" was started, since whereArguments
        // counts only those calls.
        QCOMPARE(runner->calls().size(), expectedLookups.size());
        for (const auto &call : runner->calls())
            QCOMPARE(call.timeout, std::chrono::milliseconds(15000));
    }

    void gitLookupPrefersCmdFolder()
    {
        WindowsLikeFolders w;
        // Neither folder is among the known places, so both files can be reached only through the
        // lookup of the bare name "git". Both are created because a lookup line without a file
        // behind it is skipped.
        const QString mingw = WindowsLikeFolders::touch(p(w.env.root(), "tools", "Git", "mingw64", "bin", "git.exe"));
        const QString cmd = WindowsLikeFolders::touch(p(w.env.root(), "tools", "Git", "cmd", "git.exe"));
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        // The mingw64 path is answered first, so the expected result depends on the git preference
        // and not on the order of the lines.
        answerWhere(*runner, QStringLiteral("git"), {mingw, cmd});
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        QCOMPARE(awaitTask(service.resolveExecutable(QStringLiteral("git"))), std::optional<QString>(cmd));
    }

    // A tool without extras is still looked for in the package-manager and package-cache
    // places and then on the search path; a lookup line whose file is gone, a failing lookup
    // and a lookup that timed out each move on to the next candidate.
    void lookupSkipsUnusableAnswers()
    {
        WindowsLikeFolders w;
        const QString lad = w.localAppData();
        const QString real = WindowsLikeFolders::touch(p(w.env.root(), "bin", "code-server"));
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        // The lookup succeeds with exit code 0, but the file it names was never created. The
        // resolver has to check the disk itself and go on.
        answerWhere(*runner, p(lad, "Microsoft", "WinGet", "Links", "code-server.exe"),
                    {p(w.env.root(), "gone", "code-server.exe")});
        // The second candidate times out, which must count as "not found" for this place only and
        // not end the whole search.
        runner->answer(QStringLiteral("where"), QStringList{p(lad, "Microsoft", "WinGet", "Links", "code-server.cmd")},
                       Runner::timedOut());
        answerWhere(*runner, QStringLiteral("code-server"), {real});

        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        QCOMPARE(awaitTask(service.resolveExecutable(QStringLiteral("code-server"))), std::optional<QString>(real));
        const QStringList lookups = whereArguments(*runner);
        QCOMPARE(lookups.size(), 16); // 12 package-manager places, 3 package-cache places, the bare id
        QCOMPARE(lookups.last(), QStringLiteral("code-server"));
        // The 12 package-manager places take the indexes 0 to 11, so index 12 is the first
        // package-cache place.
        QCOMPARE(lookups.at(12), p(lad, "Pub", "Cache", "bin", "code-server.bat"));
    }

    void bareIdLookupUsesScores()
    {
        WindowsLikeFolders w;
        const QString exe = WindowsLikeFolders::touch(p(w.env.root(), "a", "Cursor.exe"));
        const QString cmd = WindowsLikeFolders::touch(p(w.env.root(), "b", "cursor.CMD"));
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        // The .exe comes first, yet the .CMD is expected: the answer to the bare id goes through
        // the same scoring as pickPreferredExecutable, upper-case extension included.
        answerWhere(*runner, QStringLiteral("cursor"), {exe, cmd});
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        QCOMPARE(awaitTask(service.resolveExecutable(QStringLiteral("cursor"))), std::optional<QString>(cmd));
    }

    void antigravityAlsoLooksForTheIdeNames()
    {
        WindowsLikeFolders w;
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        // Nothing exists and each lookup fails, so the search runs through to its end and records
        // the complete list of places.
        QCOMPARE(awaitTask(service.resolveExecutable(QStringLiteral("antigravity"))), std::nullopt);
        const QStringList lookups = whereArguments(*runner);
        // Own 15 + 5 extras, then the 15 of "antigravity-ide", its bare name and the bare id.
        QCOMPARE(lookups.size(), 37);
        // The own places fill the indexes 0 to 14, the 5 extras 15 to 19, and the
        // "antigravity-ide" places 20 to 34. That leaves 35 and 36 for the two bare names, with
        // the requested id last.
        QCOMPARE(lookups.at(15), p(w.localAppData(), "Programs", "Antigravity IDE", "bin", "antigravity.cmd"));
        QCOMPARE(lookups.at(20), p(w.localAppData(), "Microsoft", "WinGet", "Links", "antigravity-ide.exe"));
        QCOMPARE(lookups.mid(35), (QStringList{"antigravity-ide", "antigravity"}));
    }

    void rootsFallBackOnlyWhenUnset()
    {
        WindowsLikeFolders w;
        // Three different cases: LOCALAPPDATA is unset and is derived from the profile, SCOOP has
        // a value whose outer spaces are cut off, and ChocolateyInstall is only spaces and gives
        // way to the default below ProgramData.
        w.env.set(QStringLiteral("LOCALAPPDATA"), std::nullopt);
        w.env.set(QStringLiteral("SCOOP"), QStringLiteral("  ") + p(w.env.root(), "myscoop") + QStringLiteral("  "));
        w.env.set(QStringLiteral("ChocolateyInstall"), QStringLiteral("   "));
        QStringList list = ExecutableResolver::knownExecutableCandidates(QStringLiteral("hvm"));
        // The indexes follow from the group sizes: WinGet links at 0 to 2, Chocolatey at 3 to 6,
        // Scoop at 7 to 11, then the tool's own folder at 12.
        QCOMPARE(list.at(0), p(w.profile(), "AppData", "Local", "Microsoft", "WinGet", "Links", "hvm.exe"));
        QCOMPARE(list.at(3), p(w.programData, "chocolatey", "bin", "hvm.exe"));
        QCOMPARE(list.at(7), p(w.env.root(), "myscoop", "shims", "hvm.exe"));
        QCOMPARE(list.at(12), p(w.profile(), "AppData", "Local", "hvm", "hvm.exe"));

        // With no profile variable left, the root becomes "." and the candidates turn relative.
        // isFullyQualifiedPath rejects paths of that form. The changed result also shows that the
        // environment is read anew for each list.
        w.env.set(QStringLiteral("USERPROFILE"), std::nullopt);
        w.env.set(QStringLiteral("HOME"), std::nullopt);
        list = ExecutableResolver::knownExecutableCandidates(QStringLiteral("hvm"));
        QCOMPARE(list.at(0), p(".", "AppData", "Local", "Microsoft", "WinGet", "Links", "hvm.exe"));
    }

    void runCommandReturnsDecodedOutputOnlyOnSuccess_data()
    {
        QTest::addColumn<platform::ProcessResult>("result");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("version") << Runner::exited(0, "git version 2.43.0\r\n")
                                 << std::optional<QString>("git version 2.43.0");
        // Success without output is an optional that holds an empty string. Callers can thus tell
        // a silent success from a failure, which is nullopt.
        QTest::newRow("empty output is not null") << Runner::exited(0) << std::optional<QString>(QString());
        // Output alone is not enough: text that looks like a version is dropped when the exit code
        // is not 0. The next two rows do the same with a large and a negative code.
        QTest::newRow("exit 1 with output") << Runner::exited(1, "1.0.0\r\n") << std::optional<QString>();
        QTest::newRow("cancelled elevation code") << Runner::exited(1223, "x") << std::optional<QString>();
        QTest::newRow("negative code") << Runner::exited(-5, "x") << std::optional<QString>();
        QTest::newRow("time-out") << Runner::timedOut() << std::optional<QString>();
        QTest::newRow("start failure") << Runner::failedToStart() << std::optional<QString>();
    }
    void runCommandReturnsDecodedOutputOnlyOnSuccess()
    {
        QFETCH(platform::ProcessResult, result);
        QFETCH(std::optional<QString>, expected);
        WindowsLikeFolders w;
        // The WinGet link is the first known place, so the tool is found on disk without a lookup.
        // That is why exactly one call, the tool itself, is expected below.
        const QString tool = WindowsLikeFolders::touch(p(w.localAppData(), "Microsoft", "WinGet", "Links", "tool.exe"));
        auto runner = std::make_shared<Runner>();
        runner->answer(tool, result);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        QCOMPARE(awaitTask(service.runCommand(QStringLiteral("tool"), QStringList{"--version"})), expected);
        QCOMPARE(runner->calls().size(), 1);
        const auto call = runner->calls().front();
        QCOMPARE(call.arguments, QStringList{"--version"});
        // An empty environment here means that runCommand hands the runner no variables of its
        // own.
        QVERIFY(call.environment.isEmpty());
        QCOMPARE(call.timeout, std::chrono::milliseconds(15000));
    }

    void runCommandOfMissingToolStartsOnlyLookups()
    {
        WindowsLikeFolders w;
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        QCOMPARE(awaitTask(service.runCommand(QStringLiteral("hvm"), QStringList{"version"})), std::nullopt);
        // Each recorded call is a "where" call, so the version command was not started under a
        // guessed name or path.
        QCOMPARE(runner->callCount(QStringLiteral("where")), runner->calls().size());
    }

    void nothingIsCached()
    {
        WindowsLikeFolders w;
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        // The same service is asked before and after the file appears. A remembered miss would
        // make the second answer wrong, which matters when a tool is installed while the program
        // runs.
        QVERIFY(!awaitTask(service.commandExists(QStringLiteral("cv"))));
        const QString cv = WindowsLikeFolders::touch(p(w.localAppData(), "cv-cli", "cv.exe"));
        QVERIFY(awaitTask(service.commandExists(QStringLiteral("cv"))));
        QCOMPARE(awaitTask(service.resolveExecutable(QStringLiteral("cv"))), std::optional<QString>(cv));
    }

    void wingetPackageWalk_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("packageId");
        QTest::addColumn<QStringList>("files"); // relative to the Packages folder
        QTest::addColumn<QString>("expected"); // relative, "" for none
        // The command runner lies higher up and begins with the tool name, but it is a helper and
        // must not be taken. The walk has to go on into "dist" for the platform binary.
        QTest::newRow("platform binary in a subfolder beats the command runner at the top")
            << "claude.exe"
            << "Anthropic.ClaudeCode"
            << QStringList{"Anthropic.ClaudeCode_1.0_x64__abc/claude-command-runner.exe",
                           "Anthropic.ClaudeCode_1.0_x64__abc/dist/claude-x86_64-pc-windows-msvc.exe"}
            << "Anthropic.ClaudeCode_1.0_x64__abc/dist/claude-x86_64-pc-windows-msvc.exe";
        // The folder name differs in case from the package id and still matches. claude-tool.exe
        // is neither the exact name nor a platform name, so it is accepted only as the fallback.
        QTest::newRow("fallback hit") << "claude.exe"
                                      << "Anthropic.ClaudeCode" << QStringList{"anthropic.claudecode_2/claude-tool.exe"}
                                      << "anthropic.claudecode_2/claude-tool.exe";
        // The fallback in folder "a" must not end the search early, because the exact name beside
        // that folder ranks higher.
        QTest::newRow("exact name at the top wins over a fallback")
            << "claude.exe"
            << "Anthropic.ClaudeCode"
            << QStringList{"Anthropic.ClaudeCode_3/a/claude-tool.exe", "Anthropic.ClaudeCode_3/claude.exe"}
            << "Anthropic.ClaudeCode_3/claude.exe";
        // The file name fits exactly, but the folder does not belong to the package id, so a
        // binary of a foreign package is not returned.
        QTest::newRow("other packages are not searched")
            << "claude.exe"
            << "Anthropic.ClaudeCode" << QStringList{"Other.Package_1/claude.exe"} << "";
        // Excluded helpers do not even serve as a fallback; when only they are present, the result
        // is nullopt.
        QTest::newRow("only excluded helpers")
            << "codex.exe"
            << "OpenAI.Codex"
            << QStringList{"OpenAI.Codex_1/codex-windows-sandbox-setup.exe", "OpenAI.Codex_1/codex-command-runner.exe"}
            << "";
        QTest::newRow("codex arm64 binary")
            << "codex.exe"
            << "OpenAI.Codex"
            << QStringList{"OpenAI.Codex_1/readme.txt", "OpenAI.Codex_1/bin/codex-aarch64-pc-windows-msvc.exe"}
            << "OpenAI.Codex_1/bin/codex-aarch64-pc-windows-msvc.exe";
    }
    void wingetPackageWalk()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, packageId);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        WindowsLikeFolders w;
        const QString packages = p(w.localAppData(), "Microsoft", "WinGet", "Packages");
        for (const QString &file : files)
            WindowsLikeFolders::touch(p(packages, file));
        const auto found = ExecutableResolver::searchWingetPackages(packages, fileName, packageId, &joinAll);
        // An empty expected text stands for "no hit". It can't be passed through the join, as that
        // would produce the Packages folder itself and not nullopt.
        if (expected.isEmpty())
            QCOMPARE(found, std::nullopt);
        else
            QCOMPARE(found, std::optional<QString>(p(packages, expected)));
    }

    void fullyQualifiedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windowsRules");
        QTest::addColumn<bool>("expected");
        QTest::newRow("drive") << "C:\\Tools\\tool.exe" << true << true;
        QTest::newRow("drive, forward slash") << "c:/Tools/tool.exe" << true << true;
        QTest::newRow("UNC") << "\\\\server\\share\\tool.exe" << true << true;
        // The path has a root but no drive, so Windows would resolve it against the current drive.
        // It arises when an empty root is joined with the rest of a candidate.
        QTest::newRow("root-relative, as built on an empty root")
            << "\\Microsoft\\WinGet\\Links\\tool.exe" << true << false;
        // Without a separator after the colon the path is relative to the current folder of drive
        // C, so the drive letter alone does not make it qualified.
        QTest::newRow("drive-relative") << "C:Tools\\tool.exe" << true << false;
        QTest::newRow("relative") << "Microsoft\\WinGet\\tool.exe" << true << false;
        QTest::newRow("built on \".\"") << ".\\AppData\\Local\\tool.exe" << true << false;
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("POSIX absolute") << "/usr/local/bin/tool" << false << true;
        QTest::newRow("POSIX relative") << "Microsoft/WinGet/Links/tool.exe" << false << false;
        QTest::newRow("POSIX, built on \".\"") << "./scoop/shims/tool.exe" << false << false;
        QTest::newRow("a drive path is relative on POSIX") << "C:\\Tools\\tool.exe" << false << false;
    }
    void fullyQualifiedPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, windowsRules);
        QFETCH(bool, expected);
        // The rule set is passed in explicitly, so that both the Windows and the POSIX rows can be
        // checked on one host.
        QCOMPARE(isFullyQualifiedPath(path, windowsRules), expected);
    }

    // A root set to "" stays empty (only unset roots fall back), and what is built on it is
    // relative to the working folder. Such a place is neither trusted nor looked up, even when
    // a file of that name lies under the working folder.
    void emptyRootsAreNeverTrusted_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("relativeFile");
        QTest::newRow("LOCALAPPDATA empty: WinGet link") << "LOCALAPPDATA"
                                                         << "Microsoft/WinGet/Links/tool.exe";
        QTest::newRow("LOCALAPPDATA empty: package cache") << "LOCALAPPDATA"
                                                           << "Pub/Cache/bin/tool.bat";
        QTest::newRow("USERPROFILE empty: local data built on it") << "USERPROFILE"
                                                                   << "AppData/Local/Microsoft/WinGet/Links/tool.exe";
        QTest::newRow("USERPROFILE empty: Scoop") << "USERPROFILE"
                                                  << "scoop/shims/tool.exe";
    }
    void emptyRootsAreNeverTrusted()
    {
        QFETCH(QString, variable);
        QFETCH(QString, relativeFile);
        WindowsLikeFolders w;
        // An empty but set value, in contrast to std::nullopt, which removes the variable and
        // would bring in the fallback.
        w.env.set(variable, QString(""));
        // The fixture's own LOCALAPPDATA would otherwise hide the empty profile. Once it is unset,
        // the local data folder is derived from USERPROFILE and becomes relative too.
        if (variable == QLatin1String("USERPROFILE"))
            w.env.set(QStringLiteral("LOCALAPPDATA"), std::nullopt);
        const QString work = p(w.env.root(), "work");
        WorkingFolder cd(work);
        // Puts a real file exactly where the relative candidate points from the working folder. A
        // plain existence check would therefore accept it.
        WindowsLikeFolders::touch(p(work, relativeFile));

        // The empty root is kept as it is, not replaced by another folder.
        QVERIFY(ExecutableResolver::knownExecutableCandidates(QStringLiteral("tool"))
                    .contains(QDir::toNativeSeparators(relativeFile)));

        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        ToolingTopics topics(runner);
        QCOMPARE(awaitTask(topics.resolve.resolveExecutable(QStringLiteral("tool"))), std::nullopt);
        for (const QString &lookup : whereArguments(*runner)) {
            // The bare name is a legitimate last lookup and has no separator. Whatever does
            // contain one has to be fully qualified, or "where" would have been asked about a
            // place in the working folder.
            const bool bareName = !lookup.contains(QLatin1Char('/')) && !lookup.contains(QLatin1Char('\\'));
            QVERIFY2(bareName || isFullyQualifiedPath(lookup), qPrintable(lookup));
        }
    }

    // A lookup that answers with a relative line names a file under the working folder; it is
    // refused, while the same file named absolutely is taken.
    void relativeLookupLinesAreRefused()
    {
        WindowsLikeFolders w;
        const QString work = p(w.env.root(), "work");
        WorkingFolder cd(work);
        const QString file = WindowsLikeFolders::touch(p(work, "bin", "tool.exe"));
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        // The file exists and can be reached from the working folder as bin/tool.exe, so only the
        // relative form of the line can be the reason for the refusal.
        answerWhere(*runner, QStringLiteral("tool"), {p("bin", "tool.exe")});
        ToolingTopics topics(runner);
        QCOMPARE(awaitTask(topics.resolve.resolveExecutable(QStringLiteral("tool"))), std::nullopt);

        // The new answer for the same name takes the place of the relative one. The same service
        // then succeeds, which shows that the refusal was not remembered.
        answerWhere(*runner, QStringLiteral("tool"), {file});
        QCOMPARE(awaitTask(topics.resolve.resolveExecutable(QStringLiteral("tool"))), std::optional<QString>(file));
    }

    // Every path the walk hands out is built with the one join, top-level hits included, so
    // that they carry one kind of separator.
    void wingetWalkBuildsEveryPathWithTheJoin_data()
    {
        QTest::addColumn<QStringList>("files"); // below the Packages folder
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("exact name at the top")
            << QStringList{"Anthropic.ClaudeCode_1/claude.exe"} << QStringList{"Anthropic.ClaudeCode_1", "claude.exe"};
        QTest::newRow("preferred name at the top")
            << QStringList{"Anthropic.ClaudeCode_1/claude-x86_64-pc-windows-msvc.exe"}
            << QStringList{"Anthropic.ClaudeCode_1", "claude-x86_64-pc-windows-msvc.exe"};
        QTest::newRow("in the tree") << QStringList{"Anthropic.ClaudeCode_1/a/b/claude-aarch64-pc-windows-msvc.exe"}
                                     << QStringList{"Anthropic.ClaudeCode_1", "a", "b",
                                                    "claude-aarch64-pc-windows-msvc.exe"};
        QTest::newRow("fallback in the tree") << QStringList{"Anthropic.ClaudeCode_1/x/claude-tool.exe"}
                                              << QStringList{"Anthropic.ClaudeCode_1", "x", "claude-tool.exe"};
    }
    void wingetWalkBuildsEveryPathWithTheJoin()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        WindowsLikeFolders w;
        const QString packages = p(w.localAppData(), "Microsoft", "WinGet", "Packages");
        for (const QString &file : files)
            WindowsLikeFolders::touch(p(packages, file));
        // The backslash join is passed on every host. Where folders are listed with forward
        // slashes, a path taken directly from such a listing would differ from the expected text.
        const auto found = ExecutableResolver::searchWingetPackages(
            packages, QStringLiteral("claude.exe"), QStringLiteral("Anthropic.ClaudeCode"), backslashJoin);
        // The Packages folder is one segment and stays as it was given; the join adds a backslash
        // before each further one, as in packages\Anthropic.ClaudeCode_1\claude.exe.
        QCOMPARE(found, std::optional<QString>(backslashJoin(QStringList{packages} + expected)));
    }

    // The walk of a package tree does not run on the caller's stack: the task is still
    // pending when the call returns, and its result arrives through the event loop.
    void wingetWalkLeavesTheEventLoop()
    {
        WindowsLikeFolders w;
        const QString binary =
            WindowsLikeFolders::touch(p(w.localAppData(), "Microsoft", "WinGet", "Packages", "OpenAI.Codex_1", "bin",
                                        "codex-x86_64-pc-windows-msvc.exe"));
        auto runner = std::make_shared<Runner>();
        ToolingTopics topics(runner);
        // A coroutine runs on the caller's stack up to its first suspension; a walk done
        // there would have finished before the call below returns.
        bool finished = false;
        std::optional<QString> found;
        // The captures live in the closure object and not in the coroutine, so the lambda has to
        // keep its name and outlive the task. Calling a temporary lambda here would leave the
        // references dangling after the first suspension.
        auto walk = [&]() -> QCoro::Task<void> {
            found = co_await topics.resolve.resolveWindowsWingetPackageExecutable(QStringLiteral("codex.exe"),
                                                                                  QStringLiteral("OpenAI.Codex"));
            finished = true;
        };
        QCoro::Task<void> running = walk();
        // This check has to stand between the call and awaitTask: nothing has run the event loop
        // yet, so the flag can be true only if the walk was done on the caller's stack.
        QVERIFY(!finished);
        awaitTask(std::move(running));
        QVERIFY(finished);
        QCOMPARE(found, std::optional<QString>(binary));
        // The package walk reads folders only; it neither asks "where" nor starts the binary that
        // it finds.
        QVERIFY(runner->calls().isEmpty());
    }

    void claudeFallsBackToTheWingetPackages()
    {
        WindowsLikeFolders w;
        auto runner = std::make_shared<Runner>();
        whereFindsNothing(*runner);
        ToolingTopics serviceTopics(runner);
        auto &service = serviceTopics.resolve;
        // The first search finds no package folder and shows that the known places and lookups
        // fail here. The hit after the file is created can therefore come only from the package
        // walk.
        QCOMPARE(awaitTask(service.resolveExecutable(QStringLiteral("claude"))), std::nullopt);

        const QString binary =
            WindowsLikeFolders::touch(p(w.localAppData(), "Microsoft", "WinGet", "Packages", "Anthropic.ClaudeCode_x",
                                        "claude-x86_64-pc-windows-msvc.exe"));
        QCOMPARE(awaitTask(service.resolveExecutable(QStringLiteral("claude"))), std::optional<QString>(binary));
    }
};

// Supplies a QCoreApplication without any GUI, whose event loop the awaited tasks need to finish.
// The moc file is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestExecutableResolution)
#include "tst_executable_resolution.moc"
