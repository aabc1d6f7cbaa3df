#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace ui::l10n {

// Where Qt's own texts are looked for, in order: "translations" beside the program (where the
// Windows program ships them: a Qt found through its DLLs beside the program has no folder of
// its own to look in), then Qt's translations folder.
QStringList qtTranslationFolders();

// Loads Qt's own texts for its standard controls (qtbase_<language>.qm from the first of
// `folders` that has it) into the application. English needs none; returns whether a
// translation is installed.
bool installQtTranslations(QCoreApplication *application, const QString &languageCode,
                           const QStringList &folders = qtTranslationFolders());

} // namespace ui::l10n
