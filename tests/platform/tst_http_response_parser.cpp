/*
 * Checks that an HTTP answer parser gives the same result however its bytes are cut into reads.
 * Each table row holds raw input, the request's method, a bound for the head, whether the peer
 * closes, and the expected result as one line of text. The test runs each row through outcome(),
 * first in one read and then in every list of reads splitReads() gives, both by feeding and by
 * copying straight into the body's room. outcome() makes a fresh parser for each run, so no state
 * passes from one run to the next.
 */
#include "platform/http/response_parser.h"
#include "split_reads.h"

#include <QtTest>

#include <algorithm>
#include <cstring>

using platform::http::ClientResponse;
using platform::http::ResponseParser;

namespace {

// What came of one answer, as a line that a table row can name: its status, fields and body,
// and whether its connection may carry another exchange; or why it failed. `inPlace`: as a
// reader that puts bytes straight into the body's room wherever the parser offers it.
QByteArray outcome(const QList<QByteArray> &reads, const QByteArray &method, ResponseParser::Limits limits,
                   bool peerCloses, bool inPlace = false)
{
    ResponseParser parser(method, limits);
    bool ok = true;
    for (const QByteArray &read : reads) {
        QByteArrayView rest = read;
        while (ok && !rest.isEmpty()) {
            qsizetype room = 0;
            char *into = inPlace ? parser.bodyRoom(room) : nullptr;
            // feed() gets all that is left of this read, body bytes included. So direct copying
            // happens only where the parser offers room at the start of a read or right after
            // another direct copy.
            if (!into) {
                ok = parser.feed(rest);
                break;
            }
            // The room may be smaller than the read or larger. What does not fit stays in `rest`,
            // and the next turn asks for room again or falls back to feed(). A pointer must come
            // with room above zero, or the loop would not advance.
            const qsizetype n = std::min(room, rest.size());
            std::memcpy(into, rest.data(), size_t(n));
            ok = parser.feedInPlace(n);
            rest = rest.sliced(n);
        }
        if (!ok)
            break;
    }
    // Only an answer still open is told of the close. That completes a body which runs to the end
    // of the connection and fails one cut short, so failed() is asked again below.
    if (!parser.failed() && !parser.isComplete() && peerCloses)
        parser.finish();
    if (parser.failed())
        return parser.bodyTooLarge() ? "body too large" : "failed";
    if (!parser.isComplete())
        return "incomplete";
    // Asked before takeResponse(), so that the result does not depend on what taking the response
    // leaves in the parser.
    const bool reusable = parser.canReuseConnection();
    const ClientResponse response = parser.takeResponse();
    QByteArrayList fields;
    // Names, values and their order appear as the parser stored them, so a row also pins letter
    // case and sequence.
    for (const auto &h : response.headers.entries())
        fields.append(h.name + ": " + h.value);
    return QByteArray::number(response.status) + " [" + fields.join(", ") + "] body=" + response.body +
        (reusable ? " reusable" : "");
}

} // namespace

class TestHttpResponseParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAcrossEverySplit_data()
    {
        // Streamed values must have exactly the column's type. A bare literal would become a
        // QString, hence the QByteArray(...) and int(...) around values in the rows.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("maxHead");
        QTest::addColumn<bool>("peerCloses");
        QTest::addColumn<QByteArray>("expected");
        const int head = 64 * 1024;
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        // Brings the blank line that ends the head, so further fields have to come before it.
        const QByteArray empty = "Content-Length: 0\r\n\r\n";

        QTest::newRow("length") << ok + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi" << QByteArray("GET")
                                << head << false
                                << QByteArray("200 [Content-Type: text/plain, Content-Length: 2] body=hi reusable");
        // Chunks of 2 and 1 bytes join to "hi!". The extension "x=y" is ignored, and the trailer
        // must not show up among the fields.
        QTest::newRow("chunked, trailer dropped")
            << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n1;x=y\r\n!\r\n0\r\nX-Late: 1\r\n\r\n"
            << QByteArray("GET") << head << false << QByteArray("200 [Transfer-Encoding: chunked] body=hi! reusable");
        QTest::newRow("interim answer first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx" << QByteArray("POST") << head
            << false << QByteArray("200 [Content-Length: 1] body=x reusable");
        QTest::newRow("head request") << ok + "Content-Length: 5\r\n\r\n"
                                      << QByteArray("HEAD") << head << false
                                      << QByteArray("200 [Content-Length: 5] body= reusable");
        // Without a length only the close marks the end, so finish() completes this one and the
        // connection cannot be reusable.
        QTest::newRow("body to the end of the connection")
            << ok + "\r\nall of it" << QByteArray("GET") << head << true << QByteArray("200 [] body=all of it");
        // outcome() goes on feeding after the answer is complete. The surplus must cost the reuse
        // whether it comes in the same read or in a later one.
        QTest::newRow("bytes behind the answer")
            << ok + empty + "HTTP/1.1 200 OK\r\n\r\n"
            << QByteArray("GET") << head << false << QByteArray("200 [Content-Length: 0] body=");
        QTest::newRow("http/1.0") << QByteArray("HTTP/1.0 200 OK\r\n" + empty) << QByteArray("GET") << head << false
                                  << QByteArray("200 [Content-Length: 0] body=");
        QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 204\r\n\r\n") << QByteArray("GET") << head << false
                                          << QByteArray("204 [] body= reusable");
        QTest::newRow("status 999") << QByteArray("HTTP/1.1 999 X\r\n" + empty) << QByteArray("GET") << head << false
                                    << QByteArray("999 [Content-Length: 0] body= reusable");
        QTest::newRow("empty line before the answer") << "\r\n" + ok + empty << QByteArray("GET") << head << false
                                                      << QByteArray("200 [Content-Length: 0] body= reusable");

        QTest::newRow("answer asks to close")
            << ok + "Connection: close\r\n" + empty << QByteArray("GET") << head << false
            << QByteArray("200 [Connection: close, Content-Length: 0] body=");
        QTest::newRow("http/1.0 asking to keep it")
            << "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n" + empty << QByteArray("GET") << head << false
            << QByteArray("200 [Connection: keep-alive, Content-Length: 0] body= reusable");
        // Unlike 100 and 103, a 101 is the final answer: the connection now speaks another
        // protocol, so it carries no further exchange.
        QTest::newRow("protocol switch") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n")
                                         << QByteArray("GET") << head << false << QByteArray("101 [Upgrade: x] body=");
        QTest::newRow("not modified, no length")
            << QByteArray("HTTP/1.1 304 Not Modified\r\nETag: x\r\n\r\n") << QByteArray("GET") << head << false
            << QByteArray("304 [ETag: x] body= reusable");

        // Answers that end with their head, whatever their framing fields announce: waiting for
        // the body would hang, and taking what follows for it would swallow the next answer.
        QTest::newRow("not modified with the length of what it did not send")
            << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n") << QByteArray("GET") << head
            << false << QByteArray("304 [Content-Length: 5] body= reusable");
        // Reading the announced 5 bytes would give the body "HTTP/", the start of the next answer.
        QTest::newRow("not modified, the next answer behind it")
            << "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n" + ok + empty << QByteArray("GET") << head
            << false << QByteArray("304 [Content-Length: 5] body=");
        QTest::newRow("no content, chunked")
            << QByteArray("HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n") << QByteArray("GET") << head
            << false << QByteArray("204 [Transfer-Encoding: chunked] body= reusable");
        // Skipping 4 bytes as a body would eat the "HTTP" of the real answer.
        QTest::newRow("interim answer with a length")
            << "HTTP/1.1 103 Early Hints\r\nContent-Length: 4\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx"
            << QByteArray("GET") << head << false << QByteArray("200 [Content-Length: 1] body=x reusable");
        QTest::newRow("protocol switch with a length")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nContent-Length: 3\r\n\r\n")
            << QByteArray("GET") << head << false << QByteArray("101 [Upgrade: x, Content-Length: 3] body=");
        QTest::newRow("head request, chunked")
            << ok + "Transfer-Encoding: chunked\r\n\r\n"
            << QByteArray("HEAD") << head << false << QByteArray("200 [Transfer-Encoding: chunked] body= reusable");

        // A peer that closes early leaves no answer, whatever part it stopped in.
        QTest::newRow("closed within the head")
            << ok + "Content-Le" << QByteArray("GET") << head << true << QByteArray("failed");
        QTest::newRow("closed within the body")
            << ok + "Content-Length: 5\r\n\r\nab" << QByteArray("GET") << head << true << QByteArray("failed");
        QTest::newRow("closed within a chunk") << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nab" << QByteArray("GET")
                                               << head << true << QByteArray("failed");
        // Both announced bytes came, but without the chunk of size 0 the body is not known to be
        // whole.
        QTest::newRow("closed before the last chunk") << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"
                                                      << QByteArray("GET") << head << true << QByteArray("failed");

        // The body's bound (1024 bytes here) holds for every framing.
        const QByteArray atBound(1024, 'b');
        const QByteArray overBound(1025, 'b');
        QTest::newRow("length at the body bound")
            << ok + "Content-Length: 1024\r\n\r\n" + atBound << QByteArray("GET") << head << false
            << "200 [Content-Length: 1024] body=" + atBound + " reusable";
        QTest::newRow("length over the body bound")
            << ok + "Content-Length: 1025\r\n\r\n" + overBound << QByteArray("GET") << head << false
            << QByteArray("body too large");
        // 400 is hexadecimal for 1024, so the first chunk just fills the bound and the second
        // makes 1025. The sum counts, not the single chunk.
        QTest::newRow("chunks over the body bound")
            << ok + "Transfer-Encoding: chunked\r\n\r\n400\r\n" + atBound + "\r\n1\r\nb\r\n0\r\n\r\n"
            << QByteArray("GET") << head << false << QByteArray("body too large");
        QTest::newRow("body to the end over the bound")
            << ok + "\r\n" + overBound << QByteArray("GET") << head << true << QByteArray("body too large");

        // The head's bound holds however the answer is cut, also when it comes in one read.
        const QByteArray bounded = ok + "X: " + QByteArray(40, 'a') + "\r\n\r\n"; // 64 bytes
        // HEAD, because this head announces no length: for a GET the parser would wait for a body
        // until the close.
        QTest::newRow("head at the bound") << bounded << QByteArray("HEAD") << int(bounded.size()) << false
                                           << "200 [X: " + QByteArray(40, 'a') + "] body= reusable";
        QTest::newRow("head one over the bound")
            << bounded << QByteArray("HEAD") << int(bounded.size() - 1) << false << QByteArray("failed");
        // The interim head takes 25 bytes and the final one 64. Each fits the bound of 64 alone,
        // but together they make 89.
        QTest::newRow("interim heads count as well") << "HTTP/1.1 100 Continue\r\n\r\n" + bounded << QByteArray("HEAD")
                                                     << int(bounded.size()) << false << QByteArray("failed");

        // The peer stays connected in these rows, so "failed" must come from the bytes themselves;
        // a parser still waiting would give "incomplete". The nul row states its length of 7, as a
        // plain literal would end at the nul. In "bare cr ends the head" the Z matters: a cr at
        // the very end could still be followed by its lf.
        const QList<std::pair<const char *, QByteArray>> unsound{
            {"status 0", "HTTP/1.1 0 X\r\n" + empty},
            {"status of two digits", "HTTP/1.1 30 X\r\nLocation: /x\r\n" + empty},
            {"status with a leading zero", "HTTP/1.1 099 X\r\n" + empty},
            {"status of four digits", "HTTP/1.1 0200 X\r\n" + empty},
            {"status above 999", "HTTP/1.1 1000 X\r\n" + empty},
            {"version of other letters", "HXYZ/1.1 200 OK\r\n" + empty},
            {"minor version 2", "HTTP/1.2 200 OK\r\n" + empty},
            {"major version 2", "HTTP/2.0 200 OK\r\n" + empty},
            {"space in a name", ok + "X Y: z\r\n" + empty},
            {"space before the colon", ok + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n"},
            {"nul first in a value", ok + QByteArray("X: \0z\r\n", 7) + empty},
            {"control byte first in a value", ok + "X: \x1bz\r\n" + empty},
            {"cr inside a value", ok + "X: a\rz\r\n" + empty},
            {"bare cr ends the status line", "HTTP/1.1 200 OK\rContent-Length: 0\r\n\r\n"},
            {"bare cr inside the reason", "HTTP/1.1 200 O\rK\r\n" + empty},
            {"bare lf after the status line", "HTTP/1.1 200 OK\n" + empty},
            {"bare lf after a field", ok + "X: y\nContent-Length: 0\r\n\r\n"},
            {"bare lf ends the head", ok + "Content-Length: 0\r\n\n"},
            {"bare cr ends the head", ok + "Content-Length: 0\r\n\rZ"},
            {"folded line", ok + "X: a\r\n b\r\n" + empty},
            {"unsound interim answer", "HTTP/1.1 100 Continue\n\n" + ok + empty},
        };
        for (const auto &[name, input] : unsound)
            QTest::newRow(name) << input << QByteArray("GET") << head << false << QByteArray("failed");
    }

    void readsAcrossEverySplit()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, method);
        QFETCH(int, maxHead);
        QFETCH(bool, peerCloses);
        QFETCH(QByteArray, expected);
        // The head's bound comes first, then the body's, which the rows around 1024 and 1025 bytes
        // rely on.
        const ResponseParser::Limits limits{maxHead, 1024};
        for (const bool inPlace : {false, true}) {
            QCOMPARE(outcome({input}, method, limits, peerCloses, inPlace), expected);
            for (const QList<QByteArray> &reads : splitReads(input)) {
                const QByteArray got = outcome(reads, method, limits, peerCloses, inPlace);
                // The message names the size of the first read and the way of feeding, which the
                // row's name does not tell. QVERIFY2 leaves the function on failure, so a row
                // reports its first failing split only.
                QVERIFY2(got == expected,
                         (got + "\nafter a first read of " + QByteArray::number(reads.first().size()) +
                          (inPlace ? ", read into the body" : ""))
                             .constData());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpResponseParser)
#include "tst_http_response_parser.moc"
