#pragma once

#include <QString>

namespace core::version_names {

// The values a manifest's "platform" and "arch" name this app by.
inline const QString platformWindows = QStringLiteral("windows");
inline const QString archX64 = QStringLiteral("x64");
inline const QString archArm64 = QStringLiteral("arm64");

} // namespace core::version_names
