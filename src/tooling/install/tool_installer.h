#pragma once

#include "platform/app_error.h"
#include "tooling/common/tooling_context.h"
#include "tooling/install/install_step.h"
#include "tooling/install/installation_plans.h"
#include "tooling/install/step_process.h"
#include "tooling/progress/tool_install_session.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tooling {

class DesktopAppLocator;
class ExecutableResolver;
class NvmWindows;

// Raised when a step's program cannot run at all (no Git Bash).
class InstallProcessError : public platform::ProcessError
{
public:
    using platform::ProcessError::ProcessError;
};

// Where other topics plug in the steps and follow-ups they own. Each returns the step's exit
// code (0: success). A step kind whose entry is unset cannot run: the installation then ends
// as an unexpected error (the stream closes without a final event).
struct InstallStepHandlers
{
    // `ensureWsl` steps (WSL 2 backend).
    std::function<QCoro::Task<int>(InstallLineCallback onLine)> runWslEnsureStep;
    // `ensureDockerDesktop` steps: start Docker Desktop and wait for its engine.
    std::function<QCoro::Task<int>(InstallUserActionLineCallback onLine)> runDockerEnsureStep;
    // `pullCodeServerImage` steps.
    std::function<QCoro::Task<int>(InstallLineCallback onLine)> runCodeServerDockerPullStep;
    // Before a Docker Desktop step or the Docker Desktop winget step. Unset: nothing to apply.
    std::function<QCoro::Task<void>()> applyDockerFirstRunSettings;
    // After "code", "cursor", "antigravity" or "code-server" is installed: installs the editor
    // extension into these editors, reporting through `producer` (running events only) unless
    // `isCancelled` says so; one result line per editor. Unset: the extension is reported as
    // not installed.
    std::function<QCoro::Task<QStringList>(ToolInstallSessionProducer producer, QStringList editorIds,
                                           std::function<bool()> isCancelled)>
        installEditorExtension;
    // The removal session of the editor extension ("application-corvane-extension").
    std::function<ToolInstallSession()> uninstallEditorExtension;
    // Git for Windows' bash. Unset: the "bash" tool as the resolver finds it.
    std::function<QCoro::Task<std::optional<QString>>()> resolveGitBashExecutable;
};

struct ToolInstallerOptions
{
    InstallStepHandlers handlers;
    InstallPlanSources planSources;
    // Null: chosen for the context's runner (StepProcessLauncher::forRunner).
    std::shared_ptr<StepProcessLauncher> launcher;
    // How long "taskkill" gets before the child is killed directly.
    std::chrono::milliseconds killTimeout{10000};
};

// Installs and removes one developer tool at a time: fetches the plan, runs its steps (winget,
// elevated winget, Git Bash scripts and the special steps of other topics) and reports each
// operation as a cancellable progress session. Lives as long as the service that owns it.
class ToolInstaller
{
public:
    ToolInstaller(const ToolingContext &context, ExecutableResolver &resolve, DesktopAppLocator &desktopApps,
                  NvmWindows &nvm, ToolInstallerOptions options = {});

    ToolInstallSession installTool(QString toolId);
    ToolInstallSession uninstallTool(QString toolId);

    // For the topics that plug in later (set once at start-up, before the first operation).
    void setStepHandlers(InstallStepHandlers handlers) { m_options.handlers = std::move(handlers); }
    void setPlanSources(InstallPlanSources sources) { m_options.planSources = std::move(sources); }

    InstallationPlans &plans() { return m_plans; }

    QCoro::Task<bool> toolIsInstalled(QString toolId);

    // `environment` is laid over the app's environment for this script only.
    QCoro::Task<int> runShellScript(QString script, InstallLineCallback onLine, StepProcessCallback onProcess,
                                    QHash<QString, std::optional<QString>> environment = {});
    // Writes the script to a private temporary folder ("corvane-app-shell-*"), runs it with
    // "bash -l", passes both output streams line by line and removes the folder on every path.
    QCoro::Task<int> runWindowsGitBashScript(QString script, InstallLineCallback onLine, StepProcessCallback onProcess,
                                             QHash<QString, std::optional<QString>> environment = {});

    QCoro::Task<int> runNativeWingetInstall(QString label, InstallLineCallback onLine, StepProcessCallback onProcess,
                                            QString wingetId, std::optional<QString> wingetSource);
    QCoro::Task<int> runElevatedWingetInstall(QString label, InstallLineCallback onLine, StepProcessCallback onProcess,
                                              QString wingetId, std::optional<QString> wingetSource);
    QCoro::Task<int> runNativeWingetUninstall(QString label, InstallLineCallback onLine, StepProcessCallback onProcess,
                                              QString wingetId, std::optional<QString> wingetSource);
    QCoro::Task<int> runElevatedWingetUninstall(QString label, InstallLineCallback onLine,
                                                StepProcessCallback onProcess, QString wingetId,
                                                std::optional<QString> wingetSource);

    // "taskkill /PID <pid> /T /F", else (no taskkill, or it hangs) the process layer's own tree
    // kill. Not awaited by callers; never fails.
    QCoro::Task<void> killProcessTree(std::shared_ptr<StepProcess> process);

private:
    struct Operation;
    enum class WingetMode { install, uninstall };

    QCoro::Task<void> runInstallation(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation);
    QCoro::Task<void> runRemoval(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation);
    QCoro::Task<void> runRemovalSteps(ToolInstallSessionProducer producer, std::shared_ptr<Operation> operation);
    QCoro::Task<int> runWinget(WingetMode mode, bool elevated, QString label, InstallLineCallback onLine,
                               StepProcessCallback onProcess, QString wingetId, std::optional<QString> wingetSource);
    QCoro::Task<std::optional<QString>> resolveGitBash();
    std::shared_ptr<StepProcessLauncher> launcher() const;

    const ToolingContext &m_context;
    ExecutableResolver &m_resolve;
    DesktopAppLocator &m_desktopApps;
    ToolInstallerOptions m_options;
    InstallationPlans m_plans;
};

} // namespace tooling
