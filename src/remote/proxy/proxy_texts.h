#pragma once

#include <QString>

namespace remote::proxy_texts {

// The code-server proxy's own texts: the answer a browser sees when the editor is gone and the
// log lines that name the proxy's failures.
inline const QString codeServerUnreachable = QStringLiteral("Code-Server nicht erreichbar.");
inline const QString proxyHttpFailedLog = QStringLiteral("[WorkspaceAgentProxy] HTTP proxy failed");
inline const QString proxyWebSocketFailedLog = QStringLiteral("[WorkspaceAgentProxy] WebSocket proxy failed");

} // namespace remote::proxy_texts
