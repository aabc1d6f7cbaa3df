#include "core/settings/build_settings.h"

#include "core/build_settings_values.h"

namespace core {

namespace {

const QHash<QString, QString> &compiledValues()
{
    static const QHash<QString, QString> values{
        {QStringLiteral("HOMEPAGE_BASE_URL"), QStringLiteral(CORVANE_BUILD_HOMEPAGE_BASE_URL)},
        {QStringLiteral("FRONTEND_URL"), QStringLiteral(CORVANE_BUILD_FRONTEND_URL)},
        {QStringLiteral("GIT_API_BASE_URL"), QStringLiteral(CORVANE_BUILD_GIT_API_BASE_URL)},
        {QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT"),
         QStringLiteral(CORVANE_BUILD_REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT)},
        {QStringLiteral("APPLICATION_CORVANE_VSCODE_VSIX_URL"),
         QStringLiteral(CORVANE_BUILD_APPLICATION_CORVANE_VSCODE_VSIX_URL)},
        {QStringLiteral("BACKEND_BASE_URL"), QStringLiteral(CORVANE_BUILD_BACKEND_BASE_URL)},
        {QStringLiteral("CRASH_REPORT_DSN"), QStringLiteral(CORVANE_BUILD_CRASH_REPORT_DSN)},
        {QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN"),
         QStringLiteral(CORVANE_BUILD_REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN)},
    };
    return values;
}

QHash<QString, QString> &testOverrides()
{
    static QHash<QString, QString> overrides;
    return overrides;
}

} // namespace

QString BuildSettings::value(const QString &name)
{
    const auto &compiled = compiledValues();
    const auto it = compiled.constFind(name);
    if (it == compiled.constEnd())
        return {};
    const auto &overrides = testOverrides();
    const auto overridden = overrides.constFind(name);
    return overridden != overrides.constEnd() ? *overridden : *it;
}

const QStringList &BuildSettings::names()
{
    static const QStringList list = [] {
        QStringList all = compiledValues().keys();
        all.sort();
        return all;
    }();
    return list;
}

void BuildSettings::overrideForTests(const QHash<QString, QString> &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (compiledValues().contains(it.key()))
            testOverrides().insert(it.key(), it.value());
    }
}

void BuildSettings::resetForTests()
{
    testOverrides().clear();
}

} // namespace core
