/*
 * Holds the table of facts about single tools and the lookups over it. The table is built once, on
 * first use, and both row lookups read that one list: toolDescriptor through a hash of positions,
 * editorDescriptor by scanning for editor rows. expandPathTemplates turns a row's templates into
 * paths under roots the caller hands in, and passes the two bracketed templates on to the
 * candidate builders. ruleScore runs a list of score rules over one lookup line, in list order.
 * Rule texts are lower case with "\" and are compared literally, so lines have to arrive
 * normalized.
 */
#include "tooling/common/tool_descriptors.h"

#include "platform/environment.h"
#include "platform/platform_names.h"

#include <QHash>

namespace tooling {

namespace {

using Match = ScoreRule::Match;

// "claude" and "codex" prefer scripts and real binaries over WinGet links, which are thin
// redirectors that break when the package moves.
const QList<ScoreRule> kAgentCliScores{
    {Match::endsWith, QStringLiteral(".cmd"), 0},
    {Match::endsWith, QStringLiteral(".bat"), 1},
    {Match::contains, QStringLiteral("\\microsoft\\winget\\links"), 50},
    {Match::endsWith, QStringLiteral(".exe"), 2},
};

// The workspace-trust question stops every project that the app opens; these switches skip it.
const QStringList kTrustLaunchArguments{QStringLiteral("--disable-workspace-trust")};

// The comparison is case-sensitive, so a rule text with a capital letter or a "/" would never
// match a normalized line. endsWithAndHasNoDot looks for the dot in the whole line, not just in
// the file name: "c:\tools\cursor" matches "\cursor", while "c:\tools.d\cursor" does not.
bool matches(const ScoreRule &rule, const QString &line)
{
    switch (rule.match) {
    case Match::endsWith:
        return line.endsWith(rule.text);
    case Match::contains:
        return line.contains(rule.text);
    case Match::endsWithAndHasNoDot:
        return !line.contains(QLatin1Char('.')) && line.endsWith(rule.text);
    }
    // Reached only by a value outside the enumerators; such a rule matches nothing.
    return false;
}

// Everything but the id keeps the defaults of ToolDescriptor. toolDescriptor gives the same row
// for an id that the table lacks, so a changed default reaches those tools as well as the rows
// that leave the field alone.
ToolDescriptor row(const QString &id)
{
    ToolDescriptor descriptor;
    descriptor.id = id;
    return descriptor;
}

// Order inside a row's lists carries meaning: templates are expanded in the order written, and the
// first matching score rule wins. Ids have to be unique, because the index in toolDescriptor keeps
// one position for each id. In the raw strings a single "\" is already the separator that
// expandPathTemplates splits on.
QList<ToolDescriptor> buildTable()
{
    QList<ToolDescriptor> rows;

    ToolDescriptor asdf = row(QStringLiteral("asdf"));
    asdf.candidatesBeforePackageCache = {R"(home\.asdf\bin\asdf.exe)", R"(home\.asdf\bin\asdf)",
                                         R"(home\go\bin\asdf.exe)", R"(home\go\bin\asdf)"};
    // The two lists are read separately: windowsAlternateInstallCandidates takes the one before
    // the package cache and leaves this one out. A place named in both is therefore not redundant,
    // and moving an entry from one list to the other changes which lookup finds it.
    asdf.candidatesAfterPackageCache = {R"(home\.asdf\bin\asdf.exe)", R"(home\.asdf\bin\asdf)",
                                        R"(home\go\bin\asdf.exe)"};
    rows << asdf;

    ToolDescriptor chrome = row(QStringLiteral("chrome"));
    chrome.candidatesBeforePackageCache = {
        R"(PF\Google\Chrome\Application\chrome.exe)", R"(PF86\Google\Chrome\Application\chrome.exe)",
        R"(LAD\Google\Chrome\Application\chrome.exe)", R"({Scoop root}\apps\googlechrome\current\chrome.exe)"};
    chrome.pathSearch = ToolPathSearch::chrome;
    rows << chrome;

    ToolDescriptor git = row(QStringLiteral("git"));
    git.candidatesBeforePackageCache = {R"({Scoop root}\apps\git\current\cmd\git.exe)",
                                        R"({Scoop root}\apps\git\current\bin\git.exe)",
                                        R"({Chocolatey root}\lib\git\tools\git.exe)"};
    git.candidatesAfterPackageCache = {R"(PF\Git\cmd\git.exe)", R"(PF\Git\bin\git.exe)", R"(PF86\Git\cmd\git.exe)",
                                       R"(PF\Git\mingw64\bin\git.exe)"};
    git.gitLookupRule = true;
    rows << git;

    ToolDescriptor docker = row(QStringLiteral("docker"));
    docker.candidatesBeforePackageCache = {R"(PF\Docker\Docker\resources\bin\docker.exe)",
                                           R"(LAD\Docker\wsl\docker-desktop\docker.exe)",
                                           R"({Scoop root}\apps\docker\current\docker.exe)"};
    docker.candidatesAfterPackageCache = {R"(PF\Docker\Docker\resources\bin\docker.exe)"};
    rows << docker;

    ToolDescriptor code = row(QStringLiteral("code"));
    code.candidatesBeforePackageCache = {R"(LAD\Programs\Microsoft VS Code\bin\code.cmd)",
                                         R"(PF\Microsoft VS Code\bin\code.cmd)",
                                         R"({Scoop root}\apps\vscode\current\bin\code.cmd)"};
    code.candidatesAfterPackageCache = {R"(LAD\Programs\Microsoft VS Code\bin\code.cmd)",
                                        R"(PF\Microsoft VS Code\bin\code.cmd)"};
    // The leading "\" ties a rule to the whole file name: "c:\tools\vscode.exe" ends with
    // "code.exe" but not with "\code.exe", so it is not taken for the editor.
    code.scoreRules = {{Match::endsWith, QStringLiteral("\\code.exe"), 0},
                       {Match::endsWith, QStringLiteral("\\code.cmd"), 1}};
    // The optional has to hold a value before the fields below are set through "->". Holding one
    // is also what makes editorDescriptor consider the row.
    code.editor = EditorFacts{};
    // A project opens in the window program (the rules above); the extension commands go
    // through the launcher script, the editor's command line, which runs a command to its end
    // and answers on standard output.
    code.editor->cliScoreRules = QList<ScoreRule>{{Match::endsWith, QStringLiteral("\\code.cmd"), 0},
                                                  {Match::endsWith, QStringLiteral("\\code.exe"), 1}};
    code.editor->settingsFolder = QStringLiteral("Code");
    code.editor->trustLaunchArguments = kTrustLaunchArguments;
    code.receivesEditorExtension = true;
    rows << code;

    ToolDescriptor cursor = row(QStringLiteral("cursor"));
    cursor.candidatesBeforePackageCache = {R"(LAD\Programs\cursor\resources\app\bin\cursor.cmd)",
                                           R"(LAD\Programs\cursor\Cursor.exe)", R"(PF\cursor\Cursor.exe)",
                                           R"({Scoop root}\apps\cursor\current\Cursor.exe)"};
    cursor.candidatesAfterPackageCache = {R"(LAD\Programs\cursor\resources\app\bin\cursor.cmd)",
                                          R"(LAD\Programs\cursor\Cursor.exe)", R"(PF\cursor\Cursor.exe)"};
    // Unlike "code", the launcher script is preferred to the window program. The bare "\cursor"
    // gets 100 so that it ranks behind even the 50 that the general rules give to anything
    // unknown. No cliScoreRules are set, so the extension manager uses these rules too.
    cursor.scoreRules = {{Match::endsWith, QStringLiteral("\\cursor.cmd"), 0},
                         {Match::endsWith, QStringLiteral("\\cursor.bat"), 1},
                         {Match::endsWith, QStringLiteral("\\cursor.exe"), 2},
                         {Match::endsWithAndHasNoDot, QStringLiteral("\\cursor"), 100}};
    cursor.editor = EditorFacts{};
    cursor.editor->settingsFolder = QStringLiteral("Cursor");
    // The result is three switches, the trust switch first; the shared list itself stays unchanged
    // for the other editors.
    cursor.editor->trustLaunchArguments =
        kTrustLaunchArguments + QStringList{QStringLiteral("--new-window"), QStringLiteral("--classic")};
    cursor.receivesEditorExtension = true;
    rows << cursor;

    ToolDescriptor fvm = row(QStringLiteral("fvm"));
    fvm.candidatesBeforePackageCache = {R"(LAD\Pub\Cache\bin\fvm.bat)", R"(LAD\Pub\Cache\bin\fvm.cmd)",
                                        R"(LAD\Pub\Cache\bin\fvm.exe)", R"({Chocolatey root}\bin\fvm.exe)",
                                        R"({Scoop root}\shims\fvm.exe)"};
    fvm.candidatesAfterPackageCache = {R"(LAD\Pub\Cache\bin\fvm.bat)"};
    rows << fvm;

    ToolDescriptor cv = row(QStringLiteral("cv"));
    cv.candidatesBeforePackageCache = {R"(LAD\cv-cli\cv.exe)", R"(home\.local\bin\cv.exe)",
                                       R"({Scoop root}\shims\cv.exe)"};
    cv.candidatesAfterPackageCache = {R"(LAD\cv-cli\cv.exe)"};
    rows << cv;

    ToolDescriptor hvm = row(QStringLiteral("hvm"));
    hvm.candidatesBeforePackageCache = {R"(LAD\hvm\hvm.exe)", R"({Scoop root}\shims\hvm.exe)"};
    hvm.candidatesAfterPackageCache = {R"(LAD\hvm\hvm.exe)"};
    rows << hvm;

    ToolDescriptor idea = row(QStringLiteral("idea"));
    // The text must equal the one compared in expandPathTemplates, character for character; any
    // difference would turn it into a fixed path of that name. This one entry grows into several
    // paths.
    idea.candidatesBeforePackageCache = {QStringLiteral("[IntelliJ IDEA candidates]")};
    idea.candidatesAfterPackageCache = {QStringLiteral("[IntelliJ IDEA candidates]")};
    idea.versionProbe = VersionProbe::fileVersion;
    rows << idea;

    ToolDescriptor nvm = row(QStringLiteral("nvm"));
    // The roaming folder is spelled out from the profile because the templates have no root of
    // their own for APPDATA.
    nvm.candidatesAfterPackageCache = {R"(LAD\nvm\nvm.exe)", R"(PF\nvm\nvm.exe)", R"(home\AppData\Roaming\nvm\nvm.exe)",
                                       R"({NVM_HOME}\nvm.exe)"};
    rows << nvm;

    ToolDescriptor node = row(QStringLiteral("node"));
    // The pinned version stands first, so its places come ahead of whatever version the general
    // Node.js folders hold. The last entry begins with "C:", which is no root name, so it is used
    // as written and does not pass through the joiner.
    node.candidatesAfterPackageCache = {QStringLiteral("[pinned Node.js candidates]"),
                                        R"(PF\nodejs\node.exe)",
                                        R"(PF86\nodejs\node.exe)",
                                        R"({NVM_SYMLINK}\node.exe)",
                                        R"(LAD\nvm\nodejs\node.exe)",
                                        R"(C:\nvm4w\nodejs\node.exe)"};
    rows << node;

    ToolDescriptor antigravity = row(QStringLiteral("antigravity"));
    antigravity.candidatesAfterPackageCache = {R"(LAD\Programs\Antigravity IDE\bin\antigravity.cmd)",
                                               R"(LAD\Programs\Antigravity IDE\bin\antigravity-ide.cmd)",
                                               R"(LAD\Programs\Antigravity IDE\Antigravity IDE.exe)",
                                               R"(LAD\Programs\Antigravity\bin\antigravity.cmd)",
                                               R"(LAD\Programs\Antigravity\Antigravity.exe)"};
    // The alias also counts in editorDescriptor, which gives this row for "antigravity-ide".
    // toolDescriptor knows ids only and answers the same name with an empty row.
    antigravity.alsoResolvedAs = {QStringLiteral("antigravity-ide")};
    antigravity.scoreRules = {{Match::endsWith, QStringLiteral("\\antigravity.cmd"), 0},
                              {Match::endsWith, QStringLiteral("\\antigravity-ide.cmd"), 1},
                              {Match::endsWith, QStringLiteral("\\antigravity.bat"), 2},
                              {Match::endsWith, QStringLiteral("\\antigravity-ide.bat"), 3},
                              {Match::endsWith, QStringLiteral("\\antigravity ide.exe"), 4}};
    antigravity.editor = EditorFacts{};
    antigravity.editor->settingsFolder = QStringLiteral("Antigravity");
    antigravity.editor->trustLaunchArguments = kTrustLaunchArguments;
    antigravity.receivesEditorExtension = true;
    rows << antigravity;

    // The editor in the project containers; its extension goes into the shared extensions folder.
    ToolDescriptor codeServer = row(QStringLiteral("code-server"));
    // No editor facts are set, so editorDescriptor does not return this row; the flag is all that
    // sets it apart from an empty one.
    codeServer.receivesEditorExtension = true;
    rows << codeServer;

    ToolDescriptor claude = row(QStringLiteral("claude"));
    claude.candidatesAfterPackageCache = {R"(home\.local\bin\claude.exe)", R"(home\AppData\Roaming\npm\claude.cmd)",
                                          R"(home\AppData\Roaming\npm\claude)",
                                          R"(LAD\Microsoft\WinGet\Links\claude.exe)"};
    claude.scoreRules = kAgentCliScores;
    claude.wingetPackage =
        WingetPackageExecutable{QStringLiteral("claude.exe"), QStringLiteral("Anthropic.ClaudeCode")};
    rows << claude;

    ToolDescriptor codex = row(QStringLiteral("codex"));
    codex.candidatesAfterPackageCache = {R"(home\.local\bin\codex.exe)", R"(home\AppData\Roaming\npm\codex.cmd)",
                                         R"(home\AppData\Roaming\npm\codex)", R"(LAD\Microsoft\WinGet\Links\codex.exe)",
                                         R"(LAD\Programs\OpenAI\Codex\bin\codex.exe)"};
    // These scores rank the lines of a command lookup and do not reorder the candidates above:
    // there codex.exe comes first, while among lookup lines a ".cmd" scores 0 and beats an ".exe"
    // with 2.
    codex.scoreRules = kAgentCliScores;
    codex.wingetPackage = WingetPackageExecutable{QStringLiteral("codex.exe"), QStringLiteral("OpenAI.Codex")};
    rows << codex;

    ToolDescriptor bash = row(QStringLiteral("bash"));
    bash.candidatesAfterPackageCache = {R"(PF\Git\bin\bash.exe)", R"(PF\Git\usr\bin\bash.exe)",
                                        R"(PF86\Git\bin\bash.exe)"};
    rows << bash;

    ToolDescriptor powershell = row(QStringLiteral("powershell"));
    // The constant passes through expandPathTemplates like any template, so it stays as written
    // only while its first segment is none of the root names.
    powershell.candidatesAfterPackageCache = {platform::platform_names::windowsPowerShell};
    rows << powershell;

    // A row apart from "claude", since both programs can be named claude.exe and only the id tells
    // the desktop app from the command-line tool. Its candidate lists stay empty; the places are
    // in desktopAppPaths, written with the same roots.
    ToolDescriptor claudeDesktop = row(QStringLiteral("claude-desktop"));
    claudeDesktop.pathSearch = ToolPathSearch::desktopApp;
    claudeDesktop.desktopAppPaths = {R"(LAD\AnthropicClaude\claude.exe)", R"(LAD\AnthropicClaude\Claude.exe)",
                                     R"(LAD\Programs\Claude\Claude.exe)"};
    claudeDesktop.appxPackageNames = {QStringLiteral("Claude"), QStringLiteral("Anthropic.Claude")};
    // In the full name of an app package the underscore ends the name part, so a longer name such
    // as "Claudette_1.0" falls outside the pattern.
    claudeDesktop.appxFullNamePatterns = {QStringLiteral("Claude_*")};
    claudeDesktop.uninstallKeyNames = {QStringLiteral("AnthropicClaude")};
    claudeDesktop.uninstallDisplayNamePatterns = {QStringLiteral("Claude*")};
    claudeDesktop.versionProbe = VersionProbe::none;
    rows << claudeDesktop;

    ToolDescriptor codexDesktop = row(QStringLiteral("codex-desktop"));
    codexDesktop.pathSearch = ToolPathSearch::desktopApp;
    codexDesktop.desktopAppPaths = {
        R"(LAD\Programs\OpenAI\ChatGPT\ChatGPT.exe)", R"(LAD\Programs\OpenAI\Codex\ChatGPT.exe)",
        R"(LAD\Programs\OpenAI\Codex\Codex.exe)", R"(LAD\Programs\OpenAI\Codex\bin\codex.exe)"};
    codexDesktop.appxPackageNames = {QStringLiteral("OpenAI.Codex"), QStringLiteral("Codex")};
    codexDesktop.appxFullNamePatterns = {QStringLiteral("*Codex*")};
    codexDesktop.uninstallDisplayNamePatterns = {QStringLiteral("Codex*"), QStringLiteral("ChatGPT"),
                                                 QStringLiteral("ChatGPT Desktop*")};
    codexDesktop.versionProbe = VersionProbe::none;
    rows << codexDesktop;

    return rows;
}

} // namespace

// The reference stays valid until the program ends, and the list does not change after it is
// built. Do not call this while another file's globals are being initialized: the table copies
// kAgentCliScores and kTrustLaunchArguments, which may not be constructed by then.
const QList<ToolDescriptor> &toolDescriptors()
{
    static const QList<ToolDescriptor> table = buildTable();
    return table;
}

// Gives a copy, so a caller may alter it without touching the table. The id is compared exactly,
// with case. A caller cannot tell from the result alone whether the table has a row, because an
// unknown id yields a usable row of defaults.
ToolDescriptor toolDescriptor(const QString &toolId)
{
    // Positions suffice because the table is constant once built. Were an id listed twice, insert
    // would replace the earlier position and the later row would win.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> byId;
        const auto &table = toolDescriptors();
        for (qsizetype i = 0; i < table.size(); ++i)
            byId.insert(table.at(i).id, i);
        return byId;
    }();
    const auto it = index.constFind(toolId);
    if (it == index.constEnd())
        return row(toolId);
    return toolDescriptors().at(*it);
}

// Rows without editor facts are passed over even when the id fits: "idea" gives none. Names are
// compared with case, and the first fitting row in table order is returned as a copy, so an alias
// must not also be another editor's id or alias.
std::optional<ToolDescriptor> editorDescriptor(const QString &name)
{
    for (const ToolDescriptor &descriptor : toolDescriptors()) {
        if (descriptor.editor && (descriptor.id == name || descriptor.alsoResolvedAs.contains(name)))
            return descriptor;
    }
    return std::nullopt;
}

// The first match decides, not the lowest score, so special rules belong ahead of general ones.
// Test the result for presence and not for being nonzero: 0 is the best score, while none leaves
// the line to the general rules.
std::optional<int> ruleScore(const QList<ScoreRule> &rules, const QString &normalizedLine)
{
    for (const ScoreRule &rule : rules) {
        if (matches(rule, normalizedLine))
            return rule.score;
    }
    return std::nullopt;
}

// A template yields no path, one or several, so positions in the result do not correspond to
// positions in the input. For example "PF\Git\cmd\git.exe" splits into "PF" and three segments;
// with programFiles "C:\Program Files" the joiner gets "C:\Program Files", "Git", "cmd",
// "git.exe".
QStringList expandPathTemplates(const QStringList &templates, const WindowsToolRoots &roots, const PathJoiner &join)
{
    QStringList paths;
    for (const QString &pathTemplate : templates) {
        if (pathTemplate == QLatin1String("[IntelliJ IDEA candidates]")) {
            // This template reads the real disk, whatever joiner and roots were passed in.
            paths += windowsJetBrainsIdeaCandidates(join, roots.localAppData, roots.programFiles, roots.programFilesX86,
                                                    directoryExistsOnDisk, listSubdirectoryNamesOnDisk);
            continue;
        }
        if (pathTemplate == QLatin1String("[pinned Node.js candidates]")) {
            // Roots and joiner are not used here: the nvm places come from the environment of the
            // process.
            paths += windowsNvmVersionExecutableCandidates();
            continue;
        }
        QStringList segments = pathTemplate.split(QLatin1Char('\\'));
        // split gives at least one part even for an empty text, so there is a first segment to
        // take.
        const QString token = segments.takeFirst();
        QString root;
        if (token == QLatin1String("home"))
            root = roots.profile;
        else if (token == QLatin1String("LAD"))
            root = roots.localAppData;
        else if (token == QLatin1String("PF"))
            root = roots.programFiles;
        else if (token == QLatin1String("PF86"))
            root = roots.programFilesX86;
        else if (token == QLatin1String("{Scoop root}"))
            root = roots.scoopRoot;
        else if (token == QLatin1String("{Chocolatey root}"))
            root = roots.chocolateyRoot;
        else if (token == QLatin1String("{NVM_HOME}") || token == QLatin1String("{NVM_SYMLINK}")) {
            // Cuts off the braces: "{NVM_HOME}" has 10 characters, and mid(1, 8) leaves
            // "NVM_HOME".
            root = trimmedEnvWhenNotBlank(token.mid(1, token.size() - 2));
            // Without a value the whole template is dropped. The other roots have no such test and
            // reach the joiner even when empty.
            if (root.isEmpty())
                continue;
        } else {
            // A fixed Windows path.
            paths << pathTemplate;
            continue;
        }
        paths << join(QStringList{root} + segments);
    }
    return paths;
}

} // namespace tooling
