/*
 * Puts fake programs on disk for the code under test to start, and reads back how they were
 * called. define() writes a JSON description of the behaviour and a small shell script that hands
 * the call to a host program together with that description; calls() reads JSON records from a
 * folder per program. All of this lives in one temporary folder. PATH changes affect the whole
 * test process and last until restorePath() or the destructor.
 */
#include "support/fake_executables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTest>

#include <cerrno>
#include <csignal>

namespace {

// Output and file contents travel as base64 because a JSON string cannot carry arbitrary bytes:
// "ok" with a newline is written as "b2sK".
QJsonObject responseToJson(const FakeResponse &r)
{
    QJsonObject o;
    o.insert(QLatin1String("stdout"), QString::fromLatin1(r.standardOutput.toBase64()));
    o.insert(QLatin1String("stderr"), QString::fromLatin1(r.standardError.toBase64()));
    o.insert(QLatin1String("exitCode"), r.exitCode);
    o.insert(QLatin1String("delayMs"), r.delayMs);
    o.insert(QLatin1String("spawnChild"), r.spawnChild);
    QJsonArray files;
    for (const auto &[path, content] : r.createFiles) {
        QJsonObject f;
        f.insert(QLatin1String("path"), path);
        f.insert(QLatin1String("content"), QString::fromLatin1(content.toBase64()));
        files.append(f);
    }
    o.insert(QLatin1String("createFiles"), files);
    return o;
}

// Single quotes keep the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The name becomes a file name in bin and a folder name in calls, so a slash or a dot name would
// lead out of them. A bad name aborts the test program.
void checkName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        qFatal("FakeExecutables: \"%s\" is not a program name", qPrintable(name));
}

} // namespace

FakeResponse FakeResponse::exit(int code, const QByteArray &out, const QByteArray &err)
{
    FakeResponse r;
    r.exitCode = code;
    r.standardOutput = out;
    r.standardError = err;
    return r;
}

// Numbers the rules from 1: for A and B, call 1 is given A and call 2 is given B, and B is also
// the fallback. An empty list leaves the default fallback.
FakeBehaviour FakeBehaviour::inSequence(const QList<FakeResponse> &responses)
{
    FakeBehaviour b;
    for (qsizetype i = 0; i < responses.size(); ++i) {
        FakeRule rule;
        rule.onCall = static_cast<int>(i) + 1;
        rule.response = responses.at(i);
        b.rules.append(rule);
    }
    if (!responses.isEmpty())
        b.fallback = responses.last();
    return b;
}

FakeBehaviour &FakeBehaviour::when(const QString &argumentsPattern, const FakeResponse &response)
{
    FakeRule rule;
    rule.argumentsPattern = argumentsPattern;
    rule.response = response;
    rules.append(rule);
    return *this;
}

FakeBehaviour &FakeBehaviour::whenArguments(const QStringList &arguments, const FakeResponse &response)
{
    FakeRule rule;
    rule.arguments = arguments;
    rule.response = response;
    rules.append(rule);
    return *this;
}

FakeBehaviour &FakeBehaviour::whenNth(const QString &argumentsPattern, int nth, const FakeResponse &response)
{
    FakeRule rule;
    rule.argumentsPattern = argumentsPattern;
    rule.onMatch = nth;
    rule.response = response;
    rules.append(rule);
    return *this;
}

FakeBehaviour &FakeBehaviour::otherwise(const FakeResponse &response)
{
    fallback = response;
    return *this;
}

FakeBehaviour &FakeBehaviour::recordVariables(const QStringList &names)
{
    recordedVariables += names;
    return *this;
}

FakeBehaviour &FakeBehaviour::recordInput()
{
    recordStandardInput = true;
    return *this;
}

FakeExecutables::FakeExecutables()
{
    if (!m_root.isValid())
        qFatal("FakeExecutables: no temporary folder");
    QDir root(m_root.path());
    root.mkpath(QStringLiteral("bin"));
    root.mkpath(QStringLiteral("behaviour"));
    root.mkpath(QStringLiteral("calls"));
}

FakeExecutables::~FakeExecutables()
{
    restorePath();
}

QString FakeExecutables::binDir() const
{
    return m_root.filePath(QStringLiteral("bin"));
}

// Defining a name again replaces its behaviour but keeps earlier call records, so callCount() goes
// on from the old number. The description is written before the script, so a new script has one to
// read from the start.
QString FakeExecutables::define(const QString &name, const FakeBehaviour &behaviour)
{
    checkName(name);
    QJsonObject spec;
    spec.insert(QLatin1String("logDir"), m_root.filePath(QStringLiteral("calls/") + name));
    QJsonArray rules;
    for (const FakeRule &rule : behaviour.rules) {
        QJsonObject r;
        r.insert(QLatin1String("pattern"), rule.argumentsPattern);
        // An empty list is still a set one and is written as [], which keeps "no arguments" apart
        // from a rule without a list.
        if (rule.arguments)
            r.insert(QLatin1String("arguments"), QJsonArray::fromStringList(*rule.arguments));
        r.insert(QLatin1String("onCall"), rule.onCall);
        r.insert(QLatin1String("onMatch"), rule.onMatch);
        r.insert(QLatin1String("response"), responseToJson(rule.response));
        rules.append(r);
    }
    spec.insert(QLatin1String("rules"), rules);
    spec.insert(QLatin1String("fallback"), responseToJson(behaviour.fallback));
    spec.insert(QLatin1String("recordedVariables"), QJsonArray::fromStringList(behaviour.recordedVariables));
    spec.insert(QLatin1String("recordStandardInput"), behaviour.recordStandardInput);

    const QString specPath = m_root.filePath(QStringLiteral("behaviour/") + name + QStringLiteral(".json"));
    // QSaveFile puts the finished file in place in one step, so a program starting meanwhile does
    // not read half a description. Failures to open or write show up in commit().
    QSaveFile specFile(specPath);
    specFile.open(QIODevice::WriteOnly);
    specFile.write(QJsonDocument(spec).toJson());
    if (!specFile.commit())
        qFatal("FakeExecutables: cannot write %s", qPrintable(specPath));

    const QString path = QDir(binDir()).filePath(name);
    QSaveFile script(path);
    script.open(QIODevice::WriteOnly);
    // exec keeps the process id, so signals to the process the caller started reach the host. "$@"
    // passes arguments on unsplit. Both paths go in through one arg() call, so a "%2" inside the
    // first is left alone.
    const QString text = QStringLiteral("#!/bin/sh\nexec %1 %2 \"$@\"\n")
                             .arg(shellQuoted(QStringLiteral(CORVANE_FAKE_EXECUTABLES_HOST)), shellQuoted(specPath));
    script.write(text.toUtf8());
    if (!script.commit())
        qFatal("FakeExecutables: cannot write %s", qPrintable(path));
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return path;
}

// Only the script goes; the call records stay readable through calls().
void FakeExecutables::remove(const QString &name)
{
    checkName(name);
    QFile::remove(QDir(binDir()).filePath(name));
}

// The original PATH is saved once and each call builds on it, so repeated calls do not stack:
// /usr/bin becomes the bin folder, a colon and /usr/bin. An empty PATH is not appended, since an
// empty entry would mean the current directory.
void FakeExecutables::prependToPath()
{
    if (!m_savedPath)
        m_savedPath = qEnvironmentVariableIsSet("PATH") ? std::optional<QByteArray>(qgetenv("PATH")) : std::nullopt;
    QByteArray path = QFile::encodeName(binDir());
    if (*m_savedPath && !(*m_savedPath)->isEmpty())
        path += ':' + **m_savedPath;
    qputenv("PATH", path);
}

void FakeExecutables::replacePath()
{
    if (!m_savedPath)
        m_savedPath = qEnvironmentVariableIsSet("PATH") ? std::optional<QByteArray>(qgetenv("PATH")) : std::nullopt;
    qputenv("PATH", QFile::encodeName(binDir()));
}

// The outer optional says whether anything was saved, the inner one whether PATH was set at all; a
// PATH that was unset is removed again, not left empty.
void FakeExecutables::restorePath()
{
    if (!m_savedPath)
        return;
    if (*m_savedPath)
        qputenv("PATH", **m_savedPath);
    else
        qunsetenv("PATH");
    m_savedPath.reset();
}

QList<FakeCall> FakeExecutables::calls(const QString &name) const
{
    QList<FakeCall> result;
    const QDir dir(m_root.filePath(QStringLiteral("calls/") + name));
    const QStringList files = dir.entryList(QStringList{QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        FakeCall call;
        call.number = o.value(QLatin1String("number")).toInt();
        for (const QJsonValue &a : o.value(QLatin1String("arguments")).toArray())
            call.arguments << a.toString();
        call.workingDirectory = o.value(QLatin1String("workingDirectory")).toString();
        const QJsonObject env = o.value(QLatin1String("environment")).toObject();
        // A JSON null becomes nullopt, which keeps an unset variable apart from one set to an
        // empty string.
        for (auto it = env.begin(); it != env.end(); ++it)
            call.environment.insert(it.key(),
                                    it.value().isNull() ? std::nullopt : std::optional<QString>(it.value().toString()));
        call.standardInput = QByteArray::fromBase64(o.value(QLatin1String("standardInput")).toString().toLatin1());
        call.processId = o.value(QLatin1String("processId")).toInteger();
        call.childProcessId = o.value(QLatin1String("childProcessId")).toInteger();
        result.append(call);
    }
    return result;
}

int FakeExecutables::callCount(const QString &name) const
{
    const QDir dir(m_root.filePath(QStringLiteral("calls/") + name));
    return static_cast<int>(dir.entryList(QStringList{QStringLiteral("*.json")}, QDir::Files).size());
}

// Counts all records so far, not just new ones, and processes events while it waits. False means
// the time ran out first.
bool FakeExecutables::waitForCalls(const QString &name, int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return callCount(name) >= count; }, timeoutMs);
}

bool processIsAlive(qint64 pid)
{
    // kill() takes 0 and negative ids as process groups, so they must not reach it. A record
    // without a process id reads as 0 and ends here.
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // "pid (name) S ...": the state follows the last ')' (the name may contain one).
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size())
            return false;
        const char state = text.at(close + 2);
        // A zombie has ended but keeps its id until its parent collects it; kill() with signal 0
        // would still succeed for it.
        return state != 'Z' && state != 'X';
    }
    // Reached when the stat file cannot be opened, as for a process that is gone or a system
    // without /proc. Signal 0 only tests for existence, and EPERM means the process exists but
    // belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
