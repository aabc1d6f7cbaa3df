#pragma once

#include "platform/ordered_json.h"
#include "platform/platform_names.h"
#include "platform/process.h"
#include "tooling/common/tooling_context.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tooling {

// Where Docker Desktop's program may be, in order: under ProgramFiles ("C:\Program Files" when
// unset), then under LOCALAPPDATA when that is set and not empty.
QStringList windowsDockerDesktopExecutableCandidates();
// Whether any candidate exists as a file, tested one after the other.
bool windowsDockerDesktopExists();

// A copy of Docker Desktop's settings with the first-run keys applied, so that its onboarding
// does not stop the first start; every other key keeps its value and place.
platform::OrderedJson mergeDockerDesktopFirstRunSettings(const platform::OrderedJson &settings);

// The PowerShell command that activates the window of every process named like Docker Desktop.
QString dockerDesktopFocusCommand();

// Prepares Docker Desktop on Windows: its first-run settings, a visible start and its window in
// front. Holds no state besides its settings.
class WindowsDockerDesktopSetup
{
public:
    struct Options
    {
        // Starts a program that outlives the app; the process id, or none when it failed.
        std::function<std::optional<qint64>(const platform::ProcessRequest &)> startDetached = platform::startDetached;
        // How long the window activation is waited for.
        std::chrono::milliseconds focusTimeout{std::chrono::seconds(5)};
        QString powerShellPath = platform::platform_names::windowsPowerShell;
    };

    explicit WindowsDockerDesktopSetup(ToolingContext context);
    WindowsDockerDesktopSetup(ToolingContext context, Options options);

    // "settings-store.json" in APPDATA\Docker. A file that cannot be read or parsed, or holds no
    // JSON object, is left alone; failing to create the folder or to write the file throws
    // platform::AppError.
    QCoro::Task<void> applyFirstRunSettings();
    // Starts the first candidate that exists, without arguments and detached.
    QCoro::Task<bool> startVisible(QStringList candidates);
    // Never fails.
    QCoro::Task<void> focusWindow();

private:
    ToolingContext m_context;
    Options m_options;
};

// Called with each line of the Docker Desktop step; a line that asks the developer to act
// carries the user action's id.
using DockerStepLineCallback = std::function<void(const QString &message, const std::optional<QString> &userActionId)>;

// The Docker Desktop step of an installation and the developer's "show Docker Desktop".
class DockerDesktopEnsureStep
{
public:
    struct Options
    {
        // Pause between two engine probes while Docker Desktop starts.
        std::chrono::milliseconds pollInterval{std::chrono::seconds(3)};
        // How long the step waits for the engine after starting Docker Desktop.
        std::chrono::milliseconds waitLimit{std::chrono::seconds(300)};
        // How long the wait goes on before the developer is asked to confirm in Docker Desktop.
        std::chrono::milliseconds confirmAfter{std::chrono::seconds(8)};
        // Time limit of one engine probe ("docker info").
        std::chrono::milliseconds daemonProbeTimeout{std::chrono::seconds(8)};
        // The engine and client probes; empty: the step's own, which run the Docker client.
        std::function<QCoro::Task<bool>()> isDockerDaemonReachable;
        std::function<QCoro::Task<bool>()> isDockerCliAvailable;
        WindowsDockerDesktopSetup::Options setup;
    };

    explicit DockerDesktopEnsureStep(ToolingContext context);
    DockerDesktopEnsureStep(ToolingContext context, Options options);

    // 0 when the engine answers, 1 when it does not, 127 without a Docker client.
    QCoro::Task<int> run(DockerStepLineCallback onLine);
    // Started (and focused).
    QCoro::Task<bool> startDockerDesktopOnWindows();
    // Applies the first-run settings, starts Docker Desktop and brings it to the front.
    QCoro::Task<bool> revealDockerDesktopOnWindows();

    QCoro::Task<std::optional<QString>> resolveDockerExecutable();
    QCoro::Task<bool> isDockerCliAvailable();
    // "docker info" exits with 0 within the probe's time limit.
    QCoro::Task<bool> isDockerDaemonReachable();

    WindowsDockerDesktopSetup &setup() { return m_setup; }

private:
    QCoro::Task<bool> engineAnswers();
    QCoro::Task<bool> clientAvailable();

    ToolingContext m_context;
    Options m_options;
    WindowsDockerDesktopSetup m_setup;
};

// The installation's Docker Desktop step.
QCoro::Task<int> runWindowsDockerEnsureStep(ToolingContext context, DockerStepLineCallback onLine,
                                            DockerDesktopEnsureStep::Options options = {});
QCoro::Task<bool> revealDockerDesktopOnWindows(ToolingContext context, DockerDesktopEnsureStep::Options options = {});

} // namespace tooling
