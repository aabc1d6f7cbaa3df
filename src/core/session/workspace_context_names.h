#pragma once

#include <QString>

namespace core::workspace_context_names {

// The file a provisioning leaves in the app's folder for the first start.
inline const QString bootstrapTokenFileName = QStringLiteral("workspace-bootstrap.token");

} // namespace core::workspace_context_names
