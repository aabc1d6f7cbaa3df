/*
 * Tries the given folders in order and installs the first base translation that loads, with the
 * application object as the owner of the translator.
 */
#include "ui/l10n/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui::l10n {

QStringList qtTranslationFolders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool installQtTranslations(QCoreApplication *application, const QString &languageCode, const QStringList &folders)
{
    if (!application || languageCode == QLatin1String("en"))
        return false;
    for (const QString &folder : folders) {
        auto *translator = new QTranslator(application);
        if (translator->load(QStringLiteral("qtbase_") + languageCode, folder))
            return QCoreApplication::installTranslator(translator);
        // The application is already the parent, so without this delete a translator that found no
        // file would stay in memory until exit.
        delete translator;
    }
    return false;
}

} // namespace ui::l10n
