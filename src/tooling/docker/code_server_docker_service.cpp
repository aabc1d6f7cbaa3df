/*
 * Runs code-server in Docker by building docker command lines and judging their exit codes and
 * output. The public methods copy the options into free coroutines, so a running task does not
 * depend on the service object. An operation first resolves the client, probes the daemon where it
 * needs one, and then runs its command. Starting a container also removes one of the same name and
 * ensures the network beforehand. Answers about client, daemon and image can be shared through the
 * options; otherwise they are asked again on each call.
 */
#include "tooling/docker/code_server_docker_service.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "platform/environment.h"
#include "platform/platform_names.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/docker/docker_names.h"
#include "tooling/docker/docker_texts.h"
#include "tooling/resolve/shared_answer.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace tooling {

// One slot for each question that several checks repeat. The options hold the set by shared
// pointer, so the copies each coroutine makes lead to the same slots. Nothing here clears a slot,
// so a shared set suits one round of checks, not a long-lived service.
struct DockerProbeAnswers
{
    SharedAnswer<std::optional<QString>> client;
    SharedAnswer<bool> daemon;
    SharedAnswer<bool> image;
};

namespace {

using Options = CodeServerDockerServiceOptions;
using Arguments = QStringList;

// These are prefixes for failures that are logged and then passed over. Each ends in a colon and a
// space because a container's name or the error text is appended.
const QString kClientLookupFailedLog =
    QStringLiteral("[CodeServerDocker] Docker client lookup failed; taken as no client: ");
const QString kRemoveByIdFailedLog =
    QStringLiteral("[CodeServerDocker] container not removed by id; the start's retry reports a lasting conflict: ");
const QString kNetworkCreateFailedLog =
    QStringLiteral("[CodeServerDocker] network not created; the container's start reports it if it is missing: ");
const QString kListingFailedLog =
    QStringLiteral("[CodeServerDocker] managed containers not listed; nothing is cleaned up: ");
const QString kCleanupSkippedLog =
    QStringLiteral("[CodeServerDocker] container not cleaned up; the others still are: ");

// Docker writes its messages in the console's code page; the system decoder is that code page
// on Windows and the locale's encoding elsewhere.
QString decodeSystem(const QByteArray &bytes)
{
    // A new decoder for each call carries no half-read character over from earlier bytes. Bytes
    // that do not fit the encoding become replacement characters and raise no error.
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

// The outcome is not carried over, so a caller that must tell a timeout or a failed start from an
// ordinary exit has to look at the process result first.
DockerCommandResult toCommandResult(const platform::ProcessResult &result)
{
    DockerCommandResult command;
    command.exitCode = result.exitCode;
    command.standardOutput = decodeSystem(result.standardOutput);
    command.standardError = decodeSystem(result.standardError);
    return command;
}

// Trimmed standard error, else trimmed standard output.
QString commandDetail(const DockerCommandResult &result)
{
    const QString error = result.standardError.trimmed();
    return error.isEmpty() ? result.standardOutput.trimmed() : error;
}

// Positional values Docker would parse as an option if they began with "-".
bool looksLikeOption(const QString &value)
{
    return value.startsWith(QLatin1Char('-'));
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Accepts a fully qualified path to an existing file; a bare "docker.exe" or a folder fails. It
// looks at the path and the file's existence, not at what the file contains.
bool isTrustedFile(const QString &path)
{
    return !path.isEmpty() && isFullyQualifiedPath(path) && QFileInfo(path).isFile();
}

std::shared_ptr<platform::ProcessRunner> runnerOf(const Options &options)
{
    return options.processRunner ? options.processRunner : platform::defaultProcessRunner();
}

// Parameters are taken by value because a coroutine's references could dangle once the caller has
// moved on. This function does not interpret the outcome; that is left to runDocker, ephemeral and
// the probes.
QCoro::Task<platform::ProcessResult> runRaw(Options options, QString program, Arguments arguments,
                                            std::chrono::milliseconds timeout)
{
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = timeout;
    // The shared pointer from runnerOf lives until the end of this co_await expression, which
    // keeps the runner alive during the run.
    co_return co_await runnerOf(options)->run(std::move(request));
}

// Looks in the known install folders first and asks the system's search path only if none of them
// has the client. Trouble on the way is logged and ends as no client, so callers have a single
// case to handle.
QCoro::Task<std::optional<QString>> resolveClientAfresh(Options options)
{
    try {
        for (const QString &candidate : CodeServerDockerService::dockerCliCandidates()) {
            if (isTrustedFile(candidate))
                co_return candidate;
        }
        Arguments lookup;
        lookup << QStringLiteral("docker");
        const platform::ProcessResult where =
            co_await runRaw(options, QStringLiteral("where"), lookup, options.lookupTimeout);
        if (!where.succeeded())
            co_return std::nullopt;
        // The lookup may print several matches, one per line. Line ends are unified and the first
        // is taken: "C:\a\docker.exe\r\nD:\b\docker.exe\r\n" gives "C:\a\docker.exe". If that one
        // is refused, the later ones are not tried.
        QString output = decodeSystem(where.standardOutput);
        output.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        output.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QString first = output.section(QLatin1Char('\n'), 0, 0).trimmed();
        // A path that depends on the working folder is never run.
        if (isTrustedFile(first))
            co_return first;
    } catch (...) {
        core::BvLogger::info(kClientLookupFailedLog + platform::errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// The answer the shared probes hold (asked through `compute` once for all), or a fresh one when
// the options share none.
template <typename T>
QCoro::Task<T> sharedOrAfresh(Options options, SharedAnswer<T> DockerProbeAnswers::*member,
                              std::function<QCoro::Task<T>()> compute)
{
    // Without a shared set the question is asked anew, so a Docker that was started or stopped in
    // between is noticed.
    if (!options.sharedProbes) {
        QCoro::Task<T> fresh = compute();
        T value = co_await fresh;
        co_return value;
    }
    // The member pointer picks the slot. compute is a parameter and therefore lives in this frame,
    // so it remains valid while the answer is awaited.
    const SharedAnswer<T> answer = (*options.sharedProbes).*member;
    QCoro::Task<T> shared = answer.get(compute);
    T value = co_await shared;
    co_return value;
}

// This is not a coroutine: it passes on the task it gets. The lambda copies the options, because
// it is called from the other coroutine's frame, when this function may already have returned.
QCoro::Task<std::optional<QString>> resolveClient(Options options)
{
    return sharedOrAfresh<std::optional<QString>>(options, &DockerProbeAnswers::client,
                                                  [options] { return resolveClientAfresh(options); });
}

// Runs the client to its end without a limit unless one is given; failures to start raise.
QCoro::Task<DockerCommandResult> runDocker(Options options, QString client, Arguments arguments,
                                           std::chrono::milliseconds timeout = std::chrono::milliseconds(0))
{
    const platform::ProcessResult result = co_await runRaw(options, client, arguments, timeout);
    // A client that cannot be started has no exit code to report, so this raises an error, while
    // every other ending comes back as a result.
    if (result.outcome == platform::ProcessOutcome::failedToStart)
        throw platform::AppError(result.errorText);
    if (!result.finished()) {
        DockerCommandResult failed = toCommandResult(result);
        // A run that was cut short may still carry exit code 0. Callers test the exit code alone,
        // so 0 becomes -1 here, while a code such as 137 is kept.
        if (failed.exitCode == 0)
            failed.exitCode = -1;
        co_return failed;
    }
    co_return toCommandResult(result);
}

QCoro::Task<bool> daemonReachableAfresh(Options options, std::optional<QString> client)
{
    // No client means no reachable daemon, and no process is started to find out.
    if (!client)
        co_return false;
    try {
        Arguments arguments;
        // Asking for the server's version makes the client contact the daemon, which a purely
        // local command would not. The printed version is not used; only success counts.
        arguments << QStringLiteral("info") << QStringLiteral("--format") << QStringLiteral("{{.ServerVersion}}");
        // The runner ends a probe that outlives its limit, so a hung daemon leaves no clients behind.
        const platform::ProcessResult result = co_await runRaw(options, *client, arguments, options.daemonProbeTimeout);
        co_return result.succeeded();
    } catch (...) {
        co_return false;
    }
}

// The answers of the daemon and image checks go with the client they were asked through, which
// a shared set of answers also holds once.
QCoro::Task<bool> daemonReachable(Options options, std::optional<QString> client)
{
    return sharedOrAfresh<bool>(options, &DockerProbeAnswers::daemon,
                                [options, client] { return daemonReachableAfresh(options, client); });
}

// Docker's image inspect looks at local images and downloads nothing, so this check never sets off
// a pull. A client that fails to start counts as an absent image.
QCoro::Task<bool> imagePresentAfresh(Options options, std::optional<QString> client)
{
    if (!client)
        co_return false;
    try {
        Arguments arguments;
        arguments << QStringLiteral("image") << QStringLiteral("inspect") << docker_names::codeServerImage;
        const DockerCommandResult result = co_await runDocker(options, *client, arguments);
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> imagePresent(Options options, std::optional<QString> client)
{
    return sharedOrAfresh<bool>(options, &DockerProbeAnswers::image,
                                [options, client] { return imagePresentAfresh(options, client); });
}

// False means that Docker did not confirm the name. An unknown name, a refused one and a client
// that could not be run look the same to the caller.
QCoro::Task<bool> exists(Options options, QString client, QString name)
{
    if (looksLikeOption(name))
        co_return false;
    try {
        Arguments arguments;
        arguments << QStringLiteral("inspect") << name;
        const DockerCommandResult result = co_await runDocker(options, client, arguments);
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

// Removes a container by force, running or not, and treats a missing one as success. Without a
// client it returns quietly, so callers that need Docker must check for the client themselves, as
// start does.
QCoro::Task<void> removeByName(Options options, QString name)
{
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client)
        co_return;
    if (looksLikeOption(name))
        throw platform::AppError(docker_texts::dockerRefusedOptionLikeName + name);
    // With removeAttempts at 3 there are at most three rounds of inspect and rm with two pauses
    // between them, then one last inspect. With 0 the loop is skipped and only that last check is
    // made.
    for (int attempt = 1; attempt <= options.removeAttempts; ++attempt) {
        if (!co_await exists(options, *client, name))
            co_return;
        Arguments arguments;
        arguments << QStringLiteral("rm") << QStringLiteral("-f") << name;
        try {
            const DockerCommandResult result = co_await runDocker(options, *client, arguments);
            if (result.exitCode == 0)
                co_return;
        } catch (const platform::AppError &) {
            // Counted as a failed try, like a refusal.
        }
        // There is no pause after the final try, since the check below follows at once.
        if (attempt < options.removeAttempts)
            co_await QCoro::sleepFor(options.removeRetryDelay);
    }
    // The last rm may have failed because the container was already on its way out, so the
    // presence of the container decides whether this is an error, not the exit code of rm.
    if (co_await exists(options, *client, name))
        throw platform::AppError(docker_texts::dockerContainerPrefixText + quoted(name) +
                                 docker_texts::dockerContainerNotRemovedSuffix);
}

// A best-effort removal for the retry in start. An empty or option-like id is ignored instead of
// raising an error, because the id was read out of a message.
QCoro::Task<void> removeById(Options options, QString id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || looksLikeOption(trimmed))
        co_return;
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client)
        co_return;
    try {
        Arguments arguments;
        arguments << QStringLiteral("rm") << QStringLiteral("-f") << trimmed;
        // The result is not looked at, so a refusal by Docker passes silently; only a client that
        // fails to start gets to the log line below.
        co_await runDocker(options, *client, arguments);
    } catch (...) {
        core::BvLogger::info(kRemoveByIdFailedLog + trimmed + QStringLiteral(": ") +
                             platform::errorText(std::current_exception()));
    }
}

// Inspects before creating, so an existing network is left as it is. A missing client or a failed
// start of the inspect raises an error, but a failed create does not.
QCoro::Task<void> ensureNetwork(Options options)
{
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client)
        throw platform::AppError(docker_texts::dockerCliNotFound);
    Arguments inspect;
    inspect << QStringLiteral("network") << QStringLiteral("inspect") << docker_names::remoteDevNetwork;
    const DockerCommandResult inspected = co_await runDocker(options, *client, inspect);
    if (inspected.exitCode == 0)
        co_return;
    Arguments create;
    create << QStringLiteral("network") << QStringLiteral("create") << docker_names::remoteDevNetwork;
    try {
        // A non-zero exit is ignored too. Another process may have created the network since the
        // inspect, and then the start works all the same.
        co_await runDocker(options, *client, create);
    } catch (...) {
        core::BvLogger::info(kNetworkCreateFailedLog + platform::errorText(std::current_exception()));
    }
}

// A mount's host side; a colon past a drive letter would let the path pick the container path
// or the mount's options, so such a path is refused.
QString mountHostPath(const QString &path)
{
    const QString form = CodeServerDockerService::dockerVolumeHostPath(path);
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // The drive's own colon is cut off before the test. "C:\work\app" becomes "C:/work/app",
    // leaving "/work/app", which passes; "/srv/a:ro" has no drive, keeps its colon and is refused.
    const QString rest = drive.match(form).hasMatch() ? form.mid(2) : form;
    // A comma is refused as well, since Docker separates mount options with it. An empty host side
    // is refused because the argument would then begin with the colon.
    if (form.isEmpty() || rest.contains(QLatin1Char(':')) || rest.contains(QLatin1Char(',')))
        throw platform::AppError(docker_texts::dockerRefusedMountPath + path);
    return form;
}

QString mountArgument(const QString &hostPath, const QString &containerPath)
{
    return mountHostPath(hostPath) + QLatin1Char(':') + containerPath;
}

// Starts a detached container and returns its id, replacing an existing one of that name. The
// client and the daemon are checked first so that the user gets a specific message instead of
// Docker's own error.
QCoro::Task<QString> start(Options options, QString bindAddress, QString name, QString extensionsDirectory,
                           int hostPort, QString userDataDirectory, QString workspacePath)
{
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client)
        throw platform::AppError(docker_texts::dockerCliNotFound);
    if (!co_await daemonReachable(options, client))
        throw platform::AppError(docker_texts::dockerDesktopNotRunning);
    // The name is tested before anything is removed. It is passed on untrimmed, so the container
    // gets exactly the name that was given.
    if (looksLikeOption(name) || name.trimmed().isEmpty())
        throw platform::AppError(docker_texts::dockerRefusedOptionLikeName + name);

    // The old container has to go first, because Docker refuses a second one with the same name
    // even if the first has stopped.
    co_await removeByName(options, name);
    co_await ensureNetwork(options);

    Arguments arguments;
    // Order matters here: what stands before the image name is read by docker run, what follows it
    // goes to code-server. Host folders therefore appear only in the mounts, and code-server is
    // given the container's paths. With "-d" the client prints the new id and returns. The list is
    // built once and reused by the retries.
    arguments << QStringLiteral("run") << QStringLiteral("-d") << QStringLiteral("--name") << name
              << QStringLiteral("--network") << docker_names::remoteDevNetwork << QStringLiteral("-p")
              << QStringLiteral("%1:%2:%3").arg(bindAddress).arg(hostPort).arg(docker_names::codeServerContainerPort)
              << QStringLiteral("-v") << mountArgument(workspacePath, docker_names::containerWorkspacePath)
              << QStringLiteral("-v") << mountArgument(extensionsDirectory, docker_names::containerExtensionsPath)
              << QStringLiteral("-v") << mountArgument(userDataDirectory, docker_names::containerUserDataPath)
              << docker_names::codeServerImage << QStringLiteral("--bind-addr") << docker_names::codeServerBindAddress
              << QStringLiteral("--auth") << QStringLiteral("none") << QStringLiteral("--disable-telemetry")
              << QStringLiteral("--disable-workspace-trust") << QStringLiteral("--extensions-dir")
              << docker_names::containerExtensionsPath << QStringLiteral("--user-data-dir")
              << docker_names::containerUserDataPath << docker_names::containerWorkspacePath;

    DockerCommandResult result = co_await runDocker(options, *client, arguments);
    int repeats = 0;
    // Only a name conflict is worth repeating; other errors leave the loop at once. With
    // conflictRetries at 2, docker run is called at most three times.
    while (result.exitCode != 0 && repeats < options.conflictRetries) {
        const QString detail = commandDetail(result);
        if (!CodeServerDockerService::isDockerNameConflict(detail))
            break;
        // Removal is tried by name and then by the id in Docker's message, since the name may
        // still be reserved by a container that the lookup by name does not find. An error from
        // the removal by name ends the start.
        co_await removeByName(options, name);
        if (const std::optional<QString> id = CodeServerDockerService::parseContainerIdFromConflict(detail))
            co_await removeById(options, *id);
        // The pause gives Docker time to release the name before the same command is run again.
        co_await QCoro::sleepFor(options.conflictRetryDelay);
        ++repeats;
        result = co_await runDocker(options, *client, arguments);
    }
    if (result.exitCode != 0) {
        const QString detail = commandDetail(result);
        throw platform::AppError(detail.isEmpty() ? docker_texts::dockerStartFailed
                                                  : docker_texts::dockerStartFailed + QStringLiteral(" (") + detail +
                                         QLatin1Char(')'));
    }
    // A detached run prints the container's id on standard output. A zero exit without an id
    // counts as a failure, because the caller would have nothing to refer to.
    const QString id = result.standardOutput.trimmed();
    if (id.isEmpty())
        throw platform::AppError(docker_texts::dockerStartWithoutId);
    co_return id;
}

// Runs code-server once in a throwaway container. A missing client and a stopped daemon come back
// as results with codes 127 and 1, while a timeout, a failed start or a refused mount path raises
// an error, so callers have to deal with both forms.
QCoro::Task<DockerCommandResult> ephemeral(Options options, Arguments codeServerArguments,
                                           std::chrono::milliseconds timeout)
{
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client) {
        DockerCommandResult missing;
        missing.exitCode = 127;
        missing.standardError = docker_texts::dockerCliNotFoundRunText;
        co_return missing;
    }
    if (!co_await daemonReachable(options, client)) {
        DockerCommandResult down;
        down.exitCode = 1;
        down.standardError = docker_texts::dockerDesktopNotRunning;
        co_return down;
    }
    const CodeServerDockerService::EphemeralArguments translated =
        CodeServerDockerService::translateEphemeralArguments(codeServerArguments);
    Arguments arguments;
    // Docker deletes the container when it exits, so one-off runs leave no stopped containers to
    // clean up. The mounts have to come before the image name, the translated arguments after it.
    arguments << QStringLiteral("run") << QStringLiteral("--rm");
    for (const auto &[host, container] : translated.mounts)
        arguments << QStringLiteral("-v") << mountArgument(host, container);
    arguments << docker_names::codeServerImage;
    arguments += translated.arguments;

    // The raw runner is used because runDocker would turn a timeout into an ordinary failed
    // result, and this one needs its own error type.
    const platform::ProcessResult result = co_await runRaw(options, *client, arguments, timeout);
    if (result.outcome == platform::ProcessOutcome::timedOut) {
        // The cast drops fractions, so a limit of 90500 ms is reported as "90s".
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        throw CodeServerDockerTimeoutError(docker_texts::dockerRunTimeoutPrefix + QString::number(seconds) +
                                           QStringLiteral("s") + docker_texts::dockerTimeoutSuffix);
    }
    if (result.outcome == platform::ProcessOutcome::failedToStart)
        throw platform::AppError(result.errorText);
    DockerCommandResult command = toCommandResult(result);
    if (!result.finished() && command.exitCode == 0)
        command.exitCode = -1;
    co_return command;
}

// Runs the image itself, so a version text also shows that the image can start. A non-zero exit or
// empty output gives no value; a timeout still raises the error from ephemeral.
QCoro::Task<std::optional<QString>> version(Options options)
{
    Arguments arguments;
    arguments << QStringLiteral("--version");
    const DockerCommandResult result = co_await ephemeral(options, arguments, options.ephemeralRunTimeout);
    if (result.exitCode != 0)
        co_return std::nullopt;
    const QString text = result.standardOutput.trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

// Downloads the image and reports through onLine, which may be empty. Expected troubles are told
// as a line plus a non-zero code, so an install step can show them; a client that fails to start
// raises an error.
QCoro::Task<int> pull(Options options, CodeServerDockerService::LineCallback onLine)
{
    auto report = [onLine](const QString &line) {
        if (onLine)
            onLine(line);
    };
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client) {
        report(docker_texts::dockerCliNotFound);
        co_return 127;
    }
    if (!co_await daemonReachable(options, client)) {
        report(docker_texts::dockerDesktopNotRunning);
        co_return 1;
    }
    report(docker_texts::dockerPullStarting);

    platform::ProcessRequest request;
    request.program = *client;
    request.arguments << QStringLiteral("pull") << docker_names::codeServerImage;
    // Unlike the other docker commands, the pull has its own limit, as a download can take far
    // longer than a probe.
    request.timeout = options.pullTimeout;
    request.streamOnly = true;
    request.decoder = &decodeSystem;
    // The process layer splits at CR, LF and CR LF, so progress redraws arrive as lines of
    // their own; blank ones are dropped here.
    request.onLine = [report](platform::ProcessChannel, const QString &line) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            report(trimmed);
    };
    const platform::ProcessResult result = co_await runnerOf(options)->run(std::move(request));
    if (result.outcome == platform::ProcessOutcome::timedOut) {
        report(docker_texts::dockerPullTimedOut);
        co_return 1;
    }
    if (result.outcome == platform::ProcessOutcome::failedToStart)
        throw platform::AppError(result.errorText);
    // A run that was cut short must not look like success, so an exit code of 0 becomes 1 here.
    if (!result.finished())
        co_return result.exitCode == 0 ? 1 : result.exitCode;
    if (result.exitCode == 0)
        report(docker_texts::dockerPullReady);
    co_return result.exitCode;
}

// Lists the containers that carry the managed prefix, stopped ones included. No client, a non-zero
// exit and a failed start all give an empty list, so an empty list does not prove that there are
// none.
QCoro::Task<QStringList> managedNames(Options options)
{
    QStringList names;
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client)
        co_return names;
    try {
        Arguments arguments;
        arguments << QStringLiteral("ps") << QStringLiteral("-a") << QStringLiteral("--filter")
                  << QStringLiteral("name=") + docker_names::codeServerContainerPrefix << QStringLiteral("--format")
                  << QStringLiteral("{{.Names}}");
        const DockerCommandResult result = co_await runDocker(options, *client, arguments);
        if (result.exitCode != 0)
            co_return names;
        QString output = result.standardOutput;
        // A CR LF turns into two line breaks and thus an extra blank line, which the prefix test
        // below drops.
        output.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            const QString name = line.trimmed();
            // Docker's name filter matches anywhere in the name, so a container with the prefix in
            // its middle is listed too. This test keeps it out of the cleanup.
            if (name.startsWith(docker_names::codeServerContainerPrefix))
                names << name;
        }
    } catch (...) {
        core::BvLogger::info(kListingFailedLog + platform::errorText(std::current_exception()));
    }
    co_return names;
}

// Removes every container that managedNames lists, running ones included, without asking whether
// it is in use. It should therefore be called when no managed container is needed.
QCoro::Task<void> cleanup(Options options)
{
    const std::optional<QString> client = co_await resolveClient(options);
    // A missing client also ends here, because the probe answers false for it.
    if (!co_await daemonReachable(options, client))
        co_return;
    const QStringList names = co_await managedNames(options);
    for (const QString &name : names) {
        try {
            co_await removeByName(options, name);
        } catch (...) {
            // One stuck container must not keep the others.
            core::BvLogger::info(kCleanupSkippedLog + name + QStringLiteral(": ") +
                                 platform::errorText(std::current_exception()));
        }
    }
}

// Pulls the image and then proves it by asking for its version. A successful pull alone is not
// enough for code 0: without a version text the step reports the image as not verified and returns
// 1.
QCoro::Task<int> pullStep(Options options, CodeServerDockerService::LineCallback onLine)
{
    const int pulled = co_await pull(options, onLine);
    if (pulled != 0)
        co_return pulled;
    const std::optional<QString> text = co_await version(options);
    if (text && !text->trimmed().isEmpty()) {
        // The version text may have several lines; only the first is shown to the user.
        QString first = *text;
        first.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (onLine)
            onLine(first.section(QLatin1Char('\n'), 0, 0).trimmed());
        co_return 0;
    }
    if (onLine)
        onLine(docker_texts::dockerImageNotVerified);
    co_return 1;
}

// Absolute in the Windows sense (drive and separator, or a UNC start); off Windows also a
// native absolute path, so the rule can be exercised with real folders.
bool isAbsoluteHostPath(const QString &text)
{
    // "C:\a", "C:/a" and "\\server\share" match. "C:a" does not, because it depends on the drive's
    // current folder.
    static const QRegularExpression windowsAbsolute(QStringLiteral(R"(^([A-Za-z]:[\\/]|\\\\))"));
    if (windowsAbsolute.match(text).hasMatch())
        return true;
    return !platform::isWindows() && text.startsWith(QLatin1Char('/'));
}

// Both separators count on every platform, so Windows paths are split properly elsewhere too.
// "C:\ext\a.vsix" gives "a.vsix", a trailing separator is ignored, and a path made of separators
// alone comes back unchanged.
QString basename(const QString &path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList segments = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? path : segments.last();
}

// The folder that holds a file, in the path's own spelling.
QString parentFolder(const QString &path)
{
    // In "C:\ext\a.vsix" the last separator is at 6, which gives "C:\ext". In "C:\a.vsix" it is at
    // 2, right after the drive's colon, so it is kept and the result is "C:\"; without it "C:"
    // would mean the drive's current folder.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (slash < 0)
        return QStringLiteral(".");
    // Keep the separator of a root ("C:\", "/").
    if (slash == 0 || (slash == 2 && path.at(1) == QLatin1Char(':')))
        return path.left(slash + 1);
    return path.left(slash);
}

// Keeps one entry per host folder, in order of first use. Folders are compared as spelled, so
// "C:\a" and "C:/a" are two entries. For a repeated folder, replace decides whether the new
// container path takes the place of the earlier one.
void addMount(QList<QPair<QString, QString>> &mounts, const QString &host, const QString &container, bool replace)
{
    for (auto &mount : mounts) {
        if (mount.first == host) {
            if (replace)
                mount.second = container;
            return;
        }
    }
    mounts.append({host, container});
}

} // namespace

CodeServerDockerService::CodeServerDockerService(CodeServerDockerServiceOptions options)
    : m_options(std::move(options))
{
}

// Returns a copy that asks each probe once and reuses the answer, for callers that put several
// questions in a row. It gets a new, empty set even if this service already shares one, and this
// service is left unchanged.
CodeServerDockerService CodeServerDockerService::sharingProbes() const
{
    CodeServerDockerServiceOptions options = m_options;
    options.sharedProbes = std::make_shared<DockerProbeAnswers>();
    return CodeServerDockerService(options);
}

// The order is the order of preference, as the lookup takes the first file that exists. The same
// path can appear twice when ProgramFiles has its usual value, which costs just one more file
// check.
QStringList CodeServerDockerService::dockerCliCandidates()
{
    QStringList candidates;
    candidates << QStringLiteral("C:\\Program Files\\Docker\\Docker\\resources\\bin\\docker.exe");
    const QString programFiles =
        envOrWhenUnset(QStringLiteral("ProgramFiles"), platform::platform_names::windowsProgramFiles);
    // An empty base folder is skipped, since joining it would give a relative path.
    if (!programFiles.isEmpty()) {
        candidates << joinAll({programFiles, QStringLiteral("Docker"), QStringLiteral("Docker"),
                               QStringLiteral("resources"), QStringLiteral("bin"), QStringLiteral("docker.exe")});
    }
    const QString localAppData = platform::envOr(QStringLiteral("LOCALAPPDATA"));
    if (!localAppData.isEmpty()) {
        candidates << joinAll({localAppData, QStringLiteral("Docker"), QStringLiteral("resources"),
                               QStringLiteral("bin"), QStringLiteral("docker.exe")});
    }
    return candidates;
}

QCoro::Task<std::optional<QString>> CodeServerDockerService::resolveDockerExecutable() const
{
    return resolveClient(m_options);
}

QCoro::Task<bool> CodeServerDockerService::isDockerCliAvailable() const
{
    co_return (co_await resolveClient(m_options)).has_value();
}

QCoro::Task<bool> CodeServerDockerService::isDockerDaemonReachable() const
{
    // The options are copied before the first co_await, so nothing after it needs this object,
    // which may be gone by the time the coroutine resumes.
    const Options options = m_options;
    const std::optional<QString> client = co_await resolveClient(options);
    const bool answer = co_await daemonReachable(options, client);
    co_return answer;
}

QCoro::Task<bool> CodeServerDockerService::isImageAvailable() const
{
    const Options options = m_options;
    const std::optional<QString> client = co_await resolveClient(options);
    const bool answer = co_await imagePresent(options, client);
    co_return answer;
}

// The image is asked about only if the daemon answers, which avoids a second command that could
// not succeed. Both probes go through the client resolved here.
QCoro::Task<bool> CodeServerDockerService::isCodeServerAvailable() const
{
    const Options options = m_options;
    const std::optional<QString> client = co_await resolveClient(options);
    if (!co_await daemonReachable(options, client))
        co_return false;
    co_return co_await imagePresent(options, client);
}

QCoro::Task<std::optional<QString>> CodeServerDockerService::readVersion() const
{
    return version(m_options);
}

// Builds a stable name from slug and id, so the same project finds its container again. Slug "My
// App" with id "42" becomes "my-app-42" after the prefix. An id equal to the slug is not added
// twice.
QString CodeServerDockerService::containerName(const QString &projectId, const QString &projectSlug)
{
    const QString id = projectId.trimmed();
    const QString slug = projectSlug.trimmed();
    QString base = slug;
    if (!id.isEmpty() && id != slug)
        base = slug + QLatin1Char('-') + id;
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9_.-]+"));
    // Lowercasing comes first because the pattern accepts only lower-case letters; otherwise
    // capitals would turn into dashes. A run of other characters becomes a single dash.
    QString part = base.toLower().replace(outside, QStringLiteral("-"));
    // This happens when both slug and id are blank, so all such calls share one name.
    if (part.isEmpty())
        part = QStringLiteral("project");
    // The limit applies to this part alone; the prefix comes on top of it.
    if (part.size() > docker_names::codeServerContainerNameMaxPart)
        part.truncate(docker_names::codeServerContainerNameMaxPart);
    return docker_names::codeServerContainerPrefix + part;
}

QCoro::Task<bool> CodeServerDockerService::containerExists(QString name) const
{
    const Options options = m_options;
    const std::optional<QString> client = co_await resolveClient(options);
    if (!client)
        co_return false;
    co_return co_await exists(options, *client, name);
}

QCoro::Task<void> CodeServerDockerService::stopAndRemoveContainer(QString name) const
{
    return removeByName(m_options, std::move(name));
}

QCoro::Task<void> CodeServerDockerService::removeContainerById(QString id) const
{
    return removeById(m_options, std::move(id));
}

QCoro::Task<void> CodeServerDockerService::ensureRemoteDevDockerNetwork() const
{
    return ensureNetwork(m_options);
}

QCoro::Task<QString> CodeServerDockerService::startDetached(QString bindAddress, QString containerName,
                                                            QString extensionsDirectory, int hostPort,
                                                            QString userDataDirectory, QString workspacePath) const
{
    return start(m_options, std::move(bindAddress), std::move(containerName), std::move(extensionsDirectory), hostPort,
                 std::move(userDataDirectory), std::move(workspacePath));
}

QCoro::Task<DockerCommandResult>
CodeServerDockerService::runEphemeral(QStringList codeServerArguments,
                                      std::optional<std::chrono::milliseconds> timeout) const
{
    // A limit given by the caller wins; without one the configured limit for one-off runs applies.
    return ephemeral(m_options, std::move(codeServerArguments), timeout.value_or(m_options.ephemeralRunTimeout));
}

QCoro::Task<int> CodeServerDockerService::pullImage(LineCallback onLine) const
{
    return pull(m_options, std::move(onLine));
}

QCoro::Task<QStringList> CodeServerDockerService::listManagedContainerNames() const
{
    return managedNames(m_options);
}

QCoro::Task<void> CodeServerDockerService::cleanupOrphanedContainers() const
{
    return cleanup(m_options);
}

QCoro::Task<int> CodeServerDockerService::runPullStep(LineCallback onLine) const
{
    return pullStep(m_options, std::move(onLine));
}

// The exit code does not tell a name conflict from other refusals, so Docker's wording has to
// decide. The comparison is case-sensitive, and either phrase is enough.
bool CodeServerDockerService::isDockerNameConflict(const QString &detail)
{
    return detail.contains(QLatin1String("already in use")) || detail.contains(QLatin1String("Conflict"));
}

// Reads the id out of a text such as: by container "0123456789ab". Both the short form of 12
// digits and the full one of 64 are accepted, and the quotes are left out of the result. Without a
// match, start relies on removal by name.
std::optional<QString> CodeServerDockerService::parseContainerIdFromConflict(const QString &detail)
{
    static const QRegularExpression byContainer(QStringLiteral("by container \"([0-9a-f]{12,64})\""),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = byContainer.match(detail);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// Changes only the spelling: " C:\work\app " becomes "C:/work/app". Whether the path may be
// mounted is decided in mountHostPath.
QString CodeServerDockerService::dockerVolumeHostPath(const QString &path)
{
    QString form = path.trimmed();
    form.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return form;
}

// Rewrites a code-server command line for use inside a container: host paths are collected as
// mounts and replaced by container paths. "--install-extension" with "C:\ext\a.vsix" mounts
// "C:\ext" at containerVsixPath and passes that path plus "/a.vsix". Arguments that match no case
// are passed on in their place.
CodeServerDockerService::EphemeralArguments
CodeServerDockerService::translateEphemeralArguments(const QStringList &codeServerArguments)
{
    EphemeralArguments out;
    for (qsizetype i = 0; i < codeServerArguments.size(); ++i) {
        const QString &argument = codeServerArguments.at(i);
        // An option that stands last has no value to translate, so it falls through to the final
        // branch and code-server itself gets to judge it.
        const bool hasValue = i + 1 < codeServerArguments.size();
        if (hasValue && argument == QLatin1String("--extensions-dir")) {
            // The increment consumes the value, so the next round does not treat it as a path of
            // its own.
            addMount(out.mounts, codeServerArguments.at(++i), docker_names::containerExtensionsPath, false);
            out.arguments << argument << docker_names::containerExtensionsPath;
        } else if (hasValue && argument == QLatin1String("--user-data-dir")) {
            addMount(out.mounts, codeServerArguments.at(++i), docker_names::containerUserDataPath, false);
            out.arguments << argument << docker_names::containerUserDataPath;
        } else if (hasValue && argument == QLatin1String("--install-extension")) {
            const QString file = codeServerArguments.at(++i);
            // The file's folder is mounted rather than the file itself, and the file name is then
            // added to the container path.
            addMount(out.mounts, parentFolder(file), docker_names::containerVsixPath, true);
            out.arguments << argument << docker_names::containerVsixPath + QLatin1Char('/') + basename(file);
        } else if (!argument.startsWith(QLatin1Char('-')) && isAbsoluteHostPath(argument.trimmed())) {
            const QString path = argument.trimmed();
            const QFileInfo info(path);
            // This test must come before the one for other files, which would mount the folder
            // elsewhere. Mounting the workspace file's folder also brings along the neighbours it
            // may refer to by relative paths.
            if (info.isFile() && path.endsWith(QLatin1String(".code-workspace"), Qt::CaseInsensitive)) {
                addMount(out.mounts, parentFolder(path), docker_names::containerWorkspaceRootPath, false);
                out.arguments << docker_names::containerWorkspaceRootPath + QLatin1Char('/') + basename(path);
            } else if (info.isDir()) {
                addMount(out.mounts, path, docker_names::containerWorkspacePath, false);
                out.arguments << docker_names::containerWorkspacePath;
            } else if (info.exists()) {
                addMount(out.mounts, parentFolder(path), docker_names::containerWorkspaceFilesPath, false);
                out.arguments << docker_names::containerWorkspaceFilesPath + QLatin1Char('/') + basename(path);
            } else {
                // Nothing exists at this path on the host, so there is nothing to mount and the
                // argument stays as written.
                out.arguments << argument;
            }
        } else {
            out.arguments << argument;
        }
    }
    return out;
}

} // namespace tooling
