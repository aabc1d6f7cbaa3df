#include "platform/http/detail/socket_write.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace platform::http::detail {

qint64 sendWithoutBlocking(qintptr descriptor, const char *data, qint64 size)
{
    // The socket is non-blocking already (Qt makes its sockets so); MSG_NOSIGNAL keeps a peer
    // that left from raising SIGPIPE, as Qt's own sends do.
#ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL;
#else
    constexpr int flags = 0;
#endif
    for (;;) {
        const ssize_t n = ::send(int(descriptor), data, size_t(size), flags | MSG_DONTWAIT);
        if (n >= 0)
            return qint64(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

qint64 sendWithoutBlocking(qintptr descriptor, const char *first, qint64 firstSize, const char *second,
                           qint64 secondSize)
{
#ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL;
#else
    constexpr int flags = 0;
#endif
    iovec pieces[2] = {{const_cast<char *>(first), size_t(firstSize)},
                       {const_cast<char *>(second), size_t(secondSize)}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    for (;;) {
        const ssize_t n = ::sendmsg(int(descriptor), &message, flags | MSG_DONTWAIT);
        if (n >= 0)
            return qint64(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

qint64 receiveWithoutBlocking(qintptr descriptor, char *data, qint64 size)
{
    for (;;) {
        const ssize_t n = ::recv(int(descriptor), data, size_t(size), MSG_DONTWAIT);
        if (n >= 0)
            return qint64(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
    }
}

} // namespace platform::http::detail
