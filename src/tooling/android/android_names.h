#pragma once

#include <QString>

// Pinned SHA-256 of the Android command-line tools archive, a build setting
// (-DCORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256=<hex>); empty: the archive is not verified.
#ifndef CORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256
#define CORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256 ""
#endif

namespace tooling::android_names {

// Package ids, download addresses and the emulator's name: what winget, the download and the
// emulator know these things by.
inline const QString studioWingetId = QStringLiteral("Google.AndroidStudio");
inline const QString jdkWingetId = QStringLiteral("Microsoft.OpenJDK.17");
inline const QString commandLineToolsArchive = QStringLiteral("commandlinetools-win-11076708_latest.zip");
inline const QString commandLineToolsBaseUrl = QStringLiteral("https://dl.google.com/android/repository/");
inline const QString commandLineToolsSha256 = QStringLiteral(CORVANE_BUILD_ANDROID_CMDLINE_TOOLS_SHA256);
inline const QString avdName = QStringLiteral("corvane_api_35_pixel");

} // namespace tooling::android_names
