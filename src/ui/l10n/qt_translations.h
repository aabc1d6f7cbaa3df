#pragma once

#include <QString>

class QCoreApplication;

namespace ui::l10n {

// Loads Qt's own texts for its standard controls (qtbase_<language>.qm from Qt's translations
// folder) into the application. English needs none; returns whether a translation is installed.
bool installQtTranslations(QCoreApplication *application, const QString &languageCode);

} // namespace ui::l10n
