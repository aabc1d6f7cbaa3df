#include "platform/http/detail/socket_write.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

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

bool inputWaiting(qintptr descriptor)
{
    char byte;
    for (;;) {
        const ssize_t n = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n >= 0 || errno != EINTR)
            return n > 0;
    }
}

bool endReported(qintptr descriptor)
{
    // Reading would find the end only behind the input that waits; the poll reports it at once.
    // Without POLLRDHUP (outside Linux) only a reset or a connection closed both ways shows.
#ifdef POLLRDHUP
    constexpr short peerClosed = POLLRDHUP;
#else
    constexpr short peerClosed = 0;
#endif
    pollfd watched{int(descriptor), short(POLLIN | peerClosed), 0};
    int n;
    do {
        n = ::poll(&watched, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL | peerClosed)) != 0;
}

qintptr acceptWithoutBlocking(qintptr listening)
{
    for (;;) {
        // The descriptor stays blocking: every call on it says MSG_DONTWAIT, which spares the
        // two fcntl calls per client, and Qt sets its own mode should it take the socket over.
#ifdef SOCK_CLOEXEC
        const int client = ::accept4(int(listening), nullptr, nullptr, SOCK_CLOEXEC);
#else
        const int client = ::accept(int(listening), nullptr, nullptr);
        if (client >= 0)
            ::fcntl(client, F_SETFD, FD_CLOEXEC);
#endif
        if (client >= 0)
            return client;
        switch (errno) {
        case EINTR:
        case ECONNABORTED: // the client left while it waited
        case EPROTO:
            continue;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return kWouldBlock;
        default:
            return -1;
        }
    }
}

void closeDescriptor(qintptr descriptor)
{
    // Not retried on EINTR: on Linux the descriptor is gone either way.
    ::close(int(descriptor));
}

void setLowDelay(qintptr descriptor)
{
    const int on = 1;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace platform::http::detail
