/*
 * Pins the paths, package names and uninstall entries that the product holds for each tool id. A
 * data row lists them in a compact notation; Roots turns that into full paths under temporary
 * folders, and the test compares them, order included, with what ExecutableResolver,
 * DesktopAppLocator and toolDescriptor return. rootsOf has to run before the product is asked,
 * because it also sets the environment variables the product reads. Two further tests guard the
 * edges: descriptors without a row, and variables that are blank or unset.
 */
#include "tooling/common/tool_descriptors.h"
#include "tooling/desktop_apps/desktop_app_locator.h"
#include "tooling/resolve/executable_resolver.h"
#include "windows_like_folders.h"

#include <QtTest>

using namespace tooling;

// Every per-tool fact of the executable resolution and the desktop-app search, one row per
// tool id, written in the Windows notation of the tool descriptions: LAD, PF, PF86, home,
// APPDATA, {Scoop root}, {Chocolatey root}, {NVM_HOME} and {NVM_SYMLINK} stand for their
// folders, segments are separated by "\". The expected paths are expanded here, independently
// of the product's own expansion.
class TestToolDescriptors : public QObject
{
    Q_OBJECT

    struct Roots
    {
        // Maps the first segment of a template to a real folder. The keys keep their braces, so
        // "{Scoop root}" is looked up exactly as it is written in the table.
        QHash<QString, QString> folders;

        // The first segment picks the folder and the rest is joined below it: "LAD\hvm\hvm.exe"
        // becomes hvm/hvm.exe under the local app data folder. A first segment that is no known
        // root, such as "C:", leaves the template untouched, so a misspelt root would show up as a
        // literal path in the failed comparison.
        QString expand(const QString &pathTemplate) const
        {
            QStringList segments = pathTemplate.split(QLatin1Char('\\'));
            const QString root = segments.takeFirst();
            if (!folders.contains(root))
                return pathTemplate; // a fixed Windows path
            return platform::joinPath(QStringList{folders.value(root)} + segments);
        }
        // Expands a whole table cell. Paths are separated by a semicolon and one space; without
        // the space two of them would be taken as a single path. {id} is replaced before the path
        // is split, so it may stand for a folder as well as a part of the file name.
        QStringList expand(const QString &templates, const QString &id) const
        {
            QStringList paths;
            // Splitting an empty string still yields one empty element, which would add an empty
            // path to the expected list.
            if (templates.isEmpty())
                return paths;
            for (QString pathTemplate : templates.split(QStringLiteral("; "))) {
                pathTemplate.replace(QStringLiteral("{id}"), id);
                paths << expand(pathTemplate);
            }
            return paths;
        }
    };

    // Besides building the map it changes the environment held by w: Scoop, Chocolatey and both
    // nvm variables point to the same folders as the map. If the two drifted apart, the expected
    // and the returned paths would lie under different roots.
    static Roots rootsOf(WindowsLikeFolders &w)
    {
        Roots roots;
        roots.folders = {
            {"home", w.profile()},
            {"LAD", w.localAppData()},
            {"APPDATA", w.appData()},
            {"PF", w.programFiles},
            {"PF86", w.programFilesX86},
            {"{Scoop root}", p(w.env.root(), "scoop-root")},
            {"{Chocolatey root}", p(w.env.root(), "choco-root")},
            {"{NVM_HOME}", p(w.env.root(), "nvm-home")},
            {"{NVM_SYMLINK}", p(w.env.root(), "nvm-symlink")},
        };
        w.env.set("SCOOP", roots.folders.value("{Scoop root}"));
        w.env.set("ChocolateyInstall", roots.folders.value("{Chocolatey root}"));
        w.env.set("NVM_HOME", roots.folders.value("{NVM_HOME}"));
        w.env.set("NVM_SYMLINK", roots.folders.value("{NVM_SYMLINK}"));
        return roots;
    }

    // The same twelve package-manager places and three package-cache places for every id.
    static constexpr const char *kPackageManagerPlaces =
        "LAD\\Microsoft\\WinGet\\Links\\{id}.exe; LAD\\Microsoft\\WinGet\\Links\\{id}.cmd; "
        "LAD\\Microsoft\\WinGet\\Links\\{id}; {Chocolatey root}\\bin\\{id}.exe; {Chocolatey root}\\bin\\{id}.cmd; "
        "{Chocolatey root}\\bin\\{id}.bat; {Chocolatey root}\\bin\\{id}; {Scoop root}\\shims\\{id}.exe; "
        "{Scoop root}\\shims\\{id}.cmd; {Scoop root}\\shims\\{id}; {Scoop root}\\apps\\{id}\\current\\{id}.exe; "
        "{Scoop root}\\apps\\{id}\\current\\{id}";
    static constexpr const char *kPackageCachePlaces =
        "LAD\\Pub\\Cache\\bin\\{id}.bat; LAD\\Pub\\Cache\\bin\\{id}.cmd; LAD\\Pub\\Cache\\bin\\{id}";

private Q_SLOTS:
    // beforeCache and afterCache are the tool's own places on either side of the three
    // package-cache places. The values of a row go in by position, nine of them, in the order in
    // which the columns are added.
    void everyToolIdHoldsItsFacts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("beforeCache");
        QTest::addColumn<QString>("afterCache");
        QTest::addColumn<QString>("desktopPaths");
        QTest::addColumn<QString>("wingetPackage"); // file name and package id
        QTest::addColumn<QStringList>("appxNames");
        QTest::addColumn<QStringList>("appxPatterns");
        QTest::addColumn<QStringList>("uninstallKeys");
        QTest::addColumn<QStringList>("uninstallDisplayNames");
        const QStringList none;
        const QString idea = "PF\\JetBrains\\IntelliJ IDEA Ultimate\\bin\\idea64.exe; "
                             "PF\\JetBrains\\IntelliJ IDEA Community Edition\\bin\\idea64.exe";
        // Eight paths: four folders, each with the version written with and without the leading
        // "v". They are kept apart because the node row puts them ahead of its five further
        // places.
        const QString pinnedNode = "{NVM_HOME}\\v22.14.0\\node.exe; {NVM_HOME}\\22.14.0\\node.exe; "
                                   "APPDATA\\nvm\\v22.14.0\\node.exe; APPDATA\\nvm\\22.14.0\\node.exe; "
                                   "LAD\\nvm\\v22.14.0\\node.exe; LAD\\nvm\\22.14.0\\node.exe; "
                                   "PF\\nvm\\v22.14.0\\node.exe; PF\\nvm\\22.14.0\\node.exe";
        // Fills the first three columns and returns the row, so the desktop apps at the end can
        // add the other six themselves.
        auto row = [&](const char *id, const QString &before, const QString &after) -> QTestData & {
            return QTest::newRow(id) << QString(id) << before << after;
        };
        // For tools that are no desktop apps: the desktop paths and the four lists stay empty, and
        // the WinGet package is given for the few that have one.
        auto tool = [&](const char *id, const QString &before, const QString &after, const QString &winget = {}) {
            row(id, before, after) << QString() << winget << none << none << none << none;
        };

        // Paths named on both sides are meant to appear twice, because the candidate list is not
        // expected to drop duplicates.
        tool("asdf", "home\\.asdf\\bin\\asdf.exe; home\\.asdf\\bin\\asdf; home\\go\\bin\\asdf.exe; home\\go\\bin\\asdf",
             "home\\.asdf\\bin\\asdf.exe; home\\.asdf\\bin\\asdf; home\\go\\bin\\asdf.exe");
        tool("chrome",
             "PF\\Google\\Chrome\\Application\\chrome.exe; PF86\\Google\\Chrome\\Application\\chrome.exe; "
             "LAD\\Google\\Chrome\\Application\\chrome.exe; {Scoop root}\\apps\\googlechrome\\current\\chrome.exe",
             "");
        tool("git",
             "{Scoop root}\\apps\\git\\current\\cmd\\git.exe; {Scoop root}\\apps\\git\\current\\bin\\git.exe; "
             "{Chocolatey root}\\lib\\git\\tools\\git.exe",
             "PF\\Git\\cmd\\git.exe; PF\\Git\\bin\\git.exe; PF86\\Git\\cmd\\git.exe; PF\\Git\\mingw64\\bin\\git.exe");
        tool("docker",
             "PF\\Docker\\Docker\\resources\\bin\\docker.exe; LAD\\Docker\\wsl\\docker-desktop\\docker.exe; "
             "{Scoop root}\\apps\\docker\\current\\docker.exe",
             "PF\\Docker\\Docker\\resources\\bin\\docker.exe");
        tool("code",
             "LAD\\Programs\\Microsoft VS Code\\bin\\code.cmd; PF\\Microsoft VS Code\\bin\\code.cmd; "
             "{Scoop root}\\apps\\vscode\\current\\bin\\code.cmd",
             "LAD\\Programs\\Microsoft VS Code\\bin\\code.cmd; PF\\Microsoft VS Code\\bin\\code.cmd");
        tool("cursor",
             "LAD\\Programs\\cursor\\resources\\app\\bin\\cursor.cmd; LAD\\Programs\\cursor\\Cursor.exe; "
             "PF\\cursor\\Cursor.exe; {Scoop root}\\apps\\cursor\\current\\Cursor.exe",
             "LAD\\Programs\\cursor\\resources\\app\\bin\\cursor.cmd; LAD\\Programs\\cursor\\Cursor.exe; "
             "PF\\cursor\\Cursor.exe");
        // The strongest case of repetition: fvm.bat in the Pub cache is listed before, by the
        // common cache places and after, so it is expected three times among 12 + 5 + 3 + 1 = 21
        // candidates.
        tool("fvm",
             "LAD\\Pub\\Cache\\bin\\fvm.bat; LAD\\Pub\\Cache\\bin\\fvm.cmd; LAD\\Pub\\Cache\\bin\\fvm.exe; "
             "{Chocolatey root}\\bin\\fvm.exe; {Scoop root}\\shims\\fvm.exe",
             "LAD\\Pub\\Cache\\bin\\fvm.bat");
        tool("cv", "LAD\\cv-cli\\cv.exe; home\\.local\\bin\\cv.exe; {Scoop root}\\shims\\cv.exe",
             "LAD\\cv-cli\\cv.exe");
        tool("hvm", "LAD\\hvm\\hvm.exe; {Scoop root}\\shims\\hvm.exe", "LAD\\hvm\\hvm.exe");
        tool("idea", idea, idea);
        // The {NVM_HOME} path stands last, which blankNvmVariablesAddNothing relies on: once the
        // variable is blank, the path before it becomes the end of the list.
        tool("nvm", "",
             "LAD\\nvm\\nvm.exe; PF\\nvm\\nvm.exe; home\\AppData\\Roaming\\nvm\\nvm.exe; {NVM_HOME}\\nvm.exe");
        // Thirteen paths in all, the eight pinned ones and five more. Three of them hang on the
        // nvm variables: two on {NVM_HOME} and one on {NVM_SYMLINK}. The last one starts with a
        // drive and is compared as written.
        tool("node", "",
             pinnedNode +
                 "; PF\\nodejs\\node.exe; PF86\\nodejs\\node.exe; {NVM_SYMLINK}\\node.exe; "
                 "LAD\\nvm\\nodejs\\node.exe; C:\\nvm4w\\nodejs\\node.exe");
        tool("antigravity", "",
             "LAD\\Programs\\Antigravity IDE\\bin\\antigravity.cmd; "
             "LAD\\Programs\\Antigravity IDE\\bin\\antigravity-ide.cmd; "
             "LAD\\Programs\\Antigravity IDE\\Antigravity IDE.exe; LAD\\Programs\\Antigravity\\bin\\antigravity.cmd; "
             "LAD\\Programs\\Antigravity\\Antigravity.exe");
        tool("claude", "",
             "home\\.local\\bin\\claude.exe; home\\AppData\\Roaming\\npm\\claude.cmd; "
             "home\\AppData\\Roaming\\npm\\claude; LAD\\Microsoft\\WinGet\\Links\\claude.exe",
             "claude.exe Anthropic.ClaudeCode");
        tool(
            "codex", "",
            "home\\.local\\bin\\codex.exe; home\\AppData\\Roaming\\npm\\codex.cmd; home\\AppData\\Roaming\\npm\\codex; "
            "LAD\\Microsoft\\WinGet\\Links\\codex.exe; LAD\\Programs\\OpenAI\\Codex\\bin\\codex.exe",
            "codex.exe OpenAI.Codex");
        tool("bash", "", "PF\\Git\\bin\\bash.exe; PF\\Git\\usr\\bin\\bash.exe; PF86\\Git\\bin\\bash.exe");
        tool("powershell", "", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
        // Ids without places of their own still get the fifteen common ones.
        tool("code-server", "", "");
        tool("java", "", "");
        tool("antigravity-ide", "", "");

        // Desktop apps have no extra executable places; their own paths belong to the other
        // search. Two of these differ in letter case alone and are both expected, because the
        // comparison is exact.
        row("claude-desktop", "", "")
            << "LAD\\AnthropicClaude\\claude.exe; LAD\\AnthropicClaude\\Claude.exe; LAD\\Programs\\Claude\\Claude.exe"
            << QString() << QStringList{"Claude", "Anthropic.Claude"} << QStringList{"Claude_*"}
            << QStringList{"AnthropicClaude"} << QStringList{"Claude*"};
        row("codex-desktop", "", "")
            << "LAD\\Programs\\OpenAI\\ChatGPT\\ChatGPT.exe; LAD\\Programs\\OpenAI\\Codex\\ChatGPT.exe; "
               "LAD\\Programs\\OpenAI\\Codex\\Codex.exe; LAD\\Programs\\OpenAI\\Codex\\bin\\codex.exe"
            << QString() << QStringList{"OpenAI.Codex", "Codex"} << QStringList{"*Codex*"} << none
            << QStringList{"Codex*", "ChatGPT", "ChatGPT Desktop*"};
    }
    // The four parts are joined in the order of the search: package managers, the tool's own early
    // places, package cache, late places. Moving a path from one group to another therefore fails,
    // even when the set of paths stays the same.
    void everyToolIdHoldsItsFacts()
    {
        QFETCH(QString, id);
        QFETCH(QString, beforeCache);
        QFETCH(QString, afterCache);
        QFETCH(QString, desktopPaths);
        QFETCH(QString, wingetPackage);
        QFETCH(QStringList, appxNames);
        QFETCH(QStringList, appxPatterns);
        QFETCH(QStringList, uninstallKeys);
        QFETCH(QStringList, uninstallDisplayNames);
        WindowsLikeFolders w;
        const Roots roots = rootsOf(w);

        const QStringList expected = roots.expand(kPackageManagerPlaces, id) + roots.expand(beforeCache, id) +
            roots.expand(kPackageCachePlaces, id) + roots.expand(afterCache, id);
        QCOMPARE(ExecutableResolver::knownExecutableCandidates(id), expected);
        QCOMPARE(DesktopAppLocator::knownDesktopAppCandidates(id), roots.expand(desktopPaths, id));
        // The desktop paths double as the expected answer: an id counts as a desktop app exactly
        // when its row lists some.
        QCOMPARE(DesktopAppLocator::isDesktopAppExecutable(id), !desktopPaths.isEmpty());

        const ToolDescriptor descriptor = toolDescriptor(id);
        // Folded into one string, file name first, to fit a single column. A descriptor without a
        // package gives an empty string, as do the rows that name none.
        const QString winget = descriptor.wingetPackage
            ? descriptor.wingetPackage->fileName + " " + descriptor.wingetPackage->packageId
            : QString();
        QCOMPARE(winget, wingetPackage);
        QCOMPARE(descriptor.appxPackageNames, appxNames);
        QCOMPARE(descriptor.appxFullNamePatterns, appxPatterns);
        QCOMPARE(descriptor.uninstallKeyNames, uninstallKeys);
        QCOMPARE(descriptor.uninstallDisplayNamePatterns, uninstallDisplayNames);
    }

    // No row of the table escapes the one above.
    void everyRowIsPinned()
    {
        const QStringList ids{
            "asdf",         "chrome", "git",        "docker",      "code", "cursor",          "fvm",
            "cv",           "hvm",    "idea",       "nvm",         "node", "antigravity",     "claude",
            "codex",        "bash",   "powershell", "code-server", "java", "antigravity-ide", "claude-desktop",
            "codex-desktop"};
        for (const ToolDescriptor &descriptor : toolDescriptors())
            QVERIFY2(ids.contains(descriptor.id), qPrintable(descriptor.id));
    }

    // The variables are read once per call: with NVM_HOME and NVM_SYMLINK unset or blank their
    // entries are left out, not built on an empty root.
    void blankNvmVariablesAddNothing()
    {
        WindowsLikeFolders w;
        w.env.set("NVM_HOME", QStringLiteral("   "));
        w.env.set("NVM_SYMLINK", std::nullopt);
        const QStringList nvm = ExecutableResolver::knownExecutableCandidates("nvm");
        // The fifteen common places plus the three fixed nvm paths; the fourth, under {NVM_HOME},
        // is gone.
        QCOMPARE(nvm.size(), 15 + 3);
        QCOMPARE(nvm.last(), p(w.profile(), "AppData", "Roaming", "nvm", "nvm.exe"));
        const QStringList node = ExecutableResolver::knownExecutableCandidates("node");
        // Of the eight pinned paths the two under {NVM_HOME} go, leaving 6, and of the other five
        // the one under {NVM_SYMLINK}, leaving 4.
        QCOMPARE(node.size(), 15 + 6 + 4);
    }
};

QTEST_GUILESS_MAIN(TestToolDescriptors)
#include "tst_tool_descriptors.moc"
