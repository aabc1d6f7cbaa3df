#pragma once

#include <QString>

// Pinned SHA-256 of the Android command-line tools archive, a build setting
// (-DCORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256=<hex>); empty: the archive is not verified.
#ifndef CORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256
#define CORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256 ""
#endif

namespace tooling::android_texts {

inline const QString studioStepLabel = QStringLiteral("Android Studio installieren");
inline const QString studioWingetId = QStringLiteral("Google.AndroidStudio");
inline const QString jdkStepLabel = QStringLiteral("OpenJDK 17 installieren");
inline const QString jdkWingetId = QStringLiteral("Microsoft.OpenJDK.17");
inline const QString sdkStepLabel = QStringLiteral("Android SDK und Emulator einrichten");

inline const QString commandLineToolsArchive = QStringLiteral("commandlinetools-win-11076708_latest.zip");
inline const QString commandLineToolsBaseUrl = QStringLiteral("https://dl.google.com/android/repository/");
inline const QString commandLineToolsSha256 = QStringLiteral(CORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256);
inline const QString avdName = QStringLiteral("corvane_api_35_pixel");

} // namespace tooling::android_texts
