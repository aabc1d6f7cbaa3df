#include "core/deeplink/single_instance_platform.h"

#include "platform/environment.h"

namespace core {

QString defaultDeepLinkServerName()
{
    QString user = platform::envOr(QStringLiteral("USERNAME"), QStringLiteral("user"));
    for (QChar &c : user) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return QStringLiteral("corvane-app-deep-links-") + user;
}

bool isSameUserPeer(qintptr)
{
    // The pipe's access list (UserAccessOption) already admits this user alone.
    return true;
}

} // namespace core
