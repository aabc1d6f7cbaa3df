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

bool inputWaiting(qintptr descriptor)
{
    char byte;
    return ::recv(SOCKET(descriptor), &byte, 1, MSG_PEEK) > 0;
}

bool endReported(qintptr descriptor)
{
    // WSAPoll reports the peer's close (FD_CLOSE) as POLLHUP, also while input waits before it.
    WSAPOLLFD watched{SOCKET(descriptor), POLLRDNORM, 0};
    return ::WSAPoll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

qintptr acceptWithoutBlocking(qintptr listening)
{
    for (;;) {
        const SOCKET client = ::accept(SOCKET(listening), nullptr, nullptr);
        if (client != INVALID_SOCKET) {
            // A socket accepted from a non-blocking one is so too; said again, as the sends and
            // receives here rely on it. Nor may the programs the app starts inherit it, which
            // would hold the client's connection open after the server closed it.
            u_long nonBlocking = 1;
            ::ioctlsocket(client, FIONBIO, &nonBlocking);
            ::SetHandleInformation(HANDLE(client), HANDLE_FLAG_INHERIT, 0);
            return qintptr(client);
        }
        switch (WSAGetLastError()) {
        case WSAEINTR:
        case WSAECONNRESET: // the client left while it waited
            continue;
        case WSAEWOULDBLOCK:
            return kWouldBlock;
        default:
            return -1;
        }
    }
}

void closeDescriptor(qintptr descriptor)
{
    ::closesocket(SOCKET(descriptor));
}

void setLowDelay(qintptr descriptor)
{
    const BOOL on = TRUE;
    ::setsockopt(SOCKET(descriptor), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
}

} // namespace platform::http::detail
