#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Fake programs on a private PATH for tests that start developer tools (git, winget,
// powershell, wsl, cmd.exe, where, ...). Each fake is a small script named exactly like the
// program; it hands its call to a helper that records it and answers from a behaviour file, so a
// test sees every argument exactly as passed (spaces, quotes, line breaks, non-ASCII included).
//
//     FakeExecutables fakes;
//     fakes.define("winget", FakeBehaviour()
//                                .when("^install --id Git\\.Git", FakeResponse::exit(0, "ok\n"))
//                                .otherwise(FakeResponse::exit(1)));
//     fakes.prependToPath();
//     ... run the code under test ...
//     QCOMPARE(fakes.calls("winget").first().arguments, expectedArguments);

// One answer of a fake.
struct FakeResponse
{
    QByteArray standardOutput;
    QByteArray standardError;
    // 0..255 on Linux (the system keeps only the low byte); larger Windows codes need a
    // test double above the process layer.
    int exitCode = 0;
    // After writing the output (flushed), the fake waits this long before it exits. A long
    // delay makes a program that hangs.
    int delayMs = 0;
    // Starts a child process of the fake that sleeps until it is killed (at most 10 minutes),
    // recorded as FakeCall::childProcessId, so a test can check that a whole tree was ended.
    bool spawnChild = false;
    // Files the fake writes before answering (absolute path -> content; folders are created),
    // e.g. the executable an installer would have put in place.
    QList<QPair<QString, QByteArray>> createFiles;

    static FakeResponse exit(int code, const QByteArray &out = QByteArray(), const QByteArray &err = QByteArray());
    static FakeResponse output(const QByteArray &out) { return exit(0, out); }
    static FakeResponse hang()
    {
        FakeResponse r;
        r.delayMs = 600000;
        return r;
    }
};

// When a call is answered by a response: every condition that is set must hold.
struct FakeRule
{
    // QRegularExpression searched in the arguments joined with single spaces; empty: any.
    QString argumentsPattern;
    // The exact argument list.
    std::optional<QStringList> arguments;
    // Only this call of the program (1 = first call, counted over the fake's whole life).
    int onCall = 0;
    FakeResponse response;
    // Only the nth call (1-based) whose arguments satisfy this rule's argument conditions,
    // counted over the fake's whole life; for programs called with a mix of commands.
    int onMatch = 0;
};

// How a fake program answers: the first matching rule, else the fallback.
struct FakeBehaviour
{
    QList<FakeRule> rules;
    FakeResponse fallback;
    // Variables whose values (or absence) each call records.
    QStringList recordedVariables;
    // Whether each call reads and records its standard input (to end-of-file first).
    bool recordStandardInput = false;

    FakeBehaviour() = default;
    FakeBehaviour(const FakeResponse &always)
        : fallback(always)
    {
    } // NOLINT: implicit on purpose
    // Answers calls 1, 2, ... in turn; every later call gets the last response.
    static FakeBehaviour inSequence(const QList<FakeResponse> &responses);

    FakeBehaviour &when(const QString &argumentsPattern, const FakeResponse &response);
    FakeBehaviour &whenArguments(const QStringList &arguments, const FakeResponse &response);
    // The `nth` call (1-based) whose arguments match the pattern gets `response`.
    FakeBehaviour &whenNth(const QString &argumentsPattern, int nth, const FakeResponse &response);
    FakeBehaviour &otherwise(const FakeResponse &response);
    FakeBehaviour &recordVariables(const QStringList &names);
    FakeBehaviour &recordInput();
};

// One recorded call of a fake.
struct FakeCall
{
    int number = 0; // 1-based, per program
    QStringList arguments;
    QString workingDirectory;
    // The recorded variables: a value, or nullopt when the variable was unset.
    QHash<QString, std::optional<QString>> environment;
    QByteArray standardInput;
    qint64 processId = 0;
    qint64 childProcessId = 0; // the child of spawnChild; 0 without one
};

class FakeExecutables
{
public:
    FakeExecutables();
    // Restores PATH when this object changed it. Fakes still running are left alone.
    ~FakeExecutables();
    FakeExecutables(const FakeExecutables &) = delete;
    FakeExecutables &operator=(const FakeExecutables &) = delete;

    // The folder holding the fakes (and nothing else).
    QString binDir() const;
    // Writes (or replaces) the fake `name` and returns its absolute path. A redefinition
    // keeps the calls already recorded and their numbering.
    QString define(const QString &name, const FakeBehaviour &behaviour);
    // Removes the fake, as if the program had been uninstalled; its calls stay recorded.
    void remove(const QString &name);

    // binDir() in front of the current PATH, or as the whole PATH (so that the real tools
    // of this machine are not found). The old value comes back with restorePath() or on
    // destruction.
    void prependToPath();
    void replacePath();
    void restorePath();

    // The recorded calls of `name`, in call order (a call is visible as soon as it started).
    QList<FakeCall> calls(const QString &name) const;
    int callCount(const QString &name) const;
    // Runs the event loop until `name` has been called `count` times; false on time-out.
    bool waitForCalls(const QString &name, int count, int timeoutMs = 5000) const;

private:
    QTemporaryDir m_root;
    std::optional<std::optional<QByteArray>> m_savedPath;
};

// Whether a process with this id is still running (a zombie counts as ended).
bool processIsAlive(qint64 pid);
