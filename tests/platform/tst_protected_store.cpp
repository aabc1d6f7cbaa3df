#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "platform/protected_store.h"
#include "support/test_environment.h"
#include "support/await_task.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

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

PeerResult runPeer(const QStringList &args, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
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
// attributes "server" = service and "user" = name); none when it holds nothing.
std::optional<QString> secretServiceLookup(const QString &service, const QString &name)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", name});
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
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
        return qEnvironmentVariable("CORVANE_SECRET_SERVICE_AVAILABLE") == QLatin1String("1");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Entries of this run stay apart from the app's own and from parallel test runs.
        m_service = QStringLiteral("application-corvane-test-") + uniqueSuffix();
    }
    void cleanup() { ProtectedStore::setShared(nullptr); }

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

    void sharedStoreCanBeReplaced()
    {
        auto *defaultStore = dynamic_cast<KeychainProtectedStore *>(&ProtectedStore::shared());
        QVERIFY(defaultStore);
        QCOMPARE(defaultStore->service(), QStringLiteral("application-corvane"));

        InMemoryProtectedStore replacement;
        ProtectedStore::setShared(&replacement);
        QCOMPARE(&ProtectedStore::shared(), &replacement);
        ProtectedStore::setShared(nullptr);
        QCOMPARE(&ProtectedStore::shared(), defaultStore);
    }

    // Without a reachable keyring every operation fails and nothing lands in a file. Run in a
    // peer: the keyring library keeps its bus connection per process.
    void unreachableKeyringFailsWithoutClearText()
    {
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

    void keychainKeepsSecretsOutOfFiles()
    {
        if (!secretServiceAvailable())
            QSKIP("needs a running Secret Service (see keychainAcrossProcesses)");
        TestEnvironment env;
        const QString secret = QStringLiteral("canary-") + uniqueSuffix();
        KeychainProtectedStore store(m_service);
        awaitTask(store.write("corvane_access_token", secret));
        QCOMPARE(secretServiceLookup(m_service, "corvane_access_token"), secret);

        QVERIFY(!QFile::exists(platform::KeyValueStore::shared().filePath()));
        QStringList folders{env.root()};
        // The keyring's own files (kept encrypted) live below XDG_DATA_HOME in the test session.
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (!dataHome.isEmpty())
            folders << dataHome;
        for (const QString &folder : folders)
            QCOMPARE(filesContaining(folder, secret.toUtf8()), QStringList());
        awaitTask(store.remove("corvane_access_token"));
        platform::KeyValueStore::resetShared();
    }
};

QTEST_GUILESS_MAIN(TestProtectedStore)
#include "tst_protected_store.moc"
