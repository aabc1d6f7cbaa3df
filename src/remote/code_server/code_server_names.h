#pragma once

#include "platform/platform_names.h"
#include "remote/config/config_names.h"
#include "tooling/docker/docker_names.h"

#include <QString>

namespace remote::code_server_names {

// Names of the code-server controller. File and folder names keep their exact form: the state
// file of an earlier run must still be found.
inline const QString &appFolderName = platform::platform_names::appFolder;
inline const QString stateFileName = QStringLiteral("code-server-instances.json");
inline const QString extensionsFolderName = QStringLiteral("code-server-extensions");
inline const QString userDataFolderName = QStringLiteral("code-server-user-data");
inline const QString workspacesFolderName = QStringLiteral("code-server-workspaces");
inline const QString workspaceFileSuffix = QStringLiteral(".code-workspace");

// The argument an empty project slug is reported under.
inline const QString slugArgument = QStringLiteral("projectSlug");

inline const QString statusRunning = QStringLiteral("running");
inline const QString statusStopped = QStringLiteral("stopped");

// Where the container mounts the project folder; the editor inside opens this folder, so
// "coder.json" and the proxy's folder parameter name it.
inline const QString &editorFolderPath = tooling::docker_names::containerWorkspacePath;
// Containers publish their editor port on loopback only: browsers reach editors through the
// workspace agent, and an editor runs without authentication of its own.
inline const QString &editorPublishAddress = config_names::loopbackAddress;

inline constexpr int firstEditorPort = 9001;
inline constexpr int agentPort = config_names::workspaceAgentPort;

} // namespace remote::code_server_names
