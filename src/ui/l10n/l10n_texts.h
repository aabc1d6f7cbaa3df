#pragma once

#include <QString>

namespace ui::l10n {

// %1: the locale's BCP 47 name.
inline const QString kUnsupportedLocaleMessage = QStringLiteral("Unsupported locale: %1");
inline const QString kNoLocalizationScopeMessage = QStringLiteral("No localization scope above this widget");

} // namespace ui::l10n

namespace ui::l10n {

// The tool services' German texts that the status mapping recognises beyond its label tables.
inline const QString kVersionLabelAsdfMissing = QStringLiteral("asdf fehlt");
inline const QString kVersionLabelShellPathMissing = QStringLiteral("Shell-PATH fehlt");
inline const QString kVersionLabelHomebrewMissing = QStringLiteral("Homebrew fehlt");
inline const QString kVersionLabelPartialPrefix = QStringLiteral("Teilweise installiert");
inline const QString kVersionLabelPartialStart = QStringLiteral("Teilweise installiert (");
// The whole label; the digits are the number of versions.
inline const QString kVersionLabelNVersionsPattern = QStringLiteral("^(\\d+) Versionen installiert$");
inline const QString kInstallLabelStartDockerDesktop = QStringLiteral("Docker Desktop starten");
// Compared with the lower-cased install label of other tools.
inline const QString kInstallLabelStart = QStringLiteral("starten");
inline const QString kInstallLabelUpdate = QStringLiteral("aktualisieren");
inline const QString kInstallLabelConfigure = QStringLiteral("konfigurieren");
inline const QString kInfoAsdfPlugin = QStringLiteral("asdf Plugin");
// Between the role and the project count of an organization.
inline const QString kRoleProjectSeparator = QStringLiteral(" · ");

} // namespace ui::l10n
