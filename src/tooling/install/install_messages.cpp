/*
 * Builds the German result lines for installs and removals by putting a tool id, step label, exit
 * code or error text into fixed patterns.
 */
#include "tooling/install/install_messages.h"

namespace tooling {

QString noInstallationKnownText(const QString &toolId)
{
    return QStringLiteral("Für \"%1\" ist keine Installation hinterlegt.").arg(toolId);
}

QString noUninstallationKnownText(const QString &toolId)
{
    return QStringLiteral("Für \"%1\" ist keine Deinstallation hinterlegt.").arg(toolId);
}

QString installStepFailedText(const QString &label, qint64 code)
{
    // The two-argument arg() fills both places in one pass, so a label that itself contains "%2"
    // stays as it is; chained arg() calls would put the code into it.
    return QStringLiteral("Fehlgeschlagen bei: %1 (Exit-Code %2)").arg(label, QString::number(code));
}

QString uninstallStepFailedText(const QString &label, qint64 code)
{
    return QStringLiteral("%1 fehlgeschlagen (Exit-Code %2).").arg(label, QString::number(code));
}

QString uninstallUnexpectedErrorText(const QString &error)
{
    return QStringLiteral("Deinstallation fehlgeschlagen (%1)").arg(error);
}

QString npmFallbackSkippedText(const QString &label)
{
    // Joined rather than formatted, so a percent sign in the label is never read as a placeholder.
    return label + QStringLiteral(": Tool gefunden – npm-Fallback übersprungen.");
}

QString toolFoundDespiteErrorText(const QString &label, qint64 code)
{
    return QStringLiteral("%1: Tool wurde trotz Fehlercode %2 gefunden – fahre fort.")
        .arg(label, QString::number(code));
}

QString wingetFailedTryNpmText(const QString &label, qint64 code)
{
    return QStringLiteral("%1: winget fehlgeschlagen (Exit-Code %2) – versuche npm-Fallback...")
        .arg(label, QString::number(code));
}

} // namespace tooling
