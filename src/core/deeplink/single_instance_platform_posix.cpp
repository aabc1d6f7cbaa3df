#include "core/deeplink/single_instance_platform.h"

#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace core {

QString defaultDeepLinkServerName()
{
    // The user's runtime folder is the user's alone, so nobody else can put a socket of this
    // name in place first.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
        QStringLiteral("/corvane-app-deep-links");
}

bool isSameUserPeer(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return false;
#if defined(SO_PEERCRED)
    struct ucred credentials
    { };
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#endif
}

} // namespace core
