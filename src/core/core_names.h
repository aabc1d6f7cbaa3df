#pragma once

#include <QString>

namespace core::core_names {

// What ends every device id this client signs in or registers with, after the host and user
// (workspace bootstrap) or the random part (developer computer); the backend keeps the ids it
// was given, so the suffix keeps its exact form.
inline const QString deviceIdSuffix = QStringLiteral("-local-client");

} // namespace core::core_names
