/*
 * Resolves a tool id to an executable on disk and runs short commands with it. resolveExecutable
 * walks an ordered list of install places and command names, accepts a place that exists, and
 * otherwise asks the Windows "where" command and picks the best of its lines by score. Claude and
 * Codex get a last search inside the WinGet package folders. Processes are started through
 * runProbe, which sets the time limit and turns standard exceptions into results, and their output
 * passes through the decoding helpers before it is read. Nothing found is remembered, so
 * commandExists and runCommand each repeat the search.
 */
#include "tooling/developer_workspace_service.h"

#include "platform/environment.h"
#include "tooling/tool_path_candidates.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

// The one extra candidate for "powershell", so this copy is tried before a lookup on the search
// path.
const QString kSystemPowerShell = QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
const QString kNvm4wNode = QStringLiteral("C:\\nvm4w\\nodejs\\node.exe");

// A candidate that names a place rather than a command for the search path. Windows
// candidates carry backslashes; the same lists built with the native separator carry "/".
bool looksLikePath(const QString &text)
{
    // Callers use this to keep a bare name such as "git" from matching a file of that name in the
    // working folder.
    return text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('/'));
}

bool isExistingFile(const QString &path)
{
    // A folder does not count, even when it carries the tool's name.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// An unset variable and one holding only spaces both come back empty, so callers need a single
// isEmpty check before joining a path onto the value.
QString trimmedEnvWhenNotBlank(const QString &name)
{
    const auto value = platform::envValue(name);
    return value ? value->trimmed() : QString();
}

// Extra install places for single tools, most preferred first, because resolveExecutable stops at
// the first file that exists. An id without an entry gets an empty list and relies on the general
// candidates and the search path.
QStringList secondColumnExtras(const QString &id, const WindowsToolRoots &r)
{
    const auto j = &DeveloperWorkspaceService::joinAll;
    const QString &home = r.profile;
    const QString &lad = r.localAppData;
    const QString &pf = r.programFiles;
    const QString &pf86 = r.programFilesX86;
    if (id == QLatin1String("asdf")) {
        return {j({home, QStringLiteral(".asdf"), QStringLiteral("bin"), QStringLiteral("asdf.exe")}),
                j({home, QStringLiteral(".asdf"), QStringLiteral("bin"), QStringLiteral("asdf")}),
                j({home, QStringLiteral("go"), QStringLiteral("bin"), QStringLiteral("asdf.exe")})};
    }
    // The cmd copy leads and the mingw64 copy comes last, the same preference that
    // pickPreferredGitExecutable applies to lookup results.
    if (id == QLatin1String("git")) {
        return {j({pf, QStringLiteral("Git"), QStringLiteral("cmd"), QStringLiteral("git.exe")}),
                j({pf, QStringLiteral("Git"), QStringLiteral("bin"), QStringLiteral("git.exe")}),
                j({pf86, QStringLiteral("Git"), QStringLiteral("cmd"), QStringLiteral("git.exe")}),
                j({pf, QStringLiteral("Git"), QStringLiteral("mingw64"), QStringLiteral("bin"), QStringLiteral("git.exe")})};
    }
    if (id == QLatin1String("docker")) {
        return {j({pf, QStringLiteral("Docker"), QStringLiteral("Docker"), QStringLiteral("resources"),
                   QStringLiteral("bin"), QStringLiteral("docker.exe")})};
    }
    if (id == QLatin1String("code")) {
        return {j({lad, QStringLiteral("Programs"), QStringLiteral("Microsoft VS Code"), QStringLiteral("bin"),
                   QStringLiteral("code.cmd")}),
                j({pf, QStringLiteral("Microsoft VS Code"), QStringLiteral("bin"), QStringLiteral("code.cmd")})};
    }
    if (id == QLatin1String("cursor")) {
        return {j({lad, QStringLiteral("Programs"), QStringLiteral("cursor"), QStringLiteral("resources"),
                   QStringLiteral("app"), QStringLiteral("bin"), QStringLiteral("cursor.cmd")}),
                j({lad, QStringLiteral("Programs"), QStringLiteral("cursor"), QStringLiteral("Cursor.exe")}),
                j({pf, QStringLiteral("cursor"), QStringLiteral("Cursor.exe")})};
    }
    if (id == QLatin1String("fvm"))
        return {j({lad, QStringLiteral("Pub"), QStringLiteral("Cache"), QStringLiteral("bin"), QStringLiteral("fvm.bat")})};
    if (id == QLatin1String("cv"))
        return {j({lad, QStringLiteral("cv-cli"), QStringLiteral("cv.exe")})};
    if (id == QLatin1String("hvm"))
        return {j({lad, QStringLiteral("hvm"), QStringLiteral("hvm.exe")})};
    if (id == QLatin1String("idea"))
        return windowsJetBrainsIdeaCandidates(j, lad, pf, pf86);
    if (id == QLatin1String("nvm")) {
        QStringList list{j({lad, QStringLiteral("nvm"), QStringLiteral("nvm.exe")}),
                         j({pf, QStringLiteral("nvm"), QStringLiteral("nvm.exe")}),
                         j({home, QStringLiteral("AppData"), QStringLiteral("Roaming"), QStringLiteral("nvm"),
                            QStringLiteral("nvm.exe")})};
        // NVM_HOME is added only when set; an empty root would turn the entry into a path that
        // names no install.
        const QString nvmHome = trimmedEnvWhenNotBlank(QStringLiteral("NVM_HOME"));
        if (!nvmHome.isEmpty())
            list << j({nvmHome, QStringLiteral("nvm.exe")});
        return list;
    }
    if (id == QLatin1String("node")) {
        // Versions managed by nvm come before the machine-wide Node.js folders, so they win when
        // both exist. The links that nvm switches between versions come after those folders.
        QStringList list = DeveloperWorkspaceService::windowsNvmVersionExecutableCandidates();
        list << j({pf, QStringLiteral("nodejs"), QStringLiteral("node.exe")})
             << j({pf86, QStringLiteral("nodejs"), QStringLiteral("node.exe")});
        const QString symlink = trimmedEnvWhenNotBlank(QStringLiteral("NVM_SYMLINK"));
        if (!symlink.isEmpty())
            list << j({symlink, QStringLiteral("node.exe")});
        list << j({lad, QStringLiteral("nvm"), QStringLiteral("nodejs"), QStringLiteral("node.exe")}) << kNvm4wNode;
        return list;
    }
    if (id == QLatin1String("antigravity")) {
        return {j({lad, QStringLiteral("Programs"), QStringLiteral("Antigravity IDE"), QStringLiteral("bin"),
                   QStringLiteral("antigravity.cmd")}),
                j({lad, QStringLiteral("Programs"), QStringLiteral("Antigravity IDE"), QStringLiteral("bin"),
                   QStringLiteral("antigravity-ide.cmd")}),
                j({lad, QStringLiteral("Programs"), QStringLiteral("Antigravity IDE"), QStringLiteral("Antigravity IDE.exe")}),
                j({lad, QStringLiteral("Programs"), QStringLiteral("Antigravity"), QStringLiteral("bin"),
                   QStringLiteral("antigravity.cmd")}),
                j({lad, QStringLiteral("Programs"), QStringLiteral("Antigravity"), QStringLiteral("Antigravity.exe")})};
    }
    // Shared folder prefixes for the two tools below: the npm global folder and the WinGet links
    // folder.
    const QStringList npm{home, QStringLiteral("AppData"), QStringLiteral("Roaming"), QStringLiteral("npm")};
    const QStringList links{lad, QStringLiteral("Microsoft"), QStringLiteral("WinGet"), QStringLiteral("Links")};
    // The .local binary is preferred, then the npm shims, then the WinGet link. In the npm folder
    // the .cmd form precedes the extensionless one, which Windows cannot start directly.
    if (id == QLatin1String("claude")) {
        return {j({home, QStringLiteral(".local"), QStringLiteral("bin"), QStringLiteral("claude.exe")}),
                j(npm + QStringList{QStringLiteral("claude.cmd")}), j(npm + QStringList{QStringLiteral("claude")}),
                j(links + QStringList{QStringLiteral("claude.exe")})};
    }
    if (id == QLatin1String("codex")) {
        return {j({home, QStringLiteral(".local"), QStringLiteral("bin"), QStringLiteral("codex.exe")}),
                j(npm + QStringList{QStringLiteral("codex.cmd")}), j(npm + QStringList{QStringLiteral("codex")}),
                j(links + QStringList{QStringLiteral("codex.exe")}),
                j({lad, QStringLiteral("Programs"), QStringLiteral("OpenAI"), QStringLiteral("Codex"),
                   QStringLiteral("bin"), QStringLiteral("codex.exe")})};
    }
    if (id == QLatin1String("bash")) {
        return {j({pf, QStringLiteral("Git"), QStringLiteral("bin"), QStringLiteral("bash.exe")}),
                j({pf, QStringLiteral("Git"), QStringLiteral("usr"), QStringLiteral("bin"), QStringLiteral("bash.exe")}),
                j({pf86, QStringLiteral("Git"), QStringLiteral("bin"), QStringLiteral("bash.exe")})};
    }
    if (id == QLatin1String("powershell"))
        return {kSystemPowerShell};
    return {};
}

} // namespace

// The position in this list is the priority: alternate installs, then the Pub cache, then the
// extras for this tool. An entry may occur twice, as fvm.bat does for "fvm", which changes nothing
// because the first existing file wins. The environment is read on each call, so a changed
// variable takes effect at the next search.
QStringList DeveloperWorkspaceService::knownExecutableCandidates(const QString &toolId)
{
    const WindowsToolRoots r = WindowsToolRoots::fromEnvironment();
    QStringList list = windowsAlternateInstallCandidates(r.chocolateyRoot, toolId, r.profile, &joinAll, r.localAppData,
                                                         r.programData, r.programFiles, r.programFilesX86, r.scoopRoot);
    const QStringList pubCache{r.localAppData, QStringLiteral("Pub"), QStringLiteral("Cache"), QStringLiteral("bin")};
    // Each id gets these three names, whether or not it is a Dart tool; a place that does not
    // exist is passed over later.
    list << joinAll(pubCache + QStringList{toolId + QStringLiteral(".bat")})
         << joinAll(pubCache + QStringList{toolId + QStringLiteral(".cmd")}) << joinAll(pubCache + QStringList{toolId});
    list += secondColumnExtras(toolId, r);
    return list;
}

QString DeveloperWorkspaceService::decodeOutputBytes(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call that never comes.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // The decoding takes place when the QString above is built, so the error state can be read
    // only after it.
    if (!utf8.hasError())
        return text;
    // Latin-1 gives every byte a character and cannot fail. A lone byte 0xE9 is invalid UTF-8 and
    // becomes "é" here.
    return QString::fromLatin1(bytes);
}

QString DeveloperWorkspaceService::decodeProcessOutput(const QByteArray &output)
{
    return decodeProcessOutput(decodeOutputBytes(output));
}

// Drops carriage returns and outer blank space but keeps inner line breaks, which
// parseExecutableLookupOutput splits on: "a\r\nb\r\n" becomes "a\nb".
QString DeveloperWorkspaceService::decodeProcessOutput(const QString &output)
{
    QString text = output;
    text.remove(QLatin1Char('\r'));
    return text.trimmed();
}

// Expects a single path: line breaks are removed, not split on, so two lines passed together would
// be glued into one.
QString DeveloperWorkspaceService::normalizeExecutablePath(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char('\r'));
    cleaned.remove(QLatin1Char('\n'));
    return cleaned.trimmed();
}

// Gives one path per line in the order printed. Blank lines are dropped, so an output of only line
// breaks yields an empty list, which the pick methods answer with none.
QStringList DeveloperWorkspaceService::parseExecutableLookupOutput(const QString &decodedOutput)
{
    QStringList lines;
    if (decodedOutput.isEmpty())
        return lines;
    for (const QString &line : decodedOutput.split(QLatin1Char('\n'))) {
        const QString normalized = normalizeExecutablePath(line);
        if (!normalized.isEmpty())
            lines << normalized;
    }
    return lines;
}

// Ranks a found path for a tool; lower is better. The tool's own rules come first, and a path they
// don't settle falls through to the general order: .exe 10, .cmd and .bat 20, anything else 50.
int DeveloperWorkspaceService::executableScore(const QString &toolId, const QString &line)
{
    // Case and slash direction are evened out on a copy, so the suffixes below can be written in
    // one form.
    QString l = line.toLower();
    l.replace(QLatin1Char('/'), QLatin1Char('\\'));
    auto ends = [&l](const char *suffix) { return l.endsWith(QLatin1String(suffix)); };

    // The .cmd launcher beats Cursor.exe, and an extensionless "C:\tools\cursor" gets 100, behind
    // even the general 50.
    if (toolId == QLatin1String("cursor")) {
        if (ends("\\cursor.cmd"))
            return 0;
        if (ends("\\cursor.bat"))
            return 1;
        if (ends("\\cursor.exe"))
            return 2;
        if (!l.contains(QLatin1Char('.')) && ends("\\cursor"))
            return 100;
    } else if (toolId == QLatin1String("antigravity")) {
        // Both names of the tool are accepted, since resolveExecutable also looks up
        // "antigravity-ide" under this id. For the same extension the plain name wins.
        if (ends("\\antigravity.cmd"))
            return 0;
        if (ends("\\antigravity-ide.cmd"))
            return 1;
        if (ends("\\antigravity.bat"))
            return 2;
        if (ends("\\antigravity-ide.bat"))
            return 3;
        if (ends("\\antigravity ide.exe"))
            return 4;
    } else if (toolId == QLatin1String("code")) {
        if (ends("\\code.exe"))
            return 0;
        if (ends("\\code.cmd"))
            return 1;
    } else if (toolId == QLatin1String("claude") || toolId == QLatin1String("codex")) {
        // The order of these tests matters: the links test stands before the .exe test, so
        // codex.exe in the WinGet links folder scores 50 and not 2.
        if (ends(".cmd"))
            return 0;
        if (ends(".bat"))
            return 1;
        // WinGet links are thin redirectors that break when the package moves; prefer the
        // real binary or the npm shim.
        if (l.contains(QLatin1String("\\microsoft\\winget\\links")))
            return 50;
        if (ends(".exe"))
            return 2;
    }
    if (ends(".exe"))
        return 10;
    if (ends(".cmd") || ends(".bat"))
        return 20;
    return 50;
}

std::optional<QString> DeveloperWorkspaceService::pickPreferredExecutable(const QString &toolId,
                                                                          const QStringList &lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    QList<std::pair<int, QString>> scored;
    for (const QString &line : lines)
        scored.append({executableScore(toolId, line), line});
    // The sort is stable, so equal scores keep the order of the search path. For codex, the lines
    // codex, codex.cmd and codex.exe from ordinary folders score 50, 0 and 2, and codex.cmd is
    // returned.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return scored.front().second;
}

// Git is chosen by folder, as its copies share one file name and would score alike. Given
// Git\mingw64\bin\git.exe and then Git\cmd\git.exe, the second is returned. Without a cmd copy the
// first path outside mingw64 is taken, and if there is none, the first line.
std::optional<QString> DeveloperWorkspaceService::pickPreferredGitExecutable(const QStringList &candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    // Used for comparing only; the path returned keeps its own case and slashes.
    auto comparable = [](const QString &candidate) {
        QString l = candidate.toLower();
        l.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return l;
    };
    for (const QString &candidate : candidates) {
        if (comparable(candidate).contains(QLatin1String("\\git\\cmd\\git.exe")))
            return candidate;
    }
    for (const QString &candidate : candidates) {
        if (!comparable(candidate).contains(QLatin1String("\\mingw64\\")))
            return candidate;
    }
    return candidates.front();
}

// Looks through the WinGet package folders whose name starts with the package id. In each folder a
// preferred file name ends the search, any other acceptable one is kept as a fallback, and the
// next folder is tried only when both are missing.
std::optional<QString> DeveloperWorkspaceService::resolveWindowsWingetPackageExecutable(const QString &fileName,
                                                                                        const QString &packageId)
{
    const WindowsToolRoots roots = WindowsToolRoots::fromEnvironment();
    const QString packages =
        joinAll({roots.localAppData, QStringLiteral("Microsoft"), QStringLiteral("WinGet"), QStringLiteral("Packages")});
    if (!QFileInfo(packages).isDir())
        return std::nullopt;

    // A prefix is compared because the folder name goes on after the package id. Both sides are in
    // lower case.
    const QString prefix = packageId.toLower();
    const QString name = fileName.toLower();
    QString stem = name;
    stem.remove(QLatin1String(".exe"));
    // For "codex.exe" the stem is "codex", so codex.exe, codex-x86_64-pc-windows-msvc.exe and
    // codex-aarch64-pc-windows-msvc.exe are preferred.
    const QStringList preferred{name, stem + QStringLiteral("-x86_64-pc-windows-msvc.exe"),
                                stem + QStringLiteral("-aarch64-pc-windows-msvc.exe")};
    // Helper programs shipped beside the tool. They also start with the stem and a dash, so
    // without this list they could become the fallback.
    const QStringList excluded{stem + QStringLiteral("-command-runner.exe"),
                               stem + QStringLiteral("-windows-sandbox-setup.exe")};

    // The listings below never throw: an unreadable folder simply yields no entries, so one
    // broken package folder cannot fail the whole tool check.
    const QFileInfoList entries =
        QDir(packages).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                     QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir() || !entry.fileName().toLower().startsWith(prefix))
            continue;
        const QString folder = entry.filePath();
        std::optional<QString> preferredHit;
        std::optional<QString> fallbackHit;
        // Only the first hit of each kind is kept. Exclusion is tested first, so a helper can be
        // neither preferred nor fallback.
        auto consider = [&](const QString &path) {
            if (!isExistingFile(path))
                return;
            const QString last = QFileInfo(path).fileName().toLower();
            if (excluded.contains(last))
                return;
            if (preferred.contains(last)) {
                if (!preferredHit)
                    preferredHit = path;
                return;
            }
            // Accepts names such as codex-other.exe, which start with the stem and a dash, and
            // my-codex.exe, which end with the full name.
            if (!fallbackHit && ((last.startsWith(stem + QLatin1Char('-')) && last.endsWith(QLatin1String(".exe"))) ||
                                 last == name || last.endsWith(name)))
                fallbackHit = path;
        };

        // The top of the folder is tried before the tree walk, so a preferred file there wins over
        // one deeper down, whatever order the walk takes.
        consider(joinAll({folder, fileName}));
        for (const QString &p : preferred)
            consider(joinAll({folder, p}));
        QDirIterator tree(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (tree.hasNext()) {
            consider(QDir::toNativeSeparators(tree.next()));
            // Only a preferred hit ends the walk early; a fallback has to wait, as a better name
            // may still turn up.
            if (preferredHit)
                return preferredHit;
        }
        if (preferredHit)
            return preferredHit;
        if (fallbackHit)
            return fallbackHit;
    }
    return std::nullopt;
}

// Packs its arguments into a request and passes it on, so the time limit and exception handling
// stay in the other overload.
QCoro::Task<platform::ProcessResult> DeveloperWorkspaceService::runProbe(QString program, QStringList arguments,
                                                                         QHash<QString, std::optional<QString>> environment)
{
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = environment;
    co_return co_await runProbe(std::move(request));
}

QCoro::Task<platform::ProcessResult> DeveloperWorkspaceService::runProbe(platform::ProcessRequest request)
{
    // A probe that hangs is ended with its whole tree, not left behind for every tool check.
    request.timeout = m_probeTimeout;
    // Callers look only at the result, so a runner that throws a standard exception is reported as
    // a result holding the error text. Other exception types pass through; resolveExecutable
    // catches those itself.
    try {
        co_return co_await m_processRunner->run(std::move(request));
    } catch (const std::exception &error) {
        platform::ProcessResult failed;
        failed.errorText = QString::fromUtf8(error.what());
        co_return failed;
    }
}

// Tries the candidates strictly in order and returns the first that leads to an existing file. The
// bare tool id comes last, so known install places win over the search path.
QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveExecutable(QString toolId)
{
    QStringList candidates = knownExecutableCandidates(toolId);
    // The other product name adds its own places and its own lookup, both ahead of the bare
    // "antigravity".
    if (toolId == QLatin1String("antigravity")) {
        candidates += knownExecutableCandidates(QStringLiteral("antigravity-ide"));
        candidates << QStringLiteral("antigravity-ide");
    }
    candidates << toolId;

    for (const QString &candidate : std::as_const(candidates)) {
        try {
            const QString normalized = normalizeExecutablePath(candidate);
            // A known place is accepted without starting a process. Anything else, including a
            // place that does not exist, goes on to the lookup below.
            if (looksLikePath(normalized) && isExistingFile(normalized))
                co_return normalized;

            QStringList lookupArguments;
            lookupArguments << candidate;
            const platform::ProcessResult lookup = co_await runProbe(QStringLiteral("where"), lookupArguments);
            // A failed lookup only rules out this candidate.
            if (!lookup.succeeded())
                continue;
            const QStringList lines = parseExecutableLookupOutput(decodeProcessOutput(lookup.standardOutput));
            // The original id is passed for scoring, not the candidate, so a hit for
            // "antigravity-ide" is ranked by the antigravity rules.
            const std::optional<QString> chosen = toolId == QLatin1String("git")
                                                      ? pickPreferredGitExecutable(lines)
                                                      : pickPreferredExecutable(toolId, lines);
            if (!chosen || chosen->isEmpty())
                continue;
            const QString path = normalizeExecutablePath(*chosen);
            // The lookup's answer is checked on disk before it is returned; if it is no file, the
            // next candidate gets its turn.
            if (isExistingFile(path))
                co_return path;
        } catch (...) {
            // One unusable candidate never ends the search.
        }
    }

    // Reached only when every candidate has failed. It walks whole folder trees, which is why it
    // comes last.
    if (toolId == QLatin1String("claude"))
        co_return resolveWindowsWingetPackageExecutable(QStringLiteral("claude.exe"), QStringLiteral("Anthropic.ClaudeCode"));
    if (toolId == QLatin1String("codex"))
        co_return resolveWindowsWingetPackageExecutable(QStringLiteral("codex.exe"), QStringLiteral("OpenAI.Codex"));
    co_return std::nullopt;
}

QCoro::Task<bool> DeveloperWorkspaceService::commandExists(QString toolId)
{
    co_return (co_await resolveExecutable(toolId)).has_value();
}

// None means the tool was not found or the command failed. A command that succeeds without output
// gives an empty string instead, so callers can tell the two apart.
QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::runCommand(QString toolId, QStringList arguments)
{
    const std::optional<QString> executable = co_await resolveExecutable(toolId);
    if (!executable)
        co_return std::nullopt;
    const platform::ProcessResult result = co_await runProbe(*executable, arguments);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return decodeProcessOutput(result.standardOutput);
}
