#pragma once

#include "core/models/workspace_models.h"

#include <QString>

namespace tooling {

// What the app assumes of Git where a snapshot has no Git entry (or there is no snapshot):
// missing and installable, so the Git Bash gate can queue its installation.
core::DeveloperToolStatus gitFallbackToolStatus();

// "Git-Konfiguration für <key> konnte nicht gesetzt werden."
QString gitConfigSetFailedText(const QString &key);
// "GitLab Token konnte nicht vorbereitet werden (HTTP <status>)."
QString gitTokenNotPreparedText(int status);

} // namespace tooling
