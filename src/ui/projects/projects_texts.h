/*
 * Holds the log lines of the project flows as inline constants, so each source that includes them
 * shares one QString object per text instead of its own copy.
 */
#pragma once

#include <QString>

namespace ui::projects_texts {

// Log texts of the project flows.
inline const QString logFlowFailed = QStringLiteral("[ProjectsTab] A project action failed");
inline const QString logGitTokenFailed =
    QStringLiteral("[ProjectsTab] The Git token for the clone could not be obtained");
inline const QString logFileManagerFailed = QStringLiteral("[ProjectsTab] The folder could not be opened");
inline const QString logFrontendUrlMissing = QStringLiteral("[ProjectsTab] The web front end's address is not set");

} // namespace ui::projects_texts
