#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Process environment and the app's well-known folders. Everything reads the live
// environment on each call so that tests can point APPDATA, HOME, ... at temporary folders.
namespace platform {

// The variable's value; none when it is unset (an empty value is returned as "").
std::optional<QString> envValue(const QString &name);
// The variable's value, or `fallback` when unset or empty.
QString envOr(const QString &name, const QString &fallback = QString());

// Joins path parts with the native separator. Empty parts are skipped; a separator at the
// end of one part or the start of the next is not doubled.
QString joinPath(const QStringList &parts);
template <typename... Parts>
QString joinPath(const QString &first, const Parts &...rest)
{
    return joinPath(QStringList{first, QString(rest)...});
}

// How paths are spelled: the rules of the system the app runs on, or those of Windows where a
// Windows rule is checked on another system.
enum class PathStyle { windows, posix };
constexpr PathStyle nativePathStyle();

// The app's folder, "application-corvane" under the application-data folder, always an
// absolute path: the workspace-context file in it decides where tokens are sent, so a folder
// relative to wherever the app was started must never take its place.
//  - Windows: under APPDATA. With APPDATA unset or empty, at the root of the current drive
//    (the drive of `currentFolder`, spelled out: "C:\application-corvane"). An APPDATA that
//    is itself relative counts as unset; one rooted without a drive ("\Data") gets the
//    current drive.
//  - POSIX: under APPDATA, else HOME, else "/"; a relative value counts as unset.
// `currentFolder` is an absolute path in the same style (a UNC path stands for its share).
QString appDataFolderFor(PathStyle style, const std::optional<QString> &appData, const std::optional<QString> &home,
                         const QString &currentFolder);
// appDataFolderFor() with the live environment and the current folder.
QString appDataFolder();
// The user's profile: USERPROFILE, else (off Windows) HOME, else ".".
QString userProfileFolder();
// "application-corvane" under ".config" in the user's profile.
QString appConfigFolder();
// The temporary folder (TEMP/TMP on Windows, TMPDIR or /tmp elsewhere).
QString tempFolder();

constexpr bool isWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

constexpr PathStyle nativePathStyle()
{
    return isWindows() ? PathStyle::windows : PathStyle::posix;
}

} // namespace platform
