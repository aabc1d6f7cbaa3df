#pragma once

#include <QString>

namespace remote::proxy_names {

// The id of the script element that steers the editor's start page to the project folder.
inline const QString workspaceFolderBootstrapId = QStringLiteral("cv-workspace-folder-bootstrap");

} // namespace remote::proxy_names
