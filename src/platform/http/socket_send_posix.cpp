#include "platform/http/socket_write.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform::http {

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

qintptr duplicateDescriptor(qintptr descriptor)
{
    return qintptr(::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0));
}

void closeDescriptor(qintptr descriptor)
{
    if (descriptor >= 0)
        ::close(int(descriptor));
}

} // namespace platform::http
