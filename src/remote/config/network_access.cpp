/*
 * Turns the access mode into its stored name and back, with the reverse lookup comparing against
 * the forward function's own output so that the two directions agree.
 */
#include "remote/config/network_access.h"

namespace remote {

QString networkAccessName(RemoteDevelopmentNetworkAccess access)
{
    switch (access) {
    case RemoteDevelopmentNetworkAccess::localhost:
        return QStringLiteral("localhost");
    case RemoteDevelopmentNetworkAccess::allInterfaces:
        return QStringLiteral("allInterfaces");
    case RemoteDevelopmentNetworkAccess::cloud:
        break;
    }
    return QStringLiteral("cloud");
}

RemoteDevelopmentNetworkAccess networkAccessFromName(const QString &name)
{
    // Cloud needs no place in this list, because the return after the loop yields it.
    for (const auto access : {RemoteDevelopmentNetworkAccess::localhost, RemoteDevelopmentNetworkAccess::allInterfaces})
        if (name == networkAccessName(access))
            return access;
    return RemoteDevelopmentNetworkAccess::cloud;
}

} // namespace remote
