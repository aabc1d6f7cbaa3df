#pragma once

#include <QString>

namespace ui::l10n {

// %1: the locale's BCP 47 name.
inline const QString kUnsupportedLocaleMessage = QStringLiteral("Unsupported locale: %1");
inline const QString kNoLocalizationScopeMessage = QStringLiteral("No localization scope above this widget");

} // namespace ui::l10n

namespace ui::l10n {

// Version labels the status mapping recognises that no tool service here defines; every other
// label it recognises is the tooling's own constant.
inline const QString kVersionLabelAsdfMissing = QStringLiteral("asdf fehlt");
inline const QString kVersionLabelHomebrewMissing = QStringLiteral("Homebrew fehlt");
inline const QString kVersionLabelPluginInstalled = QStringLiteral("Plugin installiert");
inline const QString kVersionLabelPluginMissing = QStringLiteral("Plugin fehlt");
inline const QString kVersionLabelOneVersion = QStringLiteral("1 Version installiert");
// The whole label; the digits are the number of versions.
inline const QString kVersionLabelNVersionsPattern = QStringLiteral("^(\\d+) Versionen installiert$");
// Compared with the lower-cased install label of other tools.
inline const QString kInstallLabelStart = QStringLiteral("starten");
inline const QString kInstallLabelUpdate = QStringLiteral("aktualisieren");
inline const QString kInstallLabelConfigure = QStringLiteral("konfigurieren");
inline const QString kInfoAsdfPlugin = QStringLiteral("asdf Plugin");
// Between the role and the project count of an organization.
inline const QString kRoleProjectSeparator = QStringLiteral(" · ");

} // namespace ui::l10n
