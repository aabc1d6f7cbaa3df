#pragma once

#include <QString>

#include <optional>

namespace core {

// The device id of the workspace bootstrap sign-in: host name, "-", USER (else USERNAME, else
// "user"), "-local-client".
QString workspaceBootstrapDeviceId();

// The bootstrap token in the file at `path`, trimmed (a leading byte-order mark skipped); none
// for a blank path, a missing file, an oversized file or blank content.
std::optional<QString> readWorkspaceBootstrapToken(const QString &path);

} // namespace core
