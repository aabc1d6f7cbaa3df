#include "platform/http/response_parser.h"

#include "platform/http/detail/body_buffers.h"
#include "platform/http/detail/header_collector.h"
#include "platform/http/head_check.h"

#include <http_parser.h>

#include <algorithm>
#include <climits>
#include <new>

namespace platform::http {

// The flags sit together, so that the state fits the parser object's storage without padding.
struct ResponseParser::Impl
{
    Limits limits;
    detail::BodyBuffers *bodyBuffers = nullptr;
    http_parser parser{};
    ClientResponse response;
    detail::HeaderCollector headers;
    HeadBytes head;
    qsizetype headBytes = 0;
    QByteArray failure;
    bool headRequest = false;
    bool bodiless = false; // the final answer's head is in, and no body follows it
    bool headComplete = false;
    bool headEnded = false; // paused at the end of a head, interim or final
    bool interimLfAgain = false;
    bool complete = false;
    bool keepAlive = false;
    bool trailingBytes = false;
    bool failed = false;
    bool bodyTooLarge = false;
    // While bytes read into the body's room are parsed: where the body's valid bytes end (the
    // buffer is longer meanwhile); -1 otherwise. Beside the flags, where it takes no room.
    qint32 inPlace = -1;

    void fail(QByteArray why)
    {
        if (!failed) {
            failed = true;
            failure = std::move(why);
        }
    }

    // The head's bytes of one read: counted against the bound, and checked once the head is whole.
    void takeHead(const char *at, qsizetype n, bool ended)
    {
        headBytes += n;
        if (headBytes > limits.maxHeadBytes)
            return fail("response head too large");
        const char *flaw = head.take(QByteArrayView(at, n), ended, StartLine::response);
        if (flaw == nullptr && ended)
            flaw = headers.flaw();
        if (flaw != nullptr)
            fail(flaw);
    }
};

namespace {

ResponseParser::Impl *implOf(http_parser *p)
{
    return static_cast<ResponseParser::Impl *>(p->data);
}

const http_parser_settings &settings()
{
    static const http_parser_settings s = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_header_field = [](http_parser *p, const char *at, size_t length) {
            auto *d = implOf(p);
            if (!d->headComplete) // trailers are not part of the answer's head
                d->headers.field(d->response.headers, at, length);
            return 0;
        };
        s.on_header_value = [](http_parser *p, const char *at, size_t length) {
            auto *d = implOf(p);
            if (!d->headComplete)
                d->headers.value(at, length);
            return 0;
        };
        s.on_headers_complete = [](http_parser *p) {
            auto *d = implOf(p);
            d->headers.flush(d->response.headers);
            d->headComplete = true;
            d->response.status = int(p->status_code);
            // Pausing here lets feed() measure and check the head exactly.
            d->headEnded = true;
            http_parser_pause(p, 1);
            // These answers end with their head whatever their fields say (a 304 may well
            // announce the length of what it did not send); the parser goes by the fields alone
            // and would wait for a body that never comes, or take the next answer for it. The
            // result 1 tells it that no body follows.
            const unsigned status = p->status_code;
            const bool informational = status >= 100 && status < 200;
            const bool bodiless = d->headRequest || informational || status == 204 || status == 304;
            // An interim answer (100 Continue) is followed by the real one.
            if (informational && status != 101) {
                d->headComplete = false;
                d->response = ClientResponse();
                return 1;
            }
            d->bodiless = bodiless;
            // A body of announced length gets its buffer at once: grown by doubling, a large
            // one would for a moment exist twice while the buffer moves.
            constexpr quint64 maxReservation = 64 * 1024 * 1024;
            if (!bodiless && p->content_length != ULLONG_MAX && p->content_length > 0 &&
                p->content_length <= quint64(d->limits.maxBodyBytes) && p->content_length <= maxReservation) {
                const auto length = qsizetype(p->content_length);
                if (d->bodyBuffers)
                    d->response.body = d->bodyBuffers->take(length);
                else
                    d->response.body.reserve(length);
            }
            return bodiless ? 1 : 0;
        };
        s.on_body = [](http_parser *p, const char *at, size_t length) {
            auto *d = implOf(p);
            const qsizetype held = d->inPlace >= 0 ? d->inPlace : d->response.body.size();
            if (held + qint64(length) > d->limits.maxBodyBytes) {
                d->failed = true;
                d->bodyTooLarge = true;
                d->failure = "response body too large";
                return -1;
            }
            if (d->inPlace >= 0) {
                // Read into the room behind the valid bytes: they are where they belong already.
                if (at != d->response.body.constData() + d->inPlace) {
                    d->fail("body bytes out of place");
                    return -1;
                }
                d->inPlace += qint32(length);
                return 0;
            }
            d->response.body.append(at, qsizetype(length));
            return 0;
        };
        s.on_message_complete = [](http_parser *p) {
            auto *d = implOf(p);
            if (!d->headComplete)
                return 0; // the end of an interim answer
            d->complete = true;
            d->keepAlive = http_should_keep_alive(p) != 0 && d->response.status != 101;
            http_parser_pause(p, 1);
            return 0;
        };
        return s;
    }();
    return s;
}

} // namespace

ResponseParser::ResponseParser(QByteArrayView requestMethod, Limits limits, detail::BodyBuffers *bodyBuffers)
    : d(new (m_storage) Impl)
{
    static_assert(sizeof(Impl) <= kImplSize && alignof(Impl) <= alignof(std::max_align_t),
                  "the parser's state must fit its storage");
    d->limits = limits;
    d->bodyBuffers = bodyBuffers;
    d->headRequest = sameFieldName(requestMethod, "HEAD");
    http_parser_init(&d->parser, HTTP_RESPONSE);
    d->parser.data = d;
}

ResponseParser::~ResponseParser()
{
    d->~Impl();
}

bool ResponseParser::feed(QByteArrayView data)
{
    if (d->failed)
        return false;
    if (d->complete) {
        d->trailingBytes = d->trailingBytes || !data.isEmpty();
        return true;
    }
    qsizetype used = 0;
    while (used < data.size() && !d->failed && !d->complete) {
        const bool inHead = !d->headComplete;
        const char *at = data.data() + used;
        // After an interim answer, the first byte is its final LF once more.
        const qsizetype again = inHead && std::exchange(d->interimLfAgain, false) ? 1 : 0;
        qsizetype window = data.size() - used;
        // As in the request parser: no byte past the first one over the bound goes to the head,
        // so that how the answer is cut into reads cannot change why it fails.
        if (inHead)
            window = qMin(window, d->limits.maxHeadBytes - d->headBytes + 1 + again);
        const size_t n = http_parser_execute(&d->parser, &settings(), at, size_t(window));
        const http_errno error = HTTP_PARSER_ERRNO(&d->parser);
        if (error != HPE_OK && error != HPE_PAUSED) {
            d->fail(http_errno_description(error));
            break;
        }
        if (error == HPE_PAUSED)
            http_parser_pause(&d->parser, 0);
        used += qsizetype(n);
        if (d->headEnded) {
            // Paused on the head's final line feed, which is parsed again on resuming.
            d->headEnded = false;
            d->takeHead(at + again, qsizetype(n) + 1 - again, true);
            d->interimLfAgain = !d->headComplete;
        } else if (inHead) {
            d->takeHead(at + again, qsizetype(n) - again, false);
        }
    }
    if (d->complete && used < data.size())
        d->trailingBytes = true;
    return !d->failed;
}

char *ResponseParser::bodyRoom(qsizetype &size)
{
    const http_parser &p = d->parser;
    if (!d->headComplete || d->complete || d->failed || d->bodiless || (p.flags & F_CHUNKED) ||
        p.content_length == ULLONG_MAX || p.content_length == 0)
        return nullptr;
    // A read of a few MiB at most, and none past the bound (the normal path refuses that).
    constexpr quint64 maxRead = 4 * 1024 * 1024;
    size = qsizetype(std::min<quint64>(p.content_length, maxRead));
    QByteArray &body = d->response.body;
    if (body.size() + qint64(size) > std::min<qint64>(d->limits.maxBodyBytes, INT32_MAX))
        return nullptr;
    d->inPlace = qint32(body.size());
    body.resize(d->inPlace + size);
    return body.data() + d->inPlace;
}

bool ResponseParser::feedInPlace(qsizetype n)
{
    QByteArray &body = d->response.body;
    const qint32 start = d->inPlace;
    if (start < 0)
        return false;
    const bool ok = n <= 0 || feed(QByteArrayView(body.constData() + start, n));
    // Cut back to the bytes parsed; the room behind them is let go.
    body.resize(std::max(d->inPlace, start));
    d->inPlace = -1;
    return ok;
}

bool ResponseParser::finish()
{
    if (d->failed || d->complete)
        return d->complete;
    http_parser_execute(&d->parser, &settings(), nullptr, 0);
    if (!d->complete && !d->failed) {
        d->failed = true;
        d->failure = "connection closed before the answer was complete";
    }
    return d->complete;
}

bool ResponseParser::isComplete() const
{
    return d->complete && !d->failed;
}

bool ResponseParser::isHeadComplete() const
{
    return d->headComplete;
}

bool ResponseParser::bodyTooLarge() const
{
    return d->bodyTooLarge;
}

bool ResponseParser::failed() const
{
    return d->failed;
}

QByteArray ResponseParser::failureDescription() const
{
    return d->failure;
}

bool ResponseParser::canReuseConnection() const
{
    return isComplete() && d->keepAlive && !d->trailingBytes;
}

ClientResponse ResponseParser::takeResponse()
{
    return std::exchange(d->response, ClientResponse());
}

} // namespace platform::http
