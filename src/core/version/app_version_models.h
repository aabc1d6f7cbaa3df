#pragma once

#include "platform/ordered_json.h"

#include <QList>
#include <QString>

#include <optional>

namespace core {

enum class AppUpdateInstallerType { dmg, exe, deb, unknown };

// One installer that the homepage's version manifest offers.
struct RemoteAppUpdateAsset
{
    QString platform; // trimmed, lower case
    QString arch; // trimmed, lower case
    AppUpdateInstallerType installerType = AppUpdateInstallerType::unknown;
    QString fileName; // trimmed
    QString url; // trimmed
    QString sha256; // trimmed, lower case
    qint64 sizeBytes = 0;

    // Reads one asset object; a string field of another JSON type throws JsonTypeError.
    static RemoteAppUpdateAsset fromJson(const platform::OrderedJson &object);
    // Every field needed to fetch and check the installer is there.
    bool isUsable() const;

    friend bool operator==(const RemoteAppUpdateAsset &, const RemoteAppUpdateAsset &) = default;
};

// The homepage's version manifest ("/local-client-version.json").
struct RemoteAppVersionInfo
{
    QString version;
    qint64 build = 0;
    QString versionLabel;
    // Only the usable assets, in manifest order.
    QList<RemoteAppUpdateAsset> assets;

    // `object` is the manifest's top-level object; a key of the wrong JSON type throws
    // JsonTypeError, except where the manifest's rules give a fallback ("build", "assets").
    static RemoteAppVersionInfo fromJson(const platform::OrderedJson &object);
};

struct AppVersionCheckResult
{
    QString currentVersionLabel;
    QString latestVersionLabel;
    bool updateAvailable = false;
    // The installer for this computer; none when the manifest offers none that fits.
    std::optional<RemoteAppUpdateAsset> asset;
};

// Integers in the manifest may also come as strings holding one; anything else gives 0.
qint64 manifestInteger(const platform::OrderedJson &value);

} // namespace core
