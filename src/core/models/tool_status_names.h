#pragma once

#include <QString>

namespace core::tool_status_names {

// Metadata keys of a tool status that flag an update of the command-line client and of the
// editor extension. Tool status caches keep them, so they keep their exact form; a status is
// "update available" when either holds "true".
inline const QString cvUpdateKey = QStringLiteral("cv_update");
inline const QString extensionUpdateKey = QStringLiteral("extension_update");

} // namespace core::tool_status_names
