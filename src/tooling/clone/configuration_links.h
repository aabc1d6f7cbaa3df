#pragma once

#include <QString>

#include <functional>

// Links the entries of a project's "local-configuration" working tree into the project folder,
// so that the configuration files lie next to the repositories.
namespace tooling::configuration_links {

using LogCallback = std::function<void(const QString &)>;

// 0 when everything was linked or there was nothing to link, 1 when an entry failed or its
// place was taken by something that is not ours to remove.
int linkLocalConfigurationEntries(const LogCallback &log, const QString &projectFolder);

} // namespace tooling::configuration_links
