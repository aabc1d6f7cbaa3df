#pragma once

#include <QString>

namespace tooling {

// "Für \"<id>\" ist keine Installation hinterlegt."
QString noInstallationKnownText(const QString &toolId);
// "Für \"<id>\" ist keine Deinstallation hinterlegt."
QString noUninstallationKnownText(const QString &toolId);
// "Fehlgeschlagen bei: <label> (Exit-Code <code>)"
QString installStepFailedText(const QString &label, qint64 code);
// "<label> fehlgeschlagen (Exit-Code <code>)."
QString uninstallStepFailedText(const QString &label, qint64 code);
// "Deinstallation fehlgeschlagen (<error>)"
QString uninstallUnexpectedErrorText(const QString &error);
// "<label>: Tool gefunden – npm-Fallback übersprungen."
QString npmFallbackSkippedText(const QString &label);
// "<label>: Tool wurde trotz Fehlercode <code> gefunden – fahre fort."
QString toolFoundDespiteErrorText(const QString &label, qint64 code);
// "<label>: winget fehlgeschlagen (Exit-Code <code>) – versuche npm-Fallback..."
QString wingetFailedTryNpmText(const QString &label, qint64 code);

} // namespace tooling
