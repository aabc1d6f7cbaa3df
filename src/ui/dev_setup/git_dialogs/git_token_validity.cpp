/*
 * Turns the two kinds of token status into the same validity wording by passing their common
 * fields to one helper.
 */
#include "ui/dev_setup/git_dialogs/git_token_validity.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"

#include <chrono>

namespace ui {

namespace {

QString validityLabel(const AppLocalizations &t, bool hasToken, bool valid, const std::optional<QDateTime> &expiresAt,
                      const QDateTime &now)
{
    if (!hasToken)
        return t.local_token_not_stored();
    if (!valid)
        return t.local_token_invalid_or_expired();
    if (!expiresAt)
        return t.local_token_expiry_unavailable();
    // Negative once the expiry has passed: with `now` at 12:00 and an expiry at 11:59 it is
    // -60000. That can happen for a token still marked valid, as `valid` and the expiry are read
    // separately.
    const std::chrono::milliseconds remaining(now.msecsTo(*expiresAt));
    return LocalClientMessages::tokenValidityLabel(t, remaining);
}

} // namespace

QString gitValidityLabel(const AppLocalizations &t, const tooling::GitConnectionStatus &status, const QDateTime &now)
{
    return validityLabel(t, status.hasToken, status.valid, status.expiresAt, now);
}

QString gitlabTokenValidityLabel(const AppLocalizations &t, const tooling::GitlabCliConnectionStatus &status,
                                 const QDateTime &now)
{
    return validityLabel(t, status.hasToken, status.valid, status.expiresAt, now);
}

} // namespace ui
