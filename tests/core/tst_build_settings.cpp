/*
 * Checks how build settings are read, trimmed and validated, and which URLs are put together from
 * them. A typical test overrides one setting with setSetting(), calls a reader or URL helper, and
 * compares the value or the error text that stateErrorOf() catches. The overrides are shared state
 * outside the test object, so cleanup() resets them before the next test runs. The data tables
 * list accepted and refused spellings side by side.
 */
#include "core/build_settings_values.h"
#include "core/settings/build_setting_readers.h"
#include "core/settings/build_settings.h"
#include "core/settings/corvane_frontend_url.h"
#include "core/settings/corvane_homepage.h"
#include "core/state_error.h"

#include <QtTest>

#include <functional>

using namespace core;

namespace {

const QString kHomepage = QStringLiteral("HOMEPAGE_BASE_URL");
const QString kFrontend = QStringLiteral("FRONTEND_URL");
// The integer reader takes no name and reads this setting, so its tests must override exactly this
// one. The same holds for the optional reader and kVsix.
const QString kPort = QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT");
const QString kVsix = QStringLiteral("APPLICATION_CORVANE_VSCODE_VSIX_URL");

// The override stays in force until cleanup(), and a test may call this again to change a value
// halfway through.
void setSetting(const QString &name, const QString &value)
{
    BuildSettings::overrideForTests({{name, value}});
}

// The state error's message, or a null string when the call succeeded.
QString stateErrorOf(const std::function<void()> &call)
{
    // Other exception types pass through and fail the test. QString equality treats null and empty
    // alike, so a caller that must tell success from an empty message has to use isNull().
    try {
        call();
    } catch (const StateError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestBuildSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, also when one fails, so
    // no override reaches the next run.
    void cleanup() { BuildSettings::resetForTests(); }

    void compiledValuesAndUnknownNames()
    {
        // The expected values come from the same generated header as the settings, so these checks
        // hold for whatever values the build was configured with.
        QCOMPARE(BuildSettings::value(kHomepage), QStringLiteral(CORVANE_BUILD_HOMEPAGE_BASE_URL));
        QCOMPARE(BuildSettings::value(kPort), QStringLiteral(CORVANE_BUILD_REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT));
        QCOMPARE(BuildSettings::value(QStringLiteral("BACKEND_BASE_URL")),
                 QStringLiteral(CORVANE_BUILD_BACKEND_BASE_URL));
        QCOMPARE(BuildSettings::value(QStringLiteral("CRASH_REPORT_DSN")),
                 QStringLiteral(CORVANE_BUILD_CRASH_REPORT_DSN));
        QVERIFY(BuildSettings::names().contains(QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN")));

        // The table is complete: a test cannot smuggle in a new name either.
        BuildSettings::overrideForTests({{QStringLiteral("SOMETHING_ELSE"), QStringLiteral("x")}});
        // An unknown name reads as an empty string and raises nothing, and names are
        // case-sensitive. It is requireEnvString() that turns the missing value into an error.
        QCOMPARE(BuildSettings::value(QStringLiteral("SOMETHING_ELSE")), QString());
        QCOMPARE(BuildSettings::value(QStringLiteral("homepage_base_url")), QString());
        QVERIFY(!stateErrorOf([] { core::requireEnvString(QStringLiteral("SOMETHING_ELSE")); }).isNull());
    }

    void defaultsAreUsable()
    {
        // The compiled defaults must make a working build without any -D setting.
        QCOMPARE(core::requireEnvInt(), 3005);
        QVERIFY(!core::optionalEnvString().has_value());
        QVERIFY(core::requireEnvUrl(QStringLiteral("GIT_API_BASE_URL")).endsWith(QStringLiteral("/api/v4")));
    }

    void requireEnvString_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected"); // null: the state error
        // A null expected string asks for the error, so a row that expects a value must not leave
        // that column null.
        QTest::newRow("plain") << "https://a.example"
                               << "https://a.example";
        QTest::newRow("trimmed") << " \thttps://a.example \n"
                                 << "https://a.example";
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("blank") << "   \t" << QString();
        // The placeholder counts as unset only when it is the whole value after trimming and in
        // this exact case. The rows below pin down each of the three conditions.
        QTest::newRow("placeholder") << "not-configured" << QString();
        QTest::newRow("placeholder with blanks") << "  not-configured " << QString();
        QTest::newRow("placeholder in other case is a value") << "Not-Configured"
                                                              << "Not-Configured";
        QTest::newRow("placeholder inside a value") << "x-not-configured"
                                                    << "x-not-configured";
    }

    void requireEnvString()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        setSetting(kFrontend, raw);
        if (expected.isNull()) {
            // The message names the setting, so whoever builds the program can tell which one is
            // missing.
            QCOMPARE(stateErrorOf([] { core::requireEnvString(kFrontend); }),
                     QStringLiteral("Required env FRONTEND_URL is not configured."));
        } else {
            QCOMPARE(core::requireEnvString(kFrontend), expected);
        }
    }

    void requireEnvUrl_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no slash") << "https://h.example"
                                  << "https://h.example";
        QTest::newRow("one slash") << "https://h.example/"
                                   << "https://h.example";
        // Exactly one trailing slash is removed, not all of them, so two slashes leave one behind.
        QTest::newRow("only one of two") << "https://h.example//"
                                         << "https://h.example/";
        // Blanks must go before the slash. In the other order the value would still end in a blank
        // when the slash is looked for, and the slash would stay.
        QTest::newRow("slash before blanks") << "  https://h.example/  "
                                             << "https://h.example";
        QTest::newRow("path kept") << "https://h.example/base/"
                                   << "https://h.example/base";
    }

    void requireEnvUrl()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        setSetting(kHomepage, raw);
        QCOMPARE(core::requireEnvUrl(kHomepage), expected);
    }

    void requireEnvInt_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("error");
        // Text that is present but not a number and a setting that is absent give different
        // messages, and the rows below keep the two apart.
        const QString notInteger =
            QStringLiteral("Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT must be an integer.");
        const QString unset = QStringLiteral("Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT is not configured.");
        QTest::newRow("digits") << "3005" << 3005 << QString();
        QTest::newRow("blanks around") << "  8080 " << 8080 << QString();
        QTest::newRow("plus sign") << "+5" << 5 << QString();
        QTest::newRow("minus sign") << "-1" << -1 << QString();
        // Leading zeros are no error, but a prefix such as the one in "0x10" is: the value is read
        // as plain decimal.
        QTest::newRow("leading zeros") << "007" << 7 << QString();
        QTest::newRow("letter inside") << "30a5" << 0 << notInteger;
        QTest::newRow("letters only") << "port" << 0 << notInteger;
        QTest::newRow("fraction") << "3005.0" << 0 << notInteger;
        QTest::newRow("blank inside") << "30 05" << 0 << notInteger;
        QTest::newRow("hex") << "0x10" << 0 << notInteger;
        QTest::newRow("sign only") << "+" << 0 << notInteger;
        // Guards against a reader that strips the plus sign and converts the rest, which would
        // accept this as -5.
        QTest::newRow("two signs") << "+-5" << 0 << notInteger;
        // The number is above 2147483647, the largest 32-bit int. It must be refused and not be
        // cut down or wrapped to another port.
        QTest::newRow("beyond int") << "99999999999" << 0 << notInteger;
        QTest::newRow("empty") << "" << 0 << unset;
        // The placeholder is recognised after trimming and before the conversion, so this is an
        // unset value and not a malformed one.
        QTest::newRow("placeholder") << " not-configured " << 0 << unset;
    }

    void requireEnvInt()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        QFETCH(QString, error);
        setSetting(kPort, raw);
        // A null error marks a row that must succeed. In the other rows the 0 under "expected" is
        // a filler and is not compared.
        if (error.isNull()) {
            QCOMPARE(core::requireEnvInt(), expected);
        } else {
            QCOMPARE(stateErrorOf([] { core::requireEnvInt(); }), error);
        }
    }

    void optionalEnvString_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("blank") << "  " << QString();
        QTest::newRow("placeholder") << " not-configured" << QString();
        QTest::newRow("value trimmed") << " https://dl.example/ext.vsix "
                                       << "https://dl.example/ext.vsix";
        // This reader trims blanks but keeps the slash, unlike requireEnvUrl().
        QTest::newRow("trailing slash kept") << "https://dl.example/"
                                             << "https://dl.example/";
    }

    void optionalEnvString()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        setSetting(kVsix, raw);
        const std::optional<QString> value = core::optionalEnvString();
        // Presence is compared first, so a value that should have been absent fails here. The test
        // below it keeps an empty optional from being dereferenced.
        QCOMPARE(value.has_value(), !expected.isNull());
        if (value)
            QCOMPARE(*value, expected);
    }

    void nothingIsCached()
    {
        setSetting(kHomepage, QStringLiteral("https://one.example"));
        QCOMPARE(kCorvaneHomepageBaseUrl(), QStringLiteral("https://one.example"));
        // Changing the setting after a first read shows that both the base URL and the manifest
        // address built on it are worked out at each call. A value stored at the first call would
        // still give "one".
        setSetting(kHomepage, QStringLiteral("https://two.example/"));
        QCOMPARE(kCorvaneHomepageBaseUrl(), QStringLiteral("https://two.example"));
        QCOMPARE(corvaneCvCliVersionManifestUri().toString(),
                 QStringLiteral("https://two.example/cv-cli-version.json"));
    }

    void manifestUris_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("trailing slash") << "https://h.example/"
                                        << "https://h.example";
        // The base goes through the same single-slash rule as above, so the manifest address for
        // this row contains "//" before the file name.
        QTest::newRow("double slash keeps one") << "https://h.example//"
                                                << "https://h.example/";
        QTest::newRow("with path") << " https://h.example/site "
                                   << "https://h.example/site";
    }

    void manifestUris()
    {
        QFETCH(QString, base);
        QFETCH(QString, prefix);
        setSetting(kHomepage, base);
        // The prefix is the cleaned base without the joining slash, which the helpers add
        // themselves.
        QCOMPARE(corvaneLocalClientVersionManifestUri().toString(), prefix + "/local-client-version.json");
        QCOMPARE(corvaneCvCliVersionManifestUri().toString(), prefix + "/cv-cli-version.json");
        QCOMPARE(corvaneVscodePluginVersionManifestUri().toString(), prefix + "/vscode-plugin-version.json");
    }

    void homepageLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("segment");
        QTest::newRow("de") << QLocale(QStringLiteral("de")) << "de";
        QTest::newRow("de_DE") << QLocale(QStringLiteral("de_DE")) << "de";
        // The hyphen and the underscore form must lead to the same language, and the territory
        // plays no part: Germany, Austria and Switzerland all give "de".
        QTest::newRow("de-AT") << QLocale(QStringLiteral("de-AT")) << "de";
        QTest::newRow("de_CH") << QLocale(QLocale::German, QLocale::Switzerland) << "de";
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << "en";
        QTest::newRow("en_GB") << QLocale(QStringLiteral("en_GB")) << "en";
        // Languages without pages of their own fall back to English, and so does the C locale.
        QTest::newRow("fr_FR") << QLocale(QStringLiteral("fr_FR")) << "en";
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << "en";
        QTest::newRow("C") << QLocale::c() << "en";
    }

    void homepageLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, segment);
        QCOMPARE(CorvaneHomepageLanguage::fromLocale(locale).pathSegment(), segment);
    }

    void homepageLanguageValues()
    {
        const QList<CorvaneHomepageLanguage> values = CorvaneHomepageLanguage::values();
        QCOMPARE(values.size(), 2);
        // The order is fixed by this test, with German first and English second.
        QVERIFY(values.at(0) == CorvaneHomepageLanguage::de);
        QCOMPARE(values.at(0).pathSegment(), QStringLiteral("de"));
        QCOMPARE(values.at(1).pathSegment(), QStringLiteral("en"));
        QVERIFY(CorvaneHomepageLanguage::fromLocale(QLocale(QLocale::German, QLocale::Austria)) ==
                CorvaneHomepageLanguage::de);
    }

    void localePages()
    {
        // The trailing slash of the base is dropped before the language segment is added, so the
        // addresses have no double slash. Each page address itself ends in a slash.
        setSetting(kHomepage, QStringLiteral("https://h.example/"));
        const QLocale austrian(QLocale::German, QLocale::Austria);
        // French has no segment of its own, so its pages must come out under "en".
        const QLocale french(QLocale::French, QLocale::France);
        QCOMPARE(corvaneSupportUrl(austrian), QStringLiteral("https://h.example/de/support/"));
        QCOMPARE(corvaneDocsUrl(austrian), QStringLiteral("https://h.example/de/docs/"));
        QCOMPARE(corvaneSetupAppUrl(austrian), QStringLiteral("https://h.example/de/setup-app/"));
        QCOMPARE(corvaneSupportUrl(french), QStringLiteral("https://h.example/en/support/"));
        QCOMPARE(corvaneDocsUrl(french), QStringLiteral("https://h.example/en/docs/"));
        QCOMPARE(corvaneSetupAppUrl(french), QStringLiteral("https://h.example/en/setup-app/"));
    }

    void homepageUnconfiguredFailsWhenAsked()
    {
        setSetting(kHomepage, QStringLiteral("  not-configured  "));
        // All three helpers must pass on the reader's error unchanged. They raise it when called,
        // so an unset homepage does no harm until somebody asks for one of its addresses.
        const QString expected = QStringLiteral("Required env HOMEPAGE_BASE_URL is not configured.");
        QCOMPARE(stateErrorOf([] { kCorvaneHomepageBaseUrl(); }), expected);
        QCOMPARE(stateErrorOf([] { corvaneLocalClientVersionManifestUri(); }), expected);
        QCOMPARE(stateErrorOf([] { corvaneDocsUrl(QLocale::c()); }), expected);
        // Other settings are not affected.
        QCOMPARE(stateErrorOf([] { CorvaneFrontendUrl::baseUrl(); }), QString());
    }

    void frontendUrls()
    {
        setSetting(kFrontend, QStringLiteral(" https://app.example/ "));
        QCOMPARE(CorvaneFrontendUrl::baseUrl(), QStringLiteral("https://app.example"));
        // The URL string has no trailing slash, but the URI form for the same page has one.
        QCOMPARE(CorvaneFrontendUrl::baseUri().toString(), QStringLiteral("https://app.example/"));
        QCOMPARE(CorvaneFrontendUrl::settingsUri().toString(), QStringLiteral("https://app.example/settings"));
        QCOMPARE(CorvaneFrontendUrl::wikiUri().toString(), QStringLiteral("https://app.example/wiki"));
        QCOMPARE(CorvaneFrontendUrl::projectsCreateUri().toString(),
                 QStringLiteral("https://app.example/projects/new/wizard"));
        // Blanks and tabs around the project id are trimmed before it goes into the path.
        // Otherwise they would end up in the address.
        QCOMPARE(CorvaneFrontendUrl::projectEditUri(QStringLiteral("  p-42 \t")).toString(),
                 QStringLiteral("https://app.example/projects/p-42/edit"));

        // An unset base is an error for the project address too, even though the id that is passed
        // in is fine.
        setSetting(kFrontend, QStringLiteral("not-configured"));
        QCOMPARE(stateErrorOf([] { CorvaneFrontendUrl::projectEditUri(QStringLiteral("p")); }),
                 QStringLiteral("Required env FRONTEND_URL is not configured."));
    }
};

QTEST_GUILESS_MAIN(TestBuildSettings)
#include "tst_build_settings.moc"
