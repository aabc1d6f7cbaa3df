#pragma once

#include <QString>

namespace ui::shell_texts {

// The shell's log texts. %1: the route name.
inline const QString unknownRouteLog = QStringLiteral("[Shell] No route named %1");
inline const QString routeBuildFailedLog = QStringLiteral("[Shell] The screen of route %1 could not be built");

} // namespace ui::shell_texts
