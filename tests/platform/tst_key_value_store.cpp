/*
 * Drives a file-backed string store through reads, writes, outside changes and failures, and
 * checks both what it returns and what lies on disk. A test sets up its own environment, opens one
 * or more stores on a path in it, and often calls runPeer so that a second process reads or
 * changes the same file. Messages from the store pass through one reporter, installed by init and
 * taken away by cleanup, and land in m_problems, where tests count them and look at their text.
 * Failures come from real conditions such as folder permissions, used-up descriptors, a tiny disk
 * or a FIFO.
 */
#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "support/small_disk.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using platform::KeyValueStore;

namespace {

// The defaults are what a timed-out peer yields. The -1 differs from the codes 0 and 1 that the
// tests expect, so a hang fails an exit code check although crashed stays false.
struct PeerResult
{
    int exitCode = -1;
    bool crashed = false;
    QString output;
};

// Blocks until the peer has ended, for at most 30 seconds. Standard output comes back undivided
// and untrimmed, so a test can compare it directly with a stored value.
PeerResult runPeer(const QStringList &args)
{
    QProcess peer;
    peer.start(QStringLiteral(CORVANE_STORE_PEER), args);
    if (!peer.waitForFinished(30000)) {
        peer.kill();
        // Waits for the kill to take effect, so that the QProcess is not destroyed while its
        // process still runs.
        peer.waitForFinished();
        return {};
    }
    return {peer.exitCode(), peer.exitStatus() == QProcess::CrashExit, QString::fromUtf8(peer.readAllStandardOutput())};
}

// A file that cannot be opened gives the same empty array as a file without bytes. Where that
// difference matters, the caller has to check that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parses with QJsonDocument and not through a store, so the result does not depend on what a store
// holds in memory. Text that is no JSON object gives an empty object, which then fails the check
// of a size or value.
QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// Root may write to folders and read files whatever their permission bits say, so tests that lock
// something with those bits must skip for it.
bool permissionsBindThisUser()
{
#ifdef Q_OS_WIN
    return false; // read-only folders do not stop file creation there in the same way
#else
    return geteuid() != 0;
#endif
}

#ifndef Q_OS_WIN
// Uses up every file descriptor of this process for as long as it lives, as a process that
// has too many files open would.
class DescriptorExhaustion
{
public:
    // Lowers only the soft limit, so the destructor may raise it again without extra rights. The
    // cap of 512 keeps the loop short: with a soft limit of 100000 it would otherwise have to open
    // almost that many descriptors.
    DescriptorExhaustion()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        low.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 512);
        setrlimit(RLIMIT_NOFILE, &low);
        // Copying standard input needs no file of its own. The loop ends at the first failed dup,
        // which is when the limit is reached.
        for (int fd; (fd = ::dup(0)) >= 0;)
            m_held.push_back(fd);
    }
    // Also runs when a failed check returns early from the test, so later tests get their
    // descriptors and the old limit back.
    ~DescriptorExhaustion()
    {
        for (int fd : m_held)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // Both halves are needed: dup also fails when standard input is closed, and then m_held is
    // empty and nothing has been used up.
    bool exhausted() const { return !m_held.empty() && ::dup(0) < 0; }

private:
    rlimit m_saved{};
    std::vector<int> m_held;
};
#endif

// Finds siblings of the file by name, for example "preferences.json.corrupt-" followed by
// anything. The result holds bare file names, so a caller has to join them with the folder before
// it opens one.
QStringList corruptCopies(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
}

} // namespace

class TestKeyValueStore : public QObject
{
    Q_OBJECT
private:
    QStringList m_problems;

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so a message count
    // starts at zero there. A loop inside a test gets no such reset.
    void init()
    {
        m_problems.clear();
        KeyValueStore::setProblemReporter([this](const QString &message) { m_problems << message; });
    }
    // The reporter captures this object, so it must not outlive the test object. Qt Test calls
    // cleanup after a failed test too.
    void cleanup()
    {
        KeyValueStore::setProblemReporter({});
        KeyValueStore::setBeforeCommitHookForTests({});
    }

    void storesAndRemovesValues()
    {
        TestEnvironment env;
        // The app folder does not exist yet; the first write creates it.
        const QString path = platform::joinPath(env.appData(), "application-corvane", "preferences.json");
        KeyValueStore store(path);
        // Reading a file that is not there is no problem to report: it gives no value or the
        // fallback, and the check below shows that it creates no file.
        QCOMPARE(store.value("corvane_session_type"), std::nullopt);
        QCOMPARE(store.valueOr("corvane_session_type", "fallback"), QStringLiteral("fallback"));
        QVERIFY(!QFileInfo::exists(path));

        QVERIFY(store.setValue("corvane_session_type", "oidc"));
        // The backslashes, quotes, newline and non-ASCII letter need escaping or encoding on their
        // way to disk, so a mistake in either direction changes the value.
        QVERIFY(store.setValue("corvane_workspace_root", QStringLiteral("C:\\Users\\Jörg \"q\"\n")));
        // An empty string is a stored value and not a removal: contains is true for it, and value
        // gives "" where a missing key gives nullopt.
        QVERIFY(store.setValue("empty", ""));
        QCOMPARE(store.value("corvane_session_type"), QStringLiteral("oidc"));
        QVERIFY(store.contains("empty"));
        QCOMPARE(store.value("empty"), QString(""));
        QCOMPARE(store.keys(), QStringList({"corvane_session_type", "corvane_workspace_root", "empty"}));

        const QJsonObject onDisk = readObject(path);
        QCOMPARE(onDisk.value("corvane_workspace_root").toString(), QStringLiteral("C:\\Users\\Jörg \"q\"\n"));
        QCOMPARE(onDisk.size(), 3);

        // A fresh instance (the next start) reads what was written.
        KeyValueStore again(path);
        QCOMPARE(again.value("corvane_workspace_root"), QStringLiteral("C:\\Users\\Jörg \"q\"\n"));
        QVERIFY(again.setValue("corvane_session_type", "corvane"));
        QVERIFY(again.remove("empty"));
        // Removing a key that is not there counts as success, since the wanted state already
        // holds.
        QVERIFY(again.remove("never-set"));
        QCOMPARE(again.keys(), QStringList({"corvane_session_type", "corvane_workspace_root"}));
        // The first instance has read this key as "oidc" before. It must notice the change and the
        // removal made through the other instance without being opened again.
        QCOMPARE(store.value("corvane_session_type"), QStringLiteral("corvane"));
        QVERIFY(!store.contains("empty"));
        QVERIFY(m_problems.isEmpty());
    }

    // The default path has to be worked out from the current environment on each call. A path kept
    // from the first call would still name the first environment's folder and fail the later
    // checks.
    void defaultFileFollowsTheEnvironment()
    {
        QString firstPath;
        {
            TestEnvironment env;
            firstPath = platform::joinPath(env.appData(), "application-corvane", "preferences.json");
            QCOMPARE(KeyValueStore::defaultFilePath(), firstPath);
        }
        TestEnvironment other;
        QCOMPARE(KeyValueStore::defaultFilePath(),
                 platform::joinPath(other.appData(), "application-corvane", "preferences.json"));
        QVERIFY(KeyValueStore::defaultFilePath() != firstPath);
    }

    void otherProcessesSeeEachOthersWrites()
    {
        TestEnvironment env;
        const QString path = platform::joinPath(platform::appDataFolder(), "preferences.json");
        KeyValueStore store(path);
        QVERIFY(store.setValue("mine", "one"));
        // This read makes the store look at the file before the peer adds the key. The later read
        // then has to notice a change and cannot pass just because it is the first one.
        QCOMPARE(store.value("theirs"), std::nullopt);

        QCOMPARE(runPeer({"kv-get", path, "mine"}).output, QStringLiteral("one"));
        QCOMPARE(runPeer({"kv-set", path, "theirs", "two"}).exitCode, 0);
        QCOMPARE(store.value("theirs"), QStringLiteral("two"));

        // Same length as before: only the file's time tells that it changed.
        QCOMPARE(runPeer({"kv-set", path, "mine", "uno"}).exitCode, 0);
        QCOMPARE(store.value("mine"), QStringLiteral("uno"));

        // A write is made against the file as it is now, so the peer's key survives it.
        QCOMPARE(runPeer({"kv-set", path, "late", "three"}).exitCode, 0);
        // No read comes between the peer's write and this one, so the store gets no earlier chance
        // to learn of "late". Writing out what it remembers would drop that key.
        QVERIFY(store.setValue("mine", "four"));
        const QJsonObject onDisk = readObject(path);
        QCOMPARE(onDisk.value("late").toString(), QStringLiteral("three"));
        QCOMPARE(onDisk.value("theirs").toString(), QStringLiteral("two"));
        QCOMPARE(onDisk.value("mine").toString(), QStringLiteral("four"));

        QCOMPARE(runPeer({"kv-remove", path, "theirs"}).exitCode, 0);
        QVERIFY(!store.contains("theirs"));
        // The peer answers a missing key with exit code 1, which also differs from the -1 of a
        // peer that timed out.
        QCOMPARE(runPeer({"kv-get", path, "theirs"}).exitCode, 1);
    }

    void aWriterThatDiesLeavesTheOldFile()
    {
        TestEnvironment env;
        const QString path = platform::joinPath(env.appData(), "preferences.json");
        KeyValueStore store(path);
        QVERIFY(store.setValue("keep", "old"));
        const QByteArray before = readAll(path);

        // The new value is 100000 letters long where the old one has three, so even a part of it
        // written over the old file would show in the byte comparison.
        const PeerResult peer = runPeer({"kv-crash-set", path, "keep", QString(100000, QLatin1Char('x'))});
        QVERIFY(peer.crashed);
        QCOMPARE(readAll(path), before);
        QCOMPARE(store.value("keep"), QStringLiteral("old"));
        // The dead writer's lock does not block the next write.
        QVERIFY(store.setValue("keep", "new"));
        // A new instance has nothing in memory, so this value must come from the file.
        QCOMPARE(KeyValueStore(path).value("keep"), QStringLiteral("new"));
        QVERIFY(m_problems.isEmpty());
    }

    void corruptFileIsKeptAsideAndReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("corvane_session_type=oidc");
        QTest::newRow("truncated") << QByteArray("{\"a\": \"b\", \"c\": ");
        QTest::newRow("array") << QByteArray("[\"a\"]");
        // Valid JSON, but still treated as corrupt: the store holds only strings, so one number
        // makes the whole file unacceptable, including the good member "a".
        QTest::newRow("non-string value") << QByteArray("{\"a\": \"b\", \"n\": 1}");
        QTest::newRow("nested object") << QByteArray("{\"a\": {\"b\": \"c\"}}");
        QTest::newRow("trailing garbage") << QByteArray("{\"a\": \"b\"} junk");
        // A file with zero bytes is corrupt and gets reported, unlike a file that does not exist,
        // which simply holds no keys.
        QTest::newRow("empty file") << QByteArray();
    }
    void corruptFileIsKeptAsideAndReported()
    {
        QFETCH(QByteArray, content);
        // Each row runs twice because the first access may be a read or a write, and either one
        // must set the bad file aside by itself.
        for (const bool writeFirst : {false, true}) {
            TestEnvironment env;
            // init does not run between the two passes, so the message of the first pass has to be
            // cleared here for the count of one to hold.
            m_problems.clear();
            const QString path = env.writeFile("AppData/Roaming/application-corvane/preferences.json", content);
            KeyValueStore store(path);
            if (writeFirst) {
                QVERIFY(store.setValue("fresh", "value"));
            } else {
                QCOMPARE(store.value("a"), std::nullopt);
                QVERIFY(store.keys().isEmpty());
                QCOMPARE(store.value("a"), std::nullopt); // reported once, not on every read
                QVERIFY(store.setValue("fresh", "value"));
            }
            const QStringList aside = corruptCopies(path);
            QCOMPARE(aside.size(), 1);
            // The copy must have exactly the bytes of the bad file, so that a user can still
            // rescue something from it by hand.
            QCOMPARE(readAll(platform::joinPath(QFileInfo(path).absolutePath(), aside.first())), content);
            QCOMPARE(m_problems.size(), 1);
            QVERIFY2(m_problems.first().contains(path), qPrintable(m_problems.first()));
            QVERIFY(m_problems.first().contains(aside.first()));
            // Nothing is salvaged from the bad content. In the row with the number, "a" could have
            // been read, yet the new file holds only "fresh".
            QCOMPARE(readObject(path), QJsonObject({{"fresh", "value"}}));
        }
    }

    // Needs a folder the test cannot write to, which file permissions give only to non-root users.
    void readOnlyFolderKeepsOldContent()
    {
        if (!permissionsBindThisUser())
            QSKIP("folder permissions do not stop this user from writing");
        TestEnvironment env;
        const QString good = env.writeFile("locked/good/preferences.json", "{\"keep\": \"old\"}");
        const QString bad = env.writeFile("locked/bad/preferences.json", "{broken");
        // Declared after env and therefore run before env is destroyed, also when a check fails.
        // By then both folders can be written to again, so their contents can be deleted.
        const auto unlock = qScopeGuard([&] {
            for (const QString &path : {good, bad})
                QFile::setPermissions(QFileInfo(path).absolutePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        // Read and execute rights still allow listing the folder and opening files in it. Without
        // the write right nothing in it can be created, renamed or deleted, which rules out a new
        // file as well as moving the old one.
        for (const QString &path : {good, bad})
            QVERIFY(
                QFile::setPermissions(QFileInfo(path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray goodBefore = readAll(good);

        KeyValueStore store(good);
        QVERIFY(!store.setValue("keep", "new"));
        QCOMPARE(store.value("keep"), QStringLiteral("old"));
        QCOMPARE(readAll(good), goodBefore);
        QCOMPARE(m_problems.size(), 1);

        // A corrupt file that cannot be moved aside is left alone, never overwritten.
        m_problems.clear();
        KeyValueStore broken(bad);
        QCOMPARE(broken.value("k"), std::nullopt);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().contains(QStringLiteral("left in place")), qPrintable(m_problems.first()));
        // Writing would destroy the bad content that could not be saved first, so the store
        // refuses for as long as the file stays in the way.
        QVERIFY(!broken.setValue("k", "v"));
        QCOMPARE(readAll(bad), QByteArray("{broken"));
    }

    void failedWriteIsReportedAndChangesNothing()
    {
        TestEnvironment env;
        // The store's folder cannot be created: a file is in its way.
        const QString blocker = env.writeFile("AppData/Roaming/application-corvane", "not a folder");
        const QString path = platform::joinPath(blocker, "preferences.json");
        KeyValueStore store(path);
        QVERIFY(!store.setValue("k", "v"));
        // remove fails although the key does not exist. An absent key counts as success only when
        // the store can get at its place on disk, as it can in storesAndRemovesValues.
        QVERIFY(!store.remove("k"));
        QCOMPARE(store.value("k"), std::nullopt);
        QCOMPARE(m_problems.size(), 2);
        QCOMPARE(readAll(blocker), QByteArray("not a folder"));
    }

    // The disk fills up under the store: the last room goes to the write lock, the new content
    // does not fit. The old file stays, and the log says that the disk is full.
    void fullDiskIsReportedWithItsReason()
    {
        SmallDisk disk(64 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        const QString path = QDir(disk.path()).filePath(QStringLiteral("preferences.json"));
        KeyValueStore store(path);
        QVERIFY(store.setValue("keep", "old"));
        const QByteArray before = readAll(path);
        QFile filler(disk.fill());
        // Cutting 4096 bytes off the filler gives back just that much room. The 8000 letters
        // written next take one byte each and cannot fit.
        QVERIFY(filler.resize(filler.size() - 4096));

        QVERIFY(!store.setValue("keep", QString(8000, QLatin1Char('n'))));
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().startsWith(QStringLiteral("[KeyValueStore] cannot write ") + path),
                 qPrintable(m_problems.first()));
        // The message has to hold the system's own text for ENOSPC. Building the expected text
        // with qt_error_string keeps the check independent of the language the system uses.
        QVERIFY2(m_problems.first().contains(qt_error_string(ENOSPC)), qPrintable(m_problems.first()));
        QCOMPARE(readAll(path), before);
        QCOMPARE(KeyValueStore(path).value("keep"), QStringLiteral("old"));
        // No lock or half-written file may stay behind on the full disk. Hidden and System are in
        // the filter so that a leftover whose name begins with a dot is listed too.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("preferences.json")}));
    }

    void writesThroughSymlink()
    {
        if (platform::isWindows())
            QSKIP("creating symbolic links needs extra rights on Windows");
        TestEnvironment env;
        const QString realFolder = platform::joinPath(env.root(), "dotfiles");
        QVERIFY(QDir().mkpath(realFolder));
        const QString real = env.writeFile("dotfiles/prefs.json", "{\"a\": \"1\"}");
        // A relative target is resolved from the folder of the link and not from the working
        // directory, so the two steps up below must lead from this folder to env.root().
        const QString link = platform::joinPath(env.appData(), "preferences.json");
        // A relative link, as users create them.
        QVERIFY(QFile::link(QStringLiteral("../../dotfiles/prefs.json"), link));

        KeyValueStore store(link);
        QCOMPARE(store.value("a"), QStringLiteral("1"));
        QVERIFY(store.setValue("b", "2"));
        // Renaming a new file onto the link's own path would replace the link with a regular file
        // and leave the real file with its old content.
        QVERIFY(QFileInfo(link).isSymbolicLink());
        QCOMPARE(readObject(real), QJsonObject({{"a", "1"}, {"b", "2"}}));

        // A dangling link gets its target created.
        QVERIFY(QFile::remove(real));
        QVERIFY(store.setValue("c", "3"));
        QVERIFY(QFileInfo(link).isSymbolicLink());
        // Only "c" is there: "a" and "b" went with the deleted file, and the store must not bring
        // them back from memory.
        QCOMPARE(readObject(real), QJsonObject({{"c", "3"}}));
    }

    // A file that cannot be opened for a moment is no corrupt file: it stays where it is, the
    // content last read is served, and the next access reads it again.
    void fileThatCannotBeOpenedIsKept()
    {
#ifdef Q_OS_WIN
        QSKIP("descriptor limits are POSIX");
#else
        TestEnvironment env;
        const QString path = env.writeFile("prefs/preferences.json", "{\"keep\": \"old\"}");
        KeyValueStore store(path);
        // The two stores differ in what they have read: store has seen "old" before the
        // descriptors run out, while fresh has seen nothing.
        KeyValueStore fresh(path);
        QCOMPARE(store.value("keep"), QStringLiteral("old"));
        // The peer and the read below come before the shortage, because starting a process and
        // opening a file both need descriptors.
        QCOMPARE(runPeer({"kv-set", path, "keep", "newer"}).exitCode, 0);
        const QByteArray onDisk = readAll(path);
        {
            DescriptorExhaustion exhaustion;
            QVERIFY(exhaustion.exhausted());
            QCOMPARE(store.value("keep"), QStringLiteral("old"));
            QCOMPARE(store.value("keep"), QStringLiteral("old"));
            // With no earlier content to fall back on, the answer is no value, although the file
            // holds "newer".
            QCOMPARE(fresh.value("keep"), std::nullopt);
            // A write built on the remembered "old" would silently undo the peer's change, so it
            // has to fail.
            QVERIFY(!store.setValue("keep", "mine"));
        }
        QCOMPARE(corruptCopies(path), QStringList());
        QCOMPARE(readAll(path), onDisk);
        QVERIFY(!m_problems.isEmpty());
        for (const QString &problem : std::as_const(m_problems))
            QVERIFY2(!problem.contains(QStringLiteral("moved aside")), qPrintable(problem));
        // Tried again once the descriptors are back.
        QCOMPARE(store.value("keep"), QStringLiteral("newer"));
        QCOMPARE(fresh.value("keep"), QStringLiteral("newer"));
        QVERIFY(store.setValue("keep", "mine"));
        QCOMPARE(KeyValueStore(path).value("keep"), QStringLiteral("mine"));
#endif
    }

    // Needs file permissions that bind this user; the suite also runs this as an unprivileged user.
    void unreadableFileIsKeptAndNotWritten()
    {
        if (!permissionsBindThisUser())
            QSKIP("file permissions do not stop this user from reading");
        TestEnvironment env;
        const QString path = env.writeFile("prefs/preferences.json", "{\"keep\": \"old\"}");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const auto restore =
            qScopeGuard([&] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        KeyValueStore store(path);
        QCOMPARE(store.value("keep"), std::nullopt);
        // The folder itself can still be written to, so replacing the file would be possible. The
        // store must refuse, because it cannot know which keys it would lose.
        QVERIFY(!store.setValue("keep", "new"));
        QVERIFY(!store.remove("keep"));
        QCOMPARE(corruptCopies(path), QStringList());
        // The test needs the read right back as well, or its own readAll would give an empty
        // array.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readAll(path), QByteArray("{\"keep\": \"old\"}"));
        QCOMPARE(store.value("keep"), QStringLiteral("old"));
    }

    // A FIFO in the file's place used to block the app on its first read.
    void pathThatIsNoRegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
    }
    void pathThatIsNoRegularFileIsRefused()
    {
        QFETCH(QString, kind);
        TestEnvironment env;
        const QString path = platform::joinPath(env.root(), "preferences.json");
        if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_WIN
            QSKIP("no FIFOs in the Windows file system");
#else
            // Opening a FIFO for reading normally blocks until some process opens it for writing,
            // and here none does.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        // In a peer first, so that a store that blocks fails the test instead of hanging it.
        const PeerResult read = runPeer({"kv-get", path, "k"});
        QVERIFY2(!read.crashed && read.exitCode == 1, "the peer hung or crashed reading");
        QCOMPARE(runPeer({"kv-set", path, "k", "v"}).exitCode, 1);

        KeyValueStore store(path);
        QCOMPARE(store.value("k"), std::nullopt);
        QCOMPARE(store.value("k"), std::nullopt);
        QCOMPARE(m_problems.size(), 1); // once, not on every read
        QVERIFY2(m_problems.first().contains(QStringLiteral("not a regular file")), qPrintable(m_problems.first()));
        QVERIFY(!store.setValue("k", "v"));
        // The read was reported once, but a refused write gets its own message, since here a value
        // is lost.
        QCOMPARE(m_problems.size(), 2);
        QCOMPARE(corruptCopies(path), QStringList());
        if (kind == QLatin1String("folder")) {
            QVERIFY(QFileInfo(path).isDir());
        } else {
#ifndef Q_OS_WIN
            struct stat info
            { };
            // stat looks at the path without opening it, so it cannot block on the FIFO.
            QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
            QVERIFY(S_ISFIFO(info.st_mode));
#endif
        }
    }

    // Another process's rewrite of the same size, with the file's time set back to what it
    // was, is still seen: the file was replaced.
    void replacementWithSameSizeAndTimeIsSeen()
    {
#ifdef Q_OS_WIN
        QSKIP("sets file times with utimensat");
#else
        TestEnvironment env;
        const QString path = platform::joinPath(env.appData(), "preferences.json");
        KeyValueStore store(path);
        QVERIFY(store.setValue("k", "one"));
        QCOMPARE(store.value("k"), QStringLiteral("one"));
        // The word struct is required here, because stat is also the name of a function.
        struct stat before
        { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);

        // "one" and "two" have the same length, so the rewritten file has the same size as before.
        QCOMPARE(runPeer({"kv-set", path, "k", "two"}).exitCode, 0);
        // utimensat takes the access time first and the modification time second. Both are copied
        // with their nanoseconds.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
        struct stat after
        { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
        // These checks prove that size and modification time no longer tell the files apart.
        // Without them the last check could pass for the wrong reason.
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        QCOMPARE(store.value("k"), QStringLiteral("two"));
#endif
    }

    // Several processes writing at once lose no key: each read-modify-write holds the lock.
    void concurrentWritersLoseNoKey()
    {
        TestEnvironment env;
        const QString path = platform::joinPath(env.appData(), "preferences.json");
        constexpr int writers = 4;
        constexpr int keysEach = 50;
        // A QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> peers;
        // All peers are started before the first wait. Waiting inside this loop would run them one
        // after another and test no overlap.
        for (int w = 0; w < writers; ++w) {
            auto peer = std::make_unique<QProcess>();
            peer->start(QStringLiteral(CORVANE_STORE_PEER),
                        {"kv-set-many", path, QStringLiteral("w%1-").arg(w), QString::number(keysEach)});
            peers.push_back(std::move(peer));
        }
        for (auto &peer : peers) {
            QVERIFY(peer->waitForFinished(120000));
            QCOMPARE(peer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(peer->exitCode(), 0);
        }
        const QJsonObject onDisk = readObject(path);
        // The prefixes keep the keys of the peers apart, so 4 writers with 50 keys each must leave
        // 200 members. A smaller number means that one writer overwrote another's work.
        QCOMPARE(onDisk.size(), writers * keysEach);
        for (int w = 0; w < writers; ++w)
            for (int i = 0; i < keysEach; ++i)
                QCOMPARE(onDisk.value(QStringLiteral("w%1-%2").arg(w).arg(i)).toString(), QStringLiteral("v%1").arg(i));
    }

    void keepsTheFileOrderOfKeys()
    {
        TestEnvironment env;
        const QString path = env.writeFile("prefs.json", "{\"z\": \"1\", \"a\": \"2\"}");
        KeyValueStore store(path);
        QVERIFY(store.setValue("m", "3"));
        // A new key goes to the end, while a changed one keeps its place: "z" stays first with its
        // new value. The bytes are compared because QJsonObject sorts its keys and would hide the
        // order.
        QVERIFY(store.setValue("z", "4"));
        QCOMPARE(readAll(path), QByteArray("{\n  \"z\": \"4\",\n  \"a\": \"2\",\n  \"m\": \"3\"\n}\n"));
    }
};

// The tests need an application object for QProcess but no display. The include below brings in
// the moc output, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
