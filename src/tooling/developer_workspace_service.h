#pragma once

#include "core/models/auth_models.h"
#include "core/models/workspace_models.h"
#include "platform/process.h"
#include "tooling/process_runner.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// The Node.js version the service's projects are built with, installed through nvm-windows.
inline const QString kPinnedNodejsVersion = QStringLiteral("22.14.0");

struct DeveloperWorkspaceServiceOptions
{
    // Null: the system runner.
    std::shared_ptr<ProcessRunner> processRunner;
    // How long a probe or tool run is waited for before its process tree is ended.
    std::chrono::milliseconds probeTimeout{15000};
};

// What nvm-windows needs in the environment of every nvm or node run.
struct NvmContext
{
    QString home;    // NVM_HOME: version folders and settings.txt
    QString symlink; // NVM_SYMLINK: the folder of the active node.exe
    QString path;    // PATH: home, symlink, then the inherited PATH

    QHash<QString, std::optional<QString>> environment() const;
    bool operator==(const NvmContext &) const = default;
};

// The one service through which the app works with the developer's tools, Git set-up and
// project folders on this computer. Created once at start-up and never freed. Its operations
// are spread over several source files, one per topic; each topic keeps its own section here.
//
// The "internal" operations are public so that the topics can use each other and tests can
// reach them; screens and other services use only the public operations of each topic.
class DeveloperWorkspaceService : public QObject
{
    Q_OBJECT
public:
    explicit DeveloperWorkspaceService(DeveloperWorkspaceServiceOptions options = {});
    ~DeveloperWorkspaceService() override;

    // ---- Fields, construction and the workspace root (developer_workspace_service.cpp) ----

    // Reads the stored preferences and brings the Git hooks up to date.
    QCoro::Task<void> initialize();
    QString workspaceRoot() const;
    QString suggestedWorkspaceRoot() const;
    QString workspaceModeSuggestedRoot() const;
    // Sets the override, or clears it for a blank path or the local-mode suggestion.
    QCoro::Task<bool> setWorkspaceRoot(QString path);
    // Decides the workspace-mode flag and, in workspace mode, the workspace root.
    QCoro::Task<void> ensureWorkspaceDefaults();

    std::optional<QString> workspaceRootOverride() const { return m_workspaceRootOverride; }
    std::optional<QString> defaultProjectTool() const { return m_defaultProjectTool; }
    bool workspaceRuntime() const { return m_workspaceRuntime; }

    // The user's profile folder and the path join every candidate list is built with.
    static QString homeDirectory();
    static QString joinAll(const QStringList &segments);

    // Whether a workspace context is registered and says workspace mode.
    QCoro::Task<bool> isWorkspaceRuntime();

    // ---- Processes, output decoding, executable resolution (developer_workspace_process.cpp) ----

    // Absolute path of an existing file for a tool id, or none. Nothing is cached.
    QCoro::Task<std::optional<QString>> resolveExecutable(QString toolId);
    QCoro::Task<bool> commandExists(QString toolId);
    // Decoded standard output of the resolved tool; none when it is missing, fails to start,
    // exits with a code other than 0 or outlives the probe time-out.
    QCoro::Task<std::optional<QString>> runCommand(QString toolId, QStringList arguments);

    // Strict UTF-8, else Latin-1; carriage returns removed; trimmed.
    static QString decodeProcessOutput(const QByteArray &output);
    static QString decodeProcessOutput(const QString &output);
    static QString decodeOutputBytes(const QByteArray &bytes);
    static QString normalizeExecutablePath(const QString &text);
    static QStringList parseExecutableLookupOutput(const QString &decodedOutput);
    static int executableScore(const QString &toolId, const QString &line);
    static std::optional<QString> pickPreferredExecutable(const QString &toolId, const QStringList &lines);
    static std::optional<QString> pickPreferredGitExecutable(const QStringList &candidates);
    // Every place a tool id is looked for, in order, the bare id not included.
    static QStringList knownExecutableCandidates(const QString &toolId);
    // Walks the WinGet package folders of `packageId` for `fileName` (claude, codex).
    static std::optional<QString> resolveWindowsWingetPackageExecutable(const QString &fileName,
                                                                         const QString &packageId);

    // Runs a program with the probe time-out; environment laid over the app's own.
    QCoro::Task<platform::ProcessResult> runProbe(QString program, QStringList arguments,
                                                   QHash<QString, std::optional<QString>> environment = {});
    // The same for a request built by the caller (verbatim command lines, stdin, ...).
    QCoro::Task<platform::ProcessResult> runProbe(platform::ProcessRequest request);
    ProcessRunner &processRunner() const { return *m_processRunner; }
    std::chrono::milliseconds probeTimeout() const { return m_probeTimeout; }

    // ---- Desktop applications and IDE locations (developer_workspace_desktop_apps.cpp) ----

    QCoro::Task<std::optional<QString>> resolveToolPath(QString toolId);
    static bool isDesktopAppExecutable(const QString &toolId);
    // A file or a folder; none when the app is not found.
    QCoro::Task<std::optional<QString>> resolveDesktopAppPath(QString toolId);
    static QStringList knownDesktopAppCandidates(const QString &toolId);
    static bool desktopAppCandidateExists(const QString &path);
    QCoro::Task<std::optional<QString>> resolveWindowsDesktopAppxLocation(QString toolId);
    QCoro::Task<std::optional<QString>> resolveWindowsAppxInstallLocation(QString packageName);
    QCoro::Task<std::optional<QString>> resolveWindowsAppxInstallLocationByPattern(QString fullNamePattern);
    QCoro::Task<std::optional<QString>> resolveWindowsDesktopAppFromUninstallRegistry(QString toolId);
    // Never empty: falls back to the system PowerShell's fixed path.
    QCoro::Task<QString> resolveWindowsPowerShellExecutable();
    QCoro::Task<std::optional<QString>> resolveChromePath();

    // PowerShell command texts, single quotes inside literals doubled.
    static QString powerShellLiteral(const QString &text);
    static QString appxInstallLocationByNameCommand(const QString &packageName);
    static QString appxInstallLocationByPatternCommand(const QString &fullNamePattern);
    static QString uninstallRegistryFilter(const QStringList &keyNames, const QStringList &displayNamePatterns);
    static QString uninstallRegistryScript(const QString &filter);

    // ---- nvm-windows and the pinned Node.js (developer_workspace_nvm.cpp) ----

    QCoro::Task<DeveloperToolStatus> inspectWindowsNvm();
    QCoro::Task<bool> windowsNvmIsInstalled();
    QCoro::Task<bool> hasPinnedNvmNodejs();
    QCoro::Task<QStringList> loadNvmInstalledVersions();
    QCoro::Task<std::optional<QString>> loadNvmActiveVersion();
    QCoro::Task<std::optional<QString>> runWindowsNvmCommand(QStringList arguments);
    QCoro::Task<std::optional<QString>> runWindowsNodeCommand(QStringList arguments);
    QCoro::Task<std::optional<NvmContext>> windowsNvmContext();
    static QString resolveWindowsNvmHome(const QString &nvmExecutablePath);
    static QString resolveWindowsNvmSymlink(const QMap<QString, QString> &settings);
    static QMap<QString, QString> readNvmSettings(const QString &folder);
    static QString joinPathSegments(const QList<std::optional<QString>> &segments);
    static std::optional<QString> normalizeNodeVersionString(const std::optional<QString> &text);
    static bool nodeVersionMatchesPinned(const std::optional<QString> &text);
    QCoro::Task<bool> windowsNvmPinnedVersionDirectoryExists();
    QCoro::Task<QStringList> nvmInstalledVersionExecutableCandidates();
    static QStringList windowsNvmVersionExecutableCandidates();

    // ---- Tool catalog and inspectors ----
    // ---- Tool check, status cache and refresh ----
    // ---- Workspace snapshot ----
    // ---- Installation and removal sessions, installation plans ----
    // ---- Git workspace configuration, identity session, GitLab tokens ----
    // ---- Repository layout, cloning, launching projects ----
    // ---- Command-line client, shell start-up files, code-server in Docker ----
    // ---- Editor extension manager and sessions ----
    // ---- Removal plans, WSL 2, Docker Desktop, Android SDK, managed tool versions ----

private:
    // Owned services that later topics add here, created by the constructor and kept for the
    // service's whole life: the editor extension manager (for the editors "code", "cursor",
    // "antigravity" and "code-server", with the build-time VSIX URL), the extension's version
    // check and the command-line client's version check, each with an HTTP client of its own.

    std::optional<QString> m_workspaceRootOverride;
    std::optional<QString> m_defaultProjectTool;
    std::optional<GitlabPublicConfig> m_gitlabPublicConfig;
    std::optional<QList<DeveloperToolStatus>> m_cachedToolStatuses;
    bool m_toolStatusCacheLoaded = false;
    std::optional<QDateTime> m_toolStatusCacheSavedAt;
    bool m_workspaceRuntime = false;

    std::shared_ptr<ProcessRunner> m_processRunner;
    std::chrono::milliseconds m_probeTimeout;
};
