#include "platform/http/request_parser.h"

#include "platform/http/detail/header_collector.h"
#include "platform/http/head_check.h"

#include <http_parser.h>

#include <array>
#include <cstring>
#include <limits>

namespace platform::http {

namespace {

// Whether every byte is visible ASCII (0x21 to 0x7e), eight at a time: a target is looked at once
// per request, and this costs no more than the two byte searches it replaces.
bool isVisibleAscii(QByteArrayView text)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const char *p = text.data();
    const char *const end = p + text.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        // A byte above ASCII has its high bit; one below 0x21 borrows when 0x21 is taken from it
        // (bytes above ASCII are ruled out first, so no borrow crosses from them); 0x7f is the
        // one byte that becomes zero when it is flipped against 0x7f.
        const quint64 flipped = word ^ (ones * 0x7f);
        if ((word | ((word - ones * 0x21) & ~word) | ((flipped - ones) & ~flipped)) & highs)
            return false;
    }
    for (; p < end; ++p) {
        if (uchar(*p) < 0x21 || uchar(*p) > 0x7e)
            return false;
    }
    return true;
}

} // namespace

struct RequestParser::Impl
{
    Limits limits;
    http_parser parser{};
    Request request;
    detail::HeaderCollector headers;
    HeadBytes head;
    qsizetype headBytes = 0;
    qint64 bodyBytes = 0;
    bool headComplete = false;
    bool complete = false;
    bool upgraded = false;
    Failure failure = Failure::none;
    http_errno parserError = HPE_OK;
    const char *flaw = nullptr; // why a head the parser took is refused

    void fail(Failure why)
    {
        if (failure == Failure::none)
            failure = why;
    }

    // The head's bytes of one read: counted against the bound, and checked once the head is whole.
    void takeHead(const char *at, qsizetype n, bool ended)
    {
        headBytes += n;
        if (headBytes > limits.maxHeadBytes) {
            fail(Failure::headTooLarge);
            return;
        }
        if (const char *why = head.take(QByteArrayView(at, n), ended, StartLine::request)) {
            flaw = why;
        } else if (ended) {
            // The lenient parser takes a tab, a form feed and any byte above ASCII in a target.
            // A peer behind the proxy may read such a byte otherwise (as a separator, or as part
            // of a character its decoding makes of it), so only the target's own bytes pass.
            if (!isVisibleAscii(request.target))
                flaw = "a byte in the request target that is not visible ASCII";
            else
                flaw = headers.flaw();
        }
        if (flaw != nullptr)
            fail(Failure::malformed);
    }
};

namespace {

RequestParser::Impl *implOf(http_parser *p)
{
    return static_cast<RequestParser::Impl *>(p->data);
}

// The parser's name of a method, made once per method and shared by every request after.
QByteArray methodText(unsigned method)
{
    static const std::array<QByteArray, 64> texts = [] {
        std::array<QByteArray, 64> made;
        for (unsigned m = 0; m < made.size(); ++m)
            made[m] = QByteArray(http_method_str(static_cast<http_method>(m)));
        return made;
    }();
    return method < texts.size() ? texts[method] : QByteArray(http_method_str(static_cast<http_method>(method)));
}

const http_parser_settings &settings()
{
    static const http_parser_settings s = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_message_begin = [](http_parser *p) {
            auto *d = implOf(p);
            d->request = Request();
            d->headers.reset();
            d->bodyBytes = 0;
            return 0;
        };
        s.on_url = [](http_parser *p, const char *at, size_t length) {
            QByteArray &target = implOf(p)->request.target;
            // Made at its size when it comes in one piece, as it almost always does.
            if (target.isEmpty())
                target = QByteArray(at, qsizetype(length));
            else
                target.append(at, qsizetype(length));
            return 0;
        };
        // Trailer fields of a chunked body are dropped: fields that arrive after the body must
        // not join the head that was already handled.
        s.on_header_field = [](http_parser *p, const char *at, size_t length) {
            auto *d = implOf(p);
            if (!d->headComplete)
                d->headers.field(d->request.headers, at, length);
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
            d->headers.flush(d->request.headers);
            // This is an HTTP/1.x server; another major version is not ours to guess at.
            if (p->http_major != 1) {
                d->fail(RequestParser::Failure::malformed);
                return -1;
            }
            Request &r = d->request;
            // Two framings (or two lengths) let a front end and this server disagree on where
            // a request ends, which is how requests are smuggled past a proxy: refuse both.
            const QList<QByteArray> lengths = r.headers.values("Content-Length");
            bool differingLengths = false;
            for (const QByteArray &length : lengths)
                differingLengths = differingLengths || length.trimmed() != lengths.first().trimmed();
            if (differingLengths || (!lengths.isEmpty() && r.headers.contains("Transfer-Encoding"))) {
                d->fail(RequestParser::Failure::malformed);
                return -1;
            }
            r.method = methodText(p->method);
            r.httpMajor = p->http_major;
            r.httpMinor = p->http_minor;
            r.keepAlive = http_should_keep_alive(p) != 0;
            r.upgrade = p->upgrade != 0;
            // A declared length over the bound is refused before any of the body is read.
            const bool chunked = (p->flags & F_CHUNKED) != 0;
            if (!chunked && p->content_length != std::numeric_limits<uint64_t>::max() &&
                p->content_length > uint64_t(d->limits.maxBodyBytes)) {
                d->fail(RequestParser::Failure::bodyTooLarge);
                return -1;
            }
            d->headComplete = true;
            // Pausing here lets feed() measure the head exactly.
            http_parser_pause(p, 1);
            return 0;
        };
        s.on_body = [](http_parser *p, const char *at, size_t length) {
            auto *d = implOf(p);
            d->bodyBytes += qint64(length);
            if (d->bodyBytes > d->limits.maxBodyBytes) {
                d->fail(RequestParser::Failure::bodyTooLarge);
                return -1;
            }
            d->request.body.append(at, qsizetype(length));
            return 0;
        };
        s.on_message_complete = [](http_parser *p) {
            auto *d = implOf(p);
            d->complete = true;
            d->upgraded = p->upgrade != 0;
            http_parser_pause(p, 1);
            return 0;
        };
        return s;
    }();
    return s;
}

} // namespace

RequestParser::RequestParser(Limits limits)
    : d(std::make_unique<Impl>())
{
    d->limits = limits;
    http_parser_init(&d->parser, HTTP_REQUEST);
    d->parser.data = d.get();
}

RequestParser::RequestParser()
    : RequestParser(Limits{})
{
}

RequestParser::~RequestParser() = default;

qsizetype RequestParser::feed(QByteArrayView data)
{
    qsizetype used = 0;
    while (used < data.size() && d->failure == Failure::none && !d->complete && !d->upgraded) {
        const bool inHead = !d->headComplete;
        const char *at = data.data() + used;
        qsizetype window = data.size() - used;
        // The head gets no byte past the first one over its bound, so that how the input is cut
        // into reads cannot decide whether a long head fails as too large or on a bad byte
        // beyond the bound.
        if (inHead)
            window = qMin(window, d->limits.maxHeadBytes - d->headBytes + 1);
        const size_t n = http_parser_execute(&d->parser, &settings(), at, size_t(window));
        const http_errno error = HTTP_PARSER_ERRNO(&d->parser);
        if (error == HPE_PAUSED) {
            http_parser_pause(&d->parser, 0);
            used += qsizetype(n);
            // Paused on the head's final line feed, which is parsed again on resuming.
            if (inHead && d->headComplete)
                d->takeHead(at, qsizetype(n) + 1, true);
            continue;
        }
        if (error != HPE_OK) {
            d->parserError = error;
            d->fail(error == HPE_HEADER_OVERFLOW ? Failure::headTooLarge : Failure::malformed);
            break;
        }
        used += qsizetype(n);
        if (inHead)
            d->takeHead(at, qsizetype(n), false);
    }
    return used;
}

RequestParser::Limits RequestParser::limits() const
{
    return d->limits;
}

bool RequestParser::isHeadComplete() const
{
    return d->headComplete;
}

bool RequestParser::isComplete() const
{
    return d->complete && d->failure == Failure::none;
}

RequestParser::Failure RequestParser::failure() const
{
    return d->failure;
}

QByteArray RequestParser::failureDescription() const
{
    switch (d->failure) {
    case Failure::none:
        return QByteArray();
    case Failure::headTooLarge:
        return "request head too large";
    case Failure::bodyTooLarge:
        return "request body too large";
    case Failure::malformed:
        break;
    }
    return d->flaw != nullptr ? QByteArray(d->flaw) : QByteArray(http_errno_description(d->parserError));
}

const Request &RequestParser::current() const
{
    return d->request;
}

Request RequestParser::takeRequest()
{
    Request taken = std::exchange(d->request, Request());
    d->complete = false;
    d->headComplete = false;
    d->headBytes = 0;
    d->bodyBytes = 0;
    d->head.reset();
    return taken;
}

} // namespace platform::http
