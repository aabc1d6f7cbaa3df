#pragma once

#include "platform/app_error.h"

#include <QLocale>
#include <QString>
#include <QStringList>

class QObject;

namespace ui {

class AppLocalizations;

namespace l10n {

// The plural forms a text may have; each language's rule picks one of them for a count.
enum class PluralForm { one, few, many, other };

// The languages of the text tables, in the order the app offers them; the first is the fallback.
QStringList supportedLanguageCodes();

// The language code of a locale when it is one of the seven (as QLocale normalises it, so a
// deprecated code such as "iw" arrives in its current form), else an empty string.
QString supportedLanguageCode(const QLocale &locale);

// The first entry of an ordered list of preferred languages ("pt-BR", "de_AT", …) whose language
// is one of the seven; German when none is.
QString chooseLanguage(const QStringList &preferredLanguages);

// The language the app shows on this system: QLocale::uiLanguages(), which on Linux follows
// LANGUAGE, matched by chooseLanguage.
QString systemLanguage();

// The CLDR category of a whole count in one of the seven languages.
PluralForm pluralCategory(const QString &languageCode, qint64 count);

// Inserts the values into the {name} placeholders of a text in one pass: an inserted value is
// never read again, so a value that looks like a placeholder stays what it is.
QString formatTemplate(const QString &text, const QStringList &names, const QStringList &values);

class UnsupportedLocaleError : public platform::AppError
{
public:
    explicit UnsupportedLocaleError(const QLocale &locale);
};

// Implemented by the widget that owns the text table of everything below it (the app shell, or
// a test's host widget); AppLocalizations::of finds the nearest one.
class LocalizationScope
{
public:
    virtual ~LocalizationScope() = default;
    virtual const AppLocalizations &localizations() const = 0;
};

} // namespace l10n
} // namespace ui
