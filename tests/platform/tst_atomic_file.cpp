#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "support/small_disk.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using platform::AtomicWriteOptions;
using platform::FileContent;
using platform::FileState;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool permissionsBindThisUser()
{
#ifdef Q_OS_WIN
    return false;
#else
    return geteuid() != 0;
#endif
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesNewAndExistingFiles()
    {
        TestEnvironment env;
        const QString path = platform::joinPath(env.root(), "settings.json");
        const auto created = platform::writeFileAtomically(path, "{\"a\":1}");
        QVERIFY2(created, qPrintable(created.error));
        QCOMPARE(created.targetPath, path);
        QCOMPARE(readAll(path), QByteArray("{\"a\":1}"));

        const FileContent read = platform::readFileForRewrite(path);
        QCOMPARE(read.status, FileContent::Status::read);
        QCOMPARE(read.data, QByteArray("{\"a\":1}"));
        AtomicWriteOptions options;
        options.basedOn = read.state;
        QVERIFY(platform::writeFileAtomically(path, "{\"a\":2}", options));
        QCOMPARE(readAll(path), QByteArray("{\"a\":2}"));

        // No stray temporary files are left next to it.
        QCOMPARE(QDir(env.root()).entryList(QDir::Files | QDir::Hidden), QStringList({"settings.json"}));
        QCOMPARE(platform::readFileForRewrite(platform::joinPath(env.root(), "none")).status,
                 FileContent::Status::missing);
    }

    void writesThroughSymlinksAndKeepsThem()
    {
        if (platform::isWindows())
            QSKIP("creating symbolic links needs extra rights on Windows");
        TestEnvironment env;
        const QString real = env.writeFile("dotfiles/gitconfig", "[user]\n\tname = A\n");
        // A relative link to a relative link, as users arrange their dotfiles.
        const QString middle = platform::joinPath(env.root(), "links", "gitconfig");
        QVERIFY(QDir().mkpath(QFileInfo(middle).absolutePath()));
        QVERIFY(QFile::link(QStringLiteral("../dotfiles/gitconfig"), middle));
        const QString link = platform::joinPath(env.root(), ".gitconfig");
        QVERIFY(QFile::link(QStringLiteral("links/gitconfig"), link));

        const auto written = platform::writeFileAtomically(link, "[user]\n\tname = B\n");
        QVERIFY2(written, qPrintable(written.error));
        QCOMPARE(QFileInfo(written.targetPath).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
        QCOMPARE(readAll(real), QByteArray("[user]\n\tname = B\n"));
        QVERIFY(QFileInfo(link).isSymbolicLink());
        QVERIFY(QFileInfo(middle).isSymbolicLink());
        QCOMPARE(QFile::symLinkTarget(link), middle);

        // A dangling link gets its target created; the link stays.
        QVERIFY(QFile::remove(real));
        QVERIFY(platform::writeFileAtomically(link, "new"));
        QVERIFY(QFileInfo(link).isSymbolicLink());
        QCOMPARE(readAll(real), QByteArray("new"));

        // A loop is refused.
        const QString a = platform::joinPath(env.root(), "loop-a");
        const QString b = platform::joinPath(env.root(), "loop-b");
        QVERIFY(QFile::link(b, a));
        QVERIFY(QFile::link(a, b));
        const auto looped = platform::writeFileAtomically(a, "x");
        QVERIFY(!looped);
        QVERIFY(!looped.error.isEmpty());
        QVERIFY(QFileInfo(a).isSymbolicLink() && QFileInfo(b).isSymbolicLink());
        QCOMPARE(platform::readFileForRewrite(a).status, FileContent::Status::unreadable);
    }

    void keepsPermissions()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX permissions");
#else
        TestEnvironment env;
        const QString path = env.writeFile("git-credentials", "https://u:secret@host\n");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QVERIFY(platform::writeFileAtomically(path, "https://u:other@host\n"));
        struct stat info
        { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
#endif
    }

    // Neither reading nor writing waits on a FIFO or touches a folder.
    void refusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("basedOnRead");
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("FIFO, based on a read") << "fifo" << true;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("folder, based on a read") << "folder" << true;
    }
    void refusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, basedOnRead);
        TestEnvironment env;
        const QString path = platform::joinPath(env.root(), "target");
        if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_WIN
            QSKIP("no FIFOs in the Windows file system");
#else
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
        } else {
            QVERIFY(QDir().mkpath(path));
        }

        const FileContent read = platform::readFileForRewrite(path);
        QCOMPARE(read.status, FileContent::Status::unreadable);
        QCOMPARE(read.state.kind, FileState::Kind::other);
        QCOMPARE(platform::fileState(path).kind, FileState::Kind::other);
        AtomicWriteOptions options;
        if (basedOnRead)
            options.basedOn = read.state;
        const auto written = platform::writeFileAtomically(path, "content", options);
        QVERIFY(!written);
        QVERIFY2(written.error.contains(QStringLiteral("not a regular file")), qPrintable(written.error));
        QCOMPARE(platform::fileState(path).kind, FileState::Kind::other);
    }

    // A write built on an earlier read does not replace what another writer put there since.
    void refusesAFileChangedSinceItWasRead()
    {
        TestEnvironment env;
        const QString path = env.writeFile("settings.json", "{\"mine\":1}");
        const FileContent read = platform::readFileForRewrite(path);
        QVERIFY(platform::writeFileAtomically(path, "{\"theirs\":2}")); // same size
        AtomicWriteOptions options;
        options.basedOn = read.state;
        const auto written = platform::writeFileAtomically(path, "{\"mine\":3}", options);
        QVERIFY(!written);
        QVERIFY2(written.error.contains(QStringLiteral("changed since")), qPrintable(written.error));
        QCOMPARE(readAll(path), QByteArray("{\"theirs\":2}"));

        // A file that appeared where none was read counts as changed too.
        const QString fresh = platform::joinPath(env.root(), "fresh.json");
        const FileContent none = platform::readFileForRewrite(fresh);
        QCOMPARE(none.status, FileContent::Status::missing);
        env.writeFile("fresh.json", "theirs");
        options.basedOn = none.state;
        QVERIFY(!platform::writeFileAtomically(fresh, "mine", options));
        QCOMPARE(readAll(fresh), QByteArray("theirs"));
    }

    // A full disk: the old file stays whole, no temporary is left, and the caller learns the
    // system's own reason, whether the disk ran out while writing or at the last flush.
    void fullDiskKeepsTheOldFileAndSaysWhy_data()
    {
        QTest::addColumn<bool>("fillFirst");
        QTest::addColumn<int>("size");
        QTest::newRow("flushed before the commit") << true << 4000;
        QTest::newRow("cut short while writing") << false << 256 * 1024;
    }
    void fullDiskKeepsTheOldFileAndSaysWhy()
    {
        QFETCH(bool, fillFirst);
        QFETCH(int, size);
        SmallDisk disk(64 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        const QString path = QDir(disk.path()).filePath(QStringLiteral("preferences.json"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("{\"keep\": \"old\"}");
        }
        QStringList before = QStringList{QStringLiteral("preferences.json")};
        if (fillFirst)
            before << QFileInfo(disk.fill()).fileName();
        before.sort();

        const auto result = platform::writeFileAtomically(path, QByteArray(size, 'n'));
        QVERIFY(!result);
        QVERIFY2(result.error.contains(path), qPrintable(result.error));
        QVERIFY2(result.error.contains(qt_error_string(ENOSPC)), qPrintable(result.error));
        QCOMPARE(readAll(path), QByteArray("{\"keep\": \"old\"}"));
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), before);
    }

    // Needs permissions that bind this user; the suite also runs this as an unprivileged user.
    void unreadableFileIsNeverReplaced()
    {
        if (!permissionsBindThisUser())
            QSKIP("file permissions do not stop this user from reading");
        TestEnvironment env;
        const QString path = env.writeFile("settings.json", "{\"user\": \"content\"}");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const auto restore =
            qScopeGuard([&] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });

        // The helper checks by itself ...
        const auto unchecked = platform::writeFileAtomically(path, "{}");
        QVERIFY(!unchecked);
        QVERIFY2(unchecked.error.contains(path), qPrintable(unchecked.error));
        // ... and a caller's failed read is no basis for a write either.
        const FileContent read = platform::readFileForRewrite(path);
        QCOMPARE(read.status, FileContent::Status::unreadable);
        AtomicWriteOptions options;
        options.basedOn = read.state;
        QVERIFY(!platform::writeFileAtomically(path, "{}", options));

        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readAll(path), QByteArray("{\"user\": \"content\"}"));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomic_file.moc"
