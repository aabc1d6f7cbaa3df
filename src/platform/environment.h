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

// "application-corvane" under APPDATA (off Windows, under HOME when APPDATA is unset).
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

} // namespace platform
