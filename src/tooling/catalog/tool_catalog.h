#pragma once

#include "core/models/workspace_models.h"
#include "tooling/desktop_apps/desktop_app_locator.h"
#include "tooling/docker/code_server_docker_service.h"
#include "tooling/extensions/application_corvane_extension_service.h"
#include "tooling/extensions/vscode_plugin_version_check_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tooling {

struct ToolingContext;

// One row of the tool catalog; built anew on every call.
struct ToolCheckEntry
{
    QString name;
    QString executable; // the tool id
    core::DeveloperToolCategory category = core::DeveloperToolCategory::system;
    std::function<QCoro::Task<core::DeveloperToolStatus>()> inspect;
};

// The steps of one inspection of the editor extension, in the order they run. An empty step
// counts as "nothing found".
struct ExtensionInspectionSteps
{
    std::function<QCoro::Task<void>()> migrateLegacyExtension;
    std::function<QCoro::Task<QList<EditorExtensionStatus>>()> editorExtensionStatuses;
    std::function<QCoro::Task<std::optional<QString>>()> highestInstalledExtensionVersion;
};

// What the inspectors ask of the other topics. The developer workspace service binds each to
// its topic; an empty slot counts as "nothing found" so that a partly wired catalog still
// answers honestly instead of claiming a tool.
struct ToolInspectorPorts
{
    std::function<QCoro::Task<core::DeveloperToolStatus>(std::optional<core::GitIdentity>)> inspectGit;
    std::function<QCoro::Task<core::DeveloperToolStatus>()> inspectNvm;
    std::function<QCoro::Task<core::DeveloperToolStatus>()> inspectCvCli;
    std::function<QCoro::Task<bool>()> asdfShellPathConfigured;

    // The editor extension manager: each call starts one inspection whose steps share what
    // they learn about the editors' tools. Empty: no editor is looked at.
    std::function<ExtensionInspectionSteps()> beginExtensionInspection;
    // The extension's version check.
    std::function<QCoro::Task<std::optional<VscodePluginVersionCheckResult>>(std::optional<QString>)>
        checkExtensionUpdate;

    // Docker client and daemon as the code-server runner sees them; the runner falls back to
    // the catalog's process runner.
    CodeServerDockerServiceOptions docker;
    // Where Docker Desktop may be installed; empty: the Windows places.
    std::function<QStringList()> dockerDesktopCandidates;
};

// The 19 tools the app looks for, in display order, each with the inspector that turns what it
// finds on this computer into a status. Inspectors keep no state and never raise for a tool
// that is missing or broken: a probe that fails, exits non-zero or times out gives no output.
class ToolCatalog
{
public:
    ToolCatalog(const ToolingContext &context, ExecutableResolver &resolve, DesktopAppLocator &desktopApps,
                ToolInspectorPorts ports);

    // Rows 1 to 19; the expected identity reaches only the Git inspector.
    QList<ToolCheckEntry> toolCheckEntries(std::optional<core::GitIdentity> expected);
    QList<ToolCheckEntry> windowsToolCheckEntries(std::optional<core::GitIdentity> expected);
    // Rows 8 to 18.
    QList<ToolCheckEntry> sharedToolCheckEntries();
    // The first entry with this tool id.
    std::optional<ToolCheckEntry> entryFor(const QString &toolId, std::optional<core::GitIdentity> expected);
    // The status of the first entry with this tool id; none for an id outside the catalog.
    QCoro::Task<std::optional<core::DeveloperToolStatus>> inspectOne(QString toolId,
                                                                     std::optional<core::GitIdentity> expected);
    // `statuses` with the tools that installing `toolId` may have changed looked at again, one
    // after the other; none when no such tool is among them, so that nothing needs storing.
    QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>>
    inspectRelated(QString toolId, QList<core::DeveloperToolStatus> statuses,
                   std::optional<core::GitIdentity> expected);

    // Every inspector at once; the statuses in catalog order. An inspector that raises makes
    // the whole call raise once all have ended.
    QCoro::Task<QList<core::DeveloperToolStatus>> inspectAll(std::optional<core::GitIdentity> expected);

    QCoro::Task<core::DeveloperToolStatus> inspectTool(core::DeveloperToolCategory category, QString toolId,
                                                       QString description, QString installLabel, QString name);
    QCoro::Task<core::DeveloperToolStatus> inspectDesktopApp(QString toolId, QString description, QString installLabel,
                                                             QString name);
    QCoro::Task<core::DeveloperToolStatus> inspectAsdf();
    QCoro::Task<core::DeveloperToolStatus> inspectWindowsFvm();
    QCoro::Task<core::DeveloperToolStatus> inspectWindowsHvm();
    QCoro::Task<core::DeveloperToolStatus> inspectDocker();
    QCoro::Task<core::DeveloperToolStatus> inspectChrome();
    QCoro::Task<core::DeveloperToolStatus> inspectCodeServer();
    QCoro::Task<core::DeveloperToolStatus> inspectApplicationCorvaneExtension();
    QCoro::Task<core::DeveloperToolStatus> inspectAndroidSdk();

    // The product version of a Windows executable, read through PowerShell; none when it
    // cannot be read or is empty.
    QCoro::Task<std::optional<QString>> readWindowsExecutableFileVersion(QString path);
    // The PowerShell expression for that read, the path as a single-quoted literal.
    static QString fileVersionCommand(const QString &path);
    // Chrome by its path, the two desktop apps by theirs, everything else by the search path.
    QCoro::Task<bool> toolIsInstalled(QString toolId);
    QCoro::Task<bool> windowsDockerDesktopExists();

    // The first line of a probe's output, "Installiert" when there is none or it is empty.
    static QString firstLineOr(const std::optional<QString> &output, const QString &fallback);

private:
    // What one inspection looks through. Its lookups of tools and its Docker client, daemon and
    // image checks are each done once and shared by the inspection's steps; the next inspection
    // looks afresh.
    struct Probes
    {
        Probes(const ToolingContext &context, const ExecutableResolver &resolver,
               const CodeServerDockerServiceOptions &dockerOptions);
        Probes(const Probes &) = delete;
        Probes &operator=(const Probes &) = delete;

        ExecutableResolver resolve;
        DesktopAppLocator desktopApps;
        CodeServerDockerService docker;
    };
    using SharedProbes = std::shared_ptr<Probes>;

    SharedProbes newProbes() const;
    QCoro::Task<core::DeveloperToolStatus> inspectVersionManager(QString toolId);
    QCoro::Task<bool> toolIsInstalledWith(SharedProbes probes, QString toolId);
    QCoro::Task<std::optional<QString>> readFileVersionWith(SharedProbes probes, QString path);

    const ToolingContext &m_context;
    ExecutableResolver &m_resolve;
    DesktopAppLocator &m_desktopApps;
    ToolInspectorPorts m_ports;
};

} // namespace tooling
