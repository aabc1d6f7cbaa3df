// The program behind every fake executable of FakeExecutables: the fake's script runs it with
// the fake's behaviour file and the arguments it was given. It records the call, then answers.
// It deliberately creates no QCoreApplication: it has no event loop to run and must start fast.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Output and file contents travel as base64, so arbitrary bytes survive the JSON behaviour file. A
// missing field reads as an empty string and decodes to no bytes.
QByteArray fromBase64(const QJsonValue &v)
{
    return QByteArray::fromBase64(v.toString().toLatin1());
}

// Both conditions are optional and a set one must hold, so a rule with neither matches every call.
// The pattern is searched, not anchored: "install" also matches "uninstall x". Joining loses
// argument boundaries, so the lists {"a b"} and {"a", "b"} look the same to a pattern; the exact
// list tells them apart.
bool argumentsMatch(const QJsonObject &rule, const QStringList &arguments)
{
    const QString pattern = rule.value(QLatin1String("pattern")).toString();
    if (!pattern.isEmpty() && !QRegularExpression(pattern).match(arguments.join(QLatin1Char(' '))).hasMatch())
        return false;
    const QJsonValue exact = rule.value(QLatin1String("arguments"));
    // Testing for an array separates an absent condition from an empty list, which demands a call
    // without arguments.
    if (exact.isArray()) {
        QStringList wanted;
        for (const QJsonValue &a : exact.toArray())
            wanted << a.toString();
        if (wanted != arguments)
            return false;
    }
    return true;
}

// How many earlier calls, as recorded in the log folder, satisfied the rule's argument conditions.
int earlierMatches(const QJsonObject &rule, const QString &logDir)
{
    int count = 0;
    // The filter leaves out the lock and the counter, which share this folder with the records.
    const QStringList records = QDir(logDir).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString &name : records) {
        QFile file(QDir(logDir).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        for (const QJsonValue &a :
             QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("arguments")).toArray())
            arguments << a.toString();
        // The current call is not among these records, because main writes its record after the
        // rule is chosen.
        if (argumentsMatch(rule, arguments))
            ++count;
    }
    return count;
}

bool ruleMatches(const QJsonObject &rule, const QStringList &arguments, int number, const QString &logDir)
{
    if (!argumentsMatch(rule, arguments))
        return false;
    // An absent number reads as 0 and sets no condition; the same goes for onMatch below.
    const int onCall = rule.value(QLatin1String("onCall")).toInt();
    if (onCall > 0 && onCall != number)
        return false;
    const int onMatch = rule.value(QLatin1String("onMatch")).toInt();
    // The current call is added to the earlier ones: with two matching records on disk this is
    // match 3, so a rule with onMatch 3 applies now and one with onMatch 2 no longer does.
    return onMatch <= 0 || earlierMatches(rule, logDir) + 1 == onMatch;
}

// Stays in the fake's process group, so only a kill of the whole tree ends it early.
qint64 spawnSleepingChild()
{
    const pid_t pid = ::fork();
    // The parent returns here with the child's id; a failed fork gives 0, the value that stands
    // for no child.
    if (pid != 0)
        return pid > 0 ? pid : 0;
    // The child must let go of the inherited streams. Otherwise a caller reading the fake's output
    // to end-of-file would keep waiting after the fake itself has exited.
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
    }
    for (int i = 0; i < 600; ++i)
        ::sleep(1);
    ::_exit(0);
}

void writeAll(FILE *stream, const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Output to a pipe is buffered, so without the flush a fake with a long delay would show
    // nothing until it exits.
    std::fflush(stream);
}

} // namespace

// The order matters: number the call, read its input, choose the response, create files, start the
// child, write the record, and only then print, wait and exit. Status 125 with a message on
// standard error means that the behaviour file was not given or could not be opened.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("fake executable: behaviour file missing\n", stderr);
        return 125;
    }
    QFile specFile(QString::fromLocal8Bit(argv[1]));
    if (!specFile.open(QIODevice::ReadOnly)) {
        std::fputs("fake executable: behaviour file unreadable\n", stderr);
        return 125;
    }
    const QJsonObject spec = QJsonDocument::fromJson(specFile.readAll()).object();
    QStringList arguments;
    // The fake's own arguments start at index 2, after the program name and the behaviour file.
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const QString logDir = spec.value(QLatin1String("logDir")).toString();
    // The folder must exist before the lock file can be created in it.
    QDir().mkpath(logDir);
    int number = 0;
    {
        // Calls running at the same time are separate processes; the lock keeps two of them from
        // reading the same count. It is released at the end of this block, so a call that waits
        // for input or sleeps does not hold up the others.
        QLockFile lock(logDir + QLatin1String("/.lock"));
        lock.lock();
        QFile counter(logDir + QLatin1String("/.count"));
        // Without a counter file the number stays 0 and this becomes call 1; a stored 4 makes it
        // call 5.
        if (counter.open(QIODevice::ReadOnly))
            number = counter.readAll().trimmed().toInt();
        counter.close();
        ++number;
        QSaveFile next(counter.fileName());
        next.open(QIODevice::WriteOnly);
        next.write(QByteArray::number(number));
        next.commit();
    }

    QByteArray input;
    // This blocks until the caller closes the stream, so the call's record appears only after
    // that.
    if (spec.value(QLatin1String("recordStandardInput")).toBool()) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            input = in.readAll();
    }

    QJsonObject response = spec.value(QLatin1String("fallback")).toObject();
    // The first matching rule wins, so a narrow rule must stand before a broader one.
    for (const QJsonValue &rule : spec.value(QLatin1String("rules")).toArray()) {
        if (ruleMatches(rule.toObject(), arguments, number, logDir)) {
            response = rule.toObject().value(QLatin1String("response")).toObject();
            break;
        }
    }

    // The files are written and closed before the record and the output, so a caller that reacts
    // to either finds them in place. An existing file is replaced.
    for (const QJsonValue &v : response.value(QLatin1String("createFiles")).toArray()) {
        const QString path = v.toObject().value(QLatin1String("path")).toString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(fromBase64(v.toObject().value(QLatin1String("content"))));
    }

    // The child is started before the record because its id goes into it, and before any output so
    // that it inherits no unflushed text.
    const qint64 childPid = response.value(QLatin1String("spawnChild")).toBool() ? spawnSleepingChild() : 0;

    // The record is written before the output and the delay, so a test can see the call of a fake
    // that is still hanging. Call 7 becomes 000007.json; the padding makes name order equal call
    // order.
    QJsonObject record;
    record.insert(QLatin1String("number"), number);
    QJsonArray args;
    for (const QString &a : arguments)
        args.append(a);
    record.insert(QLatin1String("arguments"), args);
    record.insert(QLatin1String("workingDirectory"), QDir::currentPath());
    QJsonObject env;
    for (const QJsonValue &name : spec.value(QLatin1String("recordedVariables")).toArray()) {
        const QByteArray key = name.toString().toLocal8Bit();
        env.insert(name.toString(),
                   qEnvironmentVariableIsSet(key.constData()) ? QJsonValue(qEnvironmentVariable(key.constData()))
                                                              : QJsonValue(QJsonValue::Null));
    }
    record.insert(QLatin1String("environment"), env);
    record.insert(QLatin1String("standardInput"), QString::fromLatin1(input.toBase64()));
    record.insert(QLatin1String("processId"), static_cast<qint64>(::getpid()));
    record.insert(QLatin1String("childProcessId"), childPid);
    {
        // Written aside and renamed, so a reader never sees half a record.
        QSaveFile out(logDir + QStringLiteral("/%1.json").arg(number, 6, 10, QLatin1Char('0')));
        out.open(QIODevice::WriteOnly);
        out.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
        out.commit();
    }

    writeAll(stdout, fromBase64(response.value(QLatin1String("stdout"))));
    writeAll(stderr, fromBase64(response.value(QLatin1String("stderr"))));
    const int delayMs = response.value(QLatin1String("delayMs")).toInt();
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // Keeps the low byte, as the system does: 256 becomes 0 and -1 becomes 255.
    return response.value(QLatin1String("exitCode")).toInt() & 0xff;
}
