/*
 * Keeps the main window's log messages as shared constants, each starting with the same bracketed
 * tag so that the log can be filtered by it. They are inline, so every source file that includes
 * the header refers to the same string objects instead of getting its own copies.
 */
#pragma once

#include <QString>

namespace ui::main_scaffold_texts {

// The main window's own log lines.
inline const QString logSnapshotLoadFailed = QStringLiteral("[MainScaffold] Workspace snapshot load failed");
inline const QString logSnapshotHandOverFailed =
    QStringLiteral("[MainScaffold] Handing the snapshot to the workspace agent failed");
inline const QString logSnapshotPatchFailed =
    QStringLiteral("[MainScaffold] Patching the snapshot after the organization switch failed");
inline const QString logToolCacheCheckFailed = QStringLiteral("[MainScaffold] Reading the tool status cache failed");
// The message also tells the log's reader which state remains after the failure.
inline const QString logToolCheckCompletionFailed =
    QStringLiteral("[MainScaffold] Completing the tool check failed; the tools stay as checked");
inline const QString logOrganizationSwitchFailed = QStringLiteral("[MainScaffold] Switching the organization failed");
inline const QString logProjectsRefreshFailed = QStringLiteral("[MainScaffold] Refreshing the projects failed");
inline const QString logToolFlowFailed = QStringLiteral("[MainScaffold] A tool flow failed");
inline const QString logLogoutFailed = QStringLiteral("[MainScaffold] Logout failed");
inline const QString logSearchFailed = QStringLiteral("[MainScaffold] Acting on the search result failed");

} // namespace ui::main_scaffold_texts
