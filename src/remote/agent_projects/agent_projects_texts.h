/*
 * Holds the texts that the agent's projects part answers and logs: sentences that become the body
 * of a 409, and prefixes to which the caller appends a value such as a folder or a slug.
 */
#pragma once

#include "remote/agent/agent_texts.h"

#include <QString>

namespace remote::agent_projects_texts {

// The start request's refusals (409), in the order they are tested.
inline const QString &agentProjectMissing = agent_texts::agentLocalProjectMissing;
// Ends in a colon and a space because start appends the missing labels joined by commas, for
// example "Code-Server, Git".
inline const QString agentToolsMissingPrefix =
    QStringLiteral("Es fehlen noch Tools. Bitte in der Corvane App unter Devtools installieren: ");
inline const QString agentNotSignedIn = QStringLiteral(
    "Workspace-Agent ist nicht angemeldet. Bitte Corvane App neu starten oder Workspace reprovisionieren, "
    "damit das Projekt geklont werden kann.");
inline const QString agentNoProjectAccess =
    QStringLiteral("Du bist diesem Projekt nicht als Nutzer zugewiesen. Bitte trage dich in der Application Corvane "
                   "unter Projektnutzer ein, bevor du klonst.");
inline const QString agentNoGitToken = QStringLiteral(
    "Auf diesem Rechner ist noch kein Git-Token hinterlegt. Bitte Git in der Corvane App konfigurieren.");
inline const QString agentCloneFailed = QStringLiteral("Projekt konnte nicht geklont werden.");

// Kept here because the image check, not the snapshot's tool list, decides whether this label is
// shown.
inline const QString codeServerToolLabel = QStringLiteral("Code-Server");

inline const QString agentProjectDirectoryFailedLog =
    QStringLiteral("[WorkspaceAgent] failed to create project directory ");
inline const QString agentSynthesizingLog =
    QStringLiteral("[WorkspaceAgent] synthesizing local project from workspace config slug=");
// Bound by reference to the agent's general text, so a change there applies here too.
inline const QString &agentOverviewConfigFailedLog = agent_texts::agentRequestFailedLog;

} // namespace remote::agent_projects_texts
