/*
 * Holds the compiled-in settings in a fixed table and lays a second, changeable table of test
 * values over it. A lookup goes to the compiled table first, which decides whether the name
 * exists, and then prefers an override. Both tables live in function-local statics, so they are
 * created on first use and shared by the whole process.
 */
#include "core/settings/build_settings.h"

#include "core/build_settings_values.h"
#include "core/settings/settings_names.h"

namespace core {

namespace {

const QHash<QString, QString> &compiledValues()
{
    // Each macro has to expand to a string literal, as QStringLiteral accepts nothing else. A
    // setting missing from this table reads as empty and cannot be overridden.
    static const QHash<QString, QString> values{
        {settings_names::homepageBaseUrl, QStringLiteral(CORVANE_BUILD_HOMEPAGE_BASE_URL)},
        {settings_names::frontendUrl, QStringLiteral(CORVANE_BUILD_FRONTEND_URL)},
        {settings_names::gitApiBaseUrl, QStringLiteral(CORVANE_BUILD_GIT_API_BASE_URL)},
        {settings_names::gatewayLocalPort, QStringLiteral(CORVANE_BUILD_REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT)},
        {settings_names::extensionVsixUrl, QStringLiteral(CORVANE_BUILD_APPLICATION_CORVANE_VSCODE_VSIX_URL)},
        {settings_names::backendBaseUrl, QStringLiteral(CORVANE_BUILD_BACKEND_BASE_URL)},
        {settings_names::crashReportDsn, QStringLiteral(CORVANE_BUILD_CRASH_REPORT_DSN)},
        {settings_names::gatewayBaseDomain, QStringLiteral(CORVANE_BUILD_REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN)},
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
    // Presence decides, not content: an override with an empty string wins over the compiled
    // value, which lets a test make a setting look unset.
    return overridden != overrides.constEnd() ? *overridden : *it;
}

const QStringList &BuildSettings::names()
{
    static const QStringList list = [] {
        QStringList all = compiledValues().keys();
        // QHash returns its keys in no particular order; sorting gives callers a stable list.
        all.sort();
        return all;
    }();
    return list;
}

void BuildSettings::overrideForTests(const QHash<QString, QString> &values)
{
    // Calls add up: overriding one name and later another leaves both in force, and a repeated
    // name takes the newer value.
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
