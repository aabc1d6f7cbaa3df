/*
 * Holds the German messages and English log prefixes of the code-server start as shared constants,
 * some of them whole sentences and some fragments that the caller completes with a port or a
 * detail.
 */
#pragma once

#include <QString>

namespace remote::code_server_texts {

// Texts of the code-server controller: errors a start raises and log lines.
inline const QString imageNotAvailable =
    QStringLiteral("Code-Server Docker-Image ist nicht verfügbar. Bitte Docker Desktop starten und Code-Server unter "
                   "Devtools installieren.");
// Stands before the port number and notReadyAfter closes the sentence, so port 9001 gives "...
// geantwortet (Port 9001).". The trailing space and the bracket have to stay in step with that
// second half.
inline const QString notReadyBefore = QStringLiteral("Code-Server hat nicht rechtzeitig geantwortet (Port ");
inline const QString notReadyAfter = QStringLiteral(").");
inline const QString stoppedDuringStart = QStringLiteral("Code-Server wurde während des Starts gestoppt.");
inline const QString mustNotBeEmpty = QStringLiteral("must not be empty");
// Ends with a colon and a space because a detail is meant to follow, as in
// workspaceFileNotWritten.
inline const QString stateNotWritten = QStringLiteral("Code-Server-Status konnte nicht gespeichert werden: ");
inline const QString workspaceFileNotWritten = QStringLiteral("Workspace-Datei konnte nicht geschrieben werden: ");

// Log lines.
inline const QString logRestoreFailed = QStringLiteral("[CodeServerController] restore failed");
inline const QString logCacheResetFailed = QStringLiteral("[CodeServerController] workspace cache reset failed");
inline const QString logSettingsFailed = QStringLiteral("[CodeServerController] project settings update failed");
inline const QString logCoderJsonFailed = QStringLiteral("[CodeServerController] coder startup query failed");
// freeEditorPort appends " <port>: process <id>" directly, so this text ends without punctuation
// or space.
inline const QString logEndingProcess = QStringLiteral("[CodeServerController] ending process on editor port");

} // namespace remote::code_server_texts
