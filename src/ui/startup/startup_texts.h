#pragma once

#include <QString>

namespace ui {

// The start-up screen's status lines (German whatever the screen language) and log lines.
struct StartupScreenTexts
{
    static inline const QString checkingTools = QStringLiteral("Entwicklertools werden geprüft…");
    static inline const QString checkingToolBefore = QStringLiteral("Prüfe ");
    static inline const QString checkingToolAfter = QStringLiteral("…");
    static inline const QString configuringGit = QStringLiteral("Git wird konfiguriert…");
    static inline const QString updatingApp = QStringLiteral("Corvane App wird aktualisiert…");

    static inline const QString logBootstrapFailed = QStringLiteral("[Startup] Exception during bootstrap");
    static inline const QString logToolCheckFailed = QStringLiteral("[Startup] Tool check failed");
    static inline const QString logCvCliFailed = QStringLiteral("[Startup] cv CLI auto-install failed");
    static inline const QString logTrustSettingsFailed = QStringLiteral("[Startup] editor trust settings failed");
    static inline const QString logGitConfigFailed = QStringLiteral("[Startup] Git auto-config failed");
    static inline const QString logAutoUpdate = QStringLiteral("[Startup] Workspace auto-update ");
    static inline const QString logAutoUpdateFailed = QStringLiteral("[Startup] Workspace auto-update failed: ");
    static inline const QString logAutoUpdateError = QStringLiteral("[Startup] Workspace auto-update error");

    static QString checkingTool(const QString &name) { return checkingToolBefore + name + checkingToolAfter; }
};

} // namespace ui
