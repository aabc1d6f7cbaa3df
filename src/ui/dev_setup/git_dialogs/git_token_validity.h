#pragma once

#include "tooling/git/gitlab_access.h"

#include <QDateTime>
#include <QString>

namespace ui {

class AppLocalizations;

// The validity of a token as the Git dialogs word it, first match wins: no token stored, not
// valid, no expiry known, else the time left until the expiry (or "expired").
QString gitValidityLabel(const AppLocalizations &t, const tooling::GitConnectionStatus &status, const QDateTime &now);
QString gitlabTokenValidityLabel(const AppLocalizations &t, const tooling::GitlabCliConnectionStatus &status,
                                 const QDateTime &now);

} // namespace ui
