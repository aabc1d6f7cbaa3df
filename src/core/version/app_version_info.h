#pragma once

#include <QCoroTask>
#include <QString>

namespace core {

// A version and build number as the app's product version carries them ("0.14.2+94").
struct AppVersion
{
    QString version = QStringLiteral("0.0.0");
    QString buildNumber = QStringLiteral("0");

    // Split at the first "+"; a blank part takes its default, any other is kept as it is.
    static AppVersion fromProductVersion(const QString &productVersion);
    // The version alone for build "0", else version, "-" and build ("0.14.2-94").
    QString versionLabel() const;

    friend bool operator==(const AppVersion &, const AppVersion &) = default;
};

// The running app's own version, read once per process.
class AppVersionInfo
{
public:
    // Reads the executable's product version; later calls keep the first reading.
    static QCoro::Task<void> initialize();

    // The defaults ("0.0.0", "0") until initialize() ran.
    static const AppVersion &current();
    static QString version() { return current().version; }
    static QString buildNumber() { return current().buildNumber; }
    static QString versionLabel() { return current().versionLabel(); }

    // See core::executableProductVersion().
    static QString executableProductVersion();
};

} // namespace core
