/*
 * Finds the command-line clients of a set of editors, reads from their extension listings whether
 * one particular extension is there, and installs or removes it. A client is either a file on disk
 * or a marker value that sends the command to a Docker container. Inspection goes from editor id
 * to client to listing; installing adds a manifest read, one VSIX for all editors that need it,
 * and a tool run per editor. Methods that take a probes object share lookups and listings through
 * it, and a null one makes each call ask again. After an install through shared probes the stored
 * listings are forgotten, so later steps read the new state.
 */
#include "tooling/extensions/application_corvane_extension_service.h"

#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/settings/corvane_homepage.h"
#include "platform/app_error.h"
#include "platform/environment.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "tooling/common/tool_descriptors.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/extensions/extension_names.h"
#include "tooling/extensions/extension_texts.h"
#include "tooling/resolve/shared_answer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>

namespace tooling {

// Answers shared by the calls of one inspection. It is handed round as a shared pointer, and the
// lambdas and coroutines that use it hold copies of that pointer, so it outlives whichever of them
// finishes last.
struct EditorProbeAnswers
{
    explicit EditorProbeAnswers(CodeServerDockerService sharingDocker)
        : docker(std::move(sharingDocker))
    {
    }

    // Takes the place of m_docker in resolveEditorCliAfresh and runEditorCommand whenever probes
    // are passed.
    CodeServerDockerService docker;
    // By editor id.
    SharedAnswers<std::optional<QString>> clis;
    // By tool, arguments and whether the shared extensions folder was asked for.
    SharedAnswers<std::optional<EditorCommandResult>> listings;
};

namespace {

// The three log texts are prefixes: the caller appends the command, client or editor, then a colon
// and the error text.
const QString kLookupFailedLog =
    QStringLiteral("[ApplicationCorvaneExtension] command lookup failed; the command counts as not found: ");
const QString kListingFailedLog =
    QStringLiteral("[ApplicationCorvaneExtension] extension listing failed; taken as no listing: ");
const QString kCliNotResolvedLog =
    QStringLiteral("[ApplicationCorvaneExtension] editor command-line client not resolved; the editor is skipped: ");

// The editor id, compared with whole ids. A resolved client is a different value, so test that one
// with isCodeServerCli.
const QString kCodeServer = QStringLiteral("code-server");

// Accepts a path only if it is absolute and names an existing file. "code.cmd" is refused even
// when the working folder holds such a file, because the result would change with that folder.
bool isTrustedFile(const QString &path)
{
    return !path.isEmpty() && isFullyQualifiedPath(path) && QFileInfo(path).isFile();
}

// Decodes tool output and throws on malformed bytes instead of putting replacement characters into
// versions or messages. Stateless matters here: a multi-byte character cut off at the end counts
// as an error and is not kept back for a next call.
QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError has an answer only after
    // this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw platform::AppError(extension_texts::editorOutputNotUtf8);
    return text;
}

// Picks the text that explains a failed command: standard error, or standard output when the
// former is blank. It can still be empty, which lineWithDetail allows for.
QString detailOf(const EditorCommandResult &result)
{
    const QString error = result.standardError.trimmed();
    return error.isEmpty() ? result.standardOutput.trimmed() : error;
}

// Joins without a separator, so the text must bring its own leading space or colon. A detail of
// "exit 1" is added as " (exit 1)", and an empty one adds no brackets.
QString lineWithDetail(const QString &editor, const QString &text, const QString &detail)
{
    return detail.isEmpty() ? editor + text : editor + text + QStringLiteral(" (") + detail + QLatin1Char(')');
}

bool listsExtensionId(const QString &output)
{
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.trimmed().toLower() == extension_names::applicationCorvaneExtensionId)
            return true;
    }
    return false;
}

// Splits at dots into numbers: "1.10.2" gives 1, 10, 2. A part that is not a plain number or
// overflows an int counts as 0, so "1.x" gives 1, 0, and an empty string gives a single 0.
QList<int> semverParts(const QString &version)
{
    QList<int> parts;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok, 10);
        parts << (ok ? value : 0);
    }
    return parts;
}

} // namespace

// The order is kept by the loops below, so it also sets the order of statuses, progress lines and
// tool runs.
QStringList ApplicationCorvaneExtensionServiceOptions::defaultEditors()
{
    return {QStringLiteral("code"), QStringLiteral("cursor"), QStringLiteral("antigravity"), kCodeServer};
}

ApplicationCorvaneExtensionService::ApplicationCorvaneExtensionService(
    ApplicationCorvaneExtensionServiceOptions options)
    : m_options(std::move(options))
{
    // The runner has to be filled in before the Docker service is built further down, since that
    // service receives a copy of this option.
    if (!m_options.processRunner)
        m_options.processRunner = platform::defaultProcessRunner();
    if (m_options.manifestUrl.isEmpty())
        m_options.manifestUrl = core::corvaneVscodePluginVersionManifestUri();
    m_docker = m_options.docker;
    // A Docker service passed in is used as it is, and the runner and lookup timeout of this
    // object are then not applied to it.
    if (!m_docker) {
        CodeServerDockerServiceOptions docker;
        docker.processRunner = m_options.processRunner;
        docker.lookupTimeout = m_options.lookupTimeout;
        m_docker = std::make_shared<const CodeServerDockerService>(docker);
    }
}

// Each call gives a new, empty set of answers. Pass the same one to several methods to let them
// share lookups, and take a new one when the editors may have changed in between.
ApplicationCorvaneExtensionService::SharedProbes ApplicationCorvaneExtensionService::newInspectionProbes() const
{
    return std::make_shared<EditorProbeAnswers>(m_docker->sharingProbes());
}

// Asks the callback each time and keeps no pointer, so the controller may appear or go away
// between calls. Callers must handle null, which they treat as having no shared folder and no
// containers to stop.
CodeServerControllerPort *ApplicationCorvaneExtensionService::controller() const
{
    return m_options.codeServerController ? m_options.codeServerController() : nullptr;
}

// The id itself comes first and its aliases follow, and resolveEditorCliAfresh stops at the first
// name that resolves. A tool that is not marked as an editor gets no aliases.
QStringList ApplicationCorvaneExtensionService::editorLookupNames(const QString &editor)
{
    QStringList names{editor};
    if (const ToolDescriptor row = toolDescriptor(editor); row.editor)
        names += row.alsoResolvedAs;
    return names;
}

// Builds the well-known install places for a name, in the order of its descriptor row. A name
// without an editor row gives an empty list, which leaves the search path as the only source.
QStringList ApplicationCorvaneExtensionService::editorCliCandidates(const QString &name)
{
    const std::optional<ToolDescriptor> row = editorDescriptor(name);
    if (!row)
        return {};
    WindowsToolRoots roots = WindowsToolRoots::fromEnvironment();
    // Not guessed under the profile: without LOCALAPPDATA the per-user places are relative, so
    // never trusted, and the search path decides.
    roots.localAppData = platform::envValue(QStringLiteral("LOCALAPPDATA")).value_or(QString());
    return expandPathTemplates(row->candidatesAfterPackageCache, roots, &joinAll);
}

// Rates a path, where lower is better. The editor's own rules decide first, with its client rules
// replacing the general ones if present; the file extension counts only when no rule matches.
int ApplicationCorvaneExtensionService::windowsExecutableScore(const QString &name, const QString &path)
{
    // Rules and endings are compared with lower-case text and backslashes, so "C:/Tools/Code.EXE"
    // is rated as "c:\tools\code.exe".
    QString normalized = path.toLower();
    normalized.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (const std::optional<ToolDescriptor> row = editorDescriptor(name)) {
        const QList<ScoreRule> &rules = row->editor->cliScoreRules ? *row->editor->cliScoreRules : row->scoreRules;
        if (const std::optional<int> score = ruleScore(rules, normalized))
            return *score;
    }
    if (normalized.endsWith(QLatin1String(".exe")))
        return 10;
    if (normalized.endsWith(QLatin1String(".cmd")) || normalized.endsWith(QLatin1String(".bat")))
        return 11;
    // Last choice, yet still eligible: a file without a known ending is taken if it is the only
    // answer.
    return 100;
}

// With no rule matching, "bin\code" rates 100 and "bin\code.cmd" 11, so the second is taken even
// though it was listed later. An empty list gives no value.
std::optional<QString> ApplicationCorvaneExtensionService::pickPreferredExecutablePath(const QString &name,
                                                                                       const QStringList &paths)
{
    std::optional<QString> best;
    int bestScore = 0;
    for (const QString &path : paths) {
        const int score = windowsExecutableScore(name, path);
        // The strict comparison keeps the earlier path on a tie, which preserves the search path's
        // own order.
        if (!best || score < bestScore) {
            best = path;
            bestScore = score;
        }
    }
    return best;
}

// Turns "A\r\nB\r\n" into A and B. Blank lines are dropped, so they cannot reach the rating as
// empty paths.
QStringList ApplicationCorvaneExtensionService::parseLookupOutput(const QString &output)
{
    QString normalized = output;
    normalized.remove(QLatin1Char('\r'));
    normalized = normalized.trimmed();
    QStringList paths;
    if (normalized.isEmpty())
        return paths;
    for (QString line : normalized.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty())
            paths << line;
    }
    return paths;
}

// Recognises both forms of this client: the marker that stands for the Docker container and a real
// path or bare name. The slash in the ending keeps "/opt/my-code-server" from matching.
bool ApplicationCorvaneExtensionService::isCodeServerCli(const QString &cli)
{
    if (cli == extension_names::codeServerEditorCli)
        return true;
    QString normalized = cli.toLower();
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normalized.endsWith(QLatin1String("/code-server")) || normalized == kCodeServer;
}

// Returns -1, 0 or 1. Parts are compared as numbers, so 1.10.0 is above 1.9.9, where a text
// comparison would say the opposite.
int ApplicationCorvaneExtensionService::compareSemver(const QString &a, const QString &b)
{
    const QList<int> left = semverParts(a);
    const QList<int> right = semverParts(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        // A missing part counts as 0, which makes "1.4" and "1.4.0" equal.
        const int l = i < left.size() ? left.at(i) : 0;
        const int r = i < right.size() ? right.at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

// Returns what follows the @ on the first line that starts with the extension id. The @ belongs to
// the prefix so that a longer id with the same beginning does not match. A line that ends at the @
// gives an empty string, not a missing value, and callers check for that separately.
std::optional<QString> ApplicationCorvaneExtensionService::parseInstalledVersion(const QString &listOutput)
{
    const QString prefix = extension_names::applicationCorvaneExtensionId + QLatin1Char('@');
    for (const QString &line : listOutput.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // The comparison is done in lower case, but the version is cut from the line as the tool
        // wrote it.
        if (trimmed.toLower().startsWith(prefix))
            return trimmed.mid(prefix.size());
    }
    return std::nullopt;
}

// Packs all statuses into one metadata value, such as
// "code=installed|C:\Apps\code.cmd;cursor=unavailable". No statuses gives an empty map, so the key
// is absent rather than blank.
QMap<QString, QString>
ApplicationCorvaneExtensionService::extensionEditorMetadata(const QList<EditorExtensionStatus> &statuses)
{
    QMap<QString, QString> metadata;
    if (statuses.isEmpty())
        return metadata;
    QStringList entries;
    for (const EditorExtensionStatus &status : statuses) {
        QString entry = status.editor + QLatin1Char('=');
        // Availability is tested first because installed is false as well when no client was
        // found; "missing" is meant for a client that answered.
        if (!status.cliAvailable)
            entry += QStringLiteral("unavailable");
        else
            entry += status.installed ? QStringLiteral("installed") : QStringLiteral("missing");
        const QString cli = status.cliPath.value_or(QString()).trimmed();
        if (!cli.isEmpty())
            entry += QLatin1Char('|') + cli;
        entries << entry;
    }
    metadata.insert(extension_names::metadataEditors, entries.join(QLatin1Char(';')));
    return metadata;
}

// Every co_await below awaits a named task: g++ 12 destroys temporaries inside a co_await
// expression (braced lists, lambdas, optional conversions) twice.

QCoro::Task<std::optional<QString>> ApplicationCorvaneExtensionService::resolveCommandPath(QString name) const
{
    // Asks the system's where command, which prints one match per line, and picks the best rated.
    // A failed run, an unusable answer and an exception all come out as no value; only the
    // exception is logged.
    try {
        platform::ProcessRequest request;
        request.program = QStringLiteral("where");
        request.arguments << name;
        request.timeout = m_options.lookupTimeout;
        QCoro::Task<platform::ProcessResult> lookup = m_options.processRunner->run(std::move(request));
        const platform::ProcessResult result = co_await std::move(lookup);
        if (!result.succeeded())
            co_return std::nullopt;
        const std::optional<QString> picked =
            pickPreferredExecutablePath(name, parseLookupOutput(platform::decodeUtf8(result.standardOutput)));
        // A relative answer would name whatever file the working folder holds.
        if (picked && isTrustedFile(*picked))
            co_return picked;
    } catch (...) {
        core::BvLogger::info(kLookupFailedLog + name + QStringLiteral(": ") +
                             platform::errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Looks at the known install places before it starts a process, so an editor in its usual folder
// is found even when it is not on the search path. Parameters are taken by value, as in the other
// coroutines, because a reference could be dead after a suspension.
QCoro::Task<std::optional<QString>> ApplicationCorvaneExtensionService::resolveEditorCliByName(QString name) const
{
    for (const QString &candidate : editorCliCandidates(name)) {
        // An unset LOCALAPPDATA gives a relative candidate, which is never trusted.
        if (isTrustedFile(candidate))
            co_return candidate;
    }
    QCoro::Task<std::optional<QString>> lookup = resolveCommandPath(name);
    std::optional<QString> found = co_await std::move(lookup);
    co_return found;
}

// Entry point for client lookup. With probes, the calls for one editor id go through one shared
// answer; without them, each call does the lookup itself.
QCoro::Task<std::optional<QString>> ApplicationCorvaneExtensionService::resolveEditorCli(QString editor,
                                                                                         SharedProbes probes) const
{
    if (!probes) {
        QCoro::Task<std::optional<QString>> lookup = resolveEditorCliAfresh(editor, probes);
        std::optional<QString> cli = co_await std::move(lookup);
        co_return cli;
    }
    const SharedAnswer<std::optional<QString>> answer = probes->clis[editor];
    QCoro::Task<std::optional<QString>> lookup =
        answer.get([this, editor, probes] { return resolveEditorCliAfresh(editor, probes); });
    std::optional<QString> cli = co_await std::move(lookup);
    co_return cli;
}

// Does the real lookup. It can throw if the Docker probe does, and callers turn that into "not
// found" where they need to go on with other editors.
QCoro::Task<std::optional<QString>>
ApplicationCorvaneExtensionService::resolveEditorCliAfresh(QString editor, SharedProbes probes) const
{
    if (editor == kCodeServer) {
        // The reference stays valid across the co_await: it points into probes, which this
        // coroutine holds, or into the service owned by this object.
        const CodeServerDockerService &docker = probes ? probes->docker : *m_docker;
        QCoro::Task<bool> probe = docker.isCodeServerAvailable();
        const bool available = co_await std::move(probe);
        // There is no file to return here. The marker is an agreed value that runEditorCommand
        // recognises and sends to the container.
        if (available)
            co_return extension_names::codeServerEditorCli;
        co_return std::nullopt;
    }
    for (const QString &name : editorLookupNames(editor)) {
        QCoro::Task<std::optional<QString>> lookup = resolveEditorCliByName(name);
        std::optional<QString> cli = co_await std::move(lookup);
        if (cli)
            co_return cli;
    }
    co_return std::nullopt;
}

// Puts the shared folder in front of the arguments: "--list-extensions" becomes
// "--extensions-dir", the folder, "--list-extensions". The arguments come back unchanged when
// sharing is not asked for, the client is another editor's, there is no controller, or the
// controller's answer is blank.
QCoro::Task<QStringList> ApplicationCorvaneExtensionService::withCodeServerExtensionsDirectory(QString cli,
                                                                                               QStringList arguments,
                                                                                               bool useShared) const
{
    if (!useShared || !isCodeServerCli(cli))
        co_return arguments;
    CodeServerControllerPort *port = controller();
    if (!port)
        co_return arguments;
    QCoro::Task<QString> shared = port->sharedExtensionsDirectoryPath();
    const QString answered = co_await std::move(shared);
    const QString folder = answered.trimmed();
    if (folder.isEmpty())
        co_return arguments;
    // Creates missing parents too, and does nothing if the folder is already there. It comes
    // before the command that is told to use the folder.
    QDir().mkpath(folder);
    QStringList withFolder;
    withFolder << QStringLiteral("--extensions-dir") << folder;
    withFolder += arguments;
    co_return withFolder;
}

// Runs one editor command, in the container or as a local process. A non-zero exit code is a
// normal result that the caller must check. Exceptions are kept for commands that gave no usable
// result: a timeout, a process that did not finish, or output that is not UTF-8.
QCoro::Task<EditorCommandResult>
ApplicationCorvaneExtensionService::runEditorCommand(QString cli, QStringList arguments,
                                                     std::optional<std::chrono::milliseconds> timeout,
                                                     bool useSharedExtensionsDirectory, SharedProbes probes) const
{
    const std::chrono::milliseconds limit = timeout.value_or(m_options.editorCommandTimeout);
    QCoro::Task<QStringList> withFolder =
        withCodeServerExtensionsDirectory(cli, arguments, useSharedExtensionsDirectory);
    const QStringList effective = co_await std::move(withFolder);
    // Only the marker goes to Docker. A real code-server path also gets the shared folder above,
    // but then runs as an ordinary program.
    if (cli == extension_names::codeServerEditorCli) {
        const CodeServerDockerService &docker = probes ? probes->docker : *m_docker;
        QCoro::Task<DockerCommandResult> run = docker.runEphemeral(effective, limit);
        DockerCommandResult result = co_await std::move(run);
        co_return result;
    }

    // The tool and its arguments go to the process layer as a list: no shell reads them.
    platform::ProcessRequest request;
    request.program = cli;
    request.arguments = effective;
    request.timeout = limit;
    QCoro::Task<platform::ProcessResult> run = m_options.processRunner->run(std::move(request));
    const platform::ProcessResult result = co_await std::move(run);
    // Tested before the general failure so that a timeout keeps its own exception type and
    // message.
    if (result.outcome == platform::ProcessOutcome::timedOut) {
        // Cut to whole seconds for the message: a limit of 90000 ms reads as 90s, and 1500 ms as
        // 1s.
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        throw EditorCommandTimeoutError(extension_texts::editorCommandTimeoutPrefix + QString::number(seconds) +
                                        QStringLiteral("s") + extension_texts::editorCommandTimeoutSuffix);
    }
    if (!result.finished())
        throw platform::AppError(result.errorText);
    EditorCommandResult command;
    command.exitCode = result.exitCode;
    command.standardOutput = strictUtf8(result.standardOutput);
    command.standardError = strictUtf8(result.standardError);
    co_return command;
}

// Turns an exception into an empty value, so everyone waiting on a shared listing sees "no
// listing" and not an error. A tool that ran and failed still gives a result with its exit code,
// and isExtensionInstalled relies on that difference.
QCoro::Task<std::optional<EditorCommandResult>>
ApplicationCorvaneExtensionService::listExtensionsAfresh(QString cli, QStringList arguments, bool useShared,
                                                         SharedProbes probes) const
{
    try {
        const std::optional<std::chrono::milliseconds> limit = m_options.editorCommandTimeout;
        QCoro::Task<EditorCommandResult> run = runEditorCommand(cli, arguments, limit, useShared, probes);
        EditorCommandResult result = co_await std::move(run);
        co_return result;
    } catch (...) {
        core::BvLogger::info(kListingFailedLog + cli + QStringLiteral(": ") +
                             platform::errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Runs a listing, or joins one already asked for under the same key. Without probes it goes
// straight to a new run, which adds the folder itself.
QCoro::Task<std::optional<EditorCommandResult>>
ApplicationCorvaneExtensionService::listExtensions(QString cli, QStringList arguments, bool useShared,
                                                   SharedProbes probes) const
{
    if (!probes) {
        QCoro::Task<std::optional<EditorCommandResult>> run = listExtensionsAfresh(cli, arguments, useShared, probes);
        std::optional<EditorCommandResult> listing = co_await std::move(run);
        co_return listing;
    }
    // Keyed by the command as it runs: without a shared folder to add, the listing "with the
    // shared folder" and the one without it are the same command and give the same answer.
    QCoro::Task<QStringList> withFolder = withCodeServerExtensionsDirectory(cli, arguments, useShared);
    const QStringList effective = co_await std::move(withFolder);
    // Line breaks separate the parts, as in "code\n--list-extensions\n--show-versions". The folder
    // is part of the key, so listings of the shared and the own folder are kept apart.
    const QString key = cli + QLatin1Char('\n') + effective.join(QLatin1Char('\n'));
    const SharedAnswer<std::optional<EditorCommandResult>> answer = probes->listings[key];
    // The arguments already hold the folder, so sharing is switched off here; passing true would
    // add "--extensions-dir" a second time.
    QCoro::Task<std::optional<EditorCommandResult>> run =
        answer.get([this, cli, effective, probes] { return listExtensionsAfresh(cli, effective, false, probes); });
    std::optional<EditorCommandResult> listing = co_await std::move(run);
    co_return listing;
}

// Reads the version from one folder. No value can mean that the listing did not run, that the tool
// returned an error, or that the extension is not listed; the caller cannot tell these apart.
QCoro::Task<std::optional<QString>>
ApplicationCorvaneExtensionService::readInstalledExtensionVersion(QString cli, bool useShared,
                                                                  SharedProbes probes) const
{
    QStringList arguments;
    arguments << QStringLiteral("--list-extensions") << QStringLiteral("--show-versions");
    QCoro::Task<std::optional<EditorCommandResult>> run = listExtensions(cli, arguments, useShared, probes);
    const std::optional<EditorCommandResult> result = co_await std::move(run);
    if (!result || result->exitCode != 0)
        co_return std::nullopt;
    std::optional<QString> version = parseInstalledVersion(result->standardOutput);
    co_return version;
}

// The shared folder wins if it holds the extension, whatever version the client's own folder has.
QCoro::Task<std::optional<QString>>
ApplicationCorvaneExtensionService::installedExtensionVersion(QString cli, SharedProbes probes) const
{
    QCoro::Task<std::optional<QString>> sharedRead = readInstalledExtensionVersion(cli, true, probes);
    std::optional<QString> shared = co_await std::move(sharedRead);
    if (shared)
        co_return shared;
    // For other editors the sharing flag changes nothing, so a second read would only repeat the
    // same command.
    if (!isCodeServerCli(cli))
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> ownRead = readInstalledExtensionVersion(cli, false, probes);
    std::optional<QString> own = co_await std::move(ownRead);
    co_return own;
}

// Tries the listing with versions first and falls back to the plain one, which can still answer
// when the tool rejects "--show-versions" or prints no version.
QCoro::Task<bool> ApplicationCorvaneExtensionService::isExtensionInstalled(QString cli, SharedProbes probes) const
{
    QCoro::Task<std::optional<QString>> versionRead = installedExtensionVersion(cli, probes);
    const std::optional<QString> version = co_await std::move(versionRead);
    if (version)
        co_return true;
    QStringList arguments;
    arguments << QStringLiteral("--list-extensions");
    QCoro::Task<std::optional<EditorCommandResult>> sharedRun = listExtensions(cli, arguments, true, probes);
    const std::optional<EditorCommandResult> shared = co_await std::move(sharedRun);
    // A listing that could not run at all means "not installed", like every other failure here.
    if (!shared)
        co_return false;
    // A listing that succeeded is final, even when it is empty. The client's own folder is read
    // below only after the shared listing returned an error code.
    if (shared->exitCode == 0)
        co_return listsExtensionId(shared->standardOutput);
    if (!isCodeServerCli(cli))
        co_return false;
    QCoro::Task<std::optional<EditorCommandResult>> ownRun = listExtensions(cli, arguments, false, probes);
    const std::optional<EditorCommandResult> own = co_await std::move(ownRun);
    co_return own && own->exitCode == 0 && listsExtensionId(own->standardOutput);
}

// Reports three states: no client, client without the extension, client with it. Exceptions become
// the first state, with the editor's name kept, so one broken editor does not end the inspection
// of the rest.
QCoro::Task<EditorExtensionStatus>
ApplicationCorvaneExtensionService::inspectEditorExtensionStatus(QString editor, SharedProbes probes) const
{
    EditorExtensionStatus status;
    status.editor = editor;
    try {
        QCoro::Task<std::optional<QString>> lookup = resolveEditorCli(editor, probes);
        const std::optional<QString> cli = co_await std::move(lookup);
        if (cli) {
            QCoro::Task<bool> check = isExtensionInstalled(*cli, probes);
            // The status is filled in only after the check has ended, so a client is not shown as
            // available before its listing has been dealt with.
            const bool installed = co_await std::move(check);
            status.cliAvailable = true;
            status.installed = installed;
            status.cliPath = cli;
        }
    } catch (...) {
        status.cliAvailable = false;
        status.installed = false;
        status.cliPath.reset();
    }
    co_return status;
}

QCoro::Task<QList<EditorExtensionStatus>>
ApplicationCorvaneExtensionService::inspectEditorExtensionStatuses(SharedProbes shared) const
{
    // Tasks start when created: every editor's CLI is probed at the same time, and the
    // statuses are collected in the editors' order.
    std::vector<QCoro::Task<EditorExtensionStatus>> probes;
    for (const QString &editor : m_options.editors)
        probes.push_back(inspectEditorExtensionStatus(editor, shared));
    QList<EditorExtensionStatus> statuses;
    // The tasks stay in the vector and are awaited in place. Since each one catches its own
    // exceptions, this loop gets through to the last editor.
    for (auto &probe : probes) {
        EditorExtensionStatus status = co_await probe;
        statuses << status;
    }
    co_return statuses;
}

// The version counterpart of inspectEditorExtensionStatus. Any exception becomes no value, because
// the caller has already started the reads of the other editors by the time it awaits this one.
QCoro::Task<std::optional<QString>>
ApplicationCorvaneExtensionService::installedExtensionVersionOf(QString editor, SharedProbes probes) const
{
    try {
        QCoro::Task<std::optional<QString>> lookup = resolveEditorCli(editor, probes);
        const std::optional<QString> cli = co_await std::move(lookup);
        if (!cli)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> versionRead = installedExtensionVersion(*cli, probes);
        const std::optional<QString> version = co_await std::move(versionRead);
        co_return version;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Starts all reads first, then takes the largest: 1.9.0, none and 1.10.0 give 1.10.0. Without any
// readable version the result is empty.
QCoro::Task<std::optional<QString>>
ApplicationCorvaneExtensionService::getHighestInstalledExtensionVersion(SharedProbes probes) const
{
    std::vector<QCoro::Task<std::optional<QString>>> reads;
    for (const QString &editor : m_options.editors)
        reads.push_back(installedExtensionVersionOf(editor, probes));
    std::optional<QString> highest;
    for (auto &read : reads) {
        const std::optional<QString> version = co_await read;
        // Empty versions are passed over because the comparison would read them as 0. Equal
        // versions keep the one found first.
        if (version && !version->isEmpty() && (!highest || compareSemver(*version, *highest) > 0))
            highest = version;
    }
    co_return highest;
}

// Installs the extension into the shared folder when only code-server's own folder has it. With
// own 1.3.0 and no shared copy it installs; with any shared copy, or with none in either place, it
// does nothing. The version installed is that of the VSIX found, not necessarily the old one.
QCoro::Task<void>
ApplicationCorvaneExtensionService::migrateLegacyCodeServerExtensionIfNeeded(SharedProbes probes) const
{
    QCoro::Task<std::optional<QString>> lookup = resolveEditorCli(kCodeServer, probes);
    const std::optional<QString> cli = co_await std::move(lookup);
    if (!cli)
        co_return;
    QCoro::Task<std::optional<QString>> sharedRead = readInstalledExtensionVersion(*cli, true, probes);
    const std::optional<QString> shared = co_await std::move(sharedRead);
    if (shared)
        co_return;
    QCoro::Task<std::optional<QString>> ownRead = readInstalledExtensionVersion(*cli, false, probes);
    const std::optional<QString> own = co_await std::move(ownRead);
    if (!own)
        co_return;
    QStringList editors;
    editors << kCodeServer;
    // No progress is reported and the result lines are dropped. The probes go along so that the
    // stored listings, which still lack the shared copy, are forgotten afterwards.
    QCoro::Task<QStringList> install = installInEditors(editors, true, ProgressCallback(), probes);
    co_await std::move(install);
}

// Reads the manifest as far as it is usable. A transport error, a status other than 200, a body
// that is not a JSON object or a field of the wrong type gives no value, and installInEditors then
// goes on with the default address and no known latest version.
QCoro::Task<std::optional<ApplicationCorvaneExtensionService::RemoteInstallInfo>>
ApplicationCorvaneExtensionService::fetchRemoteInstallInfo() const
{
    core::BackendHttpClient client(m_options.manifestTimeout);
    core::HttpAnswer answer;
    try {
        QCoro::Task<core::HttpAnswer> request =
            client.send(QByteArrayLiteral("GET"), m_options.manifestUrl, core::HttpHeaders(), QByteArray(),
                        core::BackendHttpClient::Redirects::noLessSafe);
        answer = co_await std::move(request);
    } catch (...) {
        co_return std::nullopt;
    }
    if (answer.status != 200)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (!document.isObject())
        co_return std::nullopt;
    const QJsonObject object = document.object();
    RemoteInstallInfo info;
    // Returns whether the field is acceptable, not whether it is there. A missing or null field
    // passes and stays unset; a value such as "version": 2 is refused and takes the whole manifest
    // with it.
    auto text = [&object](const char *key, std::optional<QString> &into) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isString())
            return false;
        into = value.toString().trimmed();
        return true;
    };
    if (!text("version", info.version) || !text("download_url", info.downloadUrl) || !text("sha256", info.sha256))
        co_return std::nullopt;
    co_return info;
}

bool ApplicationCorvaneExtensionService::isAllowedDownloadUrl(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Parses a literal address and does no name lookup, so another host name gives a null address
    // and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Fetches the package into a new temporary folder. Expected failures come back as a Vsix with an
// error text, so the caller can put that text on each editor's line. On success the folder passes
// to the caller, who has to delete it.
QCoro::Task<ApplicationCorvaneExtensionService::Vsix>
ApplicationCorvaneExtensionService::downloadVsix(QString url, QString sha256) const
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        co_return Vsix::failed(extension_texts::vsixNoUrl);
    // Strict mode rejects a malformed address instead of repairing it, so what is checked here is
    // what was written.
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !isAllowedDownloadUrl(parsed))
        co_return Vsix::failed(extension_texts::vsixUrlNotHttps + trimmed);

    core::BackendHttpClient client(m_options.downloadTimeout);
    core::HttpAnswer answer;
    QString transportError;
    try {
        // A redirect stays on the same origin or goes to https, so the https-only rule holds
        // for wherever the file finally comes from.
        QCoro::Task<core::HttpAnswer> request =
            client.send(QByteArrayLiteral("GET"), parsed, core::HttpHeaders(), QByteArray(),
                        core::BackendHttpClient::Redirects::sameOriginOrHttps);
        answer = co_await std::move(request);
    } catch (const std::exception &error) {
        transportError = platform::errorText(error);
    }
    if (!transportError.isEmpty())
        co_return Vsix::failed(transportError);
    if (answer.status != 200)
        co_return Vsix::failed(extension_texts::vsixDownloadFailedPrefix + QString::number(answer.status) +
                               QStringLiteral("): ") + trimmed);
    // Checked before the file exists on disk, so no editor can be handed a file that differs.
    const QString expected = sha256.trimmed().toLower();
    // toHex gives lower-case digits, so the expected value is brought to the same form: " AB12 "
    // is compared as "ab12". Without an expected value there is nothing to compare.
    if (!expected.isEmpty()) {
        const QByteArray actual = QCryptographicHash::hash(answer.body, QCryptographicHash::Sha256).toHex();
        if (QString::fromLatin1(actual) != expected)
            co_return Vsix::failed(extension_texts::vsixChecksumMismatch);
    }

    // QTemporaryDir replaces the six X with a unique ending. The prefix before them must stay,
    // because installInEditors looks for it before it removes the folder.
    QTemporaryDir folder(
        QDir(platform::tempFolder()).filePath(extension_names::vsixTempFolderPrefix + QStringLiteral("XXXXXX")));
    if (!folder.isValid())
        co_return Vsix::failed(extension_texts::vsixNotWritten);
    // The QTemporaryDir object ends with this coroutine while the editors still need the file.
    // From here on each failure path has to remove the folder itself.
    folder.setAutoRemove(false);
    const QString path = platform::joinPath(folder.path(), extension_names::vsixFileName);
    QFile file(path);
    // A short write is a failure as well, and the flush brings out errors, such as a full disk,
    // that buffered data would otherwise hide until closing.
    if (!file.open(QIODevice::WriteOnly) || file.write(answer.body) != answer.body.size() || !file.flush()) {
        // Closed first because Windows does not delete a file that is open.
        file.close();
        QDir(folder.path()).removeRecursively();
        co_return Vsix::failed(extension_texts::vsixNotWritten);
    }
    file.close();
    co_return Vsix{path, true, QString()};
}

// The first local candidate that exists wins, and the address and checksum are then not used. The
// callback is called without a test, so it must not be empty; installInEditors passes a wrapper
// that copes with an absent one.
QCoro::Task<ApplicationCorvaneExtensionService::Vsix>
ApplicationCorvaneExtensionService::resolveVsixFile(QString url, QString sha256, ProgressCallback report) const
{
    for (const QString &candidate : m_options.localVsixCandidates) {
        if (QFileInfo(candidate).isFile()) {
            report(extension_texts::usingLocalVsixPrefix + candidate + QStringLiteral(")."));
            // The false marks a file that was not downloaded, which keeps the clean-up in
            // installInEditors away from it.
            co_return Vsix{candidate, false, QString()};
        }
    }
    report(extension_texts::downloadingVsix);
    QCoro::Task<Vsix> download = downloadVsix(url, sha256);
    Vsix vsix = co_await std::move(download);
    if (vsix.obtained())
        report(extension_texts::vsixDownloaded);
    co_return vsix;
}

// Installs into one editor and answers with one line for the user. Standard exceptions and
// non-zero exit codes both end in that line, so the caller can go on with the next editor.
QCoro::Task<QString> ApplicationCorvaneExtensionService::installForEditor(InstallTarget target, QString vsixPath,
                                                                          SharedProbes probes) const
{
    // The editors' tools would read such a path as one of their options.
    if (vsixPath.startsWith(QLatin1Char('-')))
        co_return lineWithDetail(target.editor, extension_texts::editorInstallFailed,
                                 extension_texts::editorRefusedOptionLikeValue + vsixPath);
    const bool codeServer = target.editor == kCodeServer;
    QString failure;
    // The throw-away container writes into the folder the project containers have open.
    if (CodeServerControllerPort *port = codeServer ? controller() : nullptr) {
        try {
            QCoro::Task<void> stop = port->stopAllLocal();
            co_await std::move(stop);
        } catch (const std::exception &error) {
            failure = platform::errorText(error);
        }
        // If the containers could not be stopped, the tool is not started at all, since they may
        // still have the folder open.
        if (!failure.isEmpty())
            co_return lineWithDetail(target.editor, extension_texts::editorInstallFailed, failure);
    }
    QStringList arguments;
    // With "--force" the tool replaces an installed version without asking, which matters because
    // nobody is there to answer a prompt.
    arguments << QStringLiteral("--install-extension") << vsixPath << QStringLiteral("--force");
    // code-server has a limit of its own, as its command runs in a container and not as a local
    // program.
    const std::optional<std::chrono::milliseconds> limit =
        codeServer ? m_options.codeServerInstallTimeout : m_options.installTimeout;
    EditorCommandResult result;
    try {
        QCoro::Task<EditorCommandResult> run = runEditorCommand(target.cliPath, arguments, limit, true, probes);
        result = co_await std::move(run);
    } catch (const std::exception &error) {
        failure = platform::errorText(error);
    }
    if (!failure.isEmpty())
        co_return lineWithDetail(target.editor, extension_texts::editorInstallFailed, failure);
    if (result.exitCode == 0)
        co_return target.editor + extension_texts::editorInstalled;
    co_return lineWithDetail(target.editor, extension_texts::editorInstallFailed, detailOf(result));
}

// Follows the pattern of installForEditor: one line comes back for success, for an error code and
// for a standard exception. It takes no probes, so the command goes through m_docker if the client
// is the marker.
QCoro::Task<QString> ApplicationCorvaneExtensionService::uninstallForEditor(QString editor, QString cli) const
{
    QStringList arguments;
    arguments << QStringLiteral("--uninstall-extension") << extension_names::applicationCorvaneExtensionId;
    const std::optional<std::chrono::milliseconds> limit = m_options.uninstallTimeout;
    EditorCommandResult result;
    QString failure;
    try {
        QCoro::Task<EditorCommandResult> run = runEditorCommand(cli, arguments, limit, true);
        result = co_await std::move(run);
    } catch (const std::exception &error) {
        failure = platform::errorText(error);
    }
    if (!failure.isEmpty())
        co_return lineWithDetail(editor, extension_texts::editorRemoveFailed, failure);
    if (result.exitCode == 0)
        co_return editor + extension_texts::editorRemoved;
    co_return lineWithDetail(editor, extension_texts::editorRemoveFailed, detailOf(result));
}

// No list means the configured editors, while an empty list means none and gives no lines. Without
// probes each lookup and listing is made anew.
QCoro::Task<QStringList>
ApplicationCorvaneExtensionService::installInAvailableEditors(std::optional<QStringList> editorExecutables,
                                                              bool forceReinstall, ProgressCallback onProgress) const
{
    const QStringList editors = editorExecutables.value_or(m_options.editors);
    QCoro::Task<QStringList> install = installInEditors(editors, forceReinstall, onProgress, SharedProbes());
    QStringList lines = co_await std::move(install);
    co_return lines;
}

// Works in stages: find clients and versions, read the manifest, sort out who needs an install,
// obtain one VSIX, run the tools. An editor without a client is only reported through the callback
// and gets no line in the result.
QCoro::Task<QStringList> ApplicationCorvaneExtensionService::installInEditors(QStringList editors, bool forceReinstall,
                                                                              ProgressCallback onProgress,
                                                                              SharedProbes probes) const
{
    // Lets the code below report without testing for an empty callback each time.
    const ProgressCallback report = [onProgress](const QString &line) {
        if (onProgress)
            onProgress(line);
    };
    QList<InstallTarget> targets;
    for (const QString &editor : editors) {
        report(editor + extension_texts::editorSearchingCli);
        std::optional<QString> cli;
        try {
            QCoro::Task<std::optional<QString>> lookup = resolveEditorCli(editor, probes);
            cli = co_await std::move(lookup);
        } catch (...) {
            // The editor's line below says it was not found, as for an editor that is absent.
            core::BvLogger::info(kCliNotResolvedLog + editor + QStringLiteral(": ") +
                                 platform::errorText(std::current_exception()));
        }
        if (!cli) {
            report(editor + extension_texts::editorCliNotFound);
            continue;
        }
        const QString cliPath = *cli;
        // Reads the shared folder only. For code-server with a shared folder, a copy in its own
        // folder therefore does not count as installed, which is what the migration needs.
        QCoro::Task<std::optional<QString>> versionRead = readInstalledExtensionVersion(cliPath, true, probes);
        std::optional<QString> installed = co_await std::move(versionRead);
        InstallTarget target;
        target.editor = editor;
        target.cliPath = cliPath;
        target.installedVersion = std::move(installed);
        targets << target;
    }
    QStringList lines;
    // Leaves before the manifest request, so a machine without any of the editors causes no
    // network traffic here.
    if (targets.isEmpty())
        co_return lines;

    QCoro::Task<std::optional<RemoteInstallInfo>> manifest = fetchRemoteInstallInfo();
    const std::optional<RemoteInstallInfo> info = co_await std::move(manifest);
    const std::optional<QString> latest = info ? info->version : std::nullopt;
    if (latest && !latest->isEmpty())
        report(extension_texts::extensionLatestVersionPrefix + *latest + QLatin1Char('.'));
    // A manifest without an address, or with an empty one, falls back to the configured default
    // just as a missing manifest does.
    const QString url =
        info && info->downloadUrl && !info->downloadUrl->isEmpty() ? *info->downloadUrl : m_options.defaultVsixUrl;
    const QString sha256 = info ? info->sha256.value_or(QString()) : QString();

    QList<InstallTarget> needed;
    for (const InstallTarget &target : std::as_const(targets)) {
        // Unknown on either side means install. With latest 1.4.0, an installed 1.3.9 compares as
        // -1 and is updated, while 1.4.0 or 1.5.0 is left alone unless the install is forced.
        const bool needs = forceReinstall || !latest || !target.installedVersion ||
            target.installedVersion->isEmpty() || compareSemver(*target.installedVersion, *latest) < 0;
        if (needs) {
            needed << target;
            continue;
        }
        const QString line = target.editor + extension_texts::editorAlreadyCurrentPrefix + *target.installedVersion +
            QStringLiteral(").");
        // Lines for current editors are added before those of the installs, so the result need not
        // follow the order of the editors list.
        lines << line;
        report(line);
    }
    if (needed.isEmpty())
        co_return lines;

    // Obtained once and only when some editor needs it; all of them then install the same file.
    QCoro::Task<Vsix> obtain = resolveVsixFile(url, sha256, report);
    const Vsix vsix = co_await std::move(obtain);
    if (!vsix.obtained()) {
        // One missing file fails each waiting editor with the same reason, after the lines of
        // those that were already current.
        for (const InstallTarget &target : std::as_const(needed))
            lines << lineWithDetail(target.editor, extension_texts::editorInstallFailed, vsix.error);
        report(extension_texts::vsixDownloadFailedPrefix + vsix.error + QLatin1Char(')'));
        co_return lines;
    }

    // One editor at a time. A failure only changes that editor's line, and the file has to stay in
    // place until the last one is done.
    for (const InstallTarget &target : std::as_const(needed)) {
        report(target.editor + extension_texts::editorInstalling);
        QCoro::Task<QString> install = installForEditor(target, vsix.path, probes);
        const QString line = co_await std::move(install);
        lines << line;
        report(line);
    }
    // What the editors list has changed: the steps after this one must not go by the old listings.
    if (probes)
        probes->listings.forget();

    // Only the folder this call created is removed; packaged VSIX files stay.
    const QString folder = QFileInfo(vsix.path).absolutePath();
    // Both tests must hold: the file was downloaded by this call, and its folder carries the
    // temporary prefix. The removal is recursive, so the name check guards against taking a folder
    // of another origin.
    if (vsix.downloaded && QFileInfo(folder).fileName().startsWith(extension_names::vsixTempFolderPrefix))
        QDir(folder).removeRecursively();
    co_return lines;
}

// Goes through the configured editors one after another and removes the extension where it is
// found. No probes are used, so each check sees the state at that moment and not an earlier
// listing.
QCoro::Task<QStringList>
ApplicationCorvaneExtensionService::uninstallFromAvailableEditors(ProgressCallback onProgress) const
{
    const ProgressCallback report = [onProgress](const QString &line) {
        if (onProgress)
            onProgress(line);
    };
    QStringList lines;
    for (const QString &editor : m_options.editors) {
        report(editor + extension_texts::editorSearchingCli);
        std::optional<QString> cli;
        try {
            QCoro::Task<std::optional<QString>> lookup = resolveEditorCli(editor);
            cli = co_await std::move(lookup);
        } catch (...) {
            // The editor's line below says it was not found, as for an editor that is absent.
            core::BvLogger::info(kCliNotResolvedLog + editor + QStringLiteral(": ") +
                                 platform::errorText(std::current_exception()));
        }
        if (!cli) {
            report(editor + extension_texts::editorCliNotFound);
            continue;
        }
        // Checked first, so an editor without the extension gets a plain "not installed" line
        // rather than the tool's error about an unknown extension.
        QCoro::Task<bool> check = isExtensionInstalled(*cli);
        const bool installed = co_await std::move(check);
        QString line;
        if (installed) {
            report(editor + extension_texts::editorRemoving);
            QCoro::Task<QString> removal = uninstallForEditor(editor, *cli);
            line = co_await std::move(removal);
        } else {
            line = editor + extension_texts::editorNotInstalled;
        }
        // Each editor with a client adds exactly one line, whether the extension was removed,
        // could not be removed or was not there.
        lines << line;
        report(line);
    }
    co_return lines;
}

} // namespace tooling
