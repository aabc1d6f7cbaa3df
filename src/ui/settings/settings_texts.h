/*
 * Holds the settings' fixed log lines and the environment name as inline constants, so all files
 * that include them share one object of each.
 */
#pragma once

#include <QString>

namespace ui::settings_texts {

// The settings' own log lines.
inline const QString logLoadFailed = QStringLiteral("[Settings] Loading the workspace settings failed");
// The messages about the root differ in which one counts afterwards: here the old root remains,
// while after a failed Git setup the new one is already in force.
inline const QString logWorkspaceRootFailed =
    QStringLiteral("[Settings] Storing the workspace root failed; the previous root stays");
inline const QString logWorkspaceRootGitSetupFailed =
    QStringLiteral("[Settings] Setting up Git for the new workspace root failed; the new root is in use");
inline const QString logPickerFailed = QStringLiteral("[Settings] The folder picker failed");
inline const QString logDefaultToolFailed = QStringLiteral("[Settings] Storing the default tool failed");
inline const QString logOrganizationFailed = QStringLiteral("[Settings] Switching the organization failed");
inline const QString logLogoutFailed = QStringLiteral("[Settings] Logout failed");
inline const QString logUpdateCheckFailed = QStringLiteral("[Settings] The update check failed");
inline const QString logOpenFailed = QStringLiteral("[Settings] Opening the folder failed");
inline const QString logFrontendUrlMissing = QStringLiteral("[Settings] The web front end's address is not configured");
// The environment the about section names.
inline const QString environment = QStringLiteral("prod");

} // namespace ui::settings_texts
