#pragma once

#include <QString>

namespace ui {

// The shell's log texts. %1: the route name.
inline const QString kUnknownRouteLog = QStringLiteral("[Shell] No route named %1");
inline const QString kRouteBuildFailedLog = QStringLiteral("[Shell] The screen of route %1 could not be built");

} // namespace ui
