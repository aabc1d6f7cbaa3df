// Bytes of one client connection through the HTTP request parser, driven the way a connection
// drives it. What a client sends may arrive in any number of reads, so how the stream is cut
// must change nothing: neither the requests that come out nor the way it fails.
#include "fuzz_check.h"
#include "http_field_bytes.h"
#include "platform/http/request_parser.h"

#include <QList>

#include <algorithm>
#include <cstdint>

using platform::http::Request;
using platform::http::RequestParser;

namespace {

struct Outcome
{
    QList<Request> requests;
    RequestParser::Failure failure = RequestParser::Failure::none;
    qsizetype consumed = 0;
};

QString shown(const QByteArray &input)
{
    return QString::fromLatin1(input.left(400).toPercentEncoding(" /:;=?&,\r\n"));
}

bool sameRequest(const Request &a, const Request &b)
{
    if (a.method != b.method || a.target != b.target || a.httpMajor != b.httpMajor || a.httpMinor != b.httpMinor ||
        a.body != b.body || a.keepAlive != b.keepAlive || a.upgrade != b.upgrade ||
        a.headers.size() != b.headers.size())
        return false;
    for (qsizetype i = 0; i < a.headers.size(); ++i) {
        if (a.headers.entries()[i].name != b.headers.entries()[i].name ||
            a.headers.entries()[i].value != b.headers.entries()[i].value)
            return false;
    }
    return true;
}

// The head as it came over the wire: request line, fields, and the blank line. Fields are
// counted with ":" alone, so this is never more than what was sent; every line ends in CR LF,
// as nothing else passes.
qsizetype leastHeadBytes(const Request &request)
{
    qsizetype bytes = request.method.size() + 1 + request.target.size() + 1 + 8 + 2; // "HTTP/1.1" and CR LF
    for (const auto &header : request.headers.entries())
        bytes += header.name.size() + 1 + header.value.size() + 2;
    return bytes + 2;
}

// What every request that passes keeps to, whatever the lenient parser below would take: names
// are tokens, values hold no control byte (a value may hold a tab), the target holds visible
// ASCII only, and the version is HTTP/1.0 or HTTP/1.1.
QString soundnessBroken(const Request &request)
{
    if (request.httpMajor != 1 || (request.httpMinor != 0 && request.httpMinor != 1))
        return QStringLiteral("version %1.%2").arg(request.httpMajor).arg(request.httpMinor);
    const auto invisible = [](char c) {
        return static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e;
    };
    if (std::any_of(request.target.begin(), request.target.end(), invisible))
        return QStringLiteral("a byte outside visible ASCII in the target");
    for (const auto &header : request.headers.entries()) {
        if (header.name.isEmpty() || !std::all_of(header.name.begin(), header.name.end(), isTokenByte))
            return QStringLiteral("the name \"%1\" is no token").arg(QString::fromLatin1(header.name));
        if (std::any_of(header.value.begin(), header.value.end(), [](char c) { return isControlByte(c, true); }))
            return QStringLiteral("a control byte in the value of %1").arg(QString::fromLatin1(header.name));
    }
    return QString();
}

// The connection's loop: append what arrives, feed, take each complete request.
Outcome run(const QByteArray &input, const QList<qsizetype> &pieces, RequestParser::Limits limits)
{
    RequestParser parser(limits);
    Outcome outcome;
    QByteArray buffer;
    qsizetype fed = 0;
    bool upgraded = false;
    qsizetype piece = 0;
    while (fed < input.size()) {
        const qsizetype length = pieces.isEmpty() ? input.size() : pieces[piece++ % pieces.size()];
        const QByteArray read = input.mid(fed, length);
        buffer += read;
        fed += read.size();
        while (!buffer.isEmpty() && parser.failure() == RequestParser::Failure::none) {
            const qsizetype used = parser.feed(buffer);
            FUZZ_CHECK(used >= 0 && used <= buffer.size(),
                       QStringLiteral("%1 of %2 bytes used: ").arg(used).arg(buffer.size()) + shown(input));
            FUZZ_CHECK(!upgraded || used == 0,
                       QStringLiteral("%1 bytes used after an upgrade: ").arg(used) + shown(input));
            outcome.consumed += used;
            buffer.remove(0, used);
            if (!parser.isComplete())
                break;
            FUZZ_CHECK(parser.isHeadComplete(), shown(input));
            Request request = parser.takeRequest();
            FUZZ_CHECK(!parser.isComplete() && !parser.isHeadComplete(), shown(input));
            FUZZ_CHECK(leastHeadBytes(request) <= limits.maxHeadBytes,
                       QStringLiteral("a head of at least %1 bytes passes the bound of %2: ")
                               .arg(leastHeadBytes(request))
                               .arg(limits.maxHeadBytes) +
                           shown(input));
            FUZZ_CHECK(request.body.size() <= limits.maxBodyBytes,
                       QStringLiteral("a body of %1 bytes passes the bound of %2: ")
                               .arg(request.body.size())
                               .arg(limits.maxBodyBytes) +
                           shown(input));
            FUZZ_CHECK(!request.method.isEmpty() && request.method == request.method.toUpper(), shown(input));
            const QString broken = soundnessBroken(request);
            FUZZ_CHECK(broken.isEmpty(), broken + QStringLiteral(": ") + shown(input));
            upgraded = upgraded || request.upgrade;
            outcome.requests.append(std::move(request));
        }
        FUZZ_CHECK(outcome.consumed <= fed,
                   QStringLiteral("%1 bytes used of %2 fed: ").arg(outcome.consumed).arg(fed) + shown(input));
    }
    if (upgraded) {
        // What follows an upgrade belongs to the other protocol, however often it is offered.
        FUZZ_CHECK(parser.feed(buffer) == 0 && parser.feed(QByteArrayView("GET / HTTP/1.1\r\n\r\n")) == 0,
                   QStringLiteral("input used after an upgrade: ") + shown(input));
        FUZZ_CHECK(!parser.isComplete(), shown(input));
    }
    if (parser.failure() != RequestParser::Failure::none)
        FUZZ_CHECK(!parser.isComplete() && !parser.failureDescription().isEmpty(), shown(input));
    outcome.failure = parser.failure();
    return outcome;
}

void compare(const Outcome &whole, const Outcome &cut, const QList<qsizetype> &pieces, const QByteArray &input,
             RequestParser::Limits limits)
{
    QStringList sizes;
    for (const qsizetype size : pieces)
        sizes.append(QString::number(size));
    const QString context = QStringLiteral("reads of %1 bytes, bounds %2/%3: ")
                                .arg(sizes.join(u','))
                                .arg(limits.maxHeadBytes)
                                .arg(limits.maxBodyBytes) +
        shown(input);
    FUZZ_CHECK(whole.failure == cut.failure,
               QStringLiteral("failure %1 whole, %2 in pieces; ").arg(int(whole.failure)).arg(int(cut.failure)) +
                   context);
    FUZZ_CHECK(whole.requests.size() == cut.requests.size(),
               QStringLiteral("%1 requests whole, %2 in pieces; ").arg(whole.requests.size()).arg(cut.requests.size()) +
                   context);
    for (qsizetype i = 0; i < whole.requests.size(); ++i)
        FUZZ_CHECK(sameRequest(whole.requests[i], cut.requests[i]),
                   QStringLiteral("request %1 differs; ").arg(i) + context);
    // A failing request may be given up at another byte of it; a stream that reads is used alike.
    if (whole.failure == RequestParser::Failure::none)
        FUZZ_CHECK(whole.consumed == cut.consumed,
                   QStringLiteral("%1 bytes used whole, %2 in pieces; ").arg(whole.consumed).arg(cut.consumed) +
                       context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzInput(data, size);

    // The first bytes choose the read sizes (1 to 16 bytes, cycled); they belong to the stream
    // as well, so every input is also a plain HTTP stream.
    QList<qsizetype> pieces;
    for (qsizetype i = 0; i < qMin<qsizetype>(input.size(), 4); ++i)
        pieces.append(qsizetype(uchar(input[i]) % 16) + 1);
    if (pieces.isEmpty())
        pieces.append(1);

    // The defaults, and bounds small enough that the fuzzer reaches them quickly.
    const RequestParser::Limits defaults;
    const RequestParser::Limits tight{qsizetype(96 + uchar(input.isEmpty() ? 0 : input[0]) % 64),
                                      qint64(uchar(input.size() < 2 ? 0 : input[1]) % 48)};
    for (const RequestParser::Limits limits : {defaults, tight}) {
        const Outcome whole = run(input, {}, limits);
        compare(whole, run(input, pieces, limits), pieces, input, limits);
        compare(whole, run(input, {1}, limits), {1}, input, limits);
    }
    return 0;
}
