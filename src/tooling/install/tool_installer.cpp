/*
 * Runs the installation or removal of one tool as a detached coroutine and reports its progress
 * through a session the caller gets at once. The steps of a plan run one after another, as a Git
 * Bash script, a WinGet call or, for some installation steps, a plugged-in handler, and each gives
 * an exit code that decides how the plan goes on. The running child is kept in a shared Operation,
 * where the cancel hook finds it and kills its process tree. Cancellation is also checked after
 * the waits between steps, so that a stopped run reports no result.
 */
#include "tooling/install/tool_installer.h"

#include "core/models/workspace_models.h"
#include "platform/app_error.h"
#include "platform/atomic_file.h"
#include "tooling/common/tool_descriptors.h"
#include "tooling/desktop_apps/desktop_app_locator.h"
#include "tooling/install/install_messages.h"
#include "tooling/install/install_texts.h"
#include "tooling/install/removal_plans.h"
#include "tooling/install/winget_commands.h"
#include "tooling/resolve/executable_resolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tooling {

using core::DeveloperToolInstallState;

// Shared between the running coroutine, which owns it, and the cancel hook, which only watches it.
struct ToolInstaller::Operation
{
    QString toolId;
    // The child of the step that is running, while a winget or script step runs.
    std::shared_ptr<StepProcess> child;
};

namespace {

const QString kDockerDesktopWingetId = QStringLiteral("Docker.DockerDesktop");
constexpr qint64 kDockerInstallerFailedCode = -5;
// The same code read as an unsigned 32-bit number: 4294967296 - 5 = 4294967291.
constexpr qint64 kDockerInstallerFailedUnsignedCode = 4294967291LL;

// Output that still arrives after a cancel is dropped, and so are blank lines. The producer is
// captured by value, so the callback may outlive the frame that made it.
InstallLineCallback progressLines(const ToolInstallSessionProducer &producer)
{
    return [producer](const QString &line) {
        if (producer.isCancelled())
            return;
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            producer.running(trimmed);
    };
}

// Like progressLines, but passes on the id of an action the user can take along with the line.
InstallUserActionLineCallback progressLinesWithActions(const ToolInstallSessionProducer &producer)
{
    return [producer](const QString &line, const std::optional<QString> &userActionId) {
        if (producer.isCancelled())
            return;
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            producer.running(trimmed, userActionId);
    };
}

// A plan with such a step but no handler is a setup error, so it throws instead of ending the
// session with a failure text. runInstallation does not catch it.
[[noreturn]] void throwMissingHandler(const QString &kind)
{
    throw platform::AppError(QStringLiteral("No runner is plugged in for install steps of kind ") + kind);
}

} // namespace

// Members are initialised in the order the class declares them. m_options has to be declared
// before m_plans, which takes planSources from it after the move.
ToolInstaller::ToolInstaller(const ToolingContext &context, ExecutableResolver &resolve, DesktopAppLocator &desktopApps,
                             NvmWindows &nvm, ToolInstallerOptions options)
    : m_context(context)
    , m_resolve(resolve)
    , m_desktopApps(desktopApps)
    , m_options(std::move(options))
    , m_plans(nvm, m_options.planSources)
{
}

// A launcher from the options takes precedence; otherwise the choice follows the runner in the
// context and is made afresh for each program.
std::shared_ptr<StepProcessLauncher> ToolInstaller::launcher() const
{
    if (m_options.launcher)
        return m_options.launcher;
    return StepProcessLauncher::forRunner(m_context.processRunner);
}

ToolInstallSession ToolInstaller::installTool(QString toolId)
{
    const auto producer = ToolInstallSessionProducer::cancellable(install_texts::installCancelled);
    auto operation = std::make_shared<Operation>();
    operation->toolId = toolId;
    // The hook holds the operation weakly: once the run has ended there is nothing left to kill,
    // and the hook does nothing. The same holds while a handler step runs, since no child is
    // recorded then; the cancel takes effect when the handler returns. The hook uses `this`, so
    // the installer has to outlive the session.
    producer.setCancelHook([this, weak = std::weak_ptr<Operation>(operation)] {
        if (const auto op = weak.lock(); op && op->child) [[maybe_unused]]
            auto kill = killProcessTree(op->child);
    });
    const ToolInstallSession session = producer.session();
    // QCoro tasks start right away, so the run may already be under way when this call returns.
    // The hook is therefore set first.
    producer.runDetached(runInstallation(producer, std::move(operation)));
    return session;
}

ToolInstallSession ToolInstaller::uninstallTool(QString toolId)
{
    // The extension's handler brings its own session, so none of the plan handling below applies
    // to it.
    if (toolId == QLatin1String("application-corvane-extension") && m_options.handlers.uninstallEditorExtension)
        return m_options.handlers.uninstallEditorExtension();
    const auto producer = ToolInstallSessionProducer::cancellable(install_texts::uninstallCancelled);
    auto operation = std::make_shared<Operation>();
    operation->toolId = toolId;
    producer.setCancelHook([this, weak = std::weak_ptr<Operation>(operation)] {
        if (const auto op = weak.lock(); op && op->child) [[maybe_unused]]
            auto kill = killProcessTree(op->child);
    });
    const ToolInstallSession session = producer.session();
    producer.runDetached(runRemoval(producer, std::move(operation)));
    return session;
}

// Works through the plan until it is done, a step fails for good or the user cancels. Each path
// that returns normally either finishes the session with a result or closes it through stopped().
QCoro::Task<void> ToolInstaller::runInstallation(ToolInstallSessionProducer producer,
                                                 std::shared_ptr<Operation> operation)
{
    const QString toolId = operation->toolId;
    // Has a side effect: on a cancel it closes the session, so the caller must return at once when
    // it gives true.
    const auto stopped = [&producer] {
        if (!producer.isCancelled())
            return false;
        producer.close();
        return true;
    };

    const QList<InstallStep> plan = co_await m_plans.resolveInstallationSteps(toolId);
    if (stopped())
        co_return;
    // An empty plan has two meanings: the tool needs no further setup, which counts as success, or
    // no way to install it is known.
    if (plan.isEmpty()) {
        if (const std::optional<QString> allSet = m_plans.alreadySetUpText(toolId))
            producer.finish(DeveloperToolInstallState::success, *allSet);
        else
            producer.finish(DeveloperToolInstallState::failure, noInstallationKnownText(toolId));
        co_return;
    }

    // Checked before the first step, whatever the plan holds: the steps of every tool but Git
    // itself may need it, and a half-done plan is worse than none.
    if (toolId != QLatin1String("git")) {
        const std::optional<QString> bash = co_await resolveGitBash();
        if (stopped())
            co_return;
        if (!bash) {
            producer.finish(DeveloperToolInstallState::failure, install_texts::gitBashMissing);
            co_return;
        }
    }

    // For these tools a WinGet step may fail without ending the plan, as a later npm step can
    // still bring the tool in.
    const bool hasNpmFallback = npmCliToolRow(toolId) != nullptr;
    const InstallLineCallback onLine = progressLines(producer);
    // Called by the launcher once the child runs. Capturing the shared pointer keeps the operation
    // alive as long as the callback.
    const StepProcessCallback onProcess = [operation](std::shared_ptr<StepProcess> process) {
        operation->child = std::move(process);
    };
    const InstallStepHandlers &handlers = m_options.handlers;

    for (const InstallStep &step : plan) {
        if (stopped())
            co_return;
        // The Docker settings go in ahead of both kinds of Docker step, the one that ensures
        // Docker Desktop and the one that installs its package, and before the step is announced.
        if (step.ensureDockerDesktop || step.wingetId == kDockerDesktopWingetId) {
            if (handlers.applyDockerFirstRunSettings)
                co_await handlers.applyDockerFirstRunSettings();
            if (stopped())
                co_return;
        }
        producer.running(install_texts::installStartPrefix + step.label);

        int code = 0;
        // The flags for special steps are tested before the WinGet id, so a step that has both
        // goes to its handler. A step with neither a flag nor a WinGet id is a script.
        if (step.ensureDockerDesktop) {
            if (!handlers.runDockerEnsureStep)
                throwMissingHandler(QStringLiteral("ensureDockerDesktop"));
            code = co_await handlers.runDockerEnsureStep(progressLinesWithActions(producer));
        } else if (step.pullCodeServerImage) {
            if (!handlers.runCodeServerDockerPullStep)
                throwMissingHandler(QStringLiteral("pullCodeServerImage"));
            code = co_await handlers.runCodeServerDockerPullStep(onLine);
        } else if (step.ensureWsl) {
            if (!handlers.runWslEnsureStep)
                throwMissingHandler(QStringLiteral("ensureWsl"));
            code = co_await handlers.runWslEnsureStep(onLine);
        } else if (!step.wingetId) {
            code = co_await runShellScript(step.script, onLine, onProcess, step.environment);
        } else if (step.elevated) {
            code = co_await runElevatedWingetInstall(step.label, onLine, onProcess, *step.wingetId, step.wingetSource);
        } else {
            code = co_await runNativeWingetInstall(step.label, onLine, onProcess, *step.wingetId, step.wingetSource);
        }
        // Cleared before the next step, so that a cancel in between does not go for a child that
        // has already ended.
        operation->child.reset();
        if (stopped())
            co_return;

        if (code == 0) {
            // Code 0 from WinGet does not prove that the tool can be found. If it is found, the
            // rest of the plan, the npm way, is skipped; if not, the loop moves on to npm.
            if (step.wingetId && hasNpmFallback) {
                const bool found = co_await toolIsInstalled(toolId);
                if (stopped())
                    co_return;
                if (found) {
                    producer.running(npmFallbackSkippedText(step.label));
                    break;
                }
            }
            continue;
        }

        // A failing code from WinGet is checked against the machine before it counts: a tool that
        // is found makes the step pass. Script and handler steps get no such second look.
        if (step.wingetId) {
            const bool found = co_await toolIsInstalled(toolId);
            if (stopped())
                co_return;
            if (found) {
                producer.running(toolFoundDespiteErrorText(step.label, code));
                // With the tool in place the npm step would install it a second time, so the loop
                // ends here; plans without a fallback go on with their remaining steps.
                if (hasNpmFallback)
                    break;
                continue;
            }
            // Not found, but npm is still to come, so the failure is reported as progress and does
            // not end the session.
            if (hasNpmFallback) {
                producer.running(wingetFailedTryNpmText(step.label, code));
                continue;
            }
        }

        // These lines only add a hint on the likely cause; the failure itself follows below for
        // Docker as for other tools.
        if (toolId == QLatin1String("docker")) {
            if (code == kElevationRefusedExitCode)
                producer.running(install_texts::dockerUacRefusedHint);
            else if (code == kDockerInstallerFailedCode || code == kDockerInstallerFailedUnsignedCode)
                producer.running(install_texts::dockerInstallerFailedHint);
        }
        producer.finish(DeveloperToolInstallState::failure, installStepFailedText(step.label, code));
        co_return;
    }
    if (stopped())
        co_return;

    // Reached when the loop ran through or was left by a break, so the editor is taken as
    // installed by now.
    if (toolDescriptor(toolId).receivesEditorExtension) {
        producer.running(toolId == QLatin1String("code-server") ? install_texts::extensionInstallCodeServer
                                                                : install_texts::extensionInstallVsix);
        if (!handlers.installEditorExtension) {
            producer.finish(DeveloperToolInstallState::failure, install_texts::extensionInstallFailed);
            co_return;
        }
        QStringList editors;
        editors << toolId;
        // Named before the await: g++ 12 destroys a capturing lambda made inside a co_await
        // expression twice, which releases the producer's state once too often.
        std::function<bool()> isCancelled = [producer] { return producer.isCancelled(); };
        const QStringList results = co_await handlers.installEditorExtension(producer, editors, std::move(isCancelled));
        if (stopped())
            co_return;
        // One result with the failure marker fails the whole installation, although the editor
        // itself stays installed. An empty list counts as success.
        for (const QString &result : results) {
            if (result.contains(install_texts::extensionResultFailedMarker)) {
                producer.finish(DeveloperToolInstallState::failure, install_texts::extensionInstallFailed);
                co_return;
            }
        }
    }
    producer.finish(DeveloperToolInstallState::success, install_texts::installDone);
}

// Wraps the actual removal so that an exception ends the session with a readable failure instead
// of escaping from the detached run.
QCoro::Task<void> ToolInstaller::runRemoval(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation)
{
    try {
        co_await runRemovalSteps(producer, operation);
    } catch (const std::exception &error) {
        producer.finish(DeveloperToolInstallState::failure, uninstallUnexpectedErrorText(platform::errorText(error)));
    }
    // Also ends a cancelled run, for which runRemovalSteps returns without giving a result.
    producer.close();
}

// Simpler than the installation: the steps run in order and the first code other than 0 ends the
// plan, with no fallback and no check whether the tool is still there. On a cancel it just returns
// and leaves closing the session to runRemoval.
QCoro::Task<void> ToolInstaller::runRemovalSteps(ToolInstallSessionProducer producer,
                                                 std::shared_ptr<Operation> operation)
{
    const QString toolId = operation->toolId;
    const QList<InstallStep> plan = resolveUninstallationSteps(toolId);
    if (plan.isEmpty()) {
        producer.finish(DeveloperToolInstallState::failure, noUninstallationKnownText(toolId));
        co_return;
    }
    if (toolId != QLatin1String("git") && toolId != QLatin1String("docker")) {
        // Git Bash is required only if some step brings a script, so a plan made of WinGet steps
        // also works without it. The check comes before the first step to avoid a removal that
        // stops halfway.
        const bool needsBash = std::any_of(plan.begin(), plan.end(),
                                           [](const InstallStep &step) { return !step.script.trimmed().isEmpty(); });
        if (needsBash) {
            const std::optional<QString> bash = co_await resolveGitBash();
            if (producer.isCancelled())
                co_return;
            if (!bash) {
                producer.finish(DeveloperToolInstallState::failure, install_texts::gitBashMissing);
                co_return;
            }
        }
    }

    const InstallLineCallback onLine = progressLines(producer);
    const StepProcessCallback onProcess = [operation](std::shared_ptr<StepProcess> process) {
        operation->child = std::move(process);
    };
    for (const InstallStep &step : plan) {
        if (producer.isCancelled())
            co_return;
        producer.running(install_texts::installStartPrefix + step.label);
        int code = 0;
        if (!step.wingetId)
            code = co_await runShellScript(step.script, onLine, onProcess, step.environment);
        else if (step.elevated)
            code =
                co_await runElevatedWingetUninstall(step.label, onLine, onProcess, *step.wingetId, step.wingetSource);
        else
            code = co_await runNativeWingetUninstall(step.label, onLine, onProcess, *step.wingetId, step.wingetSource);
        // As in the installation, a finished child must not stay within reach of the cancel hook.
        operation->child.reset();
        if (producer.isCancelled())
            co_return;
        // An absent package does not end up here, because runWinget has already turned it into 0.
        if (code != 0) {
            producer.finish(DeveloperToolInstallState::failure, uninstallStepFailedText(step.label, code));
            co_return;
        }
    }
    producer.finish(DeveloperToolInstallState::success, install_texts::uninstallDone);
}

QCoro::Task<bool> ToolInstaller::toolIsInstalled(QString toolId)
{
    // The row's path search: Chrome by its places, the desktop apps by theirs, the rest by the
    // executable resolution.
    QCoro::Task<std::optional<QString>> lookup = m_desktopApps.resolveToolPath(std::move(toolId));
    const std::optional<QString> path = co_await std::move(lookup);
    co_return path.has_value();
}

// If a handler is set, its answer is final: when it finds nothing, there is no search for "bash"
// afterwards.
QCoro::Task<std::optional<QString>> ToolInstaller::resolveGitBash()
{
    if (m_options.handlers.resolveGitBashExecutable) {
        QCoro::Task<std::optional<QString>> lookup = m_options.handlers.resolveGitBashExecutable();
        std::optional<QString> found = co_await lookup;
        co_return found;
    }
    const QString name = QStringLiteral("bash");
    QCoro::Task<std::optional<QString>> lookup = m_resolve.resolveExecutable(name);
    std::optional<QString> found = co_await lookup;
    co_return found;
}

QCoro::Task<int> ToolInstaller::runShellScript(QString script, InstallLineCallback onLine,
                                               StepProcessCallback onProcess,
                                               QHash<QString, std::optional<QString>> environment)
{
    const int code = co_await runWindowsGitBashScript(std::move(script), std::move(onLine), std::move(onProcess),
                                                      std::move(environment));
    co_return code;
}

// Writes the script to a temporary file, runs it with bash and returns bash's exit code. A script
// that fails gives a code other than 0; bash missing, a file that cannot be written or a failed
// start throws.
QCoro::Task<int> ToolInstaller::runWindowsGitBashScript(QString script, InstallLineCallback onLine,
                                                        StepProcessCallback onProcess,
                                                        QHash<QString, std::optional<QString>> environment)
{
    // Looked up again for each script, since an earlier step of the plan may have changed what is
    // found.
    const std::optional<QString> bash = co_await resolveGitBash();
    // 127 is the code shells use for a command that was not found.
    if (!bash)
        throw InstallProcessError(QStringLiteral("bash"), {QStringLiteral("-l")}, install_texts::gitBashNotFound, 127);

    // Private to this user (mode 0700 off Windows) and removed with the frame on every path,
    // also when writing, starting or waiting throws.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/corvane-app-shell-XXXXXX"));
    if (!folder.isValid())
        throw platform::AppError(QStringLiteral("Could not create a temporary folder: ") + folder.errorString());
    const QString scriptPath = folder.path() + QStringLiteral("/script.sh");
    // A write the disk cuts short reports no error by itself, and bash would run the cut script.
    const platform::AtomicWriteResult written = platform::writeFileAtomically(scriptPath, script.toUtf8());
    if (!written)
        throw platform::AppError(QStringLiteral("Could not write the script file: ") + written.error);

    // Shared with the line callback, which may live longer than this frame. Once the result is in,
    // late lines are ignored.
    auto listening = std::make_shared<bool>(true);
    platform::ProcessRequest request;
    request.program = *bash;
    // "-l" makes bash a login shell, so it reads the user's profile before the script.
    request.arguments = {QStringLiteral("-l"), scriptPath};
    request.environment = std::move(environment);
    request.streamOnly = true;
    request.onLine = [listening, onLine](platform::ProcessChannel, const QString &line) {
        if (*listening && onLine)
            onLine(line);
    };
    const platform::ProcessResult result = co_await launcher()->run(std::move(request), onProcess);
    *listening = false;
    // Without this check a program that never started would look like a script that ended with an
    // exit code.
    if (result.outcome == platform::ProcessOutcome::failedToStart)
        throw InstallProcessError(*bash, {QStringLiteral("-l"), scriptPath}, result.errorText, result.exitCode);
    co_return result.exitCode;
}

QCoro::Task<int> ToolInstaller::runNativeWingetInstall(QString label, InstallLineCallback onLine,
                                                       StepProcessCallback onProcess, QString wingetId,
                                                       std::optional<QString> wingetSource)
{
    co_return co_await runWinget(WingetMode::install, false, std::move(label), std::move(onLine), std::move(onProcess),
                                 std::move(wingetId), std::move(wingetSource));
}

QCoro::Task<int> ToolInstaller::runElevatedWingetInstall(QString label, InstallLineCallback onLine,
                                                         StepProcessCallback onProcess, QString wingetId,
                                                         std::optional<QString> wingetSource)
{
    co_return co_await runWinget(WingetMode::install, true, std::move(label), std::move(onLine), std::move(onProcess),
                                 std::move(wingetId), std::move(wingetSource));
}

QCoro::Task<int> ToolInstaller::runNativeWingetUninstall(QString label, InstallLineCallback onLine,
                                                         StepProcessCallback onProcess, QString wingetId,
                                                         std::optional<QString> wingetSource)
{
    co_return co_await runWinget(WingetMode::uninstall, false, std::move(label), std::move(onLine),
                                 std::move(onProcess), std::move(wingetId), std::move(wingetSource));
}

QCoro::Task<int> ToolInstaller::runElevatedWingetUninstall(QString label, InstallLineCallback onLine,
                                                           StepProcessCallback onProcess, QString wingetId,
                                                           std::optional<QString> wingetSource)
{
    co_return co_await runWinget(WingetMode::uninstall, true, std::move(label), std::move(onLine), std::move(onProcess),
                                 std::move(wingetId), std::move(wingetSource));
}

// The one place where WinGet is run, for installing and removing, elevated or not. It returns 0
// also for cases where WinGet reports an error but the wanted state is already there, so callers
// can treat any other code as a real failure. `onLine` is called without a check and must not be
// empty.
QCoro::Task<int> ToolInstaller::runWinget(WingetMode mode, bool elevated, QString label, InstallLineCallback onLine,
                                          StepProcessCallback onProcess, QString wingetId,
                                          std::optional<QString> wingetSource)
{
    const bool install = mode == WingetMode::install;
    onLine(label);

    platform::ProcessRequest request;
    // The elevated run starts PowerShell with a hidden window, and the command it is given takes
    // care of the elevation. The hint is shown first, so the user knows what is coming.
    if (elevated) {
        onLine(install ? install_texts::elevatedInstallHint : install_texts::elevatedUninstallHint);
        request.program = co_await m_desktopApps.resolveWindowsPowerShellExecutable();
        request.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
                             QStringLiteral("-Command"),
                             buildElevatedWingetPowerShellCommand(wingetId, wingetSource, !install)};
    } else {
        request.program = QStringLiteral("winget");
        request.arguments =
            install ? wingetInstallArguments(wingetId, wingetSource) : wingetUninstallArguments(wingetId, wingetSource);
    }

    // Keeps the trimmed, non-blank lines because the output is searched below when the code alone
    // does not settle the outcome.
    auto captured = std::make_shared<QStringList>();
    auto listening = std::make_shared<bool>(true);
    request.streamOnly = true;
    request.onLine = [captured, listening, onLine](platform::ProcessChannel, const QString &line) {
        if (!*listening)
            return;
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            captured->append(trimmed);
        onLine(line);
    };
    // The callback shares ownership of `captured`, so both it and this frame can use the list.
    const platform::ProcessResult result = co_await launcher()->run(std::move(request), std::move(onProcess));
    *listening = false;
    // Unlike a script step, a failed start does not throw here: its text becomes a progress line
    // and the exit code goes on to the checks below. The text is not added to `captured`, so those
    // checks do not see it.
    if (result.outcome == platform::ProcessOutcome::failedToStart && !result.errorText.isEmpty())
        onLine(result.errorText);

    // Both codes are kept: a raw code other than 0 that normalises to 0 means that WinGet
    // complained about something that is no failure.
    const int rawCode = result.exitCode;
    const int code = normalizeWingetExitCode(rawCode);
    const auto report = [&](const QString &line) {
        captured->append(line);
        onLine(line);
    };
    if (install) {
        // The code still says failure, but the output shows that the package is in place, so the
        // step passes.
        if (code != 0 && wingetOutputIndicatesSuccess(captured->join(QLatin1Char('\n')))) {
            report(install_texts::wingetAlreadyInstalledNoUpgrade);
            co_return 0;
        }
        // Same result, reached through the code instead of the output; here the text tells the
        // user why nothing was installed.
        if (rawCode != 0 && code == 0) {
            report(install_texts::wingetAlreadyInstalled);
            co_return 0;
        }
        co_return code;
    }
    // For a removal, a package that is not there is the wanted state. This lets the npm removal
    // that follows in some plans run as well.
    if (code != 0 && wingetOutputIndicatesAbsent(captured->join(QLatin1Char('\n')))) {
        report(install_texts::wingetAlreadyAbsent);
        co_return 0;
    }
    co_return code;
}

// Ends the child together with the processes it started. The handle is taken by value, so it stays
// valid during the wait even if the operation has let go of it meanwhile.
QCoro::Task<void> ToolInstaller::killProcessTree(std::shared_ptr<StepProcess> process)
{
    if (!process)
        co_return;
    try {
        const qint64 pid = process->processId();
        // An id of 0 means that the process has already ended; passing it to taskkill would not
        // name the child.
        if (pid > 0) {
            platform::ProcessRequest request;
            request.program = QStringLiteral("taskkill");
            // "/T" includes the child processes and "/F" forces the end.
            request.arguments = {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"),
                                 QStringLiteral("/F")};
            // Bounds the wait, so that a hanging taskkill still leads to the direct kill below.
            request.timeout = m_options.killTimeout;
            const platform::ProcessResult result = co_await m_context.processRunner->run(std::move(request));
            if (result.finished())
                co_return;
        }
        // Reached when there was no id or the taskkill run does not count as finished.
        process->kill();
    } catch (...) {
        // Never fails: the kill is the last resort and nobody waits for it.
        process->kill();
    }
}

} // namespace tooling
