#pragma once

#include <QString>

namespace platform::platform_names {

// The app's folder below the roaming data folder and below "~/.config". Files of earlier
// installations are looked for there, so the name keeps its exact form.
inline const QString appFolder = QStringLiteral("application-corvane");
inline const QString configFolder = QStringLiteral(".config");

// The system PowerShell's fixed place, for when none is found on the search path.
inline const QString windowsPowerShell =
    QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
// The programs folder for when ProgramFiles does not say.
inline const QString windowsProgramFiles = QStringLiteral("C:\\Program Files");

} // namespace platform::platform_names
