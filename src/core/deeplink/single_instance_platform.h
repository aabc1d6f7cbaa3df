#pragma once

#include <QString>
#include <QtGlobal>

namespace core {

// The single-instance socket's system-specific parts.

// The socket's name for this user.
QString defaultDeepLinkServerName();
// Whether the peer on a connected local socket runs as this process's user.
bool isSameUserPeer(qintptr socketDescriptor);

} // namespace core
