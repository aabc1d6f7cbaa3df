/*
 * Joins the version and build number compiled into the program with a plus sign.
 */
#include "core/version/executable_version.h"

#include "core/build_settings_values.h"

namespace core {

QString executableProductVersion()
{
    return QStringLiteral(CORVANE_BUILD_APP_VERSION) + QLatin1Char('+') +
        QStringLiteral(CORVANE_BUILD_APP_BUILD_NUMBER);
}

} // namespace core
