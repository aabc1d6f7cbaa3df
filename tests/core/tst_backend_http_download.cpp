/*
 * Downloads files from a fake HTTP server through the client and checks the result, the progress
 * events and what is left on disk. A test sets a response on the server, adjusts the options in
 * its DownloadRig if needed, and awaits the task that get() returns. Successful runs are compared
 * through readFile(), while failed ones are reduced to an error kind by connectionFailure(). The
 * last test leaves the rig aside and checks the time-out argument of a plain send().
 */
#include "core/http/backend_http_client.h"
#include "support/await_failure.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using namespace core;

namespace {

// Byte i is 'a' + i % 26, so payload(28) runs from a to z and then ends in "ab". A lost or swapped
// piece of the body therefore shows in a comparison, unless the shift is a multiple of 26.
QByteArray payload(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

// The marker keeps a file that cannot be opened apart from an empty one. Without it, the
// empty-body row would pass even if the download created no file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives nullopt when the task succeeds, so a comparison with an expected kind then fails. Other
// exception types are not caught here and leave through the rethrow.
template <typename T>
std::optional<BackendConnectionError::Kind> connectionFailure(QCoro::Task<T> task)
{
    const std::exception_ptr failure = awaitFailure(std::move(task));
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const BackendConnectionError &error) {
        return error.kind();
    }
}

// The progress callback captures this, so a rig must stay at its address for as long as a download
// can report to it.
struct DownloadRig
{
    FakeHttpServer server;
    BackendHttpClient client{1000ms};
    QTemporaryDir dir;
    QList<DownloadProgress> events;
    DownloadOptions options;

    DownloadRig()
    {
        options.progress = [this](const DownloadProgress &p) { events.append(p); };
    }
    QString target() const { return dir.filePath(QStringLiteral("file.bin")); }
    // Passes the options as they stand at the time of the call, so a test sets its limits and
    // callbacks first.
    QCoro::Task<DownloadResult>
    get(const QString &path, BackendHttpClient::Redirects redirects = BackendHttpClient::Redirects::sameOriginOrHttps)
    {
        return client.download(server.url(path), {}, target(), redirects, options);
    }
};

} // namespace

class TestBackendHttpDownload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bodyStreamsIntoTheFile_data()
    {
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("size");
        // A chunk size of 0 selects the response that carries a Content-Length. With 4096, a body
        // of 300000 bytes makes 73 full chunks and a last one of 992 bytes.
        QTest::newRow("with Content-Length") << 0 << 300000;
        QTest::newRow("chunked, no Content-Length") << 4096 << 300000;
        QTest::newRow("empty body") << 0 << 0;
    }

    void bodyStreamsIntoTheFile()
    {
        QFETCH(int, chunkSize);
        QFETCH(int, size);
        DownloadRig rig;
        const QByteArray body = payload(size);
        rig.server.setResponse("GET", "/f", FakeHttpResponse::text(body).inChunks(chunkSize));
        const DownloadResult result = awaitTask(rig.get("/f"));
        QCOMPARE(result.status, 200);
        QVERIFY(!result.stopped);
        QCOMPARE(result.receivedBytes, qint64(size));
        QCOMPARE(readFile(rig.target()), body);

        QVERIFY(!rig.events.isEmpty());
        // Progress opens with an event at 0 bytes, before any of the body is counted, and closes
        // at the full size. For the empty body both checks expect 0.
        QCOMPARE(rig.events.first().receivedBytes, 0);
        QCOMPARE(rig.events.last().receivedBytes, qint64(size));
        const std::optional<qint64> expectedLength = chunkSize > 0 ? std::nullopt : std::optional<qint64>(size);
        // Starting at -1 lets the opening event at 0 bytes count as a rise. After that the count
        // must grow with each event, so a second event at 0 fails.
        qint64 previous = -1;
        for (const DownloadProgress &event : std::as_const(rig.events)) {
            QCOMPARE(event.contentLength, expectedLength);
            QVERIFY(event.receivedBytes > previous || (event.receivedBytes == 0 && previous == -1));
            previous = event.receivedBytes;
        }
    }

    void anAnswerOutsideTwoHundredsWritesNothing()
    {
        DownloadRig rig;
        // The target holds text beforehand, so the test can tell an untouched file from one that
        // was truncated, replaced or removed.
        QFile existing(rig.target());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        rig.server.setResponse("GET", "/f", FakeHttpResponse::text("not here", 404));
        const DownloadResult result = awaitTask(rig.get("/f"));
        QCOMPARE(result.status, 404);
        QVERIFY(!result.succeeded());
        QCOMPARE(readFile(rig.target()), QByteArray("keep"));
        QVERIFY(rig.events.isEmpty());
    }

    void aStopRequestEndsBeforeTheNextChunk()
    {
        DownloadRig rig;
        rig.server.setResponse("GET", "/f", FakeHttpResponse::text(payload(200000)).inChunks(1000));
        // The condition turns true once the opening event at 0 bytes has come in. The client must
        // therefore ask between that event and the first chunk, which is why exactly one event and
        // 0 received bytes are expected below. A stop is reported in the result, not as an
        // exception.
        rig.options.stopRequested = [&rig] { return !rig.events.isEmpty(); };
        const DownloadResult result = awaitTask(rig.get("/f"));
        QVERIFY(result.stopped);
        QCOMPARE(result.receivedBytes, 0);
        QCOMPARE(rig.events.size(), 1);
    }

    void anAnswerThatNeverBeginsEndsAtTheResponseLimit()
    {
        DownloadRig rig;
        // The limit covers the wait for an answer to begin; running out of it gives the same error
        // kind as a stalled body.
        rig.options.responseTimeout = 200ms;
        rig.server.setResponse("GET", "/f", FakeHttpResponse::silence());
        QCOMPARE(connectionFailure(rig.get("/f")), BackendConnectionError::Kind::timeout);
        QVERIFY(!QFile::exists(rig.target()));
    }

    void aBodyThatStallsEndsAtTheStallLimit()
    {
        DownloadRig rig;
        rig.options.stallTimeout = 200ms;
        // The server sends 100 of the 5000 bytes and then goes quiet, so the time-out falls within
        // the body and not before the answer.
        rig.server.setResponse("GET", "/f", FakeHttpResponse::text(payload(5000)).stallingAfter(100));
        QCOMPARE(connectionFailure(rig.get("/f")), BackendConnectionError::Kind::timeout);
        // A part of the file must not be left to pass for the whole.
        QVERIFY(!QFile::exists(rig.target()));
    }

    void theBodyHasNoTotalLimit()
    {
        // The client's own total time-out is far shorter than the answer takes.
        DownloadRig rig;
        // The rig's own client allows 1000 ms and would pass with a delay of 300 ms in either
        // case. A client with 50 ms shows that its total limit is not applied to downloads.
        BackendHttpClient quick(50ms);
        rig.server.setResponse("GET", "/f", FakeHttpResponse::text("late but whole").withDelay(300));
        const DownloadResult result = awaitTask(quick.download(
            rig.server.url("/f"), {}, rig.target(), BackendHttpClient::Redirects::sameOriginOrHttps, rig.options));
        QCOMPARE(result.status, 200);
        QCOMPARE(readFile(rig.target()), QByteArray("late but whole"));
    }

    void redirectsStayInTheOriginOrGoToHttps_data()
    {
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin") << false << true;
        QTest::newRow("other origin over http") << true << false;
    }

    void redirectsStayInTheOriginOrGoToHttps()
    {
        QFETCH(bool, otherOrigin);
        QFETCH(bool, followed);
        DownloadRig rig;
        FakeHttpServer mirror;
        mirror.setResponse("GET", "/real", FakeHttpResponse::text("mirrored"));
        rig.server.setResponse("GET", "/real", FakeHttpResponse::text("here"));
        // The same-origin case uses a relative location, which also checks that it is resolved
        // against the request URL. The other case needs an absolute one.
        const QString location = otherOrigin ? mirror.url("/real").toString() : QStringLiteral("/real");
        rig.server.setResponse("GET", "/f", FakeHttpResponse::redirect(location));
        if (followed) {
            QCOMPARE(awaitTask(rig.get("/f")).status, 200);
            QCOMPARE(readFile(rig.target()), QByteArray("here"));
        } else {
            QCOMPARE(connectionFailure(rig.get("/f")), BackendConnectionError::Kind::redirectRefused);
            // The mirror would have answered, so a count of 0 shows that the redirect was refused
            // before the other server was contacted.
            QCOMPARE(mirror.requestCount(), 0);
        }
    }

    void aPerRequestTimeoutReplacesTheClientsOwn()
    {
        FakeHttpServer server;
        // With the client's own 30 seconds in force the request would still be waiting long after
        // the 200 ms given to send().
        BackendHttpClient client(30s);
        server.setResponse("GET", "/m", FakeHttpResponse::silence());
        QCOMPARE(connectionFailure(
                     client.send("GET", server.url("/m"), {}, {}, BackendHttpClient::Redirects::noLessSafe, 200ms)),
                 BackendConnectionError::Kind::timeout);
    }
};

QTEST_GUILESS_MAIN(TestBackendHttpDownload)
#include "tst_backend_http_download.moc"
