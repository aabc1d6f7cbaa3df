/*
 * These tests feed raw request bytes to RequestParser and compare what comes out with tables of
 * expected text. A table row goes through parse(), which plays the part of a connection, and its
 * requests, failure and unread rest are gathered in an Outcome. The row is first parsed in one
 * read, and that result is then the yardstick for the same bytes cut into smaller reads. Further
 * tests call the parser, Headers and Request directly for behaviour a table row can't show, such
 * as the state between feed() and takeRequest().
 */
#include "platform/http/request_parser.h"
#include "split_reads.h"

#include <QtTest>

using platform::http::Headers;
using platform::http::Request;
using platform::http::RequestParser;
using Failure = RequestParser::Failure;

// addColumn<Failure> and QFETCH store the enum by its Qt metatype, which this declares.
Q_DECLARE_METATYPE(RequestParser::Failure)

namespace {

// One line per request, so that a table row reads like the traffic it expects.
QByteArray summary(const Request &r)
{
    // Headers keep the spelling and order in which they are stored, so a row also pins both.
    QByteArray line = r.method + ' ' + r.target + " HTTP/" + QByteArray::number(r.httpMajor) + '.' +
        QByteArray::number(r.httpMinor) + " [";
    QByteArrayList headers;
    for (const auto &h : r.headers.entries())
        headers.append(h.name + ": " + h.value);
    line += headers.join(", ") + "] body=" + r.body;
    // The flags follow the body directly, so an empty body on a closing connection reads "body=
    // close". A request that keeps the connection open adds nothing, which makes a wrongly set
    // flag show up as a text difference.
    if (!r.keepAlive)
        line += " close";
    if (r.upgrade)
        line += " upgrade";
    return line;
}

// What a run of reads led to. Requests completed before a failure stay in the list, so a row can
// expect both a good request and the failure after it.
struct Outcome
{
    QByteArrayList requests;
    Failure failure = Failure::none;
    QByteArray rest; // input the parser left unread at the end
};

// Feeds the reads one after the other as a connection would, taking each complete request.
Outcome parse(const QList<QByteArray> &reads, RequestParser::Limits limits)
{
    // One parser serves all the reads, so its state has to survive from one read to the next and
    // from one request to the next.
    RequestParser parser(limits);
    Outcome out;
    QByteArray buffer;
    for (const QByteArray &read : reads) {
        buffer += read;
        // A single read may hold several requests, so feeding goes on until the buffer is empty or
        // the parser fails. After a failure later reads are still appended to the buffer but no
        // longer fed.
        while (!buffer.isEmpty() && parser.failure() == Failure::none) {
            // feed() returns how many bytes it used, and just those are dropped. Whatever it
            // leaves stays at the front, ahead of the next read.
            buffer.remove(0, parser.feed(buffer));
            // Without a complete request the parser needs more input, and feeding it the same
            // bytes again would loop forever. This is also the way out after an upgrade, where the
            // bytes of the other protocol stay in the buffer.
            if (!parser.isComplete())
                break;
            // Taking the request frees the parser for the next one; until then feed() uses
            // nothing.
            out.requests.append(summary(parser.takeRequest()));
        }
    }
    out.failure = parser.failure();
    out.rest = buffer;
    return out;
}

// Text for the message of a failed comparison. The rest is given in hex because it may hold bytes
// that don't print.
QByteArray describe(const Outcome &o)
{
    return o.requests.join("\n") + "\nfailure=" + QByteArray::number(int(o.failure)) + " rest=" + o.rest.toHex();
}

const QByteArray kUpgrade = "GET /ws HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
const QByteArray kSmallHead = "GET /abc HTTP/1.1\r\nX: y\r\n\r\n"; // 28 bytes

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name plus
// "_data", whose rows it is then run with one by one.
class TestHttpRequestParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesAcrossEverySplit_data()
    {
        // The values streamed into a row must follow the order and exact types of these columns.
        // That is why literals are wrapped in QByteArray and sizes are cast to int.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("maxHead");
        QTest::addColumn<int>("maxBody");
        QTest::addColumn<QByteArrayList>("requests");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QByteArray>("rest");
        const int head = 16 * 1024;
        const int body = 1024;

        QTest::newRow("simple get") << QByteArray("GET /a?b=c HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n") << head
                                    << body << QByteArrayList{"GET /a?b=c HTTP/1.1 [Host: x, Accept: */*] body="}
                                    << Failure::none << QByteArray();
        // Names and values that begin with a common one ("Accept", "gzip", "close") are shared
        // text until their second piece arrives; split there, they must still come out whole.
        QTest::newRow("common texts extended")
            << QByteArray("GET / HTTP/1.1\r\nAccept-Encoding: gzip, br\r\nAcceptable: closed\r\nHost: x\r\n\r\n")
            << head << body
            << QByteArrayList{"GET / HTTP/1.1 [Accept-Encoding: gzip, br, Acceptable: closed, Host: x] body="}
            << Failure::none << QByteArray();
        // The length of 5 ends the body at "hello", so DELETE has to be read as the start of a new
        // request although no line break comes between them.
        QTest::newRow("pipelined")
            << QByteArray(
                   "GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloDELETE /3 HTTP/1.1\r\n"
                   "Connection: close\r\n\r\n")
            << head << body
            << QByteArrayList{"GET /1 HTTP/1.1 [] body=", "POST /2 HTTP/1.1 [Content-Length: 5] body=hello",
                              "DELETE /3 HTTP/1.1 [Connection: close] body= close"}
            << Failure::none << QByteArray();
        // The chunks of 5 and 6 bytes join to the 11 bytes "hello world", and the extension after
        // the size is passed over. X-Late must not turn up among the headers, and the GET behind
        // it shows that reading stops exactly where the trailer ends.
        QTest::newRow("chunked body, trailer dropped")
            << QByteArray(
                   "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n"
                   "X-Late: injected\r\n\r\nGET /next HTTP/1.1\r\n\r\n")
            << head << body
            << QByteArrayList{"POST /c HTTP/1.1 [Transfer-Encoding: chunked] body=hello world",
                              "GET /next HTTP/1.1 [] body="}
            << Failure::none << QByteArray();
        // Version 1.0 closes unless the request asks to keep the connection, as the next row does;
        // under 1.1 the rows above stay open without asking.
        QTest::newRow("http/1.0 closes") << QByteArray("GET / HTTP/1.0\r\n\r\n") << head << body
                                         << QByteArrayList{"GET / HTTP/1.0 [] body= close"} << Failure::none
                                         << QByteArray();
        QTest::newRow("http/1.0 keep-alive")
            << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << head << body
            << QByteArrayList{"GET / HTTP/1.0 [Connection: keep-alive] body="} << Failure::none << QByteArray();
        // The bytes behind the head belong to the new protocol. They must neither be used nor be
        // judged malformed, so they are expected back whole as the rest.
        QTest::newRow("upgrade leaves the other protocol unread")
            << QByteArray(kUpgrade + "\x81\x05hello") << head << body
            << QByteArrayList{"GET /ws HTTP/1.1 [Host: h, Upgrade: websocket, Connection: Upgrade] body= upgrade"}
            << Failure::none << QByteArray("\x81\x05hello");

        // The bound counts every byte of the head, line ends included: 19 for the request line, 6
        // for the field and 2 for the empty line, 27 in all. A head of exactly that size passes,
        // and the next row lowers the bound by one to make it fail.
        QTest::newRow("head at the bound")
            << kSmallHead << int(kSmallHead.size()) << body << QByteArrayList{"GET /abc HTTP/1.1 [X: y] body="}
            << Failure::none << QByteArray();
        QTest::newRow("head one over the bound") << kSmallHead << int(kSmallHead.size() - 1) << body << QByteArrayList{}
                                                 << Failure::headTooLarge << QByteArray();
        // No line end ever comes in these 305 bytes, so the bound of 64 has to apply while the
        // head is still open, not once it is complete.
        QTest::newRow("head that never ends") << QByteArray("GET /" + QByteArray(300, 'a')) << 64 << body
                                              << QByteArrayList{} << Failure::headTooLarge << QByteArray();
        // The target alone runs past the bound of 32, well before the bad byte. The size must win
        // even when both arrive in one read, or the result would depend on how the input is cut.
        QTest::newRow("bad byte past the head's bound")
            << QByteArray("GET /" + QByteArray(40, 'a') + " HTTP/1.1\r\nX: y\r\n\x01\r\n\r\n") << 32 << body
            << QByteArrayList{} << Failure::headTooLarge << QByteArray();
        // The count starts anew with each request. The first head uses up the whole bound and
        // passes; the second is three bytes longer and fails.
        QTest::newRow("second head over the bound")
            << QByteArray(kSmallHead + "GET /abcdef HTTP/1.1\r\nX: y\r\n\r\n") << int(kSmallHead.size()) << body
            << QByteArrayList{"GET /abc HTTP/1.1 [X: y] body="} << Failure::headTooLarge << QByteArray();
        // The declared 11 is refused against a bound of 10 as soon as the head is read, without a
        // single body byte.
        QTest::newRow("declared body over the bound")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n") << head << 10 << QByteArrayList{}
            << Failure::bodyTooLarge << QByteArray();
        QTest::newRow("body at the bound")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789") << head << 10
            << QByteArrayList{"POST / HTTP/1.1 [Content-Length: 10] body=0123456789"} << Failure::none << QByteArray();
        // No total is declared here, so the sizes have to be added up: 6 fits within 10, and the 5
        // after it makes 11.
        QTest::newRow("chunked body over the bound")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n5\r\n6789a\r\n0\r\n\r\n")
            << head << 10 << QByteArrayList{} << Failure::bodyTooLarge << QByteArray();

        QTest::newRow("garbage") << QByteArray("hello there\r\n\r\n") << head << body << QByteArrayList{}
                                 << Failure::malformed << QByteArray();
        // The length is given because the literal holds NUL bytes, and without it the array would
        // end at the first one.
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00", 7) << head << body << QByteArrayList{}
                                << Failure::malformed << QByteArray();
        QTest::newRow("lower-case method") << QByteArray("get / HTTP/1.1\r\n\r\n") << head << body << QByteArrayList{}
                                           << Failure::malformed << QByteArray();
        QTest::newRow("bad protocol") << QByteArray("GET / FTP/1.1\r\n\r\n") << head << body << QByteArrayList{}
                                      << Failure::malformed << QByteArray();
        QTest::newRow("other major version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << head << body << QByteArrayList{}
                                             << Failure::malformed << QByteArray();
        QTest::newRow("bad content length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n") << head
                                            << body << QByteArrayList{} << Failure::malformed << QByteArray();
        // Two framings at once is how requests are smuggled past a proxy.
        QTest::newRow("length and chunked")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << head
            << body << QByteArrayList{} << Failure::malformed << QByteArray();
        // The two values differ, so neither can be relied on to tell where the body ends.
        QTest::newRow("two lengths") << QByteArray(
                                            "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
                                     << head << body << QByteArrayList{} << Failure::malformed << QByteArray();
        QTest::newRow("bad chunk size") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << head << body << QByteArrayList{} << Failure::malformed << QByteArray();
        // What the lenient parser lets through and a peer may read otherwise. Each is refused
        // whatever the rest of the request holds.
        const QByteArray get = "GET / HTTP/1.1\r\n";
        // Inputs with a NUL carry their length for the same reason as above. The Z after a bare CR
        // matters: a CR at the end of a read could still be half of a CRLF, and only the next byte
        // settles it. The literal with \x80 is split because a hex escape would take the following
        // b as another digit.
        const QList<std::pair<const char *, QByteArray>> unsound{
            {"space in a name", get + "X Y: z\r\n\r\n"},
            {"space before the colon", "POST / HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n"},
            {"nul first in a value", get + QByteArray("X: \0z\r\n\r\n", 9)},
            {"control byte first in a value", get + "X: \x01z\r\n\r\n"},
            {"delete first in a value", get + "X: \x7fz\r\n\r\n"},
            {"nul inside a value", get + QByteArray("X: a\0z\r\n\r\n", 10)},
            {"cr inside a value", get + "X: a\rz\r\n\r\n"},
            {"cr before a value", get + "X: \rz\r\n\r\n"},
            {"bare lf after the request line", "GET / HTTP/1.1\nX: y\r\n\r\n"},
            {"bare lf after a field", get + "X: y\nZ: w\r\n\r\n"},
            {"bare lf ends the head", get + "X: y\r\n\n"},
            {"bare lf throughout", "GET / HTTP/1.1\nX: y\n\n"},
            {"bare cr ends the head", get + "X: y\r\n\rZ"},
            {"bare cr ends a head without fields", "GET / HTTP/1.1\r\n\rZ"},
            {"bare lf before the request", "\nGET / HTTP/1.1\r\n\r\n"},
            {"folded line", get + "X: a\r\n b\r\n\r\n"},
            {"folded line by a tab", get + "X: a\r\n\tb\r\n\r\n"},
            {"line begins with a space after the request line", get + " X: a\r\n\r\n"},
            {"version of other letters", "GET / HXYZ/1.1\r\n\r\n"},
            {"version without its slash", "GET / HTTPX1.1\r\n\r\n"},
            {"minor version 2", "GET / HTTP/1.2\r\n\r\n"},
            {"minor version 9", "GET / HTTP/1.9\r\n\r\n"},
            {"no version", "GET /\r\n\r\n"},
            {"tab in the target", "GET /a\tb HTTP/1.1\r\n\r\n"},
            {"form feed in the target", "GET /a\fb HTTP/1.1\r\n\r\n"},
            {"control byte in the target", "GET /a\x01b HTTP/1.1\r\n\r\n"},
            {"delete in the target", "GET /a\x7f HTTP/1.1\r\n\r\n"},
            {"byte above ascii in the target", "GET /c27\xffx HTTP/1.1\r\n\r\n"},
            {"utf-8 in the target", "GET /\xc3\xbc HTTP/1.1\r\n\r\n"},
            {"byte above ascii in the query", "GET /a?q=\x80 HTTP/1.1\r\n\r\n"},
            // Longer targets, where the bytes are looked at several at a time.
            {"byte above ascii early in a long target",
             "GET /\x80"
             "bcdefghijklmnopq HTTP/1.1\r\n\r\n"},
            {"byte above ascii late in a long target", "GET /abcdefghijklmn\xfeopq HTTP/1.1\r\n\r\n"},
            {"tab in a long target", "GET /abcdefghijk\tlmnopq HTTP/1.1\r\n\r\n"},
            {"form feed in a long target", "GET /abcdef\fghijklmnopq HTTP/1.1\r\n\r\n"},
            {"unsound second request", "GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\nX : y\r\n\r\n"},
        };
        for (const auto &[name, input] : unsound) {
            // The one input starting with "GET /1 " has a sound request in front, which must still
            // be delivered before the failure; the others yield no request at all.
            const QByteArrayList first =
                input.startsWith("GET /1 ") ? QByteArrayList{"GET /1 HTTP/1.1 [] body="} : QByteArrayList{};
            QTest::newRow(name) << input << head << body << first << Failure::malformed << QByteArray();
        }
        // The sound forms next to them pass.
        QTest::newRow("empty line before the request")
            << QByteArray("\r\nGET / HTTP/1.1\r\n\r\n") << head << body << QByteArrayList{"GET / HTTP/1.1 [] body="}
            << Failure::none << QByteArray();
        // Space and tab before the value are dropped, but the tab inside it and the space at its
        // end are kept. Bytes above ASCII are allowed in a value though not in a target.
        QTest::newRow("tab and space around a value, bytes above ascii in it")
            << QByteArray("GET /%C3%BC HTTP/1.1\r\nX:\t a\tb\xc3\xbc \r\n\r\n") << head << body
            << QByteArrayList{"GET /%C3%BC HTTP/1.1 [X: a\tb\xc3\xbc ] body="} << Failure::none << QByteArray();
        // '!' is 0x21 and '~' is 0x7e, so the neighbours just outside are space and delete, both
        // refused in a target. The alternating run is long enough to reach the code that looks at
        // several bytes at once.
        QTest::newRow("target of the first and last visible bytes")
            << QByteArray("GET /!~!~!~!~!~!~!~!~?a=!~ HTTP/1.1\r\n\r\n") << head << body
            << QByteArrayList{"GET /!~!~!~!~!~!~!~!~?a=!~ HTTP/1.1 [] body="} << Failure::none << QByteArray();
        QTest::newRow("garbage after a good request")
            << QByteArray("GET /ok HTTP/1.1\r\n\r\n\x01\x02junk\r\n\r\n") << head << body
            << QByteArrayList{"GET /ok HTTP/1.1 [] body="} << Failure::malformed << QByteArray();
    }

    void parsesAcrossEverySplit()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, maxHead);
        QFETCH(int, maxBody);
        QFETCH(QByteArrayList, requests);
        QFETCH(Failure, failure);
        QFETCH(QByteArray, rest);
        const RequestParser::Limits limits{maxHead, maxBody};

        // The single read is checked against the table first, so a fault in parsing itself is
        // reported before any that depends on a cut.
        const Outcome whole = parse({input}, limits);
        QCOMPARE(whole.requests, requests);
        QCOMPARE(whole.failure, failure);
        // After a failure the unread bytes depend on how the input was cut, since later reads pile
        // up unfed. The rest is therefore compared only when parsing went well, here and for the
        // splits.
        if (failure == Failure::none)
            QCOMPARE(whole.rest, rest);

        // Every cut into two reads, and one byte per read, give the same result.
        const QList<QList<QByteArray>> splits = splitReads(input);
        for (const QList<QByteArray> &reads : splits) {
            const Outcome split = parse(reads, limits);
            // The size of the first read in the message tells where the input was cut, which is
            // enough to repeat a failing two-read case by hand.
            QVERIFY2(
                split.requests == whole.requests && split.failure == whole.failure &&
                    (failure != Failure::none || split.rest == whole.rest),
                (describe(split) + "\nafter a first read of " + QByteArray::number(reads.first().size())).constData());
        }
    }

    void usesNothingWhileARequestWaits()
    {
        RequestParser parser;
        const QByteArray two = "GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n";
        const qsizetype used = parser.feed(two);
        // "GET /1 HTTP/1.1" is 15 bytes and the two line ends add 4. The parser stops there
        // although the second request is already in the input.
        QCOMPARE(used, qsizetype(19));
        QVERIFY(parser.isComplete());
        // The finished request has not been taken yet, so the same bytes are refused with 0 here
        // and accepted in full after takeRequest().
        QCOMPARE(parser.feed(two.mid(used)), qsizetype(0));
        QCOMPARE(parser.takeRequest().target, QByteArray("/1"));
        QCOMPARE(parser.feed(two.mid(used)), qsizetype(19));
        QCOMPARE(parser.takeRequest().target, QByteArray("/2"));
    }

    void headIsAvailableBeforeTheBody()
    {
        RequestParser parser;
        // Only 5 of the 10 declared body bytes are given, which leaves the parser between a
        // complete head and a complete request. current() can be read in that state and shows the
        // body received so far.
        parser.feed("POST /up HTTP/1.1\r\nContent-Length: 10\r\nContent-Type: text/plain\r\n\r\n01234");
        QVERIFY(parser.isHeadComplete());
        QVERIFY(!parser.isComplete());
        QCOMPARE(parser.current().target, QByteArray("/up"));
        QCOMPARE(parser.current().headers.value("content-type"), std::optional<QByteArray>("text/plain"));
        QCOMPARE(parser.current().body, QByteArray("01234"));
    }

    void headerLookupIgnoresCase()
    {
        Headers headers{{"Set-Cookie", "a=1"}, {"Content-Type", "text/html"}, {"set-cookie", "b=2"}};
        QCOMPARE(headers.value("CONTENT-TYPE"), std::optional<QByteArray>("text/html"));
        QCOMPARE(headers.value("X-Missing"), std::optional<QByteArray>());
        QCOMPARE(headers.values("SET-COOKIE"), (QByteArrayList{"a=1", "b=2"}));
        QVERIFY(headers.contains("content-type"));
        // set() replaces every field of that name, whatever its case. The new value takes the
        // place of the first one and the later one goes, so after the removal below a single field
        // is left.
        headers.set("SET-cookie", "c=3");
        QCOMPARE(headers.values("set-cookie"), QByteArrayList{"c=3"});
        QCOMPARE(headers.entries().first().value, QByteArray("c=3"));
        headers.remove("content-TYPE");
        QVERIFY(!headers.contains("Content-Type"));
        QCOMPARE(headers.size(), qsizetype(1));
        // Only letters fold: '[' and '{', '@' and '`' differ in the case bit alone and are
        // different characters.
        const Headers odd{{"X-[", "1"}, {"@a", "2"}};
        QVERIFY(!odd.contains("x-{"));
        QVERIFY(!odd.contains("`A"));
        QVERIFY(odd.contains("@A"));
        // A name has to match in full: "@" is merely the beginning of "@a".
        QVERIFY(!odd.contains("@"));
    }

    void targetPartsAreDecoded_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("encodedPath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code"); // the "code" parameter, "<none>" when absent
        // %2B becomes a plus and %20 a space. A plus that was decoded must not be turned into a
        // space afterwards.
        QTest::newRow("origin form") << QByteArray("/auth/callback?code=a%2Bb%20c&state=s")
                                     << QByteArray("/auth/callback") << QStringLiteral("/auth/callback")
                                     << QStringLiteral("a+b c");
        // The two escapes %C3%BC are the UTF-8 bytes of one character, so path() has to decode the
        // bytes as UTF-8, while encodedPath() leaves them as sent.
        QTest::newRow("encoded path") << QByteArray("/a%20b/%C3%BC") << QByteArray("/a%20b/%C3%BC")
                                      << QStringLiteral("/a b/ü") << QStringLiteral("<none>");
        QTest::newRow("empty parameter") << QByteArray("/x?code=&y") << QByteArray("/x") << QStringLiteral("/x")
                                         << QString();
        // Scheme, host and port are cut off, leaving the same path and query as in the origin
        // form.
        QTest::newRow("absolute form") << QByteArray("http://127.0.0.1:9400/p/q?code=1") << QByteArray("/p/q")
                                       << QStringLiteral("/p/q") << QStringLiteral("1");
        // This target has no path of its own and is reported as the root.
        QTest::newRow("asterisk") << QByteArray("*") << QByteArray("/") << QStringLiteral("/")
                                  << QStringLiteral("<none>");
    }

    void targetPartsAreDecoded()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, encodedPath);
        QFETCH(QString, path);
        QFETCH(QString, code);
        Request r;
        // No parser is needed, as the three lookups work from the target alone.
        r.target = target;
        QCOMPARE(r.encodedPath(), encodedPath);
        QCOMPARE(r.path(), path);
        const std::optional<QString> value = r.queryValue(QStringLiteral("code"));
        QCOMPARE(value.value_or(QStringLiteral("<none>")), code);
    }
};

// The guiless main runs the tests under a QCoreApplication, so no display is needed. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestHttpRequestParser)
#include "tst_http_request_parser.moc"
