#pragma once

#include "platform/platform_names.h"
#include "remote/config/config_texts.h"
#include "tooling/docker/docker_texts.h"

#include <QString>

namespace remote {

// Names and texts of the code-server controller. File and folder names keep their exact
// form: the state file of an earlier run must still be found.
inline const QString &kAppFolderName = platform::platform_names::appFolder;
inline const QString kStateFileName = QStringLiteral("code-server-instances.json");
inline const QString kExtensionsFolderName = QStringLiteral("code-server-extensions");
inline const QString kUserDataFolderName = QStringLiteral("code-server-user-data");
inline const QString kWorkspacesFolderName = QStringLiteral("code-server-workspaces");
inline const QString kWorkspaceFileSuffix = QStringLiteral(".code-workspace");

inline const QString kStatusRunning = QStringLiteral("running");
inline const QString kStatusStopped = QStringLiteral("stopped");

// Where the container mounts the project folder; the editor inside opens this folder, so
// "coder.json" and the proxy's folder parameter name it.
inline const QString &kEditorFolderPath = tooling::kContainerWorkspacePath;
// Containers publish their editor port on loopback only: browsers reach editors through the
// workspace agent, and an editor runs without authentication of its own.
inline const QString &kEditorPublishAddress = kLoopbackAddress;

inline constexpr int kFirstEditorPort = 9001;
inline constexpr int kAgentPort = kWorkspaceAgentPort;

// Errors a start raises.
inline const QString kImageNotAvailable =
    QStringLiteral("Code-Server Docker-Image ist nicht verfügbar. Bitte Docker Desktop starten und Code-Server unter "
                   "Devtools installieren.");
inline const QString kNotReadyBefore = QStringLiteral("Code-Server hat nicht rechtzeitig geantwortet (Port ");
inline const QString kNotReadyAfter = QStringLiteral(").");
inline const QString kStoppedDuringStart = QStringLiteral("Code-Server wurde während des Starts gestoppt.");
inline const QString kSlugArgument = QStringLiteral("projectSlug");
inline const QString kMustNotBeEmpty = QStringLiteral("must not be empty");
inline const QString kStateNotWritten = QStringLiteral("Code-Server-Status konnte nicht gespeichert werden: ");
inline const QString kWorkspaceFileNotWritten = QStringLiteral("Workspace-Datei konnte nicht geschrieben werden: ");

// Log lines.
inline const QString kLogRestoreFailed = QStringLiteral("[CodeServerController] restore failed");
inline const QString kLogCacheResetFailed = QStringLiteral("[CodeServerController] workspace cache reset failed");
inline const QString kLogSettingsFailed = QStringLiteral("[CodeServerController] project settings update failed");
inline const QString kLogCoderJsonFailed = QStringLiteral("[CodeServerController] coder startup query failed");
inline const QString kLogEndingProcess = QStringLiteral("[CodeServerController] ending process on editor port");

} // namespace remote
