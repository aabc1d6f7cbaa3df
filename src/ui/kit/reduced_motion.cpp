/*
 * Settles whether animations hold still, asking an environment variable first and the platform
 * second.
 */
#include "ui/kit/reduced_motion.h"

#include <QtGlobal>

namespace ui {

bool systemPrefersReducedMotion(const ReducedMotionOptions &options)
{
    // An unset variable reads as an empty string, matches neither list and leaves the answer to
    // the system.
    const QString value = qEnvironmentVariable(options.overrideVariable.toUtf8().constData()).trimmed().toLower();
    if (value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes") ||
        value == QLatin1String("on"))
        return true;
    if (value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("no") ||
        value == QLatin1String("off"))
        return false;
    return readSystemReducedMotion().value_or(false);
}

} // namespace ui
