/*
 * Keeps the running app's version in one process-wide value, which initialize() fills and
 * current() hands out by reference. The text comes from the platform's executableProductVersion()
 * and is split by fromProductVersion().
 */
#include "core/version/app_version_info.h"

#include "core/version/executable_version.h"

namespace core {

namespace {

AppVersion &storedVersion()
{
    static AppVersion version;
    return version;
}

bool &initialized()
{
    static bool done = false;
    return done;
}

} // namespace

AppVersion AppVersion::fromProductVersion(const QString &productVersion)
{
    // "0.14.2+94" gives "0.14.2" and "94"; "0.14.2" keeps build "0", and "+94" keeps version
    // "0.0.0".
    const qsizetype plus = productVersion.indexOf(QLatin1Char('+'));
    const QString versionPart = plus < 0 ? productVersion : productVersion.left(plus);
    const QString buildPart = plus < 0 ? QString() : productVersion.mid(plus + 1);
    AppVersion parsed;
    if (!versionPart.trimmed().isEmpty())
        parsed.version = versionPart;
    if (!buildPart.trimmed().isEmpty())
        parsed.buildNumber = buildPart;
    return parsed;
}

QString AppVersion::versionLabel() const
{
    return buildNumber == QLatin1String("0") ? version : version + QLatin1Char('-') + buildNumber;
}

QCoro::Task<void> AppVersionInfo::initialize()
{
    if (!initialized()) {
        storedVersion() = AppVersion::fromProductVersion(core::executableProductVersion());
        initialized() = true;
    }
    co_return;
}

QString AppVersionInfo::executableProductVersion()
{
    // The qualifier is essential: without it the name would mean this very method, which would
    // call itself without end.
    return core::executableProductVersion();
}

const AppVersion &AppVersionInfo::current()
{
    return storedVersion();
}

} // namespace core
