#pragma once

#include <QString>

namespace remote {

// The code-server proxy's own texts: the answer a browser sees when the editor is gone and the
// log lines that name the proxy's failures.
inline const QString kCodeServerUnreachable = QStringLiteral("Code-Server nicht erreichbar.");
inline const QString kProxyHttpFailedLog = QStringLiteral("[WorkspaceAgentProxy] HTTP proxy failed");
inline const QString kProxyWebSocketFailedLog = QStringLiteral("[WorkspaceAgentProxy] WebSocket proxy failed");

// The id of the script element that steers the editor's start page to the project folder.
inline const QString kWorkspaceFolderBootstrapId = QStringLiteral("cv-workspace-folder-bootstrap");

} // namespace remote
