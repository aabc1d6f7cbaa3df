#pragma once

#include "remote/agent/agent_texts.h"
#include "tooling/common/tooling_names.h"

#include <QString>

namespace remote {

// The start request's refusals (409), in the order they are tested.
inline const QString &kAgentProjectMissing = kAgentLocalProjectMissing;
inline const QString kAgentToolsMissingPrefix =
    QStringLiteral("Es fehlen noch Tools. Bitte in der Corvane App unter Devtools installieren: ");
inline const QString kAgentNotSignedIn = QStringLiteral(
    "Workspace-Agent ist nicht angemeldet. Bitte Corvane App neu starten oder Workspace reprovisionieren, "
    "damit das Projekt geklont werden kann.");
inline const QString kAgentNoProjectAccess =
    QStringLiteral("Du bist diesem Projekt nicht als Nutzer zugewiesen. Bitte trage dich in der Application Corvane "
                   "unter Projektnutzer ein, bevor du klonst.");
inline const QString kAgentNoGitToken = QStringLiteral(
    "Auf diesem Rechner ist noch kein Git-Token hinterlegt. Bitte Git in der Corvane App konfigurieren.");
inline const QString kAgentCloneFailed = QStringLiteral("Projekt konnte nicht geklont werden.");

inline const QString kCodeServerToolLabel = QStringLiteral("Code-Server");
inline const QString &kCodeServerToolId = tooling::tooling_names::codeServerToolId;

inline const QString kAgentProjectDirectoryFailedLog =
    QStringLiteral("[WorkspaceAgent] failed to create project directory ");
inline const QString kAgentSynthesizingLog =
    QStringLiteral("[WorkspaceAgent] synthesizing local project from workspace config slug=");
inline const QString &kAgentOverviewConfigFailedLog = kAgentRequestFailedLog;

} // namespace remote
