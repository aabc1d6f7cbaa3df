#pragma once

#include <QString>

namespace core::update_names {

// The files the self-update and its relaunch script leave in the temporary folder; a later
// start looks for the markers by these names.
inline const QString downloadFolderPrefix = QStringLiteral("corvane-app-update-");
inline const QString scriptPrefix = QStringLiteral("corvane-app-");
inline const QString scriptName = QStringLiteral("windows-update");
inline const QString scriptExtension = QStringLiteral("ps1");
inline const QString resultLogFile = QStringLiteral("corvane-app-update-result.log");
inline const QString installLogFile = QStringLiteral("corvane-app-update-install.log");
inline const QString successMarkerFile = QStringLiteral("corvane-app-update-success.json");
inline const QString failedMarkerFile = QStringLiteral("corvane-app-update-failed.json");
// The executable the installer puts in place.
inline const QString applicationExecutableName = QStringLiteral("brisvale_application.exe");

} // namespace core::update_names
