#include "platform/http/socket_write.h"

#include <winsock2.h>
#include <windows.h>

#include <climits>

namespace platform::http {

qint64 sendWithoutBlocking(qintptr descriptor, const char *data, qint64 size)
{
    // Qt's sockets are non-blocking; a send that would block says so instead of waiting.
    const int n = ::send(SOCKET(descriptor), data, int(qMin<qint64>(size, INT_MAX)), 0);
    if (n != SOCKET_ERROR)
        return qint64(n);
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

qintptr duplicateDescriptor(qintptr descriptor)
{
    // A socket handle is duplicated through its protocol information, for this same process.
    WSAPROTOCOL_INFOW info;
    if (WSADuplicateSocketW(SOCKET(descriptor), GetCurrentProcessId(), &info) != 0)
        return -1;
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return copy == INVALID_SOCKET ? qintptr(-1) : qintptr(copy);
}

void closeDescriptor(qintptr descriptor)
{
    if (descriptor != qintptr(-1))
        closesocket(SOCKET(descriptor));
}

} // namespace platform::http
