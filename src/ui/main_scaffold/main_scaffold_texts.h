#pragma once

#include <QString>

namespace ui {

// The main window's own log lines.
struct MainScaffoldTexts
{
    static inline const QString logSnapshotLoadFailed = QStringLiteral("[MainScaffold] Workspace snapshot load failed");
    static inline const QString logSnapshotHandOverFailed =
        QStringLiteral("[MainScaffold] Handing the snapshot to the workspace agent failed");
    static inline const QString logSnapshotPatchFailed =
        QStringLiteral("[MainScaffold] Patching the snapshot after the organization switch failed");
    static inline const QString logToolCacheCheckFailed =
        QStringLiteral("[MainScaffold] Reading the tool status cache failed");
    static inline const QString logToolCheckCompletionFailed =
        QStringLiteral("[MainScaffold] Completing the tool check failed; the tools stay as checked");
    static inline const QString logOrganizationSwitchFailed =
        QStringLiteral("[MainScaffold] Switching the organization failed");
    static inline const QString logProjectsRefreshFailed =
        QStringLiteral("[MainScaffold] Refreshing the projects failed");
    static inline const QString logToolFlowFailed = QStringLiteral("[MainScaffold] A tool flow failed");
    static inline const QString logLogoutFailed = QStringLiteral("[MainScaffold] Logout failed");
    static inline const QString logSearchFailed = QStringLiteral("[MainScaffold] Acting on the search result failed");
};

} // namespace ui
