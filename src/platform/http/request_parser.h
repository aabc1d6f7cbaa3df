#pragma once

#include "platform/http/http_message.h"

#include <QByteArrayView>

#include <memory>

namespace platform::http {

// HTTP/1.1 request parsing over libhttp-parser, one connection's byte stream at a time.
// It stops at the end of each request, so pipelined requests come out one by one and the
// caller decides when to take the next (and may leave unread input in the socket meanwhile):
//
//     buffer += socket->readAll();
//     while (!buffer.isEmpty() && !parser.failure()) {
//         buffer.remove(0, parser.feed(buffer));
//         if (!parser.isComplete())
//             break;
//         handle(parser.takeRequest()); // readies the parser for the next request
//     }
//
// The head (request line and header fields) and the body are bounded; input beyond either
// bound fails the request instead of growing memory.
class RequestParser
{
public:
    struct Limits
    {
        // A sign-in callback or a browser's request is a few KiB at most.
        qsizetype maxHeadBytes = 16 * 1024;
        qint64 maxBodyBytes = 1024 * 1024;
    };

    enum class Failure {
        none,
        malformed, // not HTTP/1.x, or a framing the server must not guess at
        headTooLarge, // answer 431
        bodyTooLarge, // answer 413
    };

    explicit RequestParser(Limits limits);
    RequestParser();
    ~RequestParser();
    RequestParser(const RequestParser &) = delete;
    RequestParser &operator=(const RequestParser &) = delete;

    // Parses up to the end of at most one request and returns how many bytes it used; the
    // caller keeps the rest. Uses nothing while a complete request waits to be taken, after a
    // failure, or after an upgrade request (what follows it belongs to the other protocol).
    qsizetype feed(QByteArrayView data);

    Limits limits() const;
    bool isHeadComplete() const;
    bool isComplete() const;
    Failure failure() const;
    // libhttp-parser's description of a malformed input, for logs.
    QByteArray failureDescription() const;

    // The request so far: the head's fields once isHeadComplete(), the body received so far.
    const Request &current() const;
    // The complete request; the parser then waits for the next one on the same connection.
    Request takeRequest();

    struct Impl; // the parser's state, seen by libhttp-parser's callbacks

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform::http
