#include "platform/http/detail/socket_write.h"

#include <winsock2.h>

#include <climits>

namespace platform::http::detail {

qint64 sendWithoutBlocking(qintptr descriptor, const char *data, qint64 size)
{
    // Qt's sockets are non-blocking; a send that would block says so instead of waiting.
    const int n = ::send(SOCKET(descriptor), data, int(qMin<qint64>(size, INT_MAX)), 0);
    if (n != SOCKET_ERROR)
        return qint64(n);
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

qint64 sendWithoutBlocking(qintptr descriptor, const char *first, qint64 firstSize, const char *second,
                           qint64 secondSize)
{
    WSABUF pieces[2] = {{ULONG(qMin<qint64>(firstSize, INT_MAX)), const_cast<char *>(first)},
                        {ULONG(qMin<qint64>(secondSize, INT_MAX)), const_cast<char *>(second)}};
    DWORD sent = 0;
    if (::WSASend(SOCKET(descriptor), pieces, 2, &sent, 0, nullptr, nullptr) == 0)
        return qint64(sent);
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

qint64 receiveWithoutBlocking(qintptr descriptor, char *data, qint64 size)
{
    const int n = ::recv(SOCKET(descriptor), data, int(qMin<qint64>(size, INT_MAX)), 0);
    if (n != SOCKET_ERROR)
        return qint64(n);
    return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : -1;
}

} // namespace platform::http::detail
