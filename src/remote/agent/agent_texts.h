#pragma once

#include <QString>

namespace remote {

// The workspace agent's own log lines and answers.
inline const QString kAgentListeningLog = QStringLiteral("[WorkspaceAgent] listening on ");
inline const QString kAgentRequestFailedLog = QStringLiteral("[WorkspaceAgent] request failed");
inline const QString kAgentStartFailedLog = QStringLiteral("[WorkspaceAgent] failed to start HTTP server");
inline const QString kAgentTunnelSkippedEmptyBackendLog =
    QStringLiteral("[WorkspaceAgent] tunnel skipped: empty backend URL");
inline const QString kAgentTunnelSkippedMissingIdentityLog =
    QStringLiteral("[WorkspaceAgent] tunnel skipped: missing workspaceId/agentToken");
// The start answer while no project knowledge is plugged in: the project cannot be resolved.
inline const QString kAgentLocalProjectMissing =
    QStringLiteral("Lokale Projektinformationen fehlen. Bitte öffne die Corvane App und aktualisiere die Projekte.");

// Why a start or stop body cannot be read; the 500 answer carries them.
inline const QString kAgentBodyNotUtf8 = QStringLiteral("Request body is not valid UTF-8.");
inline const QString kAgentBodyNotJson = QStringLiteral("Request body is not JSON: ");
inline const QString kAgentBodyWrongType = QStringLiteral("Request body has a value of the wrong type: ");

} // namespace remote
