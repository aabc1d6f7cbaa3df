/*
 * Builds homepage addresses from the configured base URL. The version manifests sit directly under
 * it and are the same for every language, while the help pages go through localePage, which puts a
 * language segment chosen from the locale before the page name.
 */
#include "core/settings/corvane_homepage.h"

#include "core/settings/build_setting_readers.h"
#include "core/settings/settings_names.h"

namespace core {

namespace {

QString localePage(const QLocale &locale, const QString &page)
{
    // For a German locale and the page "docs" the path after the base is "/de/docs/".
    return kCorvaneHomepageBaseUrl() + u'/' + CorvaneHomepageLanguage::fromLocale(locale).pathSegment() + u'/' + page +
        u'/';
}

} // namespace

CorvaneHomepageLanguage CorvaneHomepageLanguage::fromLocale(const QLocale &locale)
{
    // Only the language part of the locale is compared, so de_AT and de_CH match just as de_DE
    // does.
    return QLocale::languageToCode(locale.language()) == QLatin1String("de") ? de : en;
}

QString CorvaneHomepageLanguage::pathSegment() const
{
    return m_value == de ? QStringLiteral("de") : QStringLiteral("en");
}

QString kCorvaneHomepageBaseUrl()
{
    // A function despite its constant-like name: each use looks the setting up again and can
    // throw.
    return requireEnvUrl(settings_names::homepageBaseUrl);
}

QUrl corvaneLocalClientVersionManifestUri()
{
    return QUrl(kCorvaneHomepageBaseUrl() + QStringLiteral("/local-client-version.json"));
}

QUrl corvaneCvCliVersionManifestUri()
{
    return QUrl(kCorvaneHomepageBaseUrl() + QStringLiteral("/cv-cli-version.json"));
}

QUrl corvaneVscodePluginVersionManifestUri()
{
    return QUrl(kCorvaneHomepageBaseUrl() + QStringLiteral("/vscode-plugin-version.json"));
}

QString corvaneSupportUrl(const QLocale &locale)
{
    return localePage(locale, QStringLiteral("support"));
}

QString corvaneDocsUrl(const QLocale &locale)
{
    return localePage(locale, QStringLiteral("docs"));
}

QString corvaneSetupAppUrl(const QLocale &locale)
{
    return localePage(locale, QStringLiteral("setup-app"));
}

} // namespace core
