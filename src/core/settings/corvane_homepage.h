#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

namespace core {

// The product homepage: version manifests and the language-specific help pages. Every
// function reads the build-time setting anew and throws StateError when it is unset.

class CorvaneHomepageLanguage
{
public:
    enum Value { de, en };

    constexpr CorvaneHomepageLanguage(Value value)
        : m_value(value)
    {
    }

    // German pages for every German locale (any region), English pages for all others.
    static CorvaneHomepageLanguage fromLocale(const QLocale &locale);
    static QList<CorvaneHomepageLanguage> values() { return {de, en}; }

    constexpr Value value() const { return m_value; }
    QString pathSegment() const;

    constexpr bool operator==(const CorvaneHomepageLanguage &) const = default;

private:
    Value m_value;
};

QString kCorvaneHomepageBaseUrl();

QUrl corvaneLocalClientVersionManifestUri();
QUrl corvaneCvCliVersionManifestUri();
QUrl corvaneVscodePluginVersionManifestUri();

QString corvaneSupportUrl(const QLocale &locale);
QString corvaneDocsUrl(const QLocale &locale);
QString corvaneSetupAppUrl(const QLocale &locale);

} // namespace core
