#pragma once

#include <QString>

namespace tooling {

// Fixed names of the code-server containers; other code (the controller, the start-up clean-up)
// relies on them, and containers already on a computer carry them.
inline const QString kCodeServerImage = QStringLiteral("codercom/code-server:latest");
inline const QString kRemoteDevDockerNetwork = QStringLiteral("cv-remote-dev");
inline const QString kCodeServerContainerPrefix = QStringLiteral("cv-code-server-");
inline constexpr int kCodeServerContainerNameMaxPart = 48;
inline const QString kCodeServerBindAddress = QStringLiteral("0.0.0.0:8080");
inline constexpr int kCodeServerContainerPort = 8080;
inline const QString kContainerWorkspacePath = QStringLiteral("/home/coder/workspace");
inline const QString kContainerExtensionsPath = QStringLiteral("/extensions");
inline const QString kContainerUserDataPath = QStringLiteral("/userdata");
inline const QString kContainerVsixPath = QStringLiteral("/vsix");
inline const QString kContainerWorkspaceRootPath = QStringLiteral("/workspace-root");
inline const QString kContainerWorkspaceFilesPath = QStringLiteral("/workspace-files");

// Texts the Docker runner reports or fails with.
inline const QString kDockerCliNotFound = QStringLiteral("Docker CLI nicht gefunden.");
// The throw-away run's standard error text for a missing client: without the full stop.
inline const QString kDockerCliNotFoundRunText = QStringLiteral("Docker CLI nicht gefunden");
inline const QString kDockerDesktopNotRunning =
    QStringLiteral("Docker Desktop läuft nicht. Bitte Docker Desktop starten.");
inline const QString kDockerContainerPrefixText = QStringLiteral("Docker-Container ");
inline const QString kDockerContainerNotRemovedSuffix = QStringLiteral(" konnte nicht entfernt werden.");
inline const QString kDockerStartFailed =
    QStringLiteral("Der lokale Code-Server Docker-Container konnte nicht gestartet werden");
inline const QString kDockerStartWithoutId =
    QStringLiteral("Code-Server Docker-Container konnte nicht gestartet werden.");
inline const QString kDockerRunTimeoutPrefix = QStringLiteral("Code-Server-Docker-Kommando hat das Zeitlimit von ");
inline const QString kDockerTimeoutSuffix = QStringLiteral(" überschritten.");
inline const QString kDockerPullStarting = QStringLiteral("Lade codercom/code-server:latest …");
inline const QString kDockerPullReady = QStringLiteral("Docker-Image ist bereit.");
inline const QString kDockerPullTimedOut = QStringLiteral("Docker pull hat das Zeitlimit überschritten.");
inline const QString kDockerImageNotVerified =
    QStringLiteral("Code-Server Docker-Image konnte nicht verifiziert werden.");
// Refusals of values that Docker would read as an option or that would change a mount.
inline const QString kDockerRefusedOptionLikeName = QStringLiteral("Ungültiger Docker-Containername: ");
inline const QString kDockerRefusedMountPath = QStringLiteral("Ungültiger Pfad für ein Docker-Volume: ");

} // namespace tooling
