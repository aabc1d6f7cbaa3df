#pragma once

#include "core/models/workspace_models.h"
#include "tooling/common/tooling_context.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tooling {

class ExecutableResolver;

// What launching needs from other topics; unset entries are the designed defaults (see each).
struct ProjectLaunchOptions
{
    // The stored tool status cache; none when there is none. Unset: there is none.
    std::function<QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>>()> loadPersistedToolStatuses;
    // Whether a tool (desktop apps included) is installed. Unset: its executable is found.
    std::function<QCoro::Task<bool>(QString toolId)> toolIsInstalled;
    // Git for Windows' bash (Windows only). Unset: none, so terminals open in PowerShell.
    std::function<QCoro::Task<std::optional<QString>>()> resolveGitBashExecutable;
    // Writes the editors' trust settings before a launch. Unset: the editor trust settings service.
    std::function<void()> ensureTrustSettings;
    // Opens a desktop app's link (off Windows). Unset: the operating system's handler.
    std::function<bool(const QUrl &url)> openUrl;
};

// The eight tools a project can be opened in, the developer's default among them, and
// starting a tool or a terminal on a folder. Programs are always started as a program and its
// arguments; on Windows through cmd.exe with every outside value in the environment.
class ProjectLauncher
{
public:
    ProjectLauncher(const ToolingContext &context, ExecutableResolver &resolve, ProjectLaunchOptions options = {});

    void setOptions(ProjectLaunchOptions options) { m_options = std::move(options); }
    const ProjectLaunchOptions &options() const { return m_options; }

    static const QList<core::ProjectLaunchToolOption> &projectLaunchToolOptions();

    QCoro::Task<QList<core::ProjectLaunchToolOption>> installedProjectLaunchTools();
    core::ProjectLaunchToolOption defaultProjectToolOption();
    QCoro::Task<void> reconcileDefaultProjectToolWithInstalled();
    QCoro::Task<void> setDefaultProjectToolExecutable(QString toolId);
    // The stored default ("cursor" while none is set).
    QString defaultProjectTool();
    // The stored default as it is now; none while none is set.
    std::optional<QString> storedDefaultProjectTool();

    QCoro::Task<bool> launchToolForProject(QString executable, QString folder);
    QCoro::Task<bool> openPathInTerminal(QString folder);

    // The console program off Windows: $TERMINAL, else "x-terminal-emulator".
    static QString terminalProgram();

private:
    QCoro::Task<bool> toolIsInstalled(QString toolId);
    QCoro::Task<bool> launchDesktopAppForProject(QString executable, QString folder);
    QCoro::Task<std::optional<QString>> resolveInteractiveExecutable(QString toolId);
    QCoro::Task<bool> launchInteractiveTool(QString folder, QString executable);
    QCoro::Task<bool> runEditor(QString executable, QString toolId, QString folder);
    void ensureTrustSettings();
    bool startTerminal(const QString &folder, const QStringList &arguments);

    const ToolingContext &m_context;
    ExecutableResolver &m_resolve;
    ProjectLaunchOptions m_options;
    std::optional<std::optional<QString>> m_defaultProjectTool;
};

} // namespace tooling
