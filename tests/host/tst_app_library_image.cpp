// The check before the app library is loaded, over a real library and copies of it that are
// cut off or altered the ways an interrupted copy or a wrong download leaves them.

#include "host/core/app_library_image.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// An unreadable file gives empty bytes, which the size check in the data function turns into a
// failure before any offset is read.
QByteArray realLibrary()
{
    QFile file(QStringLiteral(CORVANE_TEST_APP_LIBRARY));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A little-endian field written over the library's bytes (the tests run on x86-64).
void patch(QByteArray &bytes, qsizetype offset, quint64 value, int width)
{
    // Lowest byte first: 183 over two bytes becomes 183, 0. There is no bounds check, so the field
    // must lie inside the bytes.
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}

// Without the section table, so that a cut shows only in what it cuts.
QByteArray withoutSectionTable(QByteArray bytes)
{
    // In a 64-bit ELF header the section table's offset is the eight bytes at 40; zero means there
    // is no table.
    patch(bytes, 40, 0, 8);
    return bytes;
}

quint64 readField(const QByteArray &bytes, qsizetype offset, int width)
{
    quint64 value = 0;
    // The cast to quint8 matters: a negative char would otherwise set all the higher bits of the
    // value.
    for (int i = 0; i < width; ++i)
        value |= quint64(quint8(bytes[offset + i])) << (8 * i);
    return value;
}

} // namespace

class TestAppLibraryImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The counterpart to the refusals: a check that refused everything would fail here.
    void theWholeLibraryPasses()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("app.so"));
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_TEST_APP_LIBRARY), path));
        const std::optional<std::string> problem = host::elfSharedLibraryProblem(path.toStdString());
        QVERIFY2(!problem, problem ? problem->c_str() : "");
    }

    void aDamagedOrForeignLibraryIsRefused_data()
    {
        const QByteArray library = realLibrary();
        QVERIFY(library.size() > 4096);
        // The first loadable segment that reaches beyond the first page, and the end of the
        // program header table.
        const quint64 programHeaders = readField(library, 32, 8);
        // A 64-bit ELF header holds the table's offset at 32 and its entry count at 56; each entry
        // takes 56 bytes.
        const quint64 programHeaderCount = readField(library, 56, 2);
        quint64 segmentEnd = 0;
        for (quint64 i = 0; i < programHeaderCount; ++i) {
            const qsizetype entry = qsizetype(programHeaders + i * 56);
            // File offset plus file size gives where an entry's bytes end. The maximum runs over
            // every entry, whatever its type.
            segmentEnd = qMax(segmentEnd, readField(library, entry + 8, 8) + readField(library, entry + 32, 8));
        }
        QVERIFY(segmentEnd > 4096);

        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("#!/bin/sh\necho not a library\n").repeated(8);
        QTest::newRow("only the header") << withoutSectionTable(library.left(64));
        // The header still states the full count: with 10 entries, 280 bytes of table remain,
        // which is 5 entries.
        QTest::newRow("half the program headers")
            << withoutSectionTable(library.left(qsizetype(programHeaders + programHeaderCount * 56 / 2)));
        QTest::newRow("cut inside a segment") << withoutSectionTable(library.left(qsizetype(segmentEnd - 1)));
        // The section table's offset stays in the header here, unlike in the cuts above.
        QTest::newRow("only the section table cut") << library.left(library.size() - 1);
        QByteArray otherClass = library;
        otherClass[4] = 1;
        QTest::newRow("32-bit") << otherClass;
        QByteArray otherOrder = library;
        otherOrder[5] = 2;
        QTest::newRow("big-endian") << otherOrder;
        QByteArray otherMachine = library;
        patch(otherMachine, 18, 183, 2);
        QTest::newRow("another machine") << otherMachine;
        QByteArray program = library;
        patch(program, 16, 2, 2);
        QTest::newRow("a program, not a library") << program;
        QByteArray hugeCount = library;
        // ELF reserves this count to say that the real one is stored elsewhere.
        patch(hugeCount, 56, 0xffff, 2);
        QTest::newRow("extended program header count") << hugeCount;
        QByteArray wrapping = library;
        // The offset is 2^64 - 9, so adding one entry's 56 bytes wraps round to 47, which a plain
        // comparison with the file size would accept.
        patch(wrapping, 32, ~quint64(0) - 8, 8);
        QTest::newRow("program headers at an offset that wraps") << wrapping;
        QByteArray longSegment = library;
        // This is the first entry's file size; one byte more than the whole file cannot fit at any
        // offset.
        patch(longSegment, qsizetype(programHeaders) + 32, quint64(library.size()) + 1, 8);
        QTest::newRow("a segment longer than the file") << longSegment;
    }

    void aDamagedOrForeignLibraryIsRefused()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("app.so"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        // Closing flushes the buffered bytes, so the check, which opens the file by its path, sees
        // all of them.
        file.close();
        // A returned problem counts as the refusal; its wording is not compared.
        QVERIFY(host::elfSharedLibraryProblem(path.toStdString()));
    }

    void aMissingFileIsRefused()
    {
        QTemporaryDir folder;
        QVERIFY(host::elfSharedLibraryProblem(folder.filePath(QStringLiteral("app.so")).toStdString()));
        QVERIFY(host::elfSharedLibraryProblem(std::string()));
    }
};

QTEST_GUILESS_MAIN(TestAppLibraryImage)
#include "tst_app_library_image.moc"
