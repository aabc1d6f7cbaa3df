#include "platform/http/detail/body_buffers.h"

#include <QtTest>

using platform::http::detail::BodyBuffers;
using namespace std::chrono_literals;

class TestHttpBodyBuffers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A kept buffer comes back only once nobody reads it, the smallest that fits first, empty
    // and with its room; small bodies never take one.
    void keptBufferIsTakenOnceItsReadersLetGo()
    {
        BodyBuffers buffers(BodyBuffers::Limits{4096, 1024 * 1024, 10s});
        QByteArray large = buffers.take(64 * 1024);
        large.append(QByteArray(64 * 1024, 'l'));
        QByteArray small = buffers.take(8 * 1024);
        small.append(QByteArray(8 * 1024, 's'));
        const char *largeRoom = large.constData();
        const char *smallRoom = small.constData();
        buffers.keep(large);
        buffers.keep(small);
        QCOMPARE(buffers.heldBytes(), large.capacity() + small.capacity());

        QVERIFY(buffers.take(4096).constData() != smallRoom); // still read
        small = QByteArray();
        large = QByteArray();
        QVERIFY(buffers.take(1024).constData() != smallRoom); // too small to take one
        QByteArray taken = buffers.take(6000);
        QCOMPARE(taken.constData(), smallRoom);
        QVERIFY(taken.isEmpty());
        QVERIFY(taken.capacity() >= 8 * 1024);
        const QByteArray takenToo = buffers.take(6000);
        QCOMPARE(takenToo.constData(), largeRoom);
        QCOMPARE(buffers.heldBytes(), 0);
        QVERIFY(buffers.take(6000).constData() != largeRoom); // each buffer goes out once
    }

    // What is kept stays within the budget, a buffer of more than half of it is not kept, and
    // everything goes once it has not been used for the hold time.
    void keptBuffersAreBounded()
    {
        const BodyBuffers::Limits limits{4096, 64 * 1024, 100ms};
        BodyBuffers buffers(limits);
        QList<QByteArray> read; // all still read, so each answer gets a buffer of its own
        for (int i = 0; i < 6; ++i) {
            read.append(buffers.take(16 * 1024));
            read.last().resize(16 * 1024);
            buffers.keep(read.last());
            QVERIFY(buffers.heldBytes() <= limits.budget);
        }
        QVERIFY(buffers.heldBytes() >= 3 * 16 * 1024);
        const qsizetype held = buffers.heldBytes();
        QByteArray huge(limits.budget / 2 + 1, 'h');
        buffers.keep(huge);
        QCOMPARE(buffers.heldBytes(), held);
        QTRY_COMPARE_WITH_TIMEOUT(buffers.heldBytes(), 0, 2000);
    }
};

QTEST_GUILESS_MAIN(TestHttpBodyBuffers)
#include "tst_http_body_buffers.moc"
