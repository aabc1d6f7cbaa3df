/*
 * Finds the executable file behind a tool id on Windows and runs short probe commands with it. A
 * lookup tries known install paths first, then asks the where command about the candidates, and
 * finally searches the WinGet package folder if the tool's descriptor names a package. Paths are
 * returned only if they are fully qualified and name an existing file. Probes go through
 * runProbe(), which sets the timeout and turns standard exceptions into a result. A resolver made
 * by sharingLookups() keeps its answers per tool id, while a plain one searches afresh on each
 * call.
 */
#include "tooling/resolve/executable_resolver.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "platform/process_runner.h"
#include "tooling/common/tool_descriptors.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tooling {

namespace {

const QString kCandidateSkippedLog = QStringLiteral("[ExecutableResolver] candidate skipped: ");

// A candidate that names a place rather than a command for the search path. Windows
// candidates carry backslashes; the same lists built with the native separator carry "/".
bool looksLikePath(const QString &text)
{
    return text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('/'));
}

// Only a fully qualified path is trusted: one built on an empty or "." root would name a file
// under whatever the working folder happens to be.
bool isTrustedExistingFile(const QString &path)
{
    return isFullyQualifiedPath(path) && QFileInfo(path).isFile();
}

} // namespace

ExecutableResolver::ExecutableResolver(const ToolingContext &context)
    : m_context(context)
{
}

// The order is the priority: resolveExecutableAfresh() takes the first candidate that exists.
// Alternate install locations come first, then the Pub cache, then the templates from the tool's
// descriptor.
QStringList ExecutableResolver::knownExecutableCandidates(const QString &toolId)
{
    const WindowsToolRoots r = WindowsToolRoots::fromEnvironment();
    QStringList list = windowsAlternateInstallCandidates(r.chocolateyRoot, toolId, r.profile, &joinAll, r.localAppData,
                                                         r.programData, r.programFiles, r.programFilesX86, r.scoopRoot);
    const QStringList pubCache{r.localAppData, QStringLiteral("Pub"), QStringLiteral("Cache"), QStringLiteral("bin")};
    // The script forms with an extension come before the bare name, so a .bat or .cmd wins when
    // several files sit side by side.
    list << joinAll(pubCache + QStringList{toolId + QStringLiteral(".bat")})
         << joinAll(pubCache + QStringList{toolId + QStringLiteral(".cmd")}) << joinAll(pubCache + QStringList{toolId});
    list += expandPathTemplates(toolDescriptor(toolId).candidatesAfterPackageCache, r, &joinAll);
    return list;
}

QString ExecutableResolver::decodeOutputBytes(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the input count as an error, instead of
    // being held back for a next call that will not come.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 gives every byte a character, so this fallback cannot fail. A lone byte E9 is
    // invalid UTF-8 and becomes "é" here.
    return QString::fromLatin1(bytes);
}

QString ExecutableResolver::decodeProcessOutput(const QByteArray &output)
{
    return decodeProcessOutput(decodeOutputBytes(output));
}

QString ExecutableResolver::decodeProcessOutput(const QString &output)
{
    QString text = output;
    // Removes every carriage return but keeps inner line feeds, so "a\r\nb\r\n" becomes "a\nb" and
    // can still be split into lines.
    text.remove(QLatin1Char('\r'));
    return text.trimmed();
}

QString ExecutableResolver::normalizeExecutablePath(const QString &text)
{
    QString cleaned = text;
    // A path has to be a single line, so line feeds are removed as well, not only those at the
    // ends.
    cleaned.remove(QLatin1Char('\r'));
    cleaned.remove(QLatin1Char('\n'));
    return cleaned.trimmed();
}

QStringList ExecutableResolver::parseExecutableLookupOutput(const QString &decodedOutput)
{
    QStringList lines;
    if (decodedOutput.isEmpty())
        return lines;
    for (const QString &line : decodedOutput.split(QLatin1Char('\n'))) {
        const QString normalized = normalizeExecutablePath(line);
        // Blank lines are dropped, so the pickers do not have to choose among empty paths.
        if (!normalized.isEmpty())
            lines << normalized;
    }
    return lines;
}

// A lower score is better. The descriptor's own rules are asked first, and the file extension
// decides only when none of them gives a score.
int ExecutableResolver::executableScore(const QString &toolId, const QString &line)
{
    QString l = line.toLower();
    // Lowercase and backslashes give the rules one form to match. Without a matching rule,
    // "C:/Tools/Foo.EXE" scores 10, a .cmd or .bat file 20 and a name without an extension 50.
    l.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (const std::optional<int> score = ruleScore(toolDescriptor(toolId).scoreRules, l))
        return *score;
    if (l.endsWith(QLatin1String(".exe")))
        return 10;
    if (l.endsWith(QLatin1String(".cmd")) || l.endsWith(QLatin1String(".bat")))
        return 20;
    return 50;
}

std::optional<QString> ExecutableResolver::pickPreferredExecutable(const QString &toolId, const QStringList &lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    QList<std::pair<int, QString>> scored;
    for (const QString &line : lines)
        scored.append({executableScore(toolId, line), line});
    // A stable sort keeps the lookup order among equal scores. With no rule matching, the lines
    // a.cmd, b.exe, c.exe score 20, 10, 10 and b.exe is chosen.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return scored.front().second;
}

// Prefers the git.exe in Git's cmd folder wherever it stands in the list, then the first candidate
// outside mingw64, and finally the first candidate of all. Only a lowercased copy is compared; the
// candidate is returned as it was given.
std::optional<QString> ExecutableResolver::pickPreferredGitExecutable(const QStringList &candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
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

// Looks through the package folders whose names start with the package id, ignoring case. Each
// folder is searched for a preferred file name, with a looser match kept in reserve. The function
// uses no resolver state, which lets it run on a worker thread.
std::optional<QString> ExecutableResolver::searchWingetPackages(const QString &packagesFolder, const QString &fileName,
                                                                const QString &packageId, const PathJoiner &join)
{
    const QString prefix = packageId.toLower();
    const QString name = fileName.toLower();
    QString stem = name;
    stem.remove(QLatin1String(".exe"));
    // For "tool.exe" these are tool.exe, tool-x86_64-pc-windows-msvc.exe and
    // tool-aarch64-pc-windows-msvc.exe, the last two covering packages that keep the build target
    // in the file name.
    const QStringList preferred{name, stem + QStringLiteral("-x86_64-pc-windows-msvc.exe"),
                                stem + QStringLiteral("-aarch64-pc-windows-msvc.exe")};
    // These helper programs would otherwise pass the "stem-….exe" fallback test below and could be
    // returned in place of the tool itself.
    const QStringList excluded{stem + QStringLiteral("-command-runner.exe"),
                               stem + QStringLiteral("-windows-sandbox-setup.exe")};

    // The listings below never throw: an unreadable folder simply yields no entries, so one
    // broken package folder cannot fail the whole tool check.
    const QFileInfoList entries =
        QDir(packagesFolder)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir() || !entry.fileName().toLower().startsWith(prefix))
            continue;
        // Qt's own form for the file system; the paths handed out are built with `join`.
        const QDir package(entry.absoluteFilePath());
        std::optional<QString> preferredHit;
        std::optional<QString> fallbackHit;
        // Sorts one file, given relative to the package folder, into preferred hit, fallback hit
        // or neither. The first hit of each kind is kept.
        auto consider = [&](const QString &relative) {
            if (!QFileInfo(package.filePath(relative)).isFile())
                return;
            // Qt's relative paths use "/", so the path is split and rebuilt with join to get the
            // same separators as the other candidates.
            const QStringList below = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            const QString path = join(QStringList{packagesFolder, entry.fileName()} + below);
            const QString last = below.last().toLower();
            if (excluded.contains(last))
                return;
            if (preferred.contains(last)) {
                if (!preferredHit)
                    preferredHit = path;
                return;
            }
            // For "tool.exe" this accepts names such as tool-arm64.exe or mytool.exe, but only
            // until a first fallback has been found.
            if (!fallbackHit &&
                ((last.startsWith(stem + QLatin1Char('-')) && last.endsWith(QLatin1String(".exe"))) || last == name ||
                 last.endsWith(name)))
                fallbackHit = path;
        };

        // The package's top folder is checked directly before the walk, so a preferred name there
        // wins over one in a subfolder.
        consider(fileName);
        for (const QString &p : preferred)
            consider(p);
        QDirIterator tree(package.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (tree.hasNext()) {
            consider(package.relativeFilePath(tree.next()));
            // Only a preferred hit ends the walk early. A fallback has to wait for the whole tree,
            // because a preferred name may still turn up.
            if (preferredHit)
                return preferredHit;
        }
        if (preferredHit)
            return preferredHit;
        // The first matching package folder with any hit decides, so a fallback here wins over a
        // preferred name in a later folder.
        if (fallbackHit)
            return fallbackHit;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ExecutableResolver::resolveWindowsWingetPackageExecutable(QString fileName,
                                                                                              QString packageId)
{
    // The environment is read here, on the event loop; only the folder walk leaves it.
    const QString packages = joinAll({WindowsToolRoots::fromEnvironment().localAppData, QStringLiteral("Microsoft"),
                                      QStringLiteral("WinGet"), QStringLiteral("Packages")});
    // An unset local app data root could leave a relative path, which would be resolved against
    // the working folder; the search is given up instead.
    if (!isFullyQualifiedPath(packages) || !QFileInfo(packages).isDir())
        co_return std::nullopt;
    // A package tree can be large; walking it on the event loop would freeze the app.
    const PathJoiner join = &joinAll;
    // The worker gets its own copies of the arguments, and this coroutine waits without blocking
    // the event loop.
    co_return co_await QtConcurrent::run(&ExecutableResolver::searchWingetPackages, packages, fileName, packageId,
                                         join);
}

QCoro::Task<platform::ProcessResult> ExecutableResolver::runProbe(QString program, QStringList arguments,
                                                                  ProcessEnvironment environment)
{
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = environment;
    co_return co_await runProbe(std::move(request));
}

QCoro::Task<platform::ProcessResult> ExecutableResolver::runProbe(platform::ProcessRequest request)
{
    // A probe that hangs is ended with its whole tree, not left behind for every tool check.
    request.timeout = m_context.probeTimeout;
    // A standard exception from the runner becomes a result carrying its text, so callers check
    // one result instead of also catching. Exceptions of other types still pass through.
    try {
        co_return co_await m_context.processRunner->run(std::move(request));
    } catch (const std::exception &error) {
        platform::ProcessResult failed;
        failed.errorText = platform::errorText(error);
        co_return failed;
    }
}

// The new resolver starts with an empty table and leaves this one unchanged. Copies of it share
// the table through the pointer.
ExecutableResolver ExecutableResolver::sharingLookups() const
{
    ExecutableResolver shared(m_context);
    shared.m_lookups = std::make_shared<SharedAnswers<std::optional<QString>>>();
    return shared;
}

QCoro::Task<std::optional<QString>> ExecutableResolver::resolveExecutable(QString toolId)
{
    if (!m_lookups) {
        QCoro::Task<std::optional<QString>> lookup = resolveExecutableAfresh(toolId);
        std::optional<QString> path = co_await lookup;
        co_return path;
    }
    const SharedAnswer<std::optional<QString>> answer = (*m_lookups)[toolId];
    // The callback captures this, so the resolver has to stay alive until the lookup has finished.
    QCoro::Task<std::optional<QString>> lookup = answer.get([this, toolId] { return resolveExecutableAfresh(toolId); });
    std::optional<QString> path = co_await lookup;
    co_return path;
}

QCoro::Task<std::optional<QString>> ExecutableResolver::resolveExecutableAfresh(QString toolId)
{
    const ToolDescriptor descriptor = toolDescriptor(toolId);
    QStringList candidates = knownExecutableCandidates(toolId);
    // Other names for the tool are tried after its own known paths. Each one adds its known paths
    // and then its bare name, and the tool's own bare name comes last of all.
    for (const QString &other : descriptor.alsoResolvedAs) {
        candidates += knownExecutableCandidates(other);
        candidates << other;
    }
    candidates << toolId;

    for (const QString &candidate : std::as_const(candidates)) {
        try {
            const QString normalized = normalizeExecutablePath(candidate);
            if (looksLikePath(normalized)) {
                // Neither checked nor looked up: the answer would depend on the working folder.
                if (!isFullyQualifiedPath(normalized))
                    continue;
                // A fully qualified candidate that exists is returned without starting a process.
                // One that does not exist still goes on to the lookup below.
                if (QFileInfo(normalized).isFile())
                    co_return normalized;
            }

            QStringList lookupArguments;
            lookupArguments << candidate;
            const platform::ProcessResult lookup = co_await runProbe(QStringLiteral("where"), lookupArguments);
            // where exits with a non-zero code when it finds nothing, so this is the ordinary
            // route to the next candidate.
            if (!lookup.succeeded())
                continue;
            const QStringList lines = parseExecutableLookupOutput(decodeProcessOutput(lookup.standardOutput));
            // Several matches are possible, one per line. Scoring uses the requested toolId even
            // when the candidate came from another name.
            const std::optional<QString> chosen =
                descriptor.gitLookupRule ? pickPreferredGitExecutable(lines) : pickPreferredExecutable(toolId, lines);
            if (!chosen || chosen->isEmpty())
                continue;
            const QString path = normalizeExecutablePath(*chosen);
            // The printed path is checked again, since a line of output is not proof of a usable
            // file. If the check fails, the search moves on to the next candidate rather than to
            // the next line.
            if (isTrustedExistingFile(path))
                co_return path;
        } catch (...) {
            // One unusable candidate never ends the search.
            core::BvLogger::info(kCandidateSkippedLog + candidate + QStringLiteral(": ") +
                                 platform::errorText(std::current_exception()));
        }
    }

    // Tried only after every candidate has failed, because it may have to walk whole package
    // trees.
    if (descriptor.wingetPackage) {
        co_return co_await resolveWindowsWingetPackageExecutable(descriptor.wingetPackage->fileName,
                                                                 descriptor.wingetPackage->packageId);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ExecutableResolver::commandExists(QString toolId)
{
    // Only finds the file; the tool itself is not started, so true does not mean that it runs
    // properly.
    co_return (co_await resolveExecutable(toolId)).has_value();
}

// Returns nullopt both when the tool is not found and when its run does not succeed, so callers
// cannot tell the two apart. A successful run that prints nothing gives an empty string instead.
// Only standard output is returned, without carriage returns or surrounding white space.
QCoro::Task<std::optional<QString>> ExecutableResolver::runCommand(QString toolId, QStringList arguments)
{
    const std::optional<QString> executable = co_await resolveExecutable(toolId);
    if (!executable)
        co_return std::nullopt;
    const platform::ProcessResult result = co_await runProbe(*executable, arguments);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return decodeProcessOutput(result.standardOutput);
}

} // namespace tooling
