#include "platform/app_error.h"
#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "platform/process_defaults.h"
#include "platform/protected_store.h"
#include "support/await_task.h"
#include "support/in_memory_protected_store.h"
#include "support/test_environment.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
// Needs windows.h first.
#include <wincred.h>
#endif

using platform::InMemoryProtectedStore;
using platform::KeychainProtectedStore;
using platform::ProtectedStore;
using platform::ProtectedStoreError;

namespace {

struct PeerResult
{
    int exitCode = -1;
    QString output;
    QString errors;
};

PeerResult runPeer(const QStringList &args,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess peer;
    peer.setProcessEnvironment(environment);
    peer.start(QStringLiteral(CORVANE_STORE_PEER), args);
    if (!peer.waitForFinished(60000)) {
        peer.kill();
        peer.waitForFinished();
        return {};
    }
    return {peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1,
            QString::fromUtf8(peer.readAllStandardOutput()), QString::fromUtf8(peer.readAllStandardError())};
}

// What the Secret Service itself holds for the entry (qtkeychain files entries under the
// attributes "server" = service and "user" = name); none when it holds nothing. On Windows,
// what the credential store holds: qtkeychain names a generic credential after the entry alone.
std::optional<QString> secretServiceLookup(const QString &service, const QString &name)
{
#ifdef Q_OS_WIN
    Q_UNUSED(service);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(reinterpret_cast<LPCWSTR>(name.utf16()), CRED_TYPE_GENERIC, 0, &credential))
        return std::nullopt;
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(credential->CredentialBlob),
                                            qsizetype(credential->CredentialBlobSize));
    CredFree(credential);
    return value;
#else
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", name});
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
#endif
}

// Files below `folder` whose bytes contain `needle`.
QStringList filesContaining(const QString &folder, const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

QString uniqueSuffix()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

} // namespace

class TestProtectedStore : public QObject
{
    Q_OBJECT
private:
    QString m_service;

    bool secretServiceAvailable() const
    {
#ifdef Q_OS_WIN
        return true; // the credential store is always there
#else
        return qEnvironmentVariable("CORVANE_SECRET_SERVICE_AVAILABLE") == QLatin1String("1");
#endif
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Entries of this run stay apart from the app's own and from parallel test runs.
        m_service = QStringLiteral("application-corvane-test-") + uniqueSuffix();
    }
    void cleanup()
    {
        platform::clearProcessDefaults();
    }

    void inMemoryStore()
    {
        InMemoryProtectedStore store;
        QCOMPARE(awaitTask(store.read("corvane_access_token")), std::nullopt);
        awaitTask(store.write("corvane_access_token", "first"));
        awaitTask(store.write("corvane_refresh_token", "r"));
        awaitTask(store.write("corvane_access_token", "second"));
        QCOMPARE(awaitTask(store.read("corvane_access_token")), QStringLiteral("second"));
        awaitTask(store.remove("corvane_access_token"));
        awaitTask(store.remove("never-written"));
        QCOMPARE(awaitTask(store.read("corvane_access_token")), std::nullopt);

        store.setFailing(true);
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, awaitTask(store.read("corvane_refresh_token")));
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, awaitTask(store.write("corvane_refresh_token", "x")));
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, awaitTask(store.remove("corvane_refresh_token")));
        store.setFailing(false);
        QCOMPARE(store.entries(), (QHash<QString, QString>{{"corvane_refresh_token", "r"}}));
    }

    void processDefaultIsOnlyWhatTheStartUpInstalled()
    {
        // Until the start-up sequence installs a store, asking for it fails instead of quietly
        // reaching the user's real keychain.
        QVERIFY_THROWS_EXCEPTION(platform::AppError, platform::defaultProtectedStore());

        KeychainProtectedStore keychain;
        QCOMPARE(keychain.service(), QStringLiteral("application-corvane"));
        InMemoryProtectedStore replacement;
        platform::installProcessDefaults({nullptr, &replacement, nullptr});
        QCOMPARE(&platform::defaultProtectedStore(), &replacement);
        QVERIFY_THROWS_EXCEPTION(platform::AppError, platform::defaultKeyValueStore());
        platform::clearProcessDefaults();
        QVERIFY_THROWS_EXCEPTION(platform::AppError, platform::defaultProtectedStore());
    }

    // Without a reachable keyring every operation fails and nothing lands in a file. Run in a
    // peer: the keyring library keeps its bus connection per process.
    void unreachableKeyringFailsWithoutClearText()
    {
#ifdef Q_OS_WIN
        QSKIP("the Windows credential store has no connection that could be cut");
#endif
        TestEnvironment env;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + platform::joinPath(env.root(), "no-bus"));
        for (const char *name : {"HOME", "USERPROFILE", "APPDATA", "XDG_CONFIG_HOME"})
            environment.insert(name, qEnvironmentVariable(name));
        environment.insert("STORE_PEER_TIMEOUT_MS", "5000");
        const QString secret = QStringLiteral("clear-text-canary-") + uniqueSuffix();

        const PeerResult written = runPeer({"secret-set", m_service, "corvane_access_token", secret}, environment);
        QCOMPARE(written.exitCode, 3);
        QVERIFY2(written.errors.contains(QStringLiteral("could not write")), qPrintable(written.errors));
        QVERIFY(!written.errors.contains(secret));
        QCOMPARE(filesContaining(env.root(), secret.toUtf8()), QStringList());
        // Reading and removing fail too, rather than reporting a missing entry.
        QCOMPARE(runPeer({"secret-get", m_service, "corvane_access_token"}, environment).exitCode, 3);
        QCOMPARE(runPeer({"secret-remove", m_service, "corvane_access_token"}, environment).exitCode, 3);
    }

    void keychainAcrossProcesses()
    {
        if (!secretServiceAvailable())
            QSKIP("needs a running Secret Service with an unlocked keyring (scripts/test.sh starts one; "
                  "it then sets CORVANE_SECRET_SERVICE_AVAILABLE=1)");
        TestEnvironment env;
        KeychainProtectedStore store(m_service);
        const QString name = QStringLiteral("corvane_access_token");

        QCOMPARE(awaitTask(store.read(name)), std::nullopt);
        QCOMPARE(runPeer({"secret-get", m_service, name}).exitCode, 1);

        // Another process writes; this one reads it.
        QCOMPARE(runPeer({"secret-set", m_service, name, "from-peer"}).exitCode, 0);
        QCOMPARE(awaitTask(store.read(name)), QStringLiteral("from-peer"));

        // Overwritten here, seen there and in the Secret Service itself.
        awaitTask(store.write(name, "from-test"));
        const PeerResult read = runPeer({"secret-get", m_service, name});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.output, QStringLiteral("from-test"));
        QCOMPARE(secretServiceLookup(m_service, name), QStringLiteral("from-test"));

        // Entries are kept per name.
        awaitTask(store.write("corvane_refresh_token", "refresh"));
        QCOMPARE(awaitTask(store.read(name)), QStringLiteral("from-test"));

        awaitTask(store.remove(name));
        QCOMPARE(awaitTask(store.read(name)), std::nullopt);
        QCOMPARE(runPeer({"secret-get", m_service, name}).exitCode, 1);
        QCOMPARE(secretServiceLookup(m_service, name), std::nullopt);
        awaitTask(store.remove(name));
        QCOMPARE(runPeer({"secret-remove", m_service, name}).exitCode, 0);

        QCOMPARE(awaitTask(store.read("corvane_refresh_token")), QStringLiteral("refresh"));
        awaitTask(store.remove("corvane_refresh_token"));
    }

    void keychainKeepsValuesExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("jwt") << QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl");
        QTest::newRow("non-ASCII and spaces") << QStringLiteral("  Grüße, 日本 😀 ");
        QTest::newRow("line breaks and quotes") << QStringLiteral("a\nb\r\n\"c\"\\");
        QTest::newRow("long") << QString(8192, QLatin1Char('t'));
    }
    void keychainKeepsValuesExactly()
    {
        if (!secretServiceAvailable())
            QSKIP("needs a running Secret Service (see keychainAcrossProcesses)");
        QFETCH(QString, value);
        KeychainProtectedStore store(m_service);
        const QString name = QStringLiteral("exact-") + QTest::currentDataTag();
        awaitTask(store.write(name, value));
        QCOMPARE(awaitTask(store.read(name)), value);
        QCOMPARE(runPeer({"secret-get", m_service, name}).output, value);
        awaitTask(store.remove(name));
    }

    // Long secrets in chunks, checked in the Secret Service itself: no entry there is longer
    // than the limit, and another process with the same limit reads the value back.
    void longSecretsAreChunked_data()
    {
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("chunks"); // 0: kept whole
        const qsizetype windows = KeychainProtectedStore::windowsEntryLimit;
        QTest::newRow("token past the Windows limit") << windows << QString(6000, QLatin1Char('t')) << 3;
        QTest::newRow("exactly the limit") << windows << QString(int(windows), QLatin1Char('e')) << 0;
        QTest::newRow("one byte past the limit") << windows << QString(int(windows) + 1, QLatin1Char('o')) << 2;
        // 2-, 3- and 4-byte sequences that a byte-wise cut would split.
        QTest::newRow("multi-byte characters") << qsizetype(256) << QString::fromUtf8("äö日本😀").repeated(60) << 4;
        QTest::newRow("looks like a header")
            << windows << QStringLiteral("\u0001corvane-chunks/1 count=1 bytes=1 sha256=x") << 1;
        QTest::newRow("looks like a header, no limit")
            << qsizetype(0) << QStringLiteral("\u0001corvane-chunks/1 count=1 bytes=1 sha256=x") << 1;
        // The credential store itself takes at most windowsEntryLimit bytes per entry.
        const int whole = QSysInfo::productType() == QLatin1String("windows") ? int(windows) : 6000;
        QTest::newRow("no limit keeps it whole") << qsizetype(0) << QString(whole, QLatin1Char('n')) << 0;
    }
    void longSecretsAreChunked()
    {
        if (!secretServiceAvailable())
            QSKIP("needs a running Secret Service (see keychainAcrossProcesses)");
        QFETCH(qsizetype, limit);
        QFETCH(QString, value);
        QFETCH(int, chunks);
        KeychainProtectedStore store(m_service, KeychainProtectedStore::defaultTimeout, limit);
        const QString name = QStringLiteral("chunked-") + uniqueSuffix();
        awaitTask(store.write(name, value));
        QCOMPARE(awaitTask(store.read(name)), value);

        const std::optional<QString> head = secretServiceLookup(m_service, name);
        QVERIFY(head);
        if (chunks == 0)
            QCOMPARE(*head, value);
        else
            QVERIFY(*head != value);
        for (int index = 1; index <= chunks; ++index) {
            const std::optional<QString> chunk =
                secretServiceLookup(m_service, KeychainProtectedStore::chunkName(name, index));
            QVERIFY2(chunk, qPrintable(QStringLiteral("chunk %1 missing").arg(index)));
            if (limit > 0)
                QVERIFY(chunk->toUtf8().size() <= limit);
        }
        QCOMPARE(secretServiceLookup(m_service, KeychainProtectedStore::chunkName(name, chunks + 1)), std::nullopt);
        if (limit > 0)
            QVERIFY(head->toUtf8().size() <= limit);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STORE_PEER_ENTRY_LIMIT", QString::number(limit));
        const PeerResult peer = runPeer({"secret-get", m_service, name}, environment);
        QCOMPARE(peer.exitCode, 0);
        QCOMPARE(peer.output, value);
        // A store without a limit reads chunks too.
        QCOMPARE(awaitTask(KeychainProtectedStore(m_service).read(name)), value);

        awaitTask(store.remove(name));
        QCOMPARE(awaitTask(store.read(name)), std::nullopt);
        QCOMPARE(secretServiceLookup(m_service, name), std::nullopt);
        for (int index = 1; index <= chunks; ++index)
            QCOMPARE(secretServiceLookup(m_service, KeychainProtectedStore::chunkName(name, index)), std::nullopt);
    }

    void shorterRewriteRemovesStaleChunks()
    {
        if (!secretServiceAvailable())
            QSKIP("needs a running Secret Service (see keychainAcrossProcesses)");
        KeychainProtectedStore store(m_service, KeychainProtectedStore::defaultTimeout,
                                     KeychainProtectedStore::windowsEntryLimit);
        const QString name = QStringLiteral("rewritten-") + uniqueSuffix();
        auto chunkThere = [&](int index) {
            return secretServiceLookup(m_service, KeychainProtectedStore::chunkName(name, index)).has_value();
        };
        awaitTask(store.write(name, QString(7000, QLatin1Char('a')))); // 3 chunks
        QVERIFY(chunkThere(3));
        awaitTask(store.write(name, QString(3000, QLatin1Char('b')))); // 2 chunks
        QCOMPARE(awaitTask(store.read(name)), QString(3000, QLatin1Char('b')));
        QVERIFY(chunkThere(2));
        QVERIFY(!chunkThere(3));
        awaitTask(store.write(name, QStringLiteral("short")));
        QCOMPARE(secretServiceLookup(m_service, name), QStringLiteral("short"));
        QVERIFY(!chunkThere(1));
        QVERIFY(!chunkThere(2));
        awaitTask(store.remove(name));
    }

    // A set with a chunk missing or changed is refused, never read as a shorter secret.
    void damagedChunksFailTheRead_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("chunk missing") << QStringLiteral("remove");
        QTest::newRow("chunk shortened") << QStringLiteral("shorten");
        QTest::newRow("chunk replaced, same length") << QStringLiteral("replace");
        QTest::newRow("last chunk missing") << QStringLiteral("remove-last");
    }
    void damagedChunksFailTheRead()
    {
        if (!secretServiceAvailable())
            QSKIP("needs a running Secret Service (see keychainAcrossProcesses)");
        QFETCH(QString, damage);
        KeychainProtectedStore store(m_service, KeychainProtectedStore::defaultTimeout,
                                     KeychainProtectedStore::windowsEntryLimit);
        KeychainProtectedStore raw(m_service, KeychainProtectedStore::defaultTimeout, 0);
        const QString name = QStringLiteral("damaged-") + uniqueSuffix();
        const QString value = QString(3000, QLatin1Char('x')) + QString(3000, QLatin1Char('y'));
        awaitTask(store.write(name, value)); // 3 chunks
        if (damage == QLatin1String("remove"))
            awaitTask(raw.remove(KeychainProtectedStore::chunkName(name, 2)));
        else if (damage == QLatin1String("remove-last"))
            awaitTask(raw.remove(KeychainProtectedStore::chunkName(name, 3)));
        else if (damage == QLatin1String("shorten"))
            awaitTask(raw.write(KeychainProtectedStore::chunkName(name, 2), QStringLiteral("xy")));
        else
            awaitTask(raw.write(KeychainProtectedStore::chunkName(name, 2), QString(2560, QLatin1Char('z'))));
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, awaitTask(store.read(name)));
        // Removal still clears the set, so that signing in again starts clean.
        awaitTask(store.remove(name));
        QCOMPARE(awaitTask(store.read(name)), std::nullopt);
        for (int index = 1; index <= 3; ++index)
            QCOMPARE(secretServiceLookup(m_service, KeychainProtectedStore::chunkName(name, index)), std::nullopt);
    }

    void entryLimitHasRoomForTheHeader()
    {
        QCOMPARE(KeychainProtectedStore(m_service, KeychainProtectedStore::defaultTimeout, 10).entryLimit(),
                 KeychainProtectedStore::minimumEntryLimit);
        QCOMPARE(KeychainProtectedStore(m_service, KeychainProtectedStore::defaultTimeout, 0).entryLimit(), 0);
        QCOMPARE(KeychainProtectedStore(m_service).entryLimit(),
                 platform::isWindows() ? KeychainProtectedStore::windowsEntryLimit : 0);
    }

    void keychainKeepsSecretsOutOfFiles()
    {
        if (!secretServiceAvailable())
            QSKIP("needs a running Secret Service (see keychainAcrossProcesses)");
        TestEnvironment env;
        const QString secret = QStringLiteral("canary-") + uniqueSuffix();
        KeychainProtectedStore store(m_service);
        awaitTask(store.write("corvane_access_token", secret));
        QCOMPARE(secretServiceLookup(m_service, "corvane_access_token"), secret);

        QVERIFY(!QFile::exists(platform::KeyValueStore::defaultFilePath()));
        QStringList folders{env.root()};
        // The keyring's own files (kept encrypted) live below XDG_DATA_HOME in the test session.
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (!dataHome.isEmpty())
            folders << dataHome;
        for (const QString &folder : folders)
            QCOMPARE(filesContaining(folder, secret.toUtf8()), QStringList());
        awaitTask(store.remove("corvane_access_token"));
    }
};

QTEST_GUILESS_MAIN(TestProtectedStore)
#include "tst_protected_store.moc"
