#pragma once

#include <QString>

// The support e-mail address, a build setting (-DCORVANE_BUILD_SUPPORT_EMAIL="...").
#ifndef CORVANE_BUILD_SUPPORT_EMAIL
#define CORVANE_BUILD_SUPPORT_EMAIL "support@corvane.app"
#endif

namespace tooling::support_names {

inline const QString supportAddress = QStringLiteral(CORVANE_BUILD_SUPPORT_EMAIL);
// Below the app's configuration folder; debug reports are "debug-<tool>-<time>.txt".
inline const QString supportFolder = QStringLiteral("support");
inline const QString reportFilePrefix = QStringLiteral("debug-");
inline const QString reportFileSuffix = QStringLiteral(".txt");

} // namespace tooling::support_names
