#pragma once

#include <QString>

namespace tooling::docker_texts {

// Texts the Docker runner reports or fails with.
inline const QString dockerCliNotFound = QStringLiteral("Docker CLI nicht gefunden.");
// The throw-away run's standard error text for a missing client: without the full stop.
inline const QString dockerCliNotFoundRunText = QStringLiteral("Docker CLI nicht gefunden");
inline const QString dockerDesktopNotRunning =
    QStringLiteral("Docker Desktop läuft nicht. Bitte Docker Desktop starten.");
inline const QString dockerContainerPrefixText = QStringLiteral("Docker-Container ");
inline const QString dockerContainerNotRemovedSuffix = QStringLiteral(" konnte nicht entfernt werden.");
inline const QString dockerStartFailed =
    QStringLiteral("Der lokale Code-Server Docker-Container konnte nicht gestartet werden");
inline const QString dockerStartWithoutId =
    QStringLiteral("Code-Server Docker-Container konnte nicht gestartet werden.");
inline const QString dockerRunTimeoutPrefix = QStringLiteral("Code-Server-Docker-Kommando hat das Zeitlimit von ");
inline const QString dockerTimeoutSuffix = QStringLiteral(" überschritten.");
inline const QString dockerPullStarting = QStringLiteral("Lade codercom/code-server:latest …");
inline const QString dockerPullReady = QStringLiteral("Docker-Image ist bereit.");
inline const QString dockerPullTimedOut = QStringLiteral("Docker pull hat das Zeitlimit überschritten.");
inline const QString dockerImageNotVerified =
    QStringLiteral("Code-Server Docker-Image konnte nicht verifiziert werden.");
// Refusals of values that Docker would read as an option or that would change a mount.
inline const QString dockerRefusedOptionLikeName = QStringLiteral("Ungültiger Docker-Containername: ");
inline const QString dockerRefusedMountPath = QStringLiteral("Ungültiger Pfad für ein Docker-Volume: ");

} // namespace tooling::docker_texts
