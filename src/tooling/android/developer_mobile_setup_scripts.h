#pragma once

#include <QString>
#include <QStringList>

namespace tooling {

// The Git Bash script that sets up the Android SDK in the user's local application data
// without administrator rights: command-line tools, licences, packages, one emulator device.
class DeveloperMobileSetupScripts
{
public:
    // The SDK packages in installation order; the system image follows them.
    static QStringList androidSdkPackages();
    // The system image for the ABI the script detects (ANDROID_ABI is set by the script).
    static QString androidSystemImage();

    // The script without the prelude. The archive is checked against `archiveSha256` (hex)
    // when that is not empty.
    static QString androidSdkBootstrapScript();
    static QString androidSdkBootstrapScript(const QString &archiveSha256);
    // Each package as two blanks, the package in double quotes, a blank and a backslash.
    static QString androidSdkPackagesScript();
};

} // namespace tooling
