/*
 * Turns the manifest's JSON into plain structs. RemoteAppVersionInfo::fromJson() reads the
 * top-level fields and passes each object under "assets" to RemoteAppUpdateAsset::fromJson(),
 * keeping only the results that isUsable() accepts. Absent strings become empty ones and
 * unreadable integers become 0, so gaps show up in the later checks rather than as errors.
 */
#include "core/version/app_version_models.h"

#include "core/models/json_read.h"

namespace core {

namespace {

using platform::OrderedJson;

// The first spelling wins when it is there; the second is read only when the first is absent.
std::optional<QString> eitherString(const OrderedJson &object, const QString &first, const QString &second)
{
    if (const std::optional<QString> value = JsonRead::optionalString(object, first))
        return value;
    return JsonRead::optionalString(object, second);
}

OrderedJson eitherValue(const OrderedJson &object, const QString &first, const QString &second)
{
    // Unlike eitherString() this does not look at the type, which is left to the caller; a first
    // value that is null also gives way to the second.
    const OrderedJson value = object.value(first);
    return value.isNull() ? object.value(second) : value;
}

// Expects a name already trimmed and in lower case. Any other name gives unknown, which makes the
// asset unusable.
AppUpdateInstallerType installerTypeFrom(const QString &name)
{
    if (name == QLatin1String("dmg"))
        return AppUpdateInstallerType::dmg;
    if (name == QLatin1String("exe"))
        return AppUpdateInstallerType::exe;
    if (name == QLatin1String("deb"))
        return AppUpdateInstallerType::deb;
    return AppUpdateInstallerType::unknown;
}

} // namespace

// The string " 94 " gives 94, while "9x" or a number too large for 64 bits gives 0. For an asset's
// size, 0 means that it is dropped.
qint64 manifestInteger(const OrderedJson &value)
{
    if (value.isInteger())
        return value.toInteger();
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

RemoteAppUpdateAsset RemoteAppUpdateAsset::fromJson(const OrderedJson &object)
{
    RemoteAppUpdateAsset asset;
    asset.sizeBytes = manifestInteger(eitherValue(object, QStringLiteral("size_bytes"), QStringLiteral("sizeBytes")));
    asset.platform =
        JsonRead::optionalString(object, QStringLiteral("platform")).value_or(QString()).trimmed().toLower();
    asset.arch = JsonRead::optionalString(object, QStringLiteral("arch")).value_or(QString()).trimmed().toLower();
    asset.installerType =
        installerTypeFrom(eitherString(object, QStringLiteral("installer_type"), QStringLiteral("installerType"))
                              .value_or(QString())
                              .trimmed()
                              .toLower());
    asset.fileName =
        eitherString(object, QStringLiteral("file_name"), QStringLiteral("fileName")).value_or(QString()).trimmed();
    asset.url = JsonRead::optionalString(object, QStringLiteral("url")).value_or(QString()).trimmed();
    asset.sha256 = JsonRead::optionalString(object, QStringLiteral("sha256")).value_or(QString()).trimmed().toLower();
    // Not used, but a manifest that gives it another type is malformed like any other.
    JsonRead::optionalString(object, QStringLiteral("label"));
    return asset;
}

bool RemoteAppUpdateAsset::isUsable() const
{
    // Tests only that the values are present; the form of the address and of the checksum is not
    // looked at here.
    return !platform.isEmpty() && !arch.isEmpty() && !fileName.isEmpty() && !url.isEmpty() && !sha256.isEmpty() &&
        installerType != AppUpdateInstallerType::unknown && sizeBytes > 0;
}

RemoteAppVersionInfo RemoteAppVersionInfo::fromJson(const OrderedJson &object)
{
    RemoteAppVersionInfo info;
    info.version = JsonRead::optionalString(object, QStringLiteral("version")).value_or(QString()).trimmed();
    info.build = manifestInteger(object.value(QStringLiteral("build")));
    const QString label =
        JsonRead::optionalString(object, QStringLiteral("version_label")).value_or(QString()).trimmed();
    // Without a label of its own, version "0.14.2" with build 94 is shown as "0.14.2-94". Build 0
    // is written out as well.
    info.versionLabel = label.isEmpty() ? info.version + QLatin1Char('-') + QString::number(info.build) : label;
    const OrderedJson assets = object.value(QStringLiteral("assets"));
    for (const OrderedJson &entry : assets.elements()) {
        // An entry that is not an object is passed over, but a wrongly typed string inside an
        // object throws and ends the reading of the whole manifest.
        if (!entry.isObject())
            continue;
        RemoteAppUpdateAsset asset = RemoteAppUpdateAsset::fromJson(entry);
        if (asset.isUsable())
            info.assets.append(std::move(asset));
    }
    return info;
}

} // namespace core
