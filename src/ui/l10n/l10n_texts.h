#pragma once

#include <QString>

namespace ui::l10n_texts {

// %1: the locale's BCP 47 name.
inline const QString unsupportedLocaleMessage = QStringLiteral("Unsupported locale: %1");
inline const QString noLocalizationScopeMessage = QStringLiteral("No localization scope above this widget");

// Version labels the status mapping recognises that no tool service here defines; every other
// label it recognises is the tooling's own constant.
inline const QString versionLabelAsdfMissing = QStringLiteral("asdf fehlt");
inline const QString versionLabelHomebrewMissing = QStringLiteral("Homebrew fehlt");
inline const QString versionLabelPluginInstalled = QStringLiteral("Plugin installiert");
inline const QString versionLabelPluginMissing = QStringLiteral("Plugin fehlt");
inline const QString versionLabelOneVersion = QStringLiteral("1 Version installiert");
// The whole label; the digits are the number of versions.
inline const QString versionLabelNVersionsPattern = QStringLiteral("^(\\d+) Versionen installiert$");
// Compared with the lower-cased install label of other tools.
inline const QString installLabelStart = QStringLiteral("starten");
inline const QString installLabelUpdate = QStringLiteral("aktualisieren");
inline const QString installLabelConfigure = QStringLiteral("konfigurieren");
inline const QString infoAsdfPlugin = QStringLiteral("asdf Plugin");
// Between the role and the project count of an organization.
inline const QString roleProjectSeparator = QStringLiteral(" · ");

} // namespace ui::l10n_texts
