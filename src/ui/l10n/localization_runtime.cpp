/*
 * Chooses the interface language and turns entries of a text table into finished strings. The
 * language side reduces locale names to a supported code, with a fixed fallback. On the text side
 * AppLocalizations fetches a template by index, pluralText() picks the form through
 * pluralCategory(), and formatTemplate() fills in the placeholders. Widgets reach their table
 * through of(), which climbs the parent chain to the nearest LocalizationScope.
 */
#include "ui/l10n/localization_runtime.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/l10n_texts.h"

#include <QObject>

#include <cstdlib>

namespace ui {
namespace l10n {

// The order matters: chooseLanguage() falls back to the first code, "de".
QStringList supportedLanguageCodes()
{
    return {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
            QStringLiteral("it"), QStringLiteral("nl"), QStringLiteral("pl")};
}

// The region is dropped, so de_AT gives "de". An empty result means unsupported.
QString supportedLanguageCode(const QLocale &locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    const QString code = QLocale::languageToCode(locale.language());
    return supportedLanguageCodes().contains(code) ? code : QString();
}

// The user's order decides: "ja-JP", "fr-CA", "en-US" gives "fr". An empty list, or one without a
// supported language, gives the fallback.
QString chooseLanguage(const QStringList &preferredLanguages)
{
    for (const QString &name : preferredLanguages) {
        // QLocale turns an unknown name into the C locale, which matches nothing.
        const QString code = supportedLanguageCode(QLocale(name));
        if (!code.isEmpty())
            return code;
    }
    return supportedLanguageCodes().constFirst();
}

QString systemLanguage()
{
    return chooseLanguage(QLocale::system().uiLanguages());
}

// The language code must be the bare code, such as "pl"; codes without a branch of their own use
// the one/other split at the end.
PluralForm pluralCategory(const QString &languageCode, qint64 count)
{
    // The sign is ignored, so -1 takes the same form as 1.
    const qint64 i = count < 0 ? -count : count;
    if (languageCode == QLatin1String("pl")) {
        if (i == 1)
            return PluralForm::one;
        const qint64 lastDigit = i % 10;
        const qint64 lastTwo = i % 100;
        // In Polish 22 is few, but 12 is many because of the exception for 12 to 14; 5 and 21 are
        // many too.
        if (lastDigit >= 2 && lastDigit <= 4 && !(lastTwo >= 12 && lastTwo <= 14))
            return PluralForm::few;
        return PluralForm::many;
    }
    // Zero is excluded because it also divides evenly. 2000000 counts as millions, 2500000 does
    // not.
    const bool millions = i != 0 && i % 1000000 == 0;
    if (languageCode == QLatin1String("fr")) {
        if (i == 0 || i == 1)
            return PluralForm::one;
        return millions ? PluralForm::many : PluralForm::other;
    }
    if (languageCode == QLatin1String("es") || languageCode == QLatin1String("it")) {
        if (i == 1)
            return PluralForm::one;
        return millions ? PluralForm::many : PluralForm::other;
    }
    return i == 1 ? PluralForm::one : PluralForm::other;
}

// Works in a single pass, so braces inside an inserted value are not expanded again. With the name
// "n" and the value "3", "{n} of {x}" becomes "3 of {x}": unknown placeholders stay as written, as
// does an unclosed brace.
QString formatTemplate(const QString &text, const QStringList &names, const QStringList &values)
{
    QString result;
    result.reserve(text.size() + 32);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        const qsizetype index = names.indexOf(text.mid(open + 1, close - open - 1));
        result += QStringView(text).mid(pos, open - pos);
        if (index >= 0 && index < values.size())
            result += values.at(index);
        else
            result += QStringView(text).mid(open, close - open + 1);
        pos = close + 1;
    }
    result += QStringView(text).mid(pos);
    return result;
}

UnsupportedLocaleError::UnsupportedLocaleError(const QLocale &locale)
    : platform::AppError(l10n_texts::unsupportedLocaleMessage.arg(locale.bcp47Name()))
{
}

} // namespace l10n

AppLocalizations::AppLocalizations(QString localeName, const Entry *entries)
    : m_localeName(std::move(localeName))
    , m_entries(entries)
{
}

// The search starts at the object itself, and the nearest scope wins. A null object throws just
// like a chain without a scope.
const AppLocalizations &AppLocalizations::of(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        if (const auto *scope = dynamic_cast<const l10n::LocalizationScope *>(o))
            return scope->localizations();
    }
    // Every screen lies below the shell; reaching this is a wiring fault, not a user's problem.
    throw platform::AppError(l10n_texts::noLocalizationScopeMessage);
}

QString AppLocalizations::templateText(int index, l10n::PluralForm form) const
{
    const Entry &entry = m_entries[index];
    const char *text = nullptr;
    switch (form) {
    case l10n::PluralForm::one:
        text = entry.one;
        break;
    case l10n::PluralForm::few:
        text = entry.few;
        break;
    case l10n::PluralForm::many:
        text = entry.many;
        break;
    case l10n::PluralForm::other:
        text = entry.other;
        break;
    }
    // A form the entry does not have yields an empty string, which pluralText() uses as its cue to
    // fall back.
    return text ? QString::fromUtf8(text) : QString();
}

QString AppLocalizations::plainText(int index) const
{
    return QString::fromUtf8(m_entries[index].other);
}

QString AppLocalizations::formatText(int index, const QStringList &values) const
{
    return l10n::formatTemplate(plainText(index), argumentNames(index), values);
}

// The entry's first argument name must be that of the count. The count itself only selects the
// form; its displayed text has to be among the values.
QString AppLocalizations::pluralText(int index, qint64 count, const QStringList &values) const
{
    const l10n::PluralForm category = count == 1 ? l10n::PluralForm::one : l10n::pluralCategory(m_localeName, count);
    QString text = templateText(index, category);
    // A "one" form may write the digit 1 in place of its count; it stands for exactly 1 only.
    // French puts 0 into "one" as well, which would otherwise read "1 …" for zero.
    const QString countPlaceholder = QLatin1Char('{') + argumentNames(index).constFirst() + QLatin1Char('}');
    if (text.isEmpty() || (category == l10n::PluralForm::one && count != 1 && !text.contains(countPlaceholder)))
        text = templateText(index, l10n::PluralForm::other);
    return l10n::formatTemplate(text, argumentNames(index), values);
}

} // namespace ui
