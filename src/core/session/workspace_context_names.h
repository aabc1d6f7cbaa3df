#pragma once

#include <QString>

namespace core::workspace_context_names {

// The file a provisioning leaves in the app's folder for the first start.
inline const QString bootstrapTokenFileName = QStringLiteral("workspace-bootstrap.token");
// The user part of the bootstrap sign-in's device id where neither USER nor USERNAME is set.
inline const QString bootstrapFallbackUser = QStringLiteral("user");

} // namespace core::workspace_context_names
