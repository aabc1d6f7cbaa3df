/*
 * Checks that ByteWriter joins pieces of several types in order under differing size hints, and
 * that Decimal gives the right text for signed 64-bit values, each through a table of rows.
 */
#include "platform/http/detail/byte_writer.h"

#include <QtTest>

using platform::http::detail::ByteWriter;
using platform::http::detail::Decimal;

class TestHttpByteWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The size given up front is a hint: too small, none at all or too large, what comes out
    // is the pieces in order and nothing else.
    void joinsThePiecesWhateverTheSizeGiven_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addRow("exact") << qsizetype(27);
        QTest::addRow("none") << qsizetype(0);
        QTest::addRow("too small") << qsizetype(5);
        // The pieces come to 19 + 3000 + 4 = 3023 bytes, so the unused room must not show in the
        // result.
        QTest::addRow("too large") << qsizetype(4096);
    }
    void joinsThePiecesWhateverTheSizeGiven()
    {
        QFETCH(qsizetype, size);
        const QByteArray large(3000, 'x');
        ByteWriter out(size);
        // The null view in the middle must add nothing.
        out << "GET" << ' ' << QByteArray("/a?b") << QByteArrayView() << " HTTP/1.1\r\n" << large << "\r\n\r\n";
        const QByteArray written = out.take();
        QCOMPARE(written, "GET /a?b HTTP/1.1\r\n" + large + "\r\n\r\n");
    }

    void writesDecimals_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("zero") << qint64(0) << QByteArray("0");
        QTest::addRow("status") << qint64(204) << QByteArray("204");
        QTest::addRow("negative") << qint64(-17) << QByteArray("-17");
        QTest::addRow("largest") << std::numeric_limits<qint64>::max() << QByteArray("9223372036854775807");
        // Its magnitude is one more than qint64 can hold, so plain negation would overflow; with
        // the sign it is also the longest text, 20 characters.
        QTest::addRow("smallest") << std::numeric_limits<qint64>::min() << QByteArray("-9223372036854775808");
    }
    void writesDecimals()
    {
        QFETCH(qint64, value);
        QFETCH(QByteArray, text);
        // The temporary Decimal lives until the comparison is done, so its view is not used after
        // it.
        QCOMPARE(Decimal(value).view(), QByteArrayView(text));
    }
};

// No application object is created: nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestHttpByteWriter)
#include "tst_http_byte_writer.moc"
