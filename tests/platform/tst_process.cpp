/*
 * Starts real child processes on a Linux system, mostly small /bin/sh scripts, and checks what the
 * process layer reports about their output, exit and termination. A test fills a ProcessRequest,
 * then either runs it to the end through run() or keeps the RunningProcess handle so that it can
 * kill, drop or inspect it midway. Listener lambdas append to locals captured by reference, so
 * those locals must outlive the handle, and the test has to let the event loop turn before it
 * reads them. Scripts with a background child print its pid first, which waitForPidLine() picks
 * up, and /proc then shows whether that process is still there and who its parent is.
 */
#include "platform/process.h"
#include "support/await_task.h"
#include "support/fake_executables.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using platform::ProcessChannel;
using platform::ProcessOutcome;
using platform::ProcessRequest;
using platform::ProcessResult;
using namespace std::chrono_literals;

// Lets the data tables hold a ProcessOutcome column, since rows travel through QVariant. The macro
// has to stand at global scope, before the first addColumn<ProcessOutcome>.
Q_DECLARE_METATYPE(ProcessOutcome)

namespace {

// What the system says of a process, for a failure message: its state, parent and group, and
// the mark of the tree it belongs to.
QString processRecord(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QStringLiteral("no record of %1").arg(pid);
    // The wanted fields stand at the front of the record, so 80 characters hold them and leave out
    // the long run of counters behind.
    QString record = QString::fromUtf8(stat.readAll()).left(80);
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (environ.open(QIODevice::ReadOnly)) {
        // The kernel separates the entries with NUL bytes, not line breaks.
        for (const QByteArray &entry : environ.readAll().split('\0'))
            if (entry.startsWith("CORVANE_PROCESS_TREE="))
                record += QStringLiteral(" | ") + QString::fromUtf8(entry);
    } else {
        record += QStringLiteral(" | environment unreadable");
    }
    return record;
}

// The script is the argument right after -c. Anything a test appends to arguments later becomes
// $0, $1 and so on inside the script, which the marker tests use to pass a file path.
ProcessRequest shell(const QString &script)
{
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = QStringList{QStringLiteral("-c"), script};
    return request;
}

// Takes the request by value, so a caller can change its own copy and run it again. The handle
// stays inside the call, so a test that has to kill or inspect the process starts it itself.
ProcessResult run(ProcessRequest request)
{
    return awaitTask(platform::runProcess(std::move(request)));
}

// One delivered line with the channel it came from, so that both channels can share one list in
// order of arrival.
struct Line
{
    ProcessChannel channel;
    QString text;
};

// The first line of standard output, as a process id (the scripts below print the pid of
// the child they start before anything else).
qint64 waitForPidLine(const QList<Line> &lines)
{
    // The list is filled by the request's listener while this wait runs the event loop, hence the
    // reference. The channel is not looked at, so the script must print the pid before writing to
    // either stream. The result is 0 after ten seconds of silence, and also when the first line is
    // not a number.
    if (!QTest::qWaitFor([&] { return !lines.isEmpty(); }, 10000))
        return 0;
    return lines.first().text.toLongLong();
}

// The parent id from /proc/<pid>/stat; 0 when the process is gone.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The second field is the command name in parentheses and may itself hold spaces or
    // parentheses, so splitting starts behind the last ')' and the space after it. From "42 (my
    // app) S 7 42 ..." this leaves "S 7 42 ...", where index 0 is the state and index 1 the
    // parent, 7.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The process can vanish between open and read, which leaves too few fields to index.
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// Not even a zombie of ours is left.
bool processIsReaped(qint64 pid)
{
    // A process that has ended keeps its /proc entry until its parent has waited for it, so a
    // missing entry means more than that it stopped running.
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Builds the bytes that "seq 1 count" prints: a count of 3 gives "1\n2\n3\n", and 0 gives nothing.
QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += QByteArray::number(i) + '\n';
    return text;
}

// A missing file and an empty one both give an empty array, so a test can poll for a marker that
// its script has not written yet.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a test once for each row its
// _data slot adds. A failed QVERIFY or QCOMPARE returns from the slot it stands in, so a handle
// held in a local is dropped at that point.
class TestProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exitCodeAndCapturedOutput_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("success") << 0;
        QTest::newRow("failure") << 1;
        QTest::newRow("other") << 42;
        // An exit status keeps eight bits, so 255 is the largest value that comes back unchanged;
        // 256 would read as 0.
        QTest::newRow("highest") << 255;
    }
    void exitCodeAndCapturedOutput()
    {
        QFETCH(int, code);
        // The doubled backslash leaves \n for the shell's printf to expand. Neither stream ends in
        // a line break, so the comparisons below also show that capture adds none.
        const ProcessResult r = run(shell(QStringLiteral("printf 'out\\nput'; printf err >&2; exit %1").arg(code)));
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        QCOMPARE(r.exitCode, code);
        // A non-zero code still counts as finished and leaves errorText empty; just succeeded()
        // tells it apart from success.
        QCOMPARE(r.succeeded(), code == 0);
        QCOMPARE(r.standardOutput, QByteArray("out\nput"));
        QCOMPARE(r.standardError, QByteArray("err"));
        QVERIFY(r.errorText.isEmpty());
    }

    void failsToStart_data()
    {
        // The four rows fail for different reasons: a bare name that the search does not find, a
        // path that does not exist, a file without execute permission, and a good program with a
        // folder that cannot be entered. An empty workingDirectory keeps the app's own.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("workingDirectory");
        QTest::newRow("unknown name") << "corvane-no-such-program" << QString();
        QTest::newRow("missing path") << "/nonexistent/bin/tool" << QString();
        QTest::newRow("not executable") << "/etc/passwd" << QString();
        QTest::newRow("missing working folder") << "/bin/true"
                                                << "/nonexistent/folder";
    }
    void failsToStart()
    {
        QFETCH(QString, program);
        QFETCH(QString, workingDirectory);
        ProcessRequest request;
        request.program = program;
        request.workingDirectory = workingDirectory;
        request.timeout = 5s;

        // Held as a handle, not passed to run(), because the checks need the done signal and the
        // process id as well as the result.
        const auto handle = platform::RunningProcess::start(request);
        // The end is announced through the event loop even when start() already knew it.
        QSignalSpy done(handle.get(), &platform::RunningProcess::done);
        const ProcessResult r = awaitTask(handle->result());
        QCOMPARE(r.outcome, ProcessOutcome::failedToStart);
        QVERIFY(!r.succeeded());
        QVERIFY(!r.errorText.isEmpty());
        QCOMPARE(done.count(), 1);
        // No child came into being, so there is no pid to report.
        QCOMPARE(handle->processId(), 0);
    }

    void crashIsNotAnExitCode()
    {
        // $$ is the pid of the shell itself, so it ends by a signal and has no exit code of its
        // own. Neither kill() nor a time-out is involved, which is what separates crashed from
        // cancelled and timedOut.
        const ProcessResult r = run(shell(QStringLiteral("kill -SEGV $$")));
        QCOMPARE(r.outcome, ProcessOutcome::crashed);
        QVERIFY(!r.succeeded());
        QVERIFY(!r.errorText.isEmpty());
    }

    void streamsLines_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        // Text after the last line break is still delivered, as "three" is here, once the output
        // ends.
        QTest::newRow("line feeds and partial last line")
            << "printf 'one\\ntwo\\nthree'" << QStringList{"one", "two", "three"};
        // A carriage return directly followed by a line feed is one break, so no empty line
        // appears between "a" and "b".
        QTest::newRow("carriage return line feed") << "printf 'a\\r\\nb\\r\\n'" << QStringList{"a", "b"};
        // A lone carriage return ends a line too, so each redraw of a progress display arrives
        // separately. The doubled percent signs are printf's escape for one.
        QTest::newRow("progress redrawn with carriage returns")
            << "printf ' 10%%\\r 50%%\\r100%%\\ndone\\n'" << QStringList{" 10%", " 50%", "100%", "done"};
        // The breaks are \n, \n, \r\n and \n. The middle two each close an empty line, while the
        // last closes "b" and does not add an empty line after it.
        QTest::newRow("empty lines kept") << "printf 'a\\n\\n\\r\\nb\\n'" << QStringList{"a", "", "", "b"};
        // The first carriage return closes "a"; the second belongs to the line feed behind it and
        // closes one empty line. Treating the three characters as one break would lose that line,
        // and as three breaks would add another.
        QTest::newRow("lone carriage return before carriage return line feed")
            << "printf 'a\\r\\r\\nb'" << QStringList{"a", "", "b"};
        // The pauses make it likely that \r and \n arrive in different reads. The late \n must be
        // recognised as the second half of a break already seen, or an empty line would turn up
        // between "a" and "b". The \r before "c" has no \n behind it and still counts as a full
        // break.
        QTest::newRow("carriage return and line feed in separate writes")
            << "printf 'a\\r'; sleep 0.2; printf '\\nb\\r'; sleep 0.2; printf 'c'" << QStringList{"a", "b", "c"};
        // An unfinished line has to be held over from one read to the next, or this would come out
        // as "ab" and "cd".
        QTest::newRow("line split over writes") << "printf 'ab'; sleep 0.2; printf 'cd\\n'" << QStringList{"abcd"};
        QTest::newRow("no output") << "true" << QStringList{};
    }
    void streamsLines()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QStringList fromCallback;
        ProcessRequest request = shell(script);
        request.onLine = [&](ProcessChannel channel, const QString &line) {
            if (channel == ProcessChannel::standardOutput)
                fromCallback << line;
        };
        const auto handle = platform::RunningProcess::start(request);
        QStringList fromSignal;
        // Connected after start(), so the signal list can match the callback list only if no line
        // is delivered before control returns to the event loop.
        connect(handle.get(), &platform::RunningProcess::lineReceived, this,
                [&](ProcessChannel, const QString &line) { fromSignal << line; });
        const ProcessResult r = awaitTask(handle->result());
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        QCOMPARE(fromCallback, expected);
        QCOMPARE(fromSignal, expected);
    }

    void linesArriveWhileRunningAndPerChannel()
    {
        QList<Line> lines;
        ProcessRequest request = shell(QStringLiteral("echo first; echo warning >&2; sleep 1; echo second"));
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };
        const auto handle = platform::RunningProcess::start(request);
        // The script sleeps for a second between its second and third line, and this wait falls in
        // that gap. Two lines while the process still runs show that delivery does not wait for
        // the end.
        QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 2, 10000);
        QVERIFY(handle->isRunning());
        const ProcessResult r = awaitTask(handle->result());
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2).text, QStringLiteral("second"));
        // "first" and "warning" travel on different channels, so their order of arrival is not
        // fixed. The loop therefore goes by the text, and just the third line is checked by its
        // position.
        for (const Line &l : lines) {
            QCOMPARE(l.channel,
                     l.text == QLatin1String("warning") ? ProcessChannel::standardError
                                                        : ProcessChannel::standardOutput);
        }
        QCOMPARE(r.standardOutput, QByteArray("first\nsecond\n"));
    }

    void decodingIsTheCallersChoice()
    {
        // "Grüße" in Latin-1, then a UTF-8 "ü".
        const QString script = QStringLiteral("printf 'Gr\\374\\337e\\n\\303\\274\\n'");
        QStringList asLatin1;
        ProcessRequest request = shell(script);
        // The decoder works on the lines handed to listeners; the captured bytes compared below
        // stay as the child wrote them. The bytes C3 BC are one letter in UTF-8 but two characters
        // in Latin-1, hence the odd second line.
        request.decoder = [](const QByteArray &bytes) { return QString::fromLatin1(bytes); };
        request.onLine = [&](ProcessChannel, const QString &line) { asLatin1 << line; };
        const ProcessResult r = run(request);
        QCOMPARE(asLatin1, (QStringList{QStringLiteral("Grüße"), QStringLiteral("Ã¼")}));
        // The literal is split before the "e" because a hex escape takes in all hex digits that
        // follow, and \xdfe would be read as one number.
        QCOMPARE(r.standardOutput,
                 QByteArray("Gr\xfc\xdf"
                            "e\n\xc3\xbc\n"));

        QStringList asUtf8;
        // Without a decoder the lines are read as UTF-8. The Latin-1 bytes FC and DF do not form
        // valid UTF-8 here, so the first line must contain the replacement character.
        request.decoder = nullptr;
        request.onLine = [&](ProcessChannel, const QString &line) { asUtf8 << line; };
        run(request);
        // value() gives an empty string for a missing index, so too few lines end in a failed
        // comparison and not in an out-of-range access.
        QCOMPARE(asUtf8.value(1), QStringLiteral("ü"));
        QVERIFY(asUtf8.value(0).contains(QChar::ReplacementCharacter));
    }

    void standardInput()
    {
        ProcessRequest request;
        request.program = QStringLiteral("cat");
        // cat ends when it reads end-of-file, so a finished outcome also shows that the input was
        // closed after the last byte. If it stayed open, the ten-second limit would turn the hang
        // into timedOut.
        request.standardInput = QByteArray("line one\nzwei €\n");
        request.timeout = 10s;
        ProcessResult r = run(request);
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        QCOMPARE(r.standardOutput, QByteArray("line one\nzwei €\n"));

        // Without input the child reads end-of-file instead of waiting for a terminal.
        request.standardInput.reset();
        r = run(request);
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        QCOMPARE(r.standardOutput, QByteArray());
    }

    void environmentOverlay()
    {
        // Set in the test's own environment, which the child starts from before the request's
        // entries are laid over it.
        qputenv("CORVANE_TEST_INHERITED", "kept");
        qputenv("CORVANE_TEST_REMOVED", "present");
        qputenv("CORVANE_TEST_REPLACED", "old");
        // The form ${NAME-unset} prints "unset" when the variable does not exist at all but
        // nothing when it exists and is empty, so it tells real removal from blanking.
        ProcessRequest request =
            shell(QStringLiteral("printf '%s|%s|%s|%s' \"$CORVANE_TEST_INHERITED\" \"${CORVANE_TEST_REMOVED-unset}\" "
                                 "\"$CORVANE_TEST_REPLACED\" \"$CORVANE_TEST_ADDED\""));
        // A null value takes the variable away, while a string sets or replaces it.
        request.environment.insert(QStringLiteral("CORVANE_TEST_REMOVED"), std::nullopt);
        request.environment.insert(QStringLiteral("CORVANE_TEST_REPLACED"), QStringLiteral("new value"));
        request.environment.insert(QStringLiteral("CORVANE_TEST_ADDED"), QStringLiteral("äöü"));
        const ProcessResult r = run(request);
        QCOMPARE(QString::fromUtf8(r.standardOutput), QStringLiteral("kept|unset|new value|äöü"));
        // The app's own environment is not touched.
        QCOMPARE(qgetenv("CORVANE_TEST_REMOVED"), QByteArray("present"));
        QVERIFY(!qEnvironmentVariableIsSet("CORVANE_TEST_ADDED"));
        // The variables live in the whole test process, so they are removed before later tests
        // start children that would inherit them.
        qunsetenv("CORVANE_TEST_INHERITED");
        qunsetenv("CORVANE_TEST_REMOVED");
        qunsetenv("CORVANE_TEST_REPLACED");
    }

    void workingDirectory()
    {
        QTemporaryDir dir;
        // With -P the shell prints the path with symbolic links resolved, and canonicalFilePath()
        // does the same on the other side, so a temporary folder behind a link still compares
        // equal.
        ProcessRequest request = shell(QStringLiteral("pwd -P"));
        request.workingDirectory = dir.path();
        ProcessResult r = run(request);
        QCOMPARE(QString::fromUtf8(r.standardOutput).trimmed(), QFileInfo(dir.path()).canonicalFilePath());

        // An empty folder means the child starts in the app's current one.
        request.workingDirectory.clear();
        r = run(request);
        QCOMPARE(QString::fromUtf8(r.standardOutput).trimmed(), QFileInfo(QDir::currentPath()).canonicalFilePath());
    }

    void argumentsReachTheProgramUnchanged()
    {
        // Values a shell would split, expand or unquote if they were ever joined into a command
        // line, plus an empty one that is easily lost.
        const QStringList arguments{QStringLiteral("two words"), QStringLiteral("$HOME"),
                                    QStringLiteral("'q\"uote"),  QStringLiteral("line\nbreak"),
                                    QStringLiteral("*"),         QString(),
                                    QStringLiteral("ß")};
        ProcessRequest request;
        request.program = QStringLiteral("/bin/sh");
        // After -c and the script, the next argument becomes $0, so "sh" fills that place and the
        // tested values start at $1, where "$@" picks them up. Each is printed with a NUL behind
        // it, the one byte an argument cannot contain, so line breaks and empty values stay
        // distinguishable.
        request.arguments =
            QStringList{QStringLiteral("-c"), QStringLiteral("printf '%s\\0' \"$@\""), QStringLiteral("sh")} +
            arguments;
        const ProcessResult r = run(request);
        QStringList received = QString::fromUtf8(r.standardOutput).split(QChar(0));
        // The closing NUL leaves an empty piece at the end of the split: "a\0b\0" gives "a", "b"
        // and "". Taking it off keeps it from being mistaken for the empty argument in the middle
        // of the list.
        QCOMPARE(received.takeLast(), QString());
        QCOMPARE(received, arguments);
    }

    // A tree whose grandchild ignores SIGTERM, so only the forced kill after the grace ends it.
    void endsTheWholeTree_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("grandchildIgnoresTerm");
        QTest::addColumn<ProcessOutcome>("outcome");
        QTest::newRow("time-out") << "timeout" << false << ProcessOutcome::timedOut;
        QTest::newRow("time-out, stubborn grandchild") << "timeout" << true << ProcessOutcome::timedOut;
        QTest::newRow("kill") << "kill" << false << ProcessOutcome::cancelled;
        QTest::newRow("kill, stubborn grandchild") << "kill" << true << ProcessOutcome::cancelled;
    }
    void endsTheWholeTree()
    {
        QFETCH(QString, how);
        QFETCH(bool, grandchildIgnoresTerm);
        QFETCH(ProcessOutcome, outcome);
        // An empty trap makes the shell ignore SIGTERM, and its sleep inherits that, so neither
        // goes at the polite signal. The ":" gives the shell something to do after sleep, so that
        // it stays as a process of its own and does not turn into the sleep.
        const QString grandchild = grandchildIgnoresTerm ? QStringLiteral("sh -c 'trap \"\" TERM; sleep 60; :' &")
                                                         : QStringLiteral("sleep 60 &");
        // $! is the pid of the background process and comes first, as waitForPidLine() needs. The
        // final wait keeps the outer shell running until it is ended from outside.
        ProcessRequest request = shell(grandchild + QStringLiteral(" echo $!; echo started; wait"));
        request.killGrace = 300ms;
        // Long enough for both lines to arrive and be checked while the tree still runs; a
        // time-out before that would fail the liveness check.
        if (how == QLatin1String("timeout"))
            request.timeout = 1500ms;
        QList<Line> lines;
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };

        const auto handle = platform::RunningProcess::start(request);
        const qint64 child = handle->processId();
        QVERIFY(child > 0);
        const qint64 grandchildPid = waitForPidLine(lines);
        QVERIFY(processIsAlive(grandchildPid));
        // The shell may not have reached its next line yet; a kill before it would leave
        // nothing to check the kept output against.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(lines.cbegin(), lines.cend(),
                                             [](const Line &line) { return line.text == QLatin1String("started"); }),
                                 5000);
        if (how == QLatin1String("kill"))
            handle->kill();

        const ProcessResult r = awaitTask(handle->result());
        QCOMPARE(r.outcome, outcome);
        QVERIFY(!r.succeeded());
        QVERIFY(!r.errorText.isEmpty());
        QVERIFY(r.standardOutput.contains("started")); // output up to the end is kept
        // Checked without waiting: once the result is delivered, both the direct child and its
        // descendant must already be gone.
        QVERIFY(!processIsAlive(child));
        QVERIFY(!processIsAlive(grandchildPid));
        QVERIFY(!handle->isRunning());
        handle->kill(); // too late: changes nothing
        // The outcome was settled when the tree ended, and a finished handle keeps returning it.
        QCOMPARE(awaitTask(handle->result()).outcome, outcome);
    }

    void droppingARunningHandleEndsTheTree()
    {
        QList<Line> lines;
        // The stubborn form again, so SIGTERM alone would leave the grandchild running and the
        // short wait below would fail.
        ProcessRequest request = shell(QStringLiteral("sh -c 'trap \"\" TERM; sleep 60; :' & echo $!; wait"));
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };
        auto handle = platform::RunningProcess::start(request);
        const qint64 child = handle->processId();
        const qint64 grandchildPid = waitForPidLine(lines);
        QVERIFY(processIsAlive(grandchildPid));
        // Gives up the sole owner while the tree runs. The pids were read before this, since the
        // handle cannot be asked for them afterwards.
        handle.reset();
        // No grace for a dropped handle: it goes at once.
        QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(grandchildPid), 1500);
        QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(child), 2000);
        // And it is reaped, not left as a zombie of ours.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(child)), 5000);
    }

    void destroyingARunningHandleDoesNotWait()
    {
        QList<Line> lines;
        // The shell ignores SIGTERM and loops without end, so nothing short of SIGKILL stops it.
        // "ready" is printed after the trap is set, so once that line has arrived the trap is in
        // force.
        ProcessRequest request = shell(QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done"));
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };
        auto handle = platform::RunningProcess::start(request);
        const qint64 child = handle->processId();
        QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty(), 10000);
        // Turns null when the object is destroyed, without keeping it alive.
        QPointer<platform::RunningProcess> object(handle.get());

        QElapsedTimer clock;
        clock.start();
        handle.reset();
        // If the deletion was deferred, this carries it out now. Just that kind of event is sent
        // and the event loop does not turn, so the check below can still find the child unreaped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(object.isNull()); // the destructor has run
        // A bound on blocking, not a measured behaviour, loose enough for a sanitized build on a
        // loaded machine: that nothing waited shows in the child left unreaped below.
        QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        // The child was left for the event loop to reap, not waited for.
        QVERIFY(!processIsReaped(child));

        // These waits run the event loop again, which is what lets the child be reaped.
        QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(child), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(processIsReaped(child), 5000);
    }

    // A grandchild that made itself a session (and group) leader of its own, with its parent
    // still running or already gone, and with or without ignoring SIGTERM.
    void grandchildThatLeftTheGroupEndsWithTheTree_data()
    {
        // The outcome follows from "how" alone; the two flags change just the shape of the tree
        // that has to be found and ended.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("orphaned");
        QTest::addColumn<bool>("ignoresTerm");
        QTest::addColumn<ProcessOutcome>("outcome");
        QTest::newRow("kill") << "kill" << false << false << ProcessOutcome::cancelled;
        QTest::newRow("kill, orphaned") << "kill" << true << false << ProcessOutcome::cancelled;
        QTest::newRow("kill, orphaned, stubborn") << "kill" << true << true << ProcessOutcome::cancelled;
        QTest::newRow("kill, stubborn") << "kill" << false << true << ProcessOutcome::cancelled;
        QTest::newRow("time-out") << "timeout" << false << false << ProcessOutcome::timedOut;
        QTest::newRow("time-out, orphaned, stubborn") << "timeout" << true << true << ProcessOutcome::timedOut;
    }
    void grandchildThatLeftTheGroupEndsWithTheTree()
    {
        QFETCH(QString, how);
        QFETCH(bool, orphaned);
        QFETCH(bool, ignoresTerm);
        QFETCH(ProcessOutcome, outcome);
        // setsid puts the program in a new session and group, so a signal to the shell's group
        // does not reach it. A background job of a non-interactive shell does not lead a group, so
        // setsid turns into the program without forking and $! stays the right pid.
        const QString grandchild = ignoresTerm ? QStringLiteral("setsid sh -c 'trap \"\" TERM; sleep 60; :' &")
                                               : QStringLiteral("setsid sleep 60 &");
        // Orphaned: started from a subshell that ends at once, so its parent is gone.
        const QString script = orphaned ? QStringLiteral("(%1 echo $!); echo started; sleep 60").arg(grandchild)
                                        : QStringLiteral("%1 echo $!; echo started; wait").arg(grandchild);
        // The orphaned, non-stubborn script reads "(setsid sleep 60 & echo $!); echo started;
        // sleep 60". It closes with its own sleep and not with wait, because the background
        // process belongs to the subshell: the outer shell would have nothing to wait for and
        // would finish by itself.
        ProcessRequest request = shell(script);
        request.killGrace = 300ms;
        if (how == QLatin1String("timeout"))
            request.timeout = 2s;
        QList<Line> lines;
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };

        const auto handle = platform::RunningProcess::start(request);
        const qint64 grandchildPid = waitForPidLine(lines);
        QVERIFY(processIsAlive(grandchildPid));
        // In the orphaned rows the second line is printed after the subshell has ended, so from
        // here on the grandchild has lost its parent.
        QTRY_VERIFY_WITH_TIMEOUT(lines.size() >= 2, 10000);
        // Linux hands an orphan to its nearest living ancestor marked as a child subreaper and
        // otherwise to the first process. Finding the app's pid here shows that it holds that
        // role, which it needs in order to reap the grandchild later.
        if (orphaned) // handed to the app, not to the system's first process
            QTRY_COMPARE_WITH_TIMEOUT(parentOf(grandchildPid), QCoreApplication::applicationPid(), 5000);
        if (how == QLatin1String("kill"))
            handle->kill();

        const ProcessResult r = awaitTask(handle->result());
        QCOMPARE(r.outcome, outcome);
        QVERIFY2(!processIsAlive(grandchildPid), qPrintable(processRecord(grandchildPid)));
        // And reaped by the app, whose child it became.
        QTRY_VERIFY_WITH_TIMEOUT(processIsReaped(grandchildPid), 5000);
    }

    void detachedProgramIsNotPartOfAnyTree()
    {
        // A bystander started by the same app, which the kill of an unrelated tree below must
        // leave running.
        ProcessRequest detached;
        detached.program = QStringLiteral("sleep");
        detached.arguments = QStringList{QStringLiteral("30")};
        const std::optional<qint64> pid = platform::startDetached(detached);
        QVERIFY(pid && *pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(processIsAlive(*pid), 5000);

        QList<Line> lines;
        // setsid takes this grandchild out of the shell's group, so ending it needs more than a
        // group signal. That wider search must still not catch the detached program, which is also
        // a descendant of the app.
        ProcessRequest request = shell(QStringLiteral("setsid sleep 60 & echo $!; wait"));
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };
        const auto handle = platform::RunningProcess::start(request);
        const qint64 grandchildPid = waitForPidLine(lines);
        handle->kill();
        QCOMPARE(awaitTask(handle->result()).outcome, ProcessOutcome::cancelled);
        QVERIFY(!processIsAlive(grandchildPid));
        QVERIFY(processIsAlive(*pid));

        // Once its launcher has ended it is the app's child; when it ends, the app reaps it.
        QCOMPARE(parentOf(*pid), QCoreApplication::applicationPid());
        ::kill(static_cast<pid_t>(*pid), SIGKILL);
        // The SIGKILL above ends the sleep well before its 30 seconds are up, but its /proc entry
        // stays until the app has waited for it.
        QTRY_VERIFY_WITH_TIMEOUT(processIsReaped(*pid), 10000);
    }

    // The program gets SIGTERM first and may clean up; killGrace is long, so a SIGKILL sent
    // first would leave no marker, and a grace not cut short would be seen.
    void cancelAsksBeforeItKills_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<ProcessOutcome>("outcome");
        QTest::newRow("kill") << "kill" << ProcessOutcome::cancelled;
        QTest::newRow("time-out") << "timeout" << ProcessOutcome::timedOut;
    }
    void cancelAsksBeforeItKills()
    {
        QFETCH(QString, how);
        QFETCH(ProcessOutcome, outcome);
        QTemporaryDir dir;
        const QString marker = QDir(dir.path()).filePath(QStringLiteral("marker"));
        // The handler writes to "$0", which is the marker path appended below. The shell runs a
        // trap after the current foreground command returns, so the short sleep keeps the answer
        // to SIGTERM quick.
        ProcessRequest request = shell(QStringLiteral("trap 'echo term > \"$0\"; exit 3' TERM; echo ready; "
                                                      "while :; do sleep 0.1; done"));
        // Placed right behind the script, so the shell sees it as $0.
        request.arguments << marker;
        // Twice the 30 seconds allowed below, so a run that sat out the whole grace cannot pass.
        request.killGrace = 60s;
        if (how == QLatin1String("timeout"))
            request.timeout = 1s;
        QList<Line> lines;
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };
        const auto handle = platform::RunningProcess::start(request);
        // The trap is set before "ready" is printed. A signal sent earlier could end the shell by
        // default and leave no marker.
        QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty(), 10000);
        if (how == QLatin1String("kill"))
            handle->kill();
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = awaitTask(handle->result());
        // The outcome names why the process was ended, even though it then exited in its own
        // handler with code 3.
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(readFile(marker), QByteArray("term\n"));
        QCOMPARE(r.exitCode, 3); // it ended by itself, in its handler
        QVERIFY2(clock.elapsed() < 30000, "the grace was not cut short when the tree had ended");
    }

    // A program that handles SIGTERM without ending gets the whole grace, then SIGKILL.
    void stubbornProgramIsKilledAfterTheGrace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<ProcessOutcome>("outcome");
        QTest::newRow("kill") << "kill" << ProcessOutcome::cancelled;
        QTest::newRow("time-out") << "timeout" << ProcessOutcome::timedOut;
    }
    void stubbornProgramIsKilledAfterTheGrace()
    {
        QFETCH(QString, how);
        QFETCH(ProcessOutcome, outcome);
        QTemporaryDir dir;
        const QString marker = QDir(dir.path()).filePath(QStringLiteral("marker"));
        // The handler does not exit, so the loop goes on after the signal. It appends, so a second
        // SIGTERM would leave a second line and fail the exact comparison at the end.
        ProcessRequest request = shell(QStringLiteral("trap 'echo term >> \"$0\"' TERM; echo ready; "
                                                      "while :; do sleep 0.1; done"));
        request.arguments << marker;
        // Has to leave room for the marker to be seen and for the two still-running checks, which
        // must happen before SIGKILL is due.
        request.killGrace = 3s;
        if (how == QLatin1String("timeout"))
            request.timeout = 1s;
        QList<Line> lines;
        request.onLine = [&](ProcessChannel channel, const QString &line) { lines.append({channel, line}); };
        const auto handle = platform::RunningProcess::start(request);
        const qint64 child = handle->processId();
        QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty(), 10000);
        if (how == QLatin1String("kill"))
            handle->kill();
        // Waits for content and not for the file itself, because the shell creates the file before
        // it writes to it.
        QTRY_VERIFY_WITH_TIMEOUT(!readFile(marker).isEmpty(), 10000);
        // It has had SIGTERM, and the grace is not over: it still runs.
        QVERIFY(processIsAlive(child));
        QVERIFY(!handle->isDone());

        const ProcessResult r = awaitTask(handle->result());
        QCOMPARE(r.outcome, outcome);
        // Still a single line after the whole grace: the program was asked once and then killed.
        QCOMPARE(readFile(marker), QByteArray("term\n"));
        QVERIFY(!processIsAlive(child));
    }

    // Several megabytes of numbered lines, against the limit.
    void capturedOutputIsBounded_data()
    {
        QTest::addColumn<qsizetype>("limit"); // -1: the request's default
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("toStandardError");
        QTest::newRow("default limit") << qsizetype(-1) << 1000000 << false;
        // The numbers 1 to 1000000 with their line breaks take 6888896 bytes, far above 65536.
        QTest::newRow("small limit") << qsizetype(65536) << 1000000 << false;
        QTest::newRow("small limit, standard error") << qsizetype(65536) << 1000000 << true;
        // A thousand lines take 3893 bytes, so everything must be kept and the truncation flag
        // must stay clear.
        QTest::newRow("within the limit") << qsizetype(65536) << 1000 << false;
    }
    void capturedOutputIsBounded()
    {
        QFETCH(qsizetype, limit);
        QFETCH(int, lineCount);
        QFETCH(bool, toStandardError);
        ProcessRequest request = shell(QStringLiteral("seq 1 %1%2")
                                           .arg(lineCount)
                                           .arg(toStandardError ? QLatin1String(" >&2") : QLatin1String("")));
        // A negative limit leaves the request's default in place and loads the same figure into
        // the local variable, so the size checks below work with a real limit in both cases.
        if (limit >= 0)
            request.outputLimit = limit;
        else
            limit = platform::defaultOutputLimit;
        int streamed = 0;
        QString lastLine;
        request.onLine = [&](ProcessChannel, const QString &line) {
            ++streamed;
            lastLine = line;
        };
        const ProcessResult r = run(request);
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        // Every line is streamed whatever is kept.
        QCOMPARE(streamed, lineCount);
        QCOMPARE(lastLine, QString::number(lineCount));

        const QByteArray full = numberedLines(lineCount);
        const QByteArray kept = toStandardError ? r.standardError : r.standardOutput;
        const bool truncated = toStandardError ? r.standardErrorTruncated : r.standardOutputTruncated;
        // The script writes to one channel, and nothing of it may show up in the other.
        QVERIFY((toStandardError ? r.standardOutput : r.standardError).isEmpty());
        // Output of exactly the limit still counts as fitting.
        if (full.size() <= limit) {
            QVERIFY(!truncated);
            QCOMPARE(kept, full);
            return;
        }
        QVERIFY(truncated);
        static const QRegularExpression markerPattern(
            QStringLiteral("\n\\[\\.\\.\\. output truncated: (\\d+) bytes left out \\.\\.\\.\\]\n"));
        // Latin-1 maps each byte to one character, so the positions of the match can be used as
        // byte offsets into kept.
        const QString text = QString::fromLatin1(kept);
        const QRegularExpressionMatch match = markerPattern.match(text);
        QVERIFY(match.hasMatch());
        // The pattern takes in the line break in front of the marker. The head must still end in a
        // break of its own, so two stand in a row there.
        const QByteArray head = kept.left(match.capturedStart());
        const QByteArray tail = kept.mid(match.capturedEnd());
        // Rebuilding the marker from the number it shows must give the same bytes, which ties the
        // text in the output to the public function.
        QCOMPARE(QByteArray(platform::outputTruncationMarker(match.captured(1).toLongLong())),
                 kept.mid(match.capturedStart(), match.capturedLength()));
        // The beginning and the end, in whole lines, each close to half the limit.
        QVERIFY(head.size() + tail.size() <= limit);
        // Cutting back to whole lines may cost less than one line on each side. For 1000000 the
        // longest line is 8 bytes, so with a limit of 65536 the head must be larger than 32768 - 8
        // = 32760. The marker itself is not counted against the limit.
        const qsizetype longestLine = QByteArray::number(lineCount).size() + 1;
        QVERIFY(head.size() > limit / 2 - longestLine);
        // Written as limit - limit / 2 so that the tail's share includes the extra byte of an odd
        // limit.
        QVERIFY(tail.size() > limit - limit / 2 - longestLine);
        QVERIFY(full.startsWith(head));
        QVERIFY(head.endsWith('\n'));
        QVERIFY(full.endsWith(tail));
        // The byte just before the tail is a line break, so the tail starts at the beginning of a
        // line and not inside a number.
        QVERIFY(full.at(full.size() - tail.size() - 1) == '\n');
        // The reported count must match the gap exactly. With a limit of 65536 it is at least
        // 6888896 - 65536 = 6823360.
        QCOMPARE(match.captured(1).toLongLong(), full.size() - head.size() - tail.size());
    }

    void streamOnlyKeepsNothing()
    {
        ProcessRequest request = shell(QStringLiteral("seq 1 1000000; echo warning >&2"));
        request.streamOnly = true;
        int streamed = 0;
        QString lastLine;
        request.onLine = [&](ProcessChannel channel, const QString &line) {
            // The warning on standard error is delivered as well and would otherwise be counted.
            if (channel == ProcessChannel::standardOutput) {
                ++streamed;
                lastLine = line;
            }
        };
        const ProcessResult r = run(request);
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        QCOMPARE(streamed, 1000000);
        QCOMPARE(lastLine, QStringLiteral("1000000"));
        QVERIFY(r.standardOutput.isEmpty());
        QVERIFY(r.standardError.isEmpty());
        // Keeping nothing by request does not count as truncation, so the flag stays clear.
        QVERIFY(!r.standardOutputTruncated);
    }

    // Megabytes without a line break are delivered in pieces, so the line being collected
    // stays bounded too.
    void overlongLineIsDeliveredInPieces()
    {
        // tr turns three million zero bytes into the letter "a", which gives one long line without
        // a break, followed by a short one.
        ProcessRequest request = shell(QStringLiteral("head -c 3000000 /dev/zero | tr '\\0' a; printf '\\nend\\n'"));
        request.streamOnly = true;
        QList<qsizetype> lengths;
        request.onLine = [&](ProcessChannel, const QString &line) { lengths << line.size(); };
        const ProcessResult r = run(request);
        QCOMPARE(r.outcome, ProcessOutcome::finished);
        const qsizetype piece = platform::maxLineBytes;
        // The first line must exceed two pieces and fit into three; a change to maxLineBytes that
        // breaks this needs another byte count in the script. With pieces of 1200000 the lengths
        // would be 1200000, 1200000, 600000 and 3. The break after the remainder closes that piece
        // and adds no empty line.
        QCOMPARE(lengths, (QList<qsizetype>{piece, piece, 3000000 - 2 * piece, 3}));
    }

    void handleMayBeDroppedFromItsOwnListener()
    {
        ProcessRequest request = shell(QStringLiteral("echo one; sleep 30"));
        // Not const, since the listener has to reset it, and the pid is read now because the
        // handle is empty later.
        std::shared_ptr<platform::RunningProcess> handle = platform::RunningProcess::start(request);
        const qint64 child = handle->processId();
        bool called = false;
        // Destroys the sender while it is still emitting, so the emitting code must not touch the
        // object after the signal returns. The lambda itself uses nothing but locals of the test.
        connect(handle.get(), &platform::RunningProcess::lineReceived, this, [&] {
            called = true;
            handle.reset();
        });
        QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
        // The script would sleep for 30 seconds, so an end within five comes from dropping the
        // handle.
        QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(child), 5000);
    }

    void resultAwaitedByTwoCallers()
    {
        const auto handle = platform::RunningProcess::start(shell(QStringLiteral("sleep 0.2; echo x")));
        // Both tasks are taken before either is awaited, so two callers wait for the same end. The
        // third call further down comes after it and must get the same result from the finished
        // handle.
        auto first = handle->result();
        auto second = handle->result();
        QCOMPARE(awaitTask(std::move(first)).standardOutput, QByteArray("x\n"));
        QCOMPARE(awaitTask(std::move(second)).standardOutput, QByteArray("x\n"));
        QCOMPARE(awaitTask(handle->result()).standardOutput, QByteArray("x\n"));
        QVERIFY(handle->isDone());
    }

    void detachedProgramOutlivesTheCall()
    {
        QTemporaryDir dir;
        // The pause puts the write after startDetached() has returned. The relative name "marker"
        // lands in the request's working folder, so finding it there checks the folder, and its
        // text checks the environment.
        ProcessRequest request = shell(QStringLiteral("sleep 0.3; printf '%s' \"$CORVANE_TEST_DETACHED\" > marker"));
        request.workingDirectory = dir.path();
        request.environment.insert(QStringLiteral("CORVANE_TEST_DETACHED"), QStringLiteral("from the caller"));
        const std::optional<qint64> pid = platform::startDetached(request);
        QVERIFY(pid && *pid > 0);
        QFile marker(QDir(dir.path()).filePath(QStringLiteral("marker")));
        // The shell creates the file before it writes to it, so existence alone would be too
        // early.
        QTRY_VERIFY_WITH_TIMEOUT(marker.exists() && marker.size() > 0, 10000);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("from the caller"));

        // The folder and environment stay valid, so the program name is the one reason for this
        // start to fail, and it is reported by an empty result.
        request.program = QStringLiteral("corvane-no-such-program");
        QVERIFY(!platform::startDetached(request));
    }

    void findExecutableFollowsPath()
    {
        FakeExecutables fakes;
        // The executable exists from here on, but its folder is not yet on PATH, so the first
        // lookup must come back empty.
        const QString path = fakes.define(QStringLiteral("corvane-probe.exe"), FakeResponse::output("hi"));
        QCOMPARE(platform::findExecutable(QStringLiteral("corvane-probe.exe")), QString());
        fakes.prependToPath();
        QCOMPARE(platform::findExecutable(QStringLiteral("corvane-probe.exe")), path);
        // The same name must now fail again, so a path found earlier may not be remembered across
        // lookups.
        fakes.remove(QStringLiteral("corvane-probe.exe"));
        QCOMPARE(platform::findExecutable(QStringLiteral("corvane-probe.exe")), QString());
    }
};

// Provides a main with a QCoreApplication, whose event loop the waits need, and without a display.
// The generated moc code is included below the class because it refers to the complete definition.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
