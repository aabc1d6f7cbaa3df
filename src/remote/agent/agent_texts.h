#pragma once

#include <QString>

namespace remote::agent_texts {

// The workspace agent's own log lines and answers.
inline const QString agentListeningLog = QStringLiteral("[WorkspaceAgent] listening on ");
inline const QString agentRequestFailedLog = QStringLiteral("[WorkspaceAgent] request failed");
inline const QString agentStartFailedLog = QStringLiteral("[WorkspaceAgent] failed to start HTTP server");
inline const QString agentTunnelSkippedEmptyBackendLog =
    QStringLiteral("[WorkspaceAgent] tunnel skipped: empty backend URL");
inline const QString agentTunnelSkippedMissingIdentityLog =
    QStringLiteral("[WorkspaceAgent] tunnel skipped: missing workspaceId/agentToken");
// The start answer while no project knowledge is plugged in: the project cannot be resolved.
inline const QString agentLocalProjectMissing =
    QStringLiteral("Lokale Projektinformationen fehlen. Bitte öffne die Corvane App und aktualisiere die Projekte.");

// Why a start or stop body cannot be read; the 500 answer carries them.
inline const QString agentBodyNotUtf8 = QStringLiteral("Request body is not valid UTF-8.");
inline const QString agentBodyNotJson = QStringLiteral("Request body is not JSON: ");
inline const QString agentBodyWrongType = QStringLiteral("Request body has a value of the wrong type: ");

} // namespace remote::agent_texts
