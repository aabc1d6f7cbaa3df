// Bytes of one answer through the HTTP response parser, as an exchange drives it. How the
// answer is cut into reads must change nothing: neither the answer that comes out, nor whether
// it fails, nor whether its connection may carry another exchange.
#include "fuzz_check.h"
#include "http_field_bytes.h"
#include "platform/http/response_parser.h"

#include <QList>

#include <algorithm>
#include <cstdint>

using platform::http::ClientResponse;
using platform::http::ResponseParser;

namespace {

QString shown(const QByteArray &input)
{
    // CR and LF are among the bytes left unescaped, so the head keeps its line layout in a report
    // while other unprintable bytes appear as %XX. At most the first 400 bytes are shown.
    return QString::fromLatin1(input.left(400).toPercentEncoding(" /:;=?&,\r\n"));
}

// What two runs over the same bytes must agree on. Unless the answer completes, reusable and
// response keep their defaults, so failed or unfinished runs are compared by their flags alone.
struct Outcome
{
    bool failed = false;
    bool bodyTooLarge = false;
    bool complete = false;
    bool reusable = false;
    ClientResponse response;

    bool operator==(const Outcome &o) const
    {
        if (failed != o.failed || bodyTooLarge != o.bodyTooLarge || complete != o.complete || reusable != o.reusable ||
            response.status != o.response.status || response.body != o.response.body ||
            response.headers.size() != o.response.headers.size())
            return false;
        // The sizes were found equal above, so one index fits both lists. Field order and the case
        // of names count as differences.
        for (qsizetype i = 0; i < response.headers.size(); ++i) {
            if (response.headers.entries()[i].name != o.response.headers.entries()[i].name ||
                response.headers.entries()[i].value != o.response.headers.entries()[i].value)
                return false;
        }
        return true;
    }
};

// Feeds the input in reads of the given sizes, cycled; an empty list means one read of everything.
// With sizes 3 and 5, ten bytes arrive as 3, 5 and 2, since mid() cuts the last read short.
Outcome run(const QByteArray &input, const QList<qsizetype> &pieces, QByteArrayView method,
            ResponseParser::Limits limits, bool peerCloses)
{
    ResponseParser parser(method, limits);
    qsizetype fed = 0;
    qsizetype piece = 0;
    while (fed < input.size()) {
        const qsizetype length = pieces.isEmpty() ? input.size() : pieces[piece++ % pieces.size()];
        const QByteArray read = input.mid(fed, length);
        fed += read.size();
        // Once feed() returns false the remaining bytes are never offered, in whichever way the
        // input is cut.
        if (!parser.feed(read))
            break;
    }
    // The end of the stream is reported only while the answer is still open.
    if (peerCloses && !parser.failed() && !parser.isComplete())
        parser.finish();
    Outcome out;
    out.failed = parser.failed();
    out.bodyTooLarge = parser.bodyTooLarge();
    out.complete = parser.isComplete();
    FUZZ_CHECK(!(out.failed && out.complete), shown(input));
    FUZZ_CHECK(!out.failed || !parser.failureDescription().isEmpty(), shown(input));
    if (out.complete) {
        out.reusable = parser.canReuseConnection();
        out.response = parser.takeResponse();
        const ClientResponse &r = out.response;
        // What passes keeps to what the lenient parser underneath would not hold it to.
        FUZZ_CHECK(r.status >= 100 && r.status <= 999, QStringLiteral("status %1: ").arg(r.status) + shown(input));
        FUZZ_CHECK(r.body.size() <= limits.maxBodyBytes, shown(input));
        for (const auto &h : r.headers.entries()) {
            FUZZ_CHECK(!h.name.isEmpty() && std::all_of(h.name.begin(), h.name.end(), isTokenByte),
                       QStringLiteral("the name \"%1\" is no token: ").arg(QString::fromLatin1(h.name)) + shown(input));
            FUZZ_CHECK(std::none_of(h.value.begin(), h.value.end(), [](char c) { return isControlByte(c, true); }),
                       QStringLiteral("a control byte in a value: ") + shown(input));
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzInput(data, size);
    // The first bytes choose the method, whether the editor closes after its answer, and the
    // read sizes; they belong to the answer as well.
    const uchar first = input.isEmpty() ? 0 : uchar(input[0]);
    // A HEAD answer has no body even when its fields announce a length, so the parser must know
    // the method. For input starting "HTTP", the first byte is 72: both low bits are clear, giving
    // GET without a close, and the read sizes become 9, 5, 5, 1.
    const QByteArrayView method = (first & 1) ? QByteArrayView("HEAD") : QByteArrayView("GET");
    const bool peerCloses = (first & 2) != 0;
    QList<qsizetype> pieces;
    for (qsizetype i = 0; i < qMin<qsizetype>(input.size(), 4); ++i)
        pieces.append(qsizetype(uchar(input[i]) % 16) + 1);
    // Only empty input gets here; pieces.first() below needs an element.
    if (pieces.isEmpty())
        pieces.append(1);

    const ResponseParser::Limits defaults;
    // Heads are bounded at 64 to 127 bytes and bodies at 0 to 47; "HT" gives 72 and 36.
    const ResponseParser::Limits tight{qsizetype(64 + first % 64), qint64(uchar(input.size() < 2 ? 0 : input[1]) % 48)};
    for (const ResponseParser::Limits limits : {defaults, tight}) {
        // The single read is the reference for both cut runs, under the same method, bounds and
        // close.
        const Outcome whole = run(input, {}, method, limits, peerCloses);
        FUZZ_CHECK(run(input, pieces, method, limits, peerCloses) == whole,
                   QStringLiteral("another outcome in reads of %1 bytes: ").arg(pieces.first()) + shown(input));
        FUZZ_CHECK(run(input, {1}, method, limits, peerCloses) == whole,
                   QStringLiteral("another outcome byte by byte: ") + shown(input));
    }
    return 0;
}
