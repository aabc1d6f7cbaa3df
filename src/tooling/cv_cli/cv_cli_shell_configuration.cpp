/*
 * Recognises the cv client's PATH entry in start-up file text by its known spellings.
 */
#include "tooling/cv_cli/cv_cli_shell_configuration.h"

#include "tooling/cv_cli/cv_cli_names.h"
#include "tooling/cv_cli/cv_cli_texts.h"

namespace tooling {

bool cvCliPathIsConfigured(const QString &text)
{
    static const QString needles[] = {
        cv_cli_names::marker,
        cv_cli_names::legacyMarker,
        QStringLiteral("$LOCALAPPDATA/cv-cli"),
        QStringLiteral("AppData/Local/cv-cli"),
        QStringLiteral("AppData\\Local\\cv-cli"),
    };
    for (const QString &needle : needles)
        if (text.contains(needle))
            return true;
    // PowerShell lines may keep variable and folder apart, as in Join-Path $env:LOCALAPPDATA
    // 'cv-cli', so each is looked for separately.
    return text.contains(QLatin1String("$env:LOCALAPPDATA")) && text.contains(QLatin1String("cv-cli"));
}

} // namespace tooling
