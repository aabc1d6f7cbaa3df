#pragma once

#include "core/models/tool_status_names.h"

#include <QString>

namespace tooling::cv_cli_names {

// The command-line client's tool id, the metadata keys of its status and the lines and
// variables its install and shell steps leave behind.
inline const QString toolId = QStringLiteral("cv");
inline const QString &metadataUpdate = core::tool_status_names::cvUpdateKey;
inline const QString metadataLocalVersion = QStringLiteral("cv_local_version");
inline const QString metadataRemoteVersion = QStringLiteral("cv_remote_version");

// Start-up file lines that mean the client's folder is on PATH.
inline const QString marker = QStringLiteral("# cv CLI (Application Corvane)");
inline const QString legacyMarker = QStringLiteral("# added by Application Corvane local client");

// The variable through which the install script learns the manifest's address.
inline const QString manifestUrlVariable = QStringLiteral("CV_CLI_MANIFEST_URL");

} // namespace tooling::cv_cli_names
