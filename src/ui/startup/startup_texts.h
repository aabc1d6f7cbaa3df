/*
 * Supplies the start-up's texts as shared constants: German lines for the user, English log lines
 * under one [Startup] prefix. Being inline, each is a single object across the sources that
 * include it, not a copy per source.
 */
#pragma once

#include <QString>

namespace ui::startup_texts {

// The start-up screen's status lines (German whatever the screen language) and log lines.
inline const QString checkingTools = QStringLiteral("Entwicklertools werden geprüft…");
// This piece and the next enclose a text put in at run time, so the trailing space belongs here:
// with "git" between them the line reads "Prüfe git…".
inline const QString checkingToolBefore = QStringLiteral("Prüfe ");
inline const QString checkingToolAfter = QStringLiteral("…");
inline const QString configuringGit = QStringLiteral("Git wird konfiguriert…");
inline const QString updatingApp = QStringLiteral("Corvane App wird aktualisiert…");

inline const QString logBootstrapFailed = QStringLiteral("[Startup] Exception during bootstrap");
inline const QString logToolCheckFailed = QStringLiteral("[Startup] Tool check failed");
inline const QString logCvCliFailed = QStringLiteral("[Startup] cv CLI auto-install failed");
inline const QString logTrustSettingsFailed = QStringLiteral("[Startup] editor trust settings failed");
inline const QString logGitConfigFailed = QStringLiteral("[Startup] Git auto-config failed");
// The trailing space, like the colon and space of the next constant, leaves room for appended
// detail.
inline const QString logAutoUpdate = QStringLiteral("[Startup] Workspace auto-update ");
inline const QString logAutoUpdateFailed = QStringLiteral("[Startup] Workspace auto-update failed: ");
inline const QString logAutoUpdateError = QStringLiteral("[Startup] Workspace auto-update error");

} // namespace ui::startup_texts
