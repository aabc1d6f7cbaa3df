#include "ui/l10n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui::l10n {

bool installQtTranslations(QCoreApplication *application, const QString &languageCode)
{
    if (!application || languageCode == QLatin1String("en"))
        return false;
    auto *translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qtbase_") + languageCode,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace ui::l10n
