#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace core {

// What the app reads of the session JWT. The payload is read without verifying the signature:
// the backend checks the token; the app only decides when to refresh it and which kind of
// session it is.
struct SessionJwt
{
    // The "exp" claim when it is a JSON integer within range.
    static std::optional<QDateTime> expiry(const QString &token);
    // The claim "corvaneSession" is the JSON boolean true.
    static bool hasCorvaneSession(const QString &token);
    // The expiry lies less than 5 minutes ahead of `now`; a token without expiry never does.
    static bool shouldRefresh(const QString &token, const QDateTime &now = QDateTime::currentDateTimeUtc());
};

} // namespace core
