/*
 * Finds nvm-windows, runs nvm and node with the environment they need, and judges from their
 * answers whether the pinned Node.js is installed and active. Most work starts at
 * windowsNvmContext(), which derives the home folder, the symlink folder and the PATH from the
 * resolved nvm executable, the settings file and the environment. The two run methods build on
 * that context and return text or nothing. normalizeNodeVersionString() then reduces the text to a
 * bare version, which the list, status and pinned checks compare. Inspection combines several
 * sources because a single one may have no answer.
 */
#include "tooling/nvm/nvm_windows.h"

#include "platform/environment.h"
#include "platform/process_runner.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/common/tooling_names.h"
#include "tooling/common/tooling_texts.h"
#include "tooling/windows/windows_command_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tooling {

namespace {

// Argument lists built outside the coroutines: GCC 12 rejects braced temporaries inside a
// co_await expression.
QStringList argumentList(const QString &first, const QString &second = QString())
{
    // An empty second argument counts as not given, so this helper cannot pass an empty argument
    // on.
    QStringList list{first};
    if (!second.isEmpty())
        list << second;
    return list;
}

// Keeps the order of first insertion, which the callers use as order of preference. The comparison
// is exact, so two spellings of one folder that differ in case both stay.
void appendUnique(QStringList &list, const QString &value)
{
    if (!value.isEmpty() && !list.contains(value))
        list << value;
}

// isFile() is false for a folder of that name as well as for a missing entry.
bool folderHoldsFile(const QString &folder, const QString &fileName)
{
    return QFileInfo(joinAll({folder, fileName})).isFile();
}

// node.exe of every version folder ("v22.14.0", ...) that nvm-windows keeps under `home`.
QStringList versionFolderNodeCandidates(const QString &home)
{
    QStringList candidates;
    // QDir takes an empty path as the working directory, so a blank home would list unrelated
    // folders.
    if (home.trimmed().isEmpty())
        return candidates;
    // An unreadable or missing folder lists as empty; that is "no versions", not a failure.
    const QFileInfoList entries =
        QDir(home).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    // The listing is unsorted, so the candidates come in no promised order, not newest first.
    // Whether node.exe exists in a folder is left to the user of the list.
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('v')) && name.contains(QLatin1Char('.')))
            candidates << joinAll({home, name, QStringLiteral("node.exe")});
    }
    return candidates;
}

// Accepts the folder name with or without the "v". Unlike nodeVersionMatchesPinned(), this needs
// the full pinned version: another patch release of the same minor does not count.
bool pinnedVersionFolderExists(const QString &home)
{
    if (home.trimmed().isEmpty())
        return false;
    return QFileInfo(joinAll({home, QStringLiteral("v") + kPinnedNodejsVersion})).isDir() ||
        QFileInfo(joinAll({home, kPinnedNodejsVersion})).isDir();
}

// Fills in what holds whether or not nvm is installed; inspectWindowsNvm() adds the rest.
core::DeveloperToolStatus nvmStatusBase()
{
    core::DeveloperToolStatus status;
    status.name = QStringLiteral("nvm-windows");
    status.executable = QStringLiteral("nvm");
    status.category = core::DeveloperToolCategory::versionManager;
    status.required = true;
    status.installHint = tooling_texts::nvmInstallHint;
    // The manager value "nvm" is what ManagedToolVersions::loadManagedToolVersions() tests for to
    // pick the nvm list.
    status.metadata = {{tooling_names::managerKey, QStringLiteral("nvm")},
                       {QStringLiteral("pinnedVersion"), kPinnedNodejsVersion}};
    return status;
}

} // namespace

ProcessEnvironment NvmContext::environment() const
{
    // windowsNvmContext() has already joined the inherited PATH into `path`, so passing it as PATH
    // keeps the inherited folders.
    return {
        {QStringLiteral("NVM_HOME"), home},
        {QStringLiteral("NVM_SYMLINK"), symlink},
        {QStringLiteral("PATH"), path},
    };
}

NvmWindows::NvmWindows(const ToolingContext &context, ExecutableResolver &resolver)
    : m_context(context)
    , m_resolver(resolver)
{
}

// Missing and blank segments are left out, so they leave no empty entries between separators. On
// Windows, "C:\nvm", none and " D:\node " give "C:\nvm;D:\node". A segment that is itself a list,
// such as the inherited PATH, goes in unsplit, and duplicates stay.
QString NvmWindows::joinPathSegments(const QList<std::optional<QString>> &segments)
{
    QStringList parts;
    for (const auto &segment : segments) {
        if (!segment)
            continue;
        const QString trimmed = segment->trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    // The child's PATH: ";" on Windows, the native list separator elsewhere.
    return parts.join(QDir::listSeparator());
}

// A file that cannot be opened gives an empty map, which callers treat like a file without the
// wanted key. Keys are stored in lower case, so lookups must use lower case too. When a key occurs
// twice, the later non-empty value wins.
QMap<QString, QString> NvmWindows::readNvmSettings(const QString &folder)
{
    QMap<QString, QString> settings;
    QFile file(joinAll({folder, QStringLiteral("settings.txt")}));
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    const QString text = ExecutableResolver::decodeOutputBytes(file.readAll());
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        // Only the first colon splits: "root: C:\nvm" keeps the drive's colon in the value.
        const qsizetype colon = rawLine.indexOf(QLatin1Char(':'));
        // Skips lines without a colon (-1) and lines that start with one (0), which have no key.
        if (colon < 1)
            continue;
        const QString key = rawLine.left(colon).trimmed().toLower();
        // Trimming also removes the carriage return that a Windows line ending leaves after the
        // split at "\n".
        const QString value = rawLine.mid(colon + 1).trimmed();
        // An empty value is not stored, so it cannot replace an earlier value for the same key.
        if (value.isEmpty())
            continue;
        settings.insert(key, value);
    }
    return settings;
}

// Candidates in order of preference: the root named in the settings beside the executable, the
// executable's own folder, then NVM_HOME.
QString NvmWindows::resolveWindowsNvmHome(const QString &nvmExecutablePath)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(nvmExecutablePath).path());
    QStringList candidates;
    appendUnique(candidates, readNvmSettings(folder).value(QStringLiteral("root")).trimmed());
    appendUnique(candidates, folder.trimmed());
    appendUnique(candidates, trimmedEnvWhenNotBlank(QStringLiteral("NVM_HOME")));
    // Two full passes, so nvm.exe in a later candidate beats settings.txt in an earlier one. If
    // the settings root holds only settings.txt and the executable's folder holds nvm.exe, the
    // executable's folder is returned.
    for (const QString &candidate : std::as_const(candidates)) {
        if (folderHoldsFile(candidate, QStringLiteral("nvm.exe")))
            return candidate;
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (folderHoldsFile(candidate, QStringLiteral("settings.txt")))
            return candidate;
    }
    // With neither file found anywhere, the executable's folder is still a usable answer, so the
    // result does not signal failure.
    return folder;
}

// The configured path comes before NVM_SYMLINK and the default folder under Program Files, but a
// candidate that really holds node.exe beats one that does not.
QString NvmWindows::resolveWindowsNvmSymlink(const QMap<QString, QString> &settings)
{
    QStringList candidates;
    appendUnique(candidates, settings.value(QStringLiteral("path")).trimmed());
    appendUnique(candidates, trimmedEnvWhenNotBlank(QStringLiteral("NVM_SYMLINK")));
    appendUnique(candidates, joinAll({WindowsToolRoots::fromEnvironment().programFiles, QStringLiteral("nodejs")}));
    for (const QString &candidate : std::as_const(candidates)) {
        if (folderHoldsFile(candidate, QStringLiteral("node.exe")))
            return candidate;
    }
    // No node.exe may exist yet, for instance before a version is activated; then the most
    // preferred candidate stands. front() needs a non-empty list, which the "nodejs" folder added
    // last provides.
    return candidates.front();
}

// Gives no context when nvm cannot be resolved. The home must be known before the symlink: the
// settings are read again from the resolved home, which can differ from the executable's folder.
QCoro::Task<std::optional<NvmContext>> NvmWindows::windowsNvmContext()
{
    const std::optional<QString> nvm = co_await m_resolver.resolveExecutable(QStringLiteral("nvm"));
    if (!nvm)
        co_return std::nullopt;
    NvmContext context;
    context.home = resolveWindowsNvmHome(*nvm);
    context.symlink = resolveWindowsNvmSymlink(readNvmSettings(context.home));
    context.path = joinPathSegments({context.home, context.symlink, platform::envValue(QStringLiteral("PATH"))});
    co_return context;
}

// Reduces command output to a bare version: "v22.14.0" and "* 22.14.0 (Currently using 64-bit
// executable)" both give "22.14.0". Text without at least major and minor, such as "v22", gives
// none.
std::optional<QString> NvmWindows::normalizeNodeVersionString(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // Only the first line counts. If it is blank, the result is none even when a version follows
    // below.
    const QString line = text->split(QLatin1Char('\n')).front().trimmed();
    if (line.isEmpty())
        return std::nullopt;
    const QString lower = line.toLower();
    if (lower.contains(QLatin1String("no current version")) || lower == QLatin1String("unknown"))
        return std::nullopt;
    // The pattern is not anchored, so the first version anywhere in the line is taken. The patch
    // part is optional: "22.14" is accepted as it is.
    static const QRegularExpression version(QStringLiteral("v?\\d+\\.\\d+(?:\\.\\d+)?"));
    const QRegularExpressionMatch match = version.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    QString found = match.captured(0);
    found.remove(QLatin1Char('v'));
    return found;
}

bool NvmWindows::nodeVersionMatchesPinned(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return false;
    const std::optional<QString> normalized = normalizeNodeVersionString(text);
    if (!normalized || normalized->isEmpty())
        return false;
    // Every patch release of the pinned minor counts; "22.140" is not "22.14".
    const QString minor = kPinnedNodejsVersion.section(QLatin1Char('.'), 0, 1);
    // Equality covers a version without a patch part. With a pinned minor of "22.14", "22.14"
    // passes here and "22.14.3" passes by its prefix.
    return *normalized == minor || normalized->startsWith(minor + QLatin1Char('.'));
}

QCoro::Task<bool> NvmWindows::windowsNvmPinnedVersionDirectoryExists()
{
    const std::optional<NvmContext> context = co_await windowsNvmContext();
    // Without a context there is no home to look in, which counts as "not there".
    co_return context &&pinnedVersionFolderExists(context->home);
}

// Returns paths built from folder names without testing them, so a caller must check that each
// node.exe exists.
QCoro::Task<QStringList> NvmWindows::nvmInstalledVersionExecutableCandidates()
{
    const std::optional<NvmContext> context = co_await windowsNvmContext();
    if (!context)
        co_return QStringList();
    co_return versionFolderNodeCandidates(context->home);
}

// Returns trimmed, non-blank text or none; a failed run and a successful run that prints nothing
// look the same to the caller.
QCoro::Task<std::optional<QString>> NvmWindows::runWindowsNvmCommand(QStringList arguments)
{
    const std::optional<QString> nvm = co_await m_resolver.resolveExecutable(QStringLiteral("nvm"));
    if (!nvm)
        co_return std::nullopt;
    const std::optional<NvmContext> context = co_await windowsNvmContext();
    if (!context)
        co_return std::nullopt;
    // Both attempts below use this one environment, so they differ only in how nvm is started.
    const auto environment = context->environment();

    platform::ProcessResult result = co_await m_resolver.runProbe(*nvm, arguments, environment);
    // nvm-windows needs a console for some commands; started directly it can fail where the
    // same command through cmd.exe works. A time-out or start failure is not retried.
    if (result.finished() && result.exitCode != 0) {
        platform::ProcessRequest viaShell;
        viaShell.program = QStringLiteral("cmd.exe");
        viaShell.arguments = windows_command_lines::cmdRunArguments(*nvm, arguments);
        // cmd.exe parses the command line itself; QProcess's own quoting would break it.
        viaShell.verbatimLastArgument = true;
        viaShell.environment = environment;
        // The retry's result replaces the first one completely, so from here on only its exit code
        // and output matter.
        result = co_await m_resolver.runProbe(std::move(viaShell));
    }
    if (!result.succeeded())
        co_return std::nullopt;
    QString text = ExecutableResolver::decodeProcessOutput(result.standardOutput).trimmed();
    // A successful command may have written its answer to standard error, which is used only when
    // standard output is blank.
    if (text.isEmpty())
        text = ExecutableResolver::decodeProcessOutput(result.standardError).trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

// Tries the node.exe behind the symlink first, as that is the active one, then the known install
// places, then the version folders, and at last node by name. A later source can answer with a
// version that is not the active one.
QCoro::Task<std::optional<QString>> NvmWindows::runWindowsNodeCommand(QStringList arguments)
{
    const std::optional<NvmContext> context = co_await windowsNvmContext();
    // Without a context the search goes on with an empty environment, since node may be installed
    // without nvm.
    const QHash<QString, std::optional<QString>> environment =
        context ? context->environment() : QHash<QString, std::optional<QString>>();

    QStringList candidates;
    if (context)
        appendUnique(candidates, joinAll({context->symlink, QStringLiteral("node.exe")}));
    for (const QString &candidate : ExecutableResolver::knownExecutableCandidates(QStringLiteral("node")))
        appendUnique(candidates, candidate);
    if (context) {
        for (const QString &candidate : versionFolderNodeCandidates(context->home))
            appendUnique(candidates, candidate);
    }

    for (const QString &candidate : std::as_const(candidates)) {
        // Checked before the run because the lists may name files that do not exist. The suffix
        // test ignores case and lets only node.exe through.
        if (!candidate.toLower().endsWith(QLatin1String("node.exe")) || !QFileInfo(candidate).isFile())
            continue;
        const platform::ProcessResult result = co_await m_resolver.runProbe(candidate, arguments, environment);
        // A candidate that fails to run does not end the search; the next one is tried. The first
        // success does end it, even if its output is empty.
        if (result.succeeded())
            co_return ExecutableResolver::decodeProcessOutput(result.standardOutput);
    }
    // This last attempt does not get the nvm environment used for the candidates above.
    std::optional<QString> fromPath = co_await m_resolver.runCommand(QStringLiteral("node"), arguments);
    co_return fromPath;
}

// A file at a known install place is enough when the command lookup finds nothing, so true does
// not mean that nvm has been run.
QCoro::Task<bool> NvmWindows::windowsNvmIsInstalled()
{
    if (co_await m_resolver.commandExists(QStringLiteral("nvm")))
        co_return true;
    for (const QString &candidate : ExecutableResolver::knownExecutableCandidates(QStringLiteral("nvm"))) {
        if (QFileInfo(candidate).isFile())
            co_return true;
    }
    co_return false;
}

// Returns bare versions in the order nvm prints them. "  * 22.14.0 (Currently using 64-bit
// executable)" loses its star, passes the test on its first word and is stored as "22.14.0".
QCoro::Task<QStringList> NvmWindows::loadNvmInstalledVersions()
{
    const QStringList listArguments = argumentList(QStringLiteral("list"));
    const std::optional<QString> output = co_await runWindowsNvmCommand(listArguments);
    QStringList versions;
    if (!output || output->trimmed().isEmpty())
        co_return versions;
    // Anchored, unlike the pattern in normalizeNodeVersionString(): the line's first word must
    // itself begin with a version, so a message that mentions one later on is not listed.
    static const QRegularExpression versionWord(QStringLiteral("^\\(?v?\\d+\\.\\d+"));
    for (QString line : output->split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('*'));
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const QString firstWord = line.section(QLatin1Char(' '), 0, 0);
        if (!versionWord.match(firstWord).hasMatch())
            continue;
        if (const auto normalized = normalizeNodeVersionString(line))
            versions << *normalized;
    }
    co_return versions;
}

// Asks three sources in turn and stops at the first usable answer: "nvm current", "node
// --version", then the marked line of "nvm list".
QCoro::Task<std::optional<QString>> NvmWindows::loadNvmActiveVersion()
{
    // Each answer is awaited into a named value: g++ 12 destroys a temporary inside a co_await
    // expression twice, which released the answer's text once too often.
    const QStringList currentArguments = argumentList(QStringLiteral("current"));
    const std::optional<QString> currentOutput = co_await runWindowsNvmCommand(currentArguments);
    if (std::optional<QString> current = normalizeNodeVersionString(currentOutput))
        co_return current;
    // Reached when nvm gave no output or a text without a version, such as "No current version".
    const QStringList versionArguments = argumentList(QStringLiteral("--version"));
    const std::optional<QString> nodeOutput = co_await runWindowsNodeCommand(versionArguments);
    if (std::optional<QString> node = normalizeNodeVersionString(nodeOutput))
        co_return node;
    const QStringList listArguments = argumentList(QStringLiteral("list"));
    const std::optional<QString> list = co_await runWindowsNvmCommand(listArguments);
    if (!list)
        co_return std::nullopt;
    for (const QString &line : list->split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        // Either mark is enough. The first marked line decides: if no version can be read from it,
        // the result is none and later lines are not looked at.
        if (line.contains(QLatin1Char('*')) || line.contains(QLatin1String("currently using"), Qt::CaseInsensitive)) {
            std::optional<QString> version = normalizeNodeVersionString(line);
            co_return version;
        }
    }
    co_return std::nullopt;
}

// Builds the status from what is installed and what is active. The pinned version ends up active,
// present but not active, or missing, and the labels and flags follow from that.
QCoro::Task<core::DeveloperToolStatus> NvmWindows::inspectWindowsNvm()
{
    core::DeveloperToolStatus status = nvmStatusBase();
    // Returns before any nvm or node command is started. A missing nvm offers installation but
    // does not ask for attention.
    if (!co_await windowsNvmIsInstalled()) {
        status.installed = false;
        status.versionLabel = tooling_texts::toolStatusNotFound;
        status.installLabel = tooling_texts::nvmInstallLabel;
        status.installEnabled = true;
        status.infoText = tooling_texts::nvmInstallHint;
        status.needsAttention = false;
        co_return status;
    }

    status.executablePath = co_await m_resolver.resolveExecutable(QStringLiteral("nvm"));
    const QStringList installed = co_await loadNvmInstalledVersions();
    const std::optional<QString> active = co_await loadNvmActiveVersion();
    const QStringList versionArguments = argumentList(QStringLiteral("--version"));
    const std::optional<QString> nodeOutput = co_await runWindowsNodeCommand(versionArguments);

    // nvm's answer has priority, and node's output serves only when there is none. Normalizing an
    // already bare version leaves it unchanged.
    const std::optional<QString> current =
        active ? normalizeNodeVersionString(active) : normalizeNodeVersionString(nodeOutput);
    const bool pinnedActive = nodeVersionMatchesPinned(current);
    // Evidence is gathered from the values already at hand first: the active version, then the
    // installed list. The folder check, which has to resolve nvm again, runs only when both fail.
    bool pinnedPresent = pinnedActive;
    if (!pinnedPresent) {
        for (const QString &version : installed) {
            if (nodeVersionMatchesPinned(version)) {
                pinnedPresent = true;
                break;
            }
        }
    }
    if (!pinnedPresent)
        pinnedPresent = co_await windowsNvmPinnedVersionDirectoryExists();

    status.installed = true;
    // pinnedActive implies that `current` has a value, because nodeVersionMatchesPinned() is false
    // for none; the empty fallback is not reached here.
    if (pinnedActive)
        status.versionLabel = current.value_or(QString());
    else if (pinnedPresent)
        status.versionLabel = tooling_texts::nvmPinnedInstalledNotActive;
    else
        status.versionLabel = tooling_texts::nvmPinnedVersionMissing;
    status.installLabel = pinnedActive ? tooling_texts::nvmManageVersionsLabel : tooling_texts::nvmSetUpPinnedLabel;
    // Set-up is offered, and attention asked for, whenever the pinned version is not the active
    // one, even if it is already installed.
    status.installEnabled = !pinnedActive;
    status.needsAttention = !pinnedActive;
    status.infoText = tooling_texts::nvmInfoText;
    co_return status;
}

// Stricter than the presence test in inspectWindowsNvm(): an installed pinned version is not
// enough, since the active version or the node that answers must match it too.
QCoro::Task<bool> NvmWindows::hasPinnedNvmNodejs()
{
    if (!co_await windowsNvmIsInstalled())
        co_return false;
    const QStringList versionArguments = argumentList(QStringLiteral("--version"));
    const std::optional<QString> nodeOutput = co_await runWindowsNodeCommand(versionArguments);
    const std::optional<QString> active = co_await loadNvmActiveVersion();
    // node's output stands in only when no active version was found; an active version that does
    // not match is not overruled here.
    if (nodeVersionMatchesPinned(active ? active : nodeOutput))
        co_return true;
    if (!co_await windowsNvmPinnedVersionDirectoryExists())
        co_return false;
    // Here node's own answer can still decide against nvm's. With 22.14.0 pinned, an active
    // "20.11.0", an existing v22.14.0 folder and a node that prints "v22.14.0" give true.
    co_return nodeVersionMatchesPinned(nodeOutput);
}

} // namespace tooling
