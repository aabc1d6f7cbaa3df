/*
 * Turns the raw build settings into checked values for callers. The readers trim the value and
 * apply the same test for "unset"; the required ones then throw a StateError that names the
 * setting, while the optional one returns none. The URL and integer readers build on
 * requireEnvString, so they only handle text that is already trimmed and not blank.
 */
#include "core/settings/build_setting_readers.h"

#include "core/core_texts.h"
#include "core/settings/build_settings.h"
#include "core/settings/settings_names.h"
#include "core/state_error.h"

namespace core {

namespace {

const QString kNotConfigured = QStringLiteral("not-configured");

// A blank value reads as empty; trimming everything else gives the same result.
QString trimmedSetting(const QString &name)
{
    return BuildSettings::value(name).trimmed();
}

// Expects trimmed text: the placeholder is compared exactly, so surrounding blanks would hide it.
bool isUnset(const QString &trimmed)
{
    return trimmed.isEmpty() || trimmed == kNotConfigured;
}

} // namespace

QString requireEnvString(const QString &name)
{
    const QString value = trimmedSetting(name);
    if (isUnset(value))
        throw StateError(core_texts::requiredSettingBefore + name + core_texts::requiredSettingUnset);
    return value;
}

QString requireEnvUrl(const QString &name)
{
    QString value = requireEnvString(name);
    // Callers append paths that start with "/", and a slash kept here would be doubled.
    if (value.endsWith(u'/'))
        value.chop(1);
    return value;
}

int requireEnvInt()
{
    const QString text = requireEnvString(settings_names::gatewayLocalPort);
    // QString::toInt alone would accept surrounding blanks; the check below keeps the rule
    // to digits with one optional sign.
    const qsizetype digitsFrom = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    // A lone "+" has size 1 and digitsFrom 1, so it fails here; "-42" goes on to the loop, which
    // checks "42".
    bool allDigits = text.size() > digitsFrom;
    for (qsizetype i = digitsFrom; i < text.size() && allDigits; ++i)
        allDigits = text.at(i) >= u'0' && text.at(i) <= u'9';
    bool ok = false;
    // The digit check does not bound the size: "3000000000" passes it, and toInt then clears ok
    // because the value exceeds int.
    const int value = allDigits ? text.toInt(&ok, 10) : 0;
    if (!ok)
        throw StateError(core_texts::requiredSettingBefore + settings_names::gatewayLocalPort +
                         core_texts::requiredSettingNotInteger);
    return value;
}

std::optional<QString> optionalEnvString()
{
    const QString value = trimmedSetting(settings_names::extensionVsixUrl);
    if (isUnset(value))
        return std::nullopt;
    return value;
}

} // namespace core
