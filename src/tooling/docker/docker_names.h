#pragma once

#include <QString>

namespace tooling::docker_names {

// Fixed names of the code-server containers; other code (the controller, the start-up clean-up)
// relies on them, and containers already on a computer carry them.
inline const QString codeServerImage = QStringLiteral("codercom/code-server:latest");
inline const QString remoteDevNetwork = QStringLiteral("cv-remote-dev");
inline const QString codeServerContainerPrefix = QStringLiteral("cv-code-server-");
inline constexpr int codeServerContainerNameMaxPart = 48;
inline const QString codeServerBindAddress = QStringLiteral("0.0.0.0:8080");
inline constexpr int codeServerContainerPort = 8080;
inline const QString containerWorkspacePath = QStringLiteral("/home/coder/workspace");
inline const QString containerExtensionsPath = QStringLiteral("/extensions");
inline const QString containerUserDataPath = QStringLiteral("/userdata");
inline const QString containerVsixPath = QStringLiteral("/vsix");
inline const QString containerWorkspaceRootPath = QStringLiteral("/workspace-root");
inline const QString containerWorkspaceFilesPath = QStringLiteral("/workspace-files");

} // namespace tooling::docker_names
