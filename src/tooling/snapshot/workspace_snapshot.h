#pragma once

#include "core/models/auth_models.h"
#include "core/models/workspace_models.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {
class KeyValueStore;
}

namespace tooling {

// What the snapshot asks of the rest of the developer tooling and of the session; the
// developer workspace service binds each slot.
struct WorkspaceSnapshotPorts
{
    // Makes the GitLab endpoints known before anything builds GitLab links.
    std::function<QCoro::Task<void>()> ensureGitlabConfig;
    std::function<QString()> workspaceRoot;
    // The service's workspace-mode flag: decides the project folder layout.
    std::function<bool()> workspaceModeFlag;
    // Whether this process runs inside a cloud workspace: tools are then inspected afresh.
    std::function<QCoro::Task<bool>()> isWorkspaceRuntime;
    // All inspectors at once; stores the result in the tool status cache.
    std::function<QCoro::Task<QList<core::DeveloperToolStatus>>(std::optional<core::GitIdentity>)> inspectTools;
    std::function<std::optional<QList<core::DeveloperToolStatus>>()> cachedTools;
    // False when the store refused the write.
    std::function<bool(const QList<core::DeveloperToolStatus> &)> persistTools;
    // The project's repositories from the backend; any failure may raise, it counts as none.
    std::function<QCoro::Task<core::ProjectCloneRepositoriesPayload>(QString)> fetchProjectRepositories;
    std::function<platform::KeyValueStore &()> store;
    // Where a project that cannot get a folder is reported.
    std::function<void(const QString &)> log;
};

// The picture of this computer for the selected organization: tools, and for each project its
// folder, how far it is set up, its repositories and components, and when it was last opened.
class WorkspaceSnapshotBuilder
{
public:
    static inline const QString lastOpenedKeyPrefix = QStringLiteral("corvane_project_last_opened_");

    explicit WorkspaceSnapshotBuilder(WorkspaceSnapshotPorts ports);

    QCoro::Task<core::DeveloperWorkspaceSnapshot>
    loadSnapshot(std::optional<core::UserOrganization> organization, QList<core::UserProject> projects,
                 std::optional<core::GitIdentity> expectedGitIdentity = std::nullopt,
                 std::optional<core::DeveloperWorkspaceSnapshot> reuseToolsFrom = std::nullopt);

    QHash<QString, QDateTime> loadProjectLastOpenedMap(const QStringList &projectIds) const;
    void markProjectOpened(const QString &projectId);
    // The snapshot with one status replaced in place (or appended), stored in the cache.
    core::DeveloperWorkspaceSnapshot snapshotWithPatchedTool(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                             const core::DeveloperToolStatus &status);

    // Pure parts, for the service and for tests.
    // Whether a name from the backend may become one folder below the workspace root.
    static bool isSafeFolderSegment(const QString &name);
    static QString projectFolder(const QString &workspaceRoot, const QString &organizationSlug,
                                 const QString &projectSlug, bool workspaceMode);
    // Repository folders of a project folder, sorted by their relative path. Raises when a
    // folder that exists cannot be listed.
    static QStringList findWorkspaceRepositoryDirectories(const QString &projectFolder);
    static QString relativePath(const QString &projectFolder, const QString &path);
    static QList<core::WorkspaceRepository> inspectRepositories(const QStringList &folders);
    static core::WorkspaceHealth healthOf(bool folderExists, const QList<core::WorkspaceRepository> &repositories);
    // True when a goes before b.
    static bool compareWorkspaceProjects(const core::WorkspaceProject &a, const core::WorkspaceProject &b);
    // Stably sorted by compareWorkspaceProjects.
    static QList<core::WorkspaceProject> sortedWorkspaceProjects(QList<core::WorkspaceProject> projects);
    static QString formatLocalTimestamp(const QDateTime &time);

private:
    QCoro::Task<QList<core::ProjectComponentDescriptor>> loadProjectComponents(QString projectId);

    WorkspaceSnapshotPorts m_ports;
};

} // namespace tooling
