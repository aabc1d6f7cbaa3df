#pragma once

#include "core/models/tool_status_names.h"
#include "tooling/catalog/catalog_names.h"

#include <QString>

// The editor extension's stored and sent names: its id in the editors' extension lists, the
// editor command of code-server, the file and folder names of a downloaded VSIX, and the
// metadata keys of its tool status (kept in tool status caches, read by the screens).
namespace tooling::extension_names {

inline const QString applicationCorvaneExtensionId = QStringLiteral("brisvale.application-corvane");
inline const QString &codeServerEditorCli = catalog_names::codeServerExecutablePath;
inline const QString vsixTempFolderPrefix = QStringLiteral("application-corvane-vsix-");
inline const QString vsixFileName = QStringLiteral("application-corvane.vsix");

inline const QString &metadataUpdate = core::tool_status_names::extensionUpdateKey;
inline const QString metadataLocalVersion = QStringLiteral("extension_local_version");
inline const QString metadataRemoteVersion = QStringLiteral("extension_remote_version");
// Per editor "id=installed|missing|unavailable", with "|" and the CLI's path when known; ";" between editors.
inline const QString metadataEditors = QStringLiteral("extension_editors");

} // namespace tooling::extension_names
