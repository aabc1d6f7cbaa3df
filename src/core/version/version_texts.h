#pragma once

#include <QString>

namespace core {

// The texts of the version check that leave it: file names on the homepage and log lines
// others look for.
struct VersionTexts
{
    static inline const QString logCheckFailed = QStringLiteral("[AppVersionCheck] Version check failed");

    // The values a manifest's "platform" and "arch" name this app by.
    static inline const QString platformWindows = QStringLiteral("windows");
    static inline const QString archX64 = QStringLiteral("x64");
    static inline const QString archArm64 = QStringLiteral("arm64");
};

} // namespace core
