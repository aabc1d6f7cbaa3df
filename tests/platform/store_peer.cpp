// A second process for the store tests: it reads and writes the stores the way another app
// instance would, so that the tests see what really reaches the disk or the keyring.
//
//   store_peer kv-get <file> <key>            prints the value; exit 1 when missing
//   store_peer kv-set <file> <key> <value>    exit 1 when the write failed
//   store_peer kv-remove <file> <key>
//   store_peer kv-crash-set <file> <key> <value>   dies after writing, before the commit
//   store_peer kv-set-many <file> <prefix> <count>  sets <prefix>0 .. <prefix><count-1>, one
//                                             write each; exit 1 when one failed
//   store_peer secret-get <service> <name>    prints the value; exit 1 when missing
//   store_peer secret-set <service> <name> <value>
//   store_peer secret-remove <service> <name>
// Exit 2: usage error; exit 3: the protected store failed (message on stderr).
#include "platform/key_value_store.h"
#include "platform/protected_store.h"

#include "support/await_task.h"
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// Needs windows.h first.
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int keyValue(const QStringList &args)
{
    const QString command = args.value(1);
    platform::KeyValueStore store(args.value(2));
    const QString key = args.value(3);
    QTextStream out(stdout);
    if (command == QLatin1String("kv-get")) {
        const auto value = store.value(key);
        if (!value)
            return 1;
        out << *value;
        return 0;
    }
    if (command == QLatin1String("kv-set"))
        return store.setValue(key, args.value(4)) ? 0 : 1;
    if (command == QLatin1String("kv-remove"))
        return store.remove(key) ? 0 : 1;
    if (command == QLatin1String("kv-set-many")) {
        const int count = args.value(4).toInt();
        bool allWritten = true;
        for (int i = 0; i < count; ++i)
            allWritten = store.setValue(key + QString::number(i), QStringLiteral("v%1").arg(i)) && allWritten;
        return allWritten ? 0 : 1;
    }
    if (command == QLatin1String("kv-crash-set")) {
        platform::KeyValueStore::setBeforeCommitHookForTests([] {
#ifdef SIGKILL
            std::raise(SIGKILL); // like being killed: no clean-up, no core file
#endif
#ifdef _WIN32
            // Like being ended from outside; a code in the NTSTATUS error range reads as a crash.
            TerminateProcess(GetCurrentProcess(), 0xC0000409);
#endif
            std::abort();
        });
        store.setValue(key, args.value(4));
        return 4; // not reached when the write got as far as the commit
    }
    return 2;
}

int secret(const QStringList &args)
{
    const QString command = args.value(1);
    // The tests shorten the wait for a keyring service that does not answer.
    bool ok = false;
    const int timeoutMs = qEnvironmentVariableIntValue("STORE_PEER_TIMEOUT_MS", &ok);
    // And they set the chunking limit of the store under test.
    const qsizetype entryLimit = qEnvironmentVariableIntValue("STORE_PEER_ENTRY_LIMIT");
    platform::KeychainProtectedStore store(
        args.value(2), ok ? std::chrono::milliseconds(timeoutMs) : platform::KeychainProtectedStore::defaultTimeout,
        entryLimit);
    const QString name = args.value(3);
    try {
        if (command == QLatin1String("secret-get")) {
            const auto value = awaitTask(store.read(name));
            if (!value)
                return 1;
            QTextStream(stdout) << *value;
            return 0;
        }
        if (command == QLatin1String("secret-set")) {
            awaitTask(store.write(name, args.value(4)));
            return 0;
        }
        if (command == QLatin1String("secret-remove")) {
            awaitTask(store.remove(name));
            return 0;
        }
    } catch (const platform::ProtectedStoreError &e) {
        QTextStream(stderr) << e.message();
        return 3;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef _WIN32
    // Values go out byte for byte: a text-mode stdout would turn "\n" into "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    if (args.value(1).startsWith(QLatin1String("kv-")))
        return keyValue(args);
    if (args.value(1).startsWith(QLatin1String("secret-")))
        return secret(args);
    return 2;
}
