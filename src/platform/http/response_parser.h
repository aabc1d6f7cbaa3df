#pragma once

#include "platform/http/http_message.h"

#include <QByteArrayView>

#include <cstddef>

namespace platform::http {

namespace detail {
class BodyBuffers;
}

// One answer read back from an HTTP/1.1 server, fields in arrival order and the body as it
// came (de-chunked, never decoded).
struct ClientResponse
{
    int status = 0;
    Headers headers;
    QByteArray body;
};

// HTTP/1.1 response parsing over libhttp-parser, for one exchange on a connection of its own.
// Interim (1xx), 204 and 304 answers and the answer to a HEAD request have no body whatever their
// fields say, so the caller says which method it sent. A body without a length ends with the
// connection: finish() says so.
class ResponseParser
{
public:
    struct Limits
    {
        qsizetype maxHeadBytes = 64 * 1024;
        qint64 maxBodyBytes = 64 * 1024 * 1024;
    };

    // A body of announced length is read into a buffer of `bodyBuffers` when one is given.
    ResponseParser(QByteArrayView requestMethod, Limits limits, detail::BodyBuffers *bodyBuffers = nullptr);
    ~ResponseParser();
    ResponseParser(const ResponseParser &) = delete;
    ResponseParser &operator=(const ResponseParser &) = delete;

    // Takes what arrived; false once the input cannot be a valid answer (or is over a bound).
    bool feed(QByteArrayView data);
    // Room at the end of the body for bytes read straight into it, sparing the copy from a
    // buffer of the reader's: given only within a body of announced length, and never more than
    // is left of it, so that nothing past the answer lands there. Null when the next bytes must
    // go through feed(). The room is used by feedInPlace(), which must follow before anything else.
    char *bodyRoom(qsizetype &size);
    // `n` bytes (0 for none) were read into the room bodyRoom() gave; as feed() otherwise.
    bool feedInPlace(qsizetype n);
    // The peer closed the connection: completes an answer whose body runs to the end.
    bool finish();
    bool isComplete() const;
    // The final answer's status line and fields have arrived (an interim 1xx answer does not count).
    bool isHeadComplete() const;
    bool failed() const;
    // The failure was a body above Limits::maxBodyBytes.
    bool bodyTooLarge() const;
    QByteArray failureDescription() const;
    // After a complete answer: whether its connection can carry another exchange. It cannot
    // when either side asked to close, when the body ran to the end of the connection, after a
    // protocol switch, or when more bytes followed the answer than it consisted of.
    bool canReuseConnection() const;
    ClientResponse takeResponse();

    struct Impl;

private:
    // The parser's state lives inside the object: one is made for every exchange, and a heap
    // block per exchange is a cost of its own. Its size is checked where the state is defined.
    static constexpr std::size_t kImplSize = 248;
    alignas(std::max_align_t) std::byte m_storage[kImplSize];
    Impl *d;
};

} // namespace platform::http
