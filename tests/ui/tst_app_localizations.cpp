/*
 * Checks the app's text tables and the language machinery around them. Tables come from
 * lookupAppLocalizations and are read in two ways: by key index through templateText, which lets a
 * loop inspect each translation, and through the generated text methods, which also insert
 * arguments and pick plural forms. Further tests cover the choice of a language from the user's
 * preferences, the loading of Qt's own control texts and the search for the table that applies to
 * an object. Counts such as 346 keys and 7 languages are written out, so adding a key or a
 * language means updating them here.
 */
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/l10n/qt_translations.h"

#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace ui;
using ui::l10n::PluralForm;

namespace {

// Builds one table for each supported language code, so a newly supported language joins every
// loop over the tables without further work.
std::vector<std::unique_ptr<AppLocalizations>> allTables()
{
    std::vector<std::unique_ptr<AppLocalizations>> tables;
    for (const QString &code : l10n::supportedLanguageCodes())
        tables.push_back(lookupAppLocalizations(QLocale(code)));
    return tables;
}

// Returns the names between braces in order of appearance, repeats included: "{a} of {b}" gives a
// and b. An empty pair "{}" yields an empty name.
QStringList placeholdersOf(const QString &text)
{
    QStringList names;
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    for (const auto &match : placeholder.globalMatch(text))
        names << match.captured(1);
    return names;
}

// A widget that also supplies a table, for the parent search in ofFindsTheNearestScope. The table
// is a member, so the reference handed out stays valid as long as the widget lives.
class Scope : public QWidget, public l10n::LocalizationScope
{
public:
    const AppLocalizations &localizations() const override { return m_table; }
    AppLocalizationsNl m_table;
};

} // namespace

class TestAppLocalizations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableHasAllKeysOnce()
    {
        // The count is fixed on purpose as a literal: a key that is added or lost changes
        // kKeyCount and has to be acknowledged here and in the set comparison below.
        QCOMPARE(AppLocalizations::kKeyCount, 346);
        QSet<QString> names;
        int withArguments = 0;
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            names.insert(AppLocalizations::keyName(i));
            if (!AppLocalizations::argumentNames(i).isEmpty())
                ++withArguments;
        }
        // A set drops repeats, so its size reaches 346 only if no two indexes share a name.
        QCOMPARE(names.size(), 346);
        QCOMPARE(withArguments, 43);
        QVERIFY(names.contains(QStringLiteral("intro_title")));
        QVERIFY(names.contains(QStringLiteral("settings_about")));
    }

    // Every language holds every key, and every form of every text carries each argument of
    // the key and no placeholder that no argument fills. The one exception: a plural "one"
    // form may write the digit 1 instead of its count.
    void everyTranslationCarriesEveryArgument()
    {
        const auto tables = allTables();
        // The seven are en, de, pl, fr, es, it and nl. Without this check an empty list would let
        // the loops below pass without testing anything.
        QCOMPARE(tables.size(), std::size_t(7));
        for (const auto &table : tables) {
            for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
                const QString where = table->localeName() + QLatin1Char(' ') + AppLocalizations::keyName(i);
                const QStringList arguments = AppLocalizations::argumentNames(i);
                // Keys without plurals have only the "other" form; plural keys are checked in all
                // four.
                QList<PluralForm> forms{PluralForm::other};
                if (AppLocalizations::isPlural(i))
                    forms << PluralForm::one << PluralForm::few << PluralForm::many;
                for (PluralForm form : forms) {
                    const QString text = table->templateText(i, form);
                    // "few" and "many" may be empty, since not every language uses them, and are
                    // then skipped. "other" and "one" must be present, whatever the language.
                    if (form == PluralForm::other || form == PluralForm::one)
                        QVERIFY2(!text.isEmpty(), qPrintable(where));
                    if (text.isEmpty())
                        continue;
                    // Both directions are needed: the first loop catches a misspelled or surplus
                    // placeholder, the second an argument the translator left out.
                    const QStringList used = placeholdersOf(text);
                    for (const QString &name : used)
                        QVERIFY2(arguments.contains(name), qPrintable(where + QStringLiteral(": {") + name + u'}'));
                    for (const QString &name : arguments) {
                        // The first argument of a plural key is taken to be its count. Only that
                        // one may be missing, only in the "one" form, and only if the digit 1
                        // stands in the text.
                        if (form == PluralForm::one && name == arguments.constFirst() && text.contains(u'1'))
                            continue;
                        QVERIFY2(used.contains(name), qPrintable(where + QStringLiteral(" lacks {") + name + u'}'));
                    }
                }
            }
        }
    }

    // Polish names remote development as remote software development ("programowanie
    // zdalne"), never as remote work ("praca zdalna"), which is another thing.
    void polishNamesRemoteDevelopmentAsProgramming()
    {
        const auto pl = lookupAppLocalizations(QLocale(QStringLiteral("pl")));
        QCOMPARE(pl->local_tab_remote_development(), QStringLiteral("Programowanie zdalne"));
        QCOMPARE(pl->local_remote_development_title(), QStringLiteral("Programowanie zdalne"));
        // The open endings catch inflected forms too, such as "praca zdalna" and "pracy zdalnej",
        // in upper or lower case.
        static const QRegularExpression remoteWork(QStringLiteral("prac\\w* zdaln"),
                                                   QRegularExpression::CaseInsensitiveOption);
        int naming = 0;
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            const QString text = pl->templateText(i, PluralForm::other);
            QVERIFY2(!remoteWork.match(text).hasMatch(), qPrintable(AppLocalizations::keyName(i) + u' ' + text));
            // Leaving off the first letter matches both "Programowanie" and "programowanie", and
            // the cut stems allow for case endings.
            if (text.contains(QStringLiteral("rogramowani")) && text.contains(QStringLiteral("zdaln")))
                ++naming;
        }
        // The loop above only forbids the wrong term; this lower bound makes sure that the right
        // one is really in use.
        QVERIFY(naming >= 10);
    }

    // The texts are produced while the rows are built, so the test itself merely compares two
    // strings. The language column is not fetched there and serves as information for the reader.
    void fixedTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto en = lookupAppLocalizations(QLocale(QStringLiteral("en")));
        const auto de = lookupAppLocalizations(QLocale(QStringLiteral("de")));
        QTest::newRow("window title en") << "en" << en->local_app_window_title() << "Corvane App";
        QTest::newRow("window title de") << "de" << de->local_app_window_title() << "Corvane-App";
        QTest::newRow("uninstalled de") << "de"
                                        << de->local_install_queue_finished_uninstall_success(QStringLiteral("Cursor"))
                                        << "Cursor wurde deinstalliert.";
        QTest::newRow("not uninstalled en")
            << "en" << en->local_install_queue_finished_uninstall_failure(QStringLiteral("Cursor"))
            << "Cursor could not be uninstalled.";
        QTest::newRow("clone title en") << "en" << en->local_clone_project_title(QStringLiteral("Shop"))
                                        << "Clone Shop";
        QTest::newRow("clone title de") << "de" << de->local_clone_project_title(QStringLiteral("Shop"))
                                        << "Shop klonen";
        QTest::newRow("log en") << "en" << en->local_install_log_show(12) << "Show installation log (12)";
        QTest::newRow("log de") << "de" << de->local_install_log_show(12) << "Installationsprotokoll anzeigen (12)";
        // The inserted value is ready-made text and stays as passed, here English words inside a
        // German sentence.
        QTest::newRow("valid for de") << "de" << de->local_token_valid_for(QStringLiteral("5 hours left"))
                                      << "Gültig für: 5 hours left";
        QTest::newRow("update available en")
            << "en"
            << en->local_tool_status_extension_update_available(QStringLiteral("1.2.0"), QStringLiteral("1.3.0"))
            << "Update available (1.2.0 → 1.3.0)";
        QTest::newRow("update available de")
            << "de"
            << de->local_tool_status_extension_update_available(QStringLiteral("1.2.0"), QStringLiteral("1.3.0"))
            << "Update verfügbar (1.2.0 → 1.3.0)";
        QTest::newRow("versions en") << "en" << en->local_tool_status_n_versions_installed(3) << "3 versions installed";
        QTest::newRow("versions de") << "de" << de->local_tool_status_n_versions_installed(3)
                                     << "3 Versionen installiert";
        QTest::newRow("filter hint en") << "en" << en->local_dev_setup_project_filter_hint(QStringLiteral("Shop"))
                                        << "Required tools for \"Shop\":";
        QTest::newRow("filter hint de") << "de" << de->local_dev_setup_project_filter_hint(QStringLiteral("Shop"))
                                        << "Benötigte Tools für „Shop“:";
        QTest::newRow("name en and de") << "de" << de->corvane_label_name() << "Name";
        // The remaining-time texts are English in the German table too, so "3 days left" is the
        // expected result.
        QTest::newRow("token days de (English)") << "de" << de->local_token_remaining_days(3) << "3 days left";
        // These rows are repeated for each table, and the language code in the row name keeps the
        // names distinct. The loop adds 7 * 4 common rows and 5 * 2 for the languages other than
        // English and German, 38 in all.
        for (const auto &table : allTables()) {
            const QByteArray l = table->localeName().toLatin1();
            QTest::newRow("percent " + l) << table->localeName() << table->local_progress_percent(42) << "42%";
            QTest::newRow("version label " + l)
                << table->localeName() << table->local_settings_app_version_label(QStringLiteral("0.14.2-94"))
                << "Version 0.14.2-94";
            QTest::newRow("about build " + l) << table->localeName() << table->local_settings_about_build() << "Build";
            QTest::newRow("token hours " + l)
                << table->localeName() << table->local_token_remaining_hours(1) << "1 hour left";
            if (l != "en" && l != "de") {
                // Texts that stay English outside German.
                QTest::newRow("update action " + l) << table->localeName() << table->local_action_update() << "Update";
                QTest::newRow("update title " + l)
                    << table->localeName() << table->local_update_available_title() << "Update available";
            }
        }
    }
    void fixedTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void translatedTextsAreTranslated()
    {
        // The languages without a fixed text hold their own wording, not the English one.
        for (const auto &table : allTables()) {
            // English is the reference and would fail against its own words. For the others two
            // common texts are sampled, which is enough to notice a table filled with English
            // copies.
            if (table->localeName() == QLatin1String("en"))
                continue;
            QVERIFY2(table->corvane_action_cancel() != QLatin1String("Cancel"), qPrintable(table->localeName()));
            QVERIFY2(table->local_tab_settings() != QLatin1String("Settings"), qPrintable(table->localeName()));
        }
    }

    // An argument is inserted as it is: a value that looks like a placeholder is not filled
    // in a second time.
    void argumentsAreInsertedOnce()
    {
        const auto en = lookupAppLocalizations(QLocale(QStringLiteral("en")));
        // If arguments were filled in one after another and the second placeholder were named
        // latest, the inserted "{latest}" would be replaced as well, giving "2.0 → 2.0".
        QCOMPARE(en->local_tool_status_extension_update_available(QStringLiteral("{latest}"), QStringLiteral("2.0")),
                 QStringLiteral("Update available ({latest} → 2.0)"));
        // Markup characters are passed through unescaped, so the result is plain text and not
        // ready for display as HTML.
        QCOMPARE(en->local_snackbar_copied(QStringLiteral("<b>x</b>")), QStringLiteral("<b>x</b> copied"));
        QCOMPARE(en->local_tool_check_progress(3, 10), QStringLiteral("3 of 10 checked"));
    }

    // The counts sit on the borders of the plural rules. Polish uses "projekty" for numbers ending
    // in 2 to 4 except 12 to 14, so 22 and 104 take it, but 12 and 112 take "projektów". French
    // treats 0 as singular, while English and German use the plural for it. The million row also
    // shows that digits are written without grouping.
    void plurals_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        const struct
        {
            const char *language;
            qint64 count;
            const char *expected;
        } rows[] = {
            {"en", 0, "0 projects"},      {"en", 1, "1 project"},
            {"en", 2, "2 projects"},      {"en", 112, "112 projects"},
            {"de", 0, "0 Projekte"},      {"de", 1, "1 Projekt"},
            {"de", 22, "22 Projekte"},    {"pl", 0, "0 projektów"},
            {"pl", 1, "1 projekt"},       {"pl", 2, "2 projekty"},
            {"pl", 5, "5 projektów"},     {"pl", 12, "12 projektów"},
            {"pl", 22, "22 projekty"},    {"pl", 25, "25 projektów"},
            {"pl", 112, "112 projektów"}, {"pl", 104, "104 projekty"},
            {"fr", 0, "0 projet"},        {"fr", 1, "1 projet"},
            {"fr", 2, "2 projets"},       {"fr", 1000000, "1000000 projets"},
            {"es", 5, "5 proyectos"},     {"it", 1, "1 progetto"},
            {"nl", 12, "12 projecten"},
        };
        // The expected texts contain non-ASCII letters and are therefore decoded as UTF-8. Row
        // names combine language and count, such as "pl 22", so each pair may occur once.
        for (const auto &row : rows)
            QTest::addRow("%s %lld", row.language, static_cast<long long>(row.count))
                << QString::fromLatin1(row.language) << row.count << QString::fromUtf8(row.expected);
    }
    void plurals()
    {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(QLocale(language))->local_org_project_count(count), expected);
    }

    // The token texts are English in every table and have no count in their "one" form; a
    // French zero (CLDR "one") must still not read "1 …".
    void oneFormWithoutCountIsOnlyForOne_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        // Zero falls in the French "one" category, whose text here has a fixed 1 and would claim
        // "1 minute left". The lookup must use a form with the count instead.
        QTest::newRow("fr 0") << "fr" << qint64(0) << "0 minutes left";
        QTest::newRow("fr 1") << "fr" << qint64(1) << "1 minute left";
        QTest::newRow("pl 22") << "pl" << qint64(22) << "22 minutes left";
        QTest::newRow("pl 5") << "pl" << qint64(5) << "5 minutes left";
    }
    void oneFormWithoutCountIsOnlyForOne()
    {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(QLocale(language))->local_token_remaining_minutes(count), expected);
    }

    // Tests the category rule by itself, apart from any text, so a failure here points at the rule
    // and not at a translation. The enum is stored as int, which spares a metatype declaration.
    void pluralCategories_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("category");
        QTest::newRow("pl 1") << "pl" << qint64(1) << int(PluralForm::one);
        QTest::newRow("pl 3") << "pl" << qint64(3) << int(PluralForm::few);
        QTest::newRow("pl 13") << "pl" << qint64(13) << int(PluralForm::many);
        // Polish "one" applies to exactly 1. A number that merely ends in 1, such as 21, belongs
        // to "many".
        QTest::newRow("pl 21") << "pl" << qint64(21) << int(PluralForm::many);
        QTest::newRow("pl 24") << "pl" << qint64(24) << int(PluralForm::few);
        QTest::newRow("fr 0") << "fr" << qint64(0) << int(PluralForm::one);
        QTest::newRow("de 0") << "de" << qint64(0) << int(PluralForm::other);
        // Italian has a separate category for whole millions, although smaller plural counts use
        // "other".
        QTest::newRow("it 1000000") << "it" << qint64(1000000) << int(PluralForm::many);
    }
    void pluralCategories()
    {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(int, category);
        QCOMPARE(int(l10n::pluralCategory(language, count)), category);
    }

    // Only the language part of a locale selects the table; the territory is ignored, so de_AT and
    // de_CH share one.
    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("localeName");
        QTest::newRow("de_AT") << "de_AT"
                               << "de";
        QTest::newRow("de_CH") << "de_CH"
                               << "de";
        QTest::newRow("en_GB") << "en_GB"
                               << "en";
        QTest::newRow("es") << "es"
                            << "es";
        QTest::newRow("fr_CA") << "fr_CA"
                               << "fr";
        QTest::newRow("it_IT") << "it_IT"
                               << "it";
        QTest::newRow("nl_BE") << "nl_BE"
                               << "nl";
        QTest::newRow("pl_PL") << "pl_PL"
                               << "pl";
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, localeName);
        QCOMPARE(lookupAppLocalizations(QLocale(locale))->localeName(), localeName);
    }

    void lookupOfAnotherLanguageNamesIt()
    {
        // The exception is caught by hand because its message has to name the rejected language;
        // the macro below checks only the type.
        try {
            lookupAppLocalizations(QLocale(QStringLiteral("ru")));
            QFAIL("no error");
        } catch (const l10n::UnsupportedLocaleError &error) {
            QVERIFY2(error.message().contains(QLatin1String("ru")), qPrintable(error.message()));
        }
        // The C locale names no language and is refused as well. A lookup does not fall back by
        // itself; picking a usable language beforehand is the task of chooseLanguage.
        QVERIFY_THROWS_EXCEPTION(l10n::UnsupportedLocaleError, lookupAppLocalizations(QLocale::c()));
    }

    // The first preferred entry whose language is supported wins, and German is the result if none
    // is. Swedish is skipped in favour of the English after it, while Canadian French beats the
    // German that follows. Hyphen and underscore are both accepted, and unreadable entries or an
    // empty list end in the German default.
    void languageChoice_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("language");
        QTest::newRow("pt_BR:ja_JP") << QStringList{"pt-BR", "ja-JP"} << "de";
        QTest::newRow("de_AT") << QStringList{"de-AT"} << "de";
        QTest::newRow("en_GB") << QStringList{"en-GB", "en"} << "en";
        QTest::newRow("sv then en") << QStringList{"sv-SE", "en-US"} << "en";
        QTest::newRow("sv only") << QStringList{"sv-SE"} << "de";
        QTest::newRow("fr before de") << QStringList{"fr-CA", "de-DE"} << "fr";
        QTest::newRow("underscore form") << QStringList{"pl_PL"} << "pl";
        QTest::newRow("nl_BE") << QStringList{"nl-BE"} << "nl";
        QTest::newRow("it") << QStringList{"it"} << "it";
        QTest::newRow("es_MX") << QStringList{"es-MX"} << "es";
        QTest::newRow("garbage") << QStringList{"not a locale", ""} << "de";
        QTest::newRow("empty") << QStringList{} << "de";
    }
    void languageChoice()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, language);
        QCOMPARE(l10n::chooseLanguage(preferred), language);
    }

    // Qt's own control texts come from Qt's translations; English needs none.
    void qtControlTextsFollowTheLanguage()
    {
        // The return value says whether a translation was installed, so false for English is the
        // expected outcome and not an error.
        QVERIFY(!l10n::installQtTranslations(QCoreApplication::instance(), QStringLiteral("en")));
        QVERIFY(l10n::installQtTranslations(QCoreApplication::instance(), QStringLiteral("de")));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    }

    // The Windows program ships Qt's texts in "translations" beside it; that folder comes first,
    // and a language missing there is still found in Qt's own folder.
    void qtTextsBesideTheProgramComeFirst()
    {
        // value() returns an empty string for an index that is out of range, so a list that is too
        // short fails the comparison instead of stopping the program.
        const QStringList folders = l10n::qtTranslationFolders();
        QCOMPARE(folders.value(0), QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
        QCOMPARE(folders.value(1), QLibraryInfo::path(QLibraryInfo::TranslationsPath));

        // A French file stored under the Italian name makes the source of a text visible:
        // "Annuler" can come only from this folder, since the real Italian file has Italian words.
        QTemporaryDir beside;
        QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fr.qm"),
                            beside.filePath(QStringLiteral("qtbase_it.qm"))));
        QVERIFY(l10n::installQtTranslations(QCoreApplication::instance(), QStringLiteral("it"),
                                            {beside.path(), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}));
        // The French texts under the Italian name: the folder beside the program won.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        // The temporary folder holds no Polish file, so success here depends on the second folder.
        QVERIFY(l10n::installQtTranslations(QCoreApplication::instance(), QStringLiteral("pl"),
                                            {beside.path(), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}));
        // With the second folder gone the same language is not found, which shows that the success
        // above did come from there and that no hidden fallback exists.
        QVERIFY(!l10n::installQtTranslations(QCoreApplication::instance(), QStringLiteral("pl"), {beside.path()}));
    }

    void ofFindsTheNearestScope()
    {
        // The scope's table is Dutch so that the result cannot be confused with the German default
        // or English. The children belong to the scope through their parent and are deleted with
        // it.
        Scope scope;
        auto *child = new QWidget(&scope);
        // The starting point is a plain QObject two levels down, so the search has to follow
        // object parents and cannot rely on widgets alone.
        auto *grandChild = new QObject(child);
        QCOMPARE(AppLocalizations::of(grandChild).localeName(), QStringLiteral("nl"));
        // Without a parent that supplies a table there is no default to return, and the call
        // throws.
        QWidget orphan;
        QVERIFY_THROWS_EXCEPTION(platform::AppError, AppLocalizations::of(&orphan));
    }
};

// Widgets are created in this test, so it needs the full application object that QTEST_MAIN sets
// up, not the one without a GUI.
QTEST_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"
