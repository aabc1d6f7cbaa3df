// The three version manifests of the homepage (the app's, the "cv" client's and the editor
// extension's) through their readers. A reader fails exactly when a key it reads as text holds
// another JSON type, reads nothing from keys it does not name, and what it reads keeps the
// manifest's rules: trimmed texts, usable assets only, and a version order that is an order.
#include "core/models/json_errors.h"
#include "core/version/app_version_check_service.h"
#include "core/version/app_version_models.h"
#include "fuzz_check.h"
#include "platform/ordered_json.h"
#include "tooling/cv_cli/cv_cli_version_check_service.h"
#include "tooling/extensions/vscode_plugin_version_check_service.h"

#include <cstdint>
#include <functional>

using core::AppVersionCheckService;
using platform::OrderedJson;

namespace {

// Each input is parsed once, and a JSON object is then handed to all three manifest checks in
// turn. Each check runs its reader through readBoth, compares success or failure with a prediction
// made straight from the JSON, and then holds the values read against that same JSON. The version
// texts that were read gather in one shared list, which checkOrder compares with each other, so it
// has to run last. A manifest that its reader rejects ends only its own check and adds no
// versions.
QString shown(const OrderedJson &json)
{
    // The cut counts bytes and may split a multi-byte character; fromUtf8 then shows a replacement
    // character instead of failing.
    return QString::fromUtf8(json.toCompact().left(400));
}

// Missing and null read as absent; anything but a string there is a wrong type.
bool textOrAbsent(const OrderedJson &object, const char *key)
{
    const OrderedJson value = object.value(QLatin1String(key));
    return value.isNull() || value.isString();
}

bool eitherTextOrAbsent(const OrderedJson &object, const char *first, const char *second)
{
    // The first key wins once it is not null, even with a wrong type: 5 under the first key fails
    // although the second holds a string, while a string under the first hides a 5 under the
    // second.
    if (!object.value(QLatin1String(first)).isNull())
        return textOrAbsent(object, first);
    return textOrAbsent(object, second);
}

bool appManifestIsReadable(const OrderedJson &object)
{
    if (!textOrAbsent(object, "version") || !textOrAbsent(object, "version_label"))
        return false;
    // One wrongly typed text in an object entry makes the whole manifest unreadable, while entries
    // that are not objects are passed over. "build" is left out on purpose: a wrong type there
    // reads as 0 and is no failure.
    for (const OrderedJson &asset : object.value(QStringLiteral("assets")).elements()) {
        if (asset.isObject() &&
            (!textOrAbsent(asset, "platform") || !textOrAbsent(asset, "arch") ||
             !eitherTextOrAbsent(asset, "installer_type", "installerType") ||
             !eitherTextOrAbsent(asset, "file_name", "fileName") || !textOrAbsent(asset, "url") ||
             !textOrAbsent(asset, "sha256") || !textOrAbsent(asset, "label")))
            return false;
    }
    return true;
}

template <typename Read>
auto readOrNone(Read read, const OrderedJson &json) -> std::optional<decltype(read(json))>
{
    try {
        // Only JsonTypeError counts as a refusal; another exception from the reader passes through
        // and ends the run as a failure.
        return read(json);
    } catch (const core::JsonTypeError &error) {
        FUZZ_CHECK(!error.message().isEmpty(), shown(json));
        return std::nullopt;
    }
}

// Reads the manifest as it came and with a key no reader names; both must agree.
template <typename Read, typename Same>
auto readBoth(Read read, Same same, const OrderedJson &json)
{
    const auto value = readOrNone(read, json);
    OrderedJson widened = json;
    // The value is an array so that a reader taking this key for text would throw, which shows up
    // as a difference. The insert goes into a copy, so the original still serves the first reading
    // and the messages.
    widened.insert(QStringLiteral("\u0001fuzz-unknown"), OrderedJson::array());
    const auto again = readOrNone(read, widened);
    // Comparing has_value first makes both dereferences valid: once value is set, again is known
    // to be set too.
    FUZZ_CHECK(value.has_value() == again.has_value() && (!value || same(*value, *again)),
               QStringLiteral("an unknown key changes the reading: ") + shown(json));
    return value;
}

bool isTrimmed(const QString &text)
{
    return text == text.trimmed();
}

// compareSemver orders every version text: reflexive, antisymmetric, transitive, and a
// missing part counts as 0.
void checkOrder(const QStringList &versions, const OrderedJson &json)
{
    for (const QString &a : versions) {
        FUZZ_CHECK(AppVersionCheckService::compareSemver(a, a) == 0, a + QStringLiteral(": ") + shown(json));
        // This holds for labels and empty texts as well: "1.2-5" must equal "1.2-5.0", and "" must
        // equal ".0".
        FUZZ_CHECK(AppVersionCheckService::compareSemver(a, a + QStringLiteral(".0")) == 0,
                   a + QStringLiteral(": ") + shown(json));
        for (const QString &b : versions) {
            const int ab = AppVersionCheckService::compareSemver(a, b);
            // The results must be exact negatives, not just opposite in sign: 1 one way requires
            // -1 the other way.
            FUZZ_CHECK(ab == -AppVersionCheckService::compareSemver(b, a),
                       a + QStringLiteral(" / ") + b + QStringLiteral(": ") + shown(json));
            // Never an update both ways, and never one to the same version and build.
            FUZZ_CHECK(!(AppVersionCheckService::isUpdateAvailable(a, 1, b, 2) &&
                         AppVersionCheckService::isUpdateAvailable(b, 2, a, 1)),
                       a + QStringLiteral(" / ") + b);
            FUZZ_CHECK(!(tooling::CvCliVersionCheckService::isUpdateAvailable(a, b) &&
                         tooling::CvCliVersionCheckService::isUpdateAvailable(b, a)),
                       a + QStringLiteral(" / ") + b + QStringLiteral(": ") + shown(json));
            for (const QString &c : versions) {
                // Ties count as ordered, and the loops also visit the reversed triple, so a = b
                // and b = c together force a = c.
                if (ab <= 0 && AppVersionCheckService::compareSemver(b, c) <= 0)
                    FUZZ_CHECK(AppVersionCheckService::compareSemver(a, c) <= 0,
                               a + QStringLiteral(" / ") + b + QStringLiteral(" / ") + c);
            }
        }
        FUZZ_CHECK(!tooling::CvCliVersionCheckService::isUpdateAvailable(a, a), a);
        FUZZ_CHECK(!AppVersionCheckService::isUpdateAvailable(a, 7, a, 7), a);
    }
}

void checkAppManifest(const OrderedJson &json, QStringList &versions)
{
    const auto info = readBoth(
        core::RemoteAppVersionInfo::fromJson,
        [](const core::RemoteAppVersionInfo &a, const core::RemoteAppVersionInfo &b) {
            return a.version == b.version && a.build == b.build && a.versionLabel == b.versionLabel &&
                a.assets == b.assets;
        },
        json);
    FUZZ_CHECK(info.has_value() == appManifestIsReadable(json), shown(json));
    if (!info)
        return;
    // The label cannot be empty because the fallback always holds a hyphen: an empty version with
    // build 0 gives "-0".
    FUZZ_CHECK(isTrimmed(info->version) && isTrimmed(info->versionLabel) && !info->versionLabel.isEmpty(), shown(json));
    // A build given as an integer, or as a string holding one, is that integer; else 0.
    const OrderedJson build = json.value(QStringLiteral("build"));
    bool ok = false;
    // ok stays false for a non-string, for text such as "4x" and for a number beyond 64 bits, so
    // each of these expects 0; " 42 " expects 42.
    const qint64 fromText = build.isString() ? build.toString().trimmed().toLongLong(&ok) : 0;
    FUZZ_CHECK(info->build == (build.isInteger() ? build.toInteger() : ok ? fromText : 0), shown(json));
    const QString label = json.value(QStringLiteral("version_label")).toString().trimmed();
    // A label of blanks counts as missing: with version "1.2.0" and build 7 the result is
    // "1.2.0-7".
    FUZZ_CHECK(info->versionLabel ==
                   (label.isEmpty() ? info->version + QLatin1Char('-') + QString::number(info->build) : label),
               shown(json));
    qsizetype objects = 0;
    for (const OrderedJson &entry : json.value(QStringLiteral("assets")).elements())
        objects += entry.isObject() ? 1 : 0;
    // Only an upper bound, since unusable assets may be dropped; an entry that is no object must
    // never become an asset.
    FUZZ_CHECK(info->assets.size() <= objects, shown(json));
    for (const core::RemoteAppUpdateAsset &asset : info->assets) {
        // File name and URL are only trimmed, as letter case can matter there. The lower-cased
        // platform and arch are what let the search below compare exactly.
        FUZZ_CHECK(asset.isUsable() && asset.platform == asset.platform.trimmed().toLower() &&
                       asset.arch == asset.arch.trimmed().toLower() &&
                       asset.sha256 == asset.sha256.trimmed().toLower() && isTrimmed(asset.fileName) &&
                       isTrimmed(asset.url),
                   shown(json));
    }
    // The installer chosen is the manifest's first for Windows on this architecture.
    for (const QString &arch : {QStringLiteral("x64"), QStringLiteral("arm64")}) {
        const auto chosen = AppVersionCheckService::selectBestAsset(info->assets, arch);
        const auto first = std::find_if(info->assets.cbegin(), info->assets.cend(), [&](const auto &asset) {
            return asset.platform == QLatin1String("windows") && asset.arch == arch;
        });
        // Both directions are checked: a choice must equal the first match, and no choice is right
        // only when there is no match.
        FUZZ_CHECK(chosen ? first != info->assets.cend() && *chosen == *first : first == info->assets.cend(),
                   shown(json));
    }
    FUZZ_CHECK(!AppVersionCheckService::selectBestAsset(info->assets, QString()), shown(json));
    versions << info->version << info->versionLabel;
}

void checkCvManifest(const OrderedJson &json, QStringList &versions)
{
    const auto info = readBoth(
        tooling::RemoteCvCliVersionInfo::fromJson,
        [](const tooling::RemoteCvCliVersionInfo &a, const tooling::RemoteCvCliVersionInfo &b) {
            return a.version == b.version && a.build == b.build && a.versionLabel == b.versionLabel;
        },
        json);
    // "updated_at" decides whether the reading succeeds, though its value is not compared; a
    // "build" of any type must not fail it.
    FUZZ_CHECK(
        info.has_value() ==
            (textOrAbsent(json, "version") && textOrAbsent(json, "version_label") && textOrAbsent(json, "updated_at")),
        shown(json));
    if (!info)
        return;
    FUZZ_CHECK(isTrimmed(info->version) && isTrimmed(info->build), shown(json));
    const QString label = info->label();
    const QString given = info->versionLabel.value_or(QString()).trimmed();
    // Build "0" counts as no build here, unlike in the app's label: version "1.4" gives "1.4" with
    // build "0" and "1.4-3" with build "3".
    if (!given.isEmpty())
        FUZZ_CHECK(label == given, shown(json));
    else if (!info->version.isEmpty() && !info->build.isEmpty() && info->build != QLatin1String("0"))
        FUZZ_CHECK(label == info->version + QLatin1Char('-') + info->build, shown(json));
    else
        FUZZ_CHECK(label == info->version, shown(json));
    versions << info->version << label;
}

void checkExtensionManifest(const OrderedJson &json, QStringList &versions)
{
    const auto info = readBoth(
        tooling::RemoteVscodePluginVersionInfo::fromJson,
        [](const tooling::RemoteVscodePluginVersionInfo &a, const tooling::RemoteVscodePluginVersionInfo &b) {
            return a.version == b.version;
        },
        json);
    // A wrong type under "download_url" or "updated_at" must fail the reading even though only the
    // version is compared.
    FUZZ_CHECK(
        info.has_value() ==
            (textOrAbsent(json, "version") && textOrAbsent(json, "download_url") && textOrAbsent(json, "updated_at")),
        shown(json));
    if (!info)
        return;
    FUZZ_CHECK(info->version == json.value(QStringLiteral("version")).toString().trimmed(), shown(json));
    versions << info->version;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<OrderedJson> parsed = OrderedJson::parse(fuzzInput(data, size));
    // The checks read only a body that decodes to an object.
    if (!parsed || !parsed->isObject())
        return 0;
    // The list is local, so no versions carry over from one input to the next.
    QStringList versions;
    checkAppManifest(*parsed, versions);
    checkCvManifest(*parsed, versions);
    checkExtensionManifest(*parsed, versions);
    versions.removeDuplicates();
    // The checks add at most five texts (two, two and one), so six keeps them all; the limit
    // bounds the triple loop at 216 rounds should a check add more.
    checkOrder(versions.mid(0, 6), *parsed);
    return 0;
}
