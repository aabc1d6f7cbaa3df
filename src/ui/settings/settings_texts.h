#pragma once

#include <QString>

namespace ui {

// The settings' own log lines.
struct SettingsTexts
{
    static inline const QString logLoadFailed = QStringLiteral("[Settings] Loading the workspace settings failed");
    static inline const QString logWorkspaceRootFailed =
        QStringLiteral("[Settings] Storing the workspace root failed; the previous root stays");
    static inline const QString logPickerFailed = QStringLiteral("[Settings] The folder picker failed");
    static inline const QString logDefaultToolFailed = QStringLiteral("[Settings] Storing the default tool failed");
    static inline const QString logOrganizationFailed = QStringLiteral("[Settings] Switching the organization failed");
    static inline const QString logLogoutFailed = QStringLiteral("[Settings] Logout failed");
    static inline const QString logUpdateCheckFailed = QStringLiteral("[Settings] The update check failed");
    static inline const QString logOpenFailed = QStringLiteral("[Settings] Opening the folder failed");
    static inline const QString logFrontendUrlMissing =
        QStringLiteral("[Settings] The web front end's address is not configured");
    // The environment the about section names.
    static inline const QString environment = QStringLiteral("prod");
};

} // namespace ui
