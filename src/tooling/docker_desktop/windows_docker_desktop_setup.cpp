/*
 * Gets a Docker engine answering on Windows and reports progress through a line callback and an
 * exit code. The step writes the first-run settings, probes the engine, and only if that fails
 * starts Docker Desktop and polls until the engine answers or the wait limit passes. Settings come
 * before the start, because a starting Docker Desktop should already find them. The setup class
 * does the file, start and window work, while the step class owns one and decides the order. The
 * probes can be replaced through the options; otherwise they run the Docker client found on disk.
 */
#include "tooling/docker_desktop/windows_docker_desktop_setup.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/platform_names.h"
#include "platform/process_runner.h"
#include "tooling/docker_desktop/docker_desktop_names.h"
#include "tooling/docker_desktop/docker_desktop_texts.h"
#include "tooling/docker_desktop/docker_desktop_window.h"
#include "tooling/progress/tool_install_progress.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>

namespace tooling {

namespace {

const QString kFocusFailedLog =
    QStringLiteral("[DockerDesktop] window not brought to the front; nothing else depends on it: ");

bool isFile(const QString &path)
{
    // A folder of that name does not count, and the empty path that a blank "where" answer leaves
    // is turned down here.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString programFilesFolder()
{
    return platform::envValue(QStringLiteral("ProgramFiles")).value_or(platform::platform_names::windowsProgramFiles);
}

// Lists are built outside the coroutines: GCC 12 cannot brace-initialise them inside one.
QStringList focusArguments()
{
    // Without -NoProfile the user's profile scripts would run first and use up part of the focus
    // timeout.
    return QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
                       QStringLiteral("-Command"), dockerDesktopFocusCommand()};
}

// Where Docker Desktop puts its command-line client, in the order they are tried.
QStringList dockerCliCandidates()
{
    // The fixed path comes first, so a changed ProgramFiles variable cannot hide a client in the
    // usual place. Where ProgramFiles is C:\Program Files, the second entry names that same place
    // again.
    QStringList candidates{QStringLiteral("C:\\Program Files\\Docker\\Docker\\resources\\bin\\docker.exe")};
    const QString programFiles = programFilesFolder();
    if (!programFiles.isEmpty())
        candidates << platform::joinPath(QStringList{programFiles, QStringLiteral("Docker"), QStringLiteral("Docker"),
                                                     QStringLiteral("resources"), QStringLiteral("bin"),
                                                     QStringLiteral("docker.exe")});
    const QString localAppData = platform::envOr(QStringLiteral("LOCALAPPDATA"));
    if (!localAppData.isEmpty())
        candidates << platform::joinPath(QStringList{localAppData, QStringLiteral("Docker"),
                                                     QStringLiteral("resources"), QStringLiteral("bin"),
                                                     QStringLiteral("docker.exe")});
    return candidates;
}

QStringList whereDockerArguments()
{
    return QStringList{QStringLiteral("docker")};
}

QStringList daemonInfoArguments()
{
    // The server version comes from the engine, so the question goes past the client to the
    // daemon.
    return QStringList{QStringLiteral("info"), QStringLiteral("--format"), QStringLiteral("{{.ServerVersion}}")};
}

} // namespace

QStringList windowsDockerDesktopExecutableCandidates()
{
    QStringList candidates;
    candidates << platform::joinPath(programFilesFolder(), QStringLiteral("Docker"), QStringLiteral("Docker"),
                                     QStringLiteral("Docker Desktop.exe"));
    const QString localAppData = platform::envOr(QStringLiteral("LOCALAPPDATA"));
    if (!localAppData.isEmpty())
        candidates << platform::joinPath(localAppData, QStringLiteral("Docker"), QStringLiteral("Docker Desktop.exe"));
    return candidates;
}

bool windowsDockerDesktopExists()
{
    for (const QString &candidate : windowsDockerDesktopExecutableCandidates()) {
        if (isFile(candidate))
            return true;
    }
    return false;
}

platform::OrderedJson mergeDockerDesktopFirstRunSettings(const platform::OrderedJson &settings)
{
    // Works on a copy, which the caller needs in order to compare before and after. Anything but
    // an object counts as empty settings.
    platform::OrderedJson merged = settings.isObject() ? settings : platform::OrderedJson::object();
    // Onboarding is forced to true even over a stored false, while the WSL key below is only
    // filled in when absent. For example, {"EnableIntegrationWithDefaultWslDistro": false} keeps
    // its false and gains "DisplayedOnboarding": true.
    merged.insert(docker_desktop_names::displayedOnboardingKey, true);
    if (merged.contains(docker_desktop_names::displayedOnboardingLegacyKey))
        merged.insert(docker_desktop_names::displayedOnboardingLegacyKey, true);
    if (!merged.contains(docker_desktop_names::wslIntegrationKey))
        merged.insert(docker_desktop_names::wslIntegrationKey, true);
    return merged;
}

QString dockerDesktopFocusCommand()
{
    // AppActivate returns a boolean for each process; assigning it to $null keeps those values out
    // of the output.
    return QStringLiteral("Get-Process | Where-Object { $_.ProcessName -like \"") +
        docker_desktop_names::windowProcessPattern +
        QStringLiteral("\" } | ForEach-Object { $null = (New-Object -ComObject WScript.Shell).AppActivate($_.Id) }");
}

// ---------------------------------------------------------------------------------------------
// WindowsDockerDesktopSetup

WindowsDockerDesktopSetup::WindowsDockerDesktopSetup(ToolingContext context)
    : WindowsDockerDesktopSetup(std::move(context), Options())
{
}

WindowsDockerDesktopSetup::WindowsDockerDesktopSetup(ToolingContext context, Options options)
    : m_context(std::move(context))
    , m_options(std::move(options))
{
}

QCoro::Task<void> WindowsDockerDesktopSetup::applyFirstRunSettings()
{
    // Without APPDATA there is no place for the file, and the caller goes on as if the settings
    // had been applied.
    const QString appData = platform::envOr(QStringLiteral("APPDATA"));
    if (appData.isEmpty())
        co_return;
    const QString folder = platform::joinPath(appData, QStringLiteral("Docker"));
    const QString path = platform::joinPath(folder, docker_desktop_names::settingsFileName);
    if (!QDir().mkpath(folder))
        throw platform::AppError(QStringLiteral("Could not create the folder ") + folder);

    // The state seen at this read is handed to the write below as basedOn, which ties the new text
    // to the content it was merged from. Read and write must therefore stay a pair.
    const platform::FileContent current = platform::readFileForRewrite(path);
    platform::OrderedJson settings = platform::OrderedJson::object();
    switch (current.status) {
    // Unreadable is kept apart from missing: going on with an empty object here would replace the
    // user's settings with just the first-run keys. A missing file does go on with the empty
    // object.
    case platform::FileContent::Status::unreadable:
        co_return;
    case platform::FileContent::Status::missing:
        break;
    case platform::FileContent::Status::read: {
        std::optional<platform::OrderedJson> parsed = platform::OrderedJson::parse(current.data);
        // Docker Desktop's own file in a form we do not know: leave it to Docker Desktop.
        if (!parsed || !parsed->isObject())
            co_return;
        settings = *parsed;
        break;
    }
    }

    const platform::OrderedJson merged = mergeDockerDesktopFirstRunSettings(settings);
    // Compared as compact text, so different spacing in the file causes no write. A missing file
    // starts as {} and gains two keys, so it differs and gets created.
    if (merged.toCompact() == settings.toCompact())
        co_return;
    platform::AtomicWriteOptions write;
    write.basedOn = current.state;
    const platform::AtomicWriteResult written = platform::writeFileAtomically(path, merged.toPretty(), write);
    if (!written)
        throw platform::AppError(written.error);
}

QCoro::Task<bool> WindowsDockerDesktopSetup::startVisible(QStringList candidates)
{
    for (const QString &candidate : candidates) {
        if (!isFile(candidate))
            continue;
        platform::ProcessRequest request;
        request.program = candidate;
        // A candidate that exists but does not start is passed over, and the next one gets its
        // turn. True means that a process was launched, not that the engine answers.
        if (m_options.startDetached(request))
            co_return true;
    }
    co_return false;
}

QCoro::Task<void> WindowsDockerDesktopSetup::focusWindow()
{
    try {
        // The Windows version returns true even when it found no process or window, so the
        // PowerShell command below runs only where the native call reports false.
        if (activateDockerDesktopWindowsNatively())
            co_return;
        platform::ProcessRequest request;
        request.program = m_options.powerShellPath;
        request.arguments = focusArguments();
        request.timeout = m_options.focusTimeout;
        // The result is dropped, so a command that ends with an error code leaves no trace; only
        // an exception reaches the log line below.
        co_await m_context.processRunner->run(std::move(request));
    } catch (...) {
        // A window that cannot be brought to the front changes nothing for the caller.
        core::BvLogger::info(kFocusFailedLog + platform::errorText(std::current_exception()));
    }
}

// ---------------------------------------------------------------------------------------------
// DockerDesktopEnsureStep

DockerDesktopEnsureStep::DockerDesktopEnsureStep(ToolingContext context)
    : DockerDesktopEnsureStep(std::move(context), Options())
{
}

// The context is copied into m_context first and moved into m_setup last. Members are initialised
// in the order of their declaration, and m_setup reads m_options.setup, so m_options must stay
// declared before m_setup.
DockerDesktopEnsureStep::DockerDesktopEnsureStep(ToolingContext context, Options options)
    : m_context(context)
    , m_options(std::move(options))
    , m_setup(std::move(context), m_options.setup)
{
}

QCoro::Task<std::optional<QString>> DockerDesktopEnsureStep::resolveDockerExecutable()
{
    // The known places are tested before "where" is run, which saves a process start on a usual
    // installation and finds a client that is not on the PATH.
    for (const QString &candidate : dockerCliCandidates()) {
        if (isFile(candidate))
            co_return candidate;
    }

    platform::ProcessRequest where;
    where.program = QStringLiteral("where");
    where.arguments = whereDockerArguments();
    where.timeout = m_context.probeTimeout;
    const platform::ProcessResult found = co_await m_context.processRunner->run(std::move(where));
    if (!found.succeeded())
        co_return std::nullopt;
    // "where" prints one match per line, and the first is the one the PATH prefers. From
    // "C:\a\docker.exe\r\nC:\b\docker.exe" the section leaves "C:\a\docker.exe\r", and trimming
    // drops the carriage return.
    const QString first = platform::decodeUtf8(found.standardOutput).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!isFile(first))
        co_return std::nullopt;
    co_return first;
}

QCoro::Task<bool> DockerDesktopEnsureStep::isDockerCliAvailable()
{
    co_return (co_await resolveDockerExecutable()).has_value();
}

QCoro::Task<bool> DockerDesktopEnsureStep::isDockerDaemonReachable()
{
    // Resolved anew at each probe, so a client that appears while the step is waiting is picked
    // up. Having no client counts as not reachable.
    const std::optional<QString> docker = co_await resolveDockerExecutable();
    if (!docker)
        co_return false;
    platform::ProcessRequest info;
    info.program = *docker;
    info.arguments = daemonInfoArguments();
    info.timeout = m_options.daemonProbeTimeout;
    const platform::ProcessResult result = co_await m_context.processRunner->run(std::move(info));
    co_return result.succeeded();
}

QCoro::Task<bool> DockerDesktopEnsureStep::engineAnswers()
{
    // A supplied probe replaces the whole check, including the search for the client. The run
    // method goes through this wrapper, so calling isDockerDaemonReachable there directly would
    // bypass the option.
    if (m_options.isDockerDaemonReachable)
        co_return co_await m_options.isDockerDaemonReachable();
    co_return co_await isDockerDaemonReachable();
}

QCoro::Task<bool> DockerDesktopEnsureStep::clientAvailable()
{
    if (m_options.isDockerCliAvailable)
        co_return co_await m_options.isDockerCliAvailable();
    co_return co_await isDockerCliAvailable();
}

QCoro::Task<bool> DockerDesktopEnsureStep::startDockerDesktopOnWindows()
{
    const bool started = co_await m_setup.startVisible(windowsDockerDesktopExecutableCandidates());
    if (started)
        co_await m_setup.focusWindow();
    co_return started;
}

QCoro::Task<bool> DockerDesktopEnsureStep::revealDockerDesktopOnWindows()
{
    co_await m_setup.applyFirstRunSettings();
    const bool started = co_await startDockerDesktopOnWindows();
    // Runs whatever the start returned, so a Docker Desktop window that is already open still
    // comes forward. After a successful start it is a second attempt, useful when the window was
    // not there yet for the first.
    co_await m_setup.focusWindow();
    co_return started;
}

QCoro::Task<int> DockerDesktopEnsureStep::run(DockerStepLineCallback onLine)
{
    using Clock = std::chrono::steady_clock;
    const QString confirmAction = QString::fromLatin1(kDockerDesktopConfirmActionId);

    // Happens before the first probe, so the settings are written even when the engine is already
    // running. An AppError from here leaves the step without any line having been reported.
    co_await m_setup.applyFirstRunSettings();
    if (co_await engineAnswers()) {
        onLine(docker_desktop_texts::ready, std::nullopt);
        co_return 0;
    }

    // Without the program there is nothing to start, so the client only decides which message and
    // code the caller gets: 127 without a client, 1 with one.
    if (!windowsDockerDesktopExists()) {
        if (!co_await clientAvailable()) {
            onLine(docker_desktop_texts::cliNotFound, std::nullopt);
            co_return 127;
        }
        onLine(docker_desktop_texts::notRunning, std::nullopt);
        co_return 1;
    }

    onLine(docker_desktop_texts::starting, std::nullopt);
    if (!co_await startDockerDesktopOnWindows()) {
        onLine(docker_desktop_texts::startFailed, std::nullopt);
        co_return 1;
    }

    // The steady clock keeps a change of the system time from shortening or stretching the wait.
    // Time spent on starting and focusing is not counted.
    const Clock::time_point begin = Clock::now();
    const Clock::time_point end = begin + m_options.waitLimit;
    bool asked = false;
    // The limit is checked only between rounds. With the defaults, a probe begun at 299 s may take
    // 8 s and is followed by a 3 s pause, so the loop can end near 310 s.
    while (Clock::now() < end) {
        if (co_await engineAnswers()) {
            onLine(docker_desktop_texts::ready, std::nullopt);
            co_return 0;
        }
        // Asked once per step; the request stands until the installation ends.
        if (!asked && Clock::now() - begin >= m_options.confirmAfter) {
            // Checked only after a failed probe, so the prompt comes at the first round past the
            // limit. With the defaults and probes that fail at once, rounds fall at 0, 3, 6 and 9
            // s, and the prompt appears at 9 s.
            onLine(docker_desktop_texts::confirmPrompt, confirmAction);
            co_await m_setup.focusWindow();
            asked = true;
        }
        // Suspends the coroutine instead of blocking the thread, so the event loop keeps running
        // between probes.
        co_await QCoro::sleepFor(m_options.pollInterval);
    }
    onLine(docker_desktop_texts::notAnswering, confirmAction);
    co_return 1;
}

QCoro::Task<int> runWindowsDockerEnsureStep(ToolingContext context, DockerStepLineCallback onLine,
                                            DockerDesktopEnsureStep::Options options)
{
    // The step lives in this coroutine's frame. Its run method uses the object across suspensions,
    // so it has to be awaited here, before the frame ends.
    DockerDesktopEnsureStep step(std::move(context), std::move(options));
    co_return co_await step.run(std::move(onLine));
}

QCoro::Task<bool> revealDockerDesktopOnWindows(ToolingContext context, DockerDesktopEnsureStep::Options options)
{
    DockerDesktopEnsureStep step(std::move(context), std::move(options));
    co_return co_await step.revealDockerDesktopOnWindows();
}

} // namespace tooling
