#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

namespace platform::detail {
class ProcessTree;
}

// The one way the app starts child processes. A program and its argument list are started
// directly (never through a shell string), output is captured as bytes and, for callers that
// show progress, streamed line by line. Stopping a run always ends the whole process tree:
// installers and scripts start helpers of their own, and a cancel that left those running would
// keep files locked and ports taken.
//
// Which processes belong to a run's tree, and so end with it:
// - Windows: every process in the run's Job Object. The child is placed in it before it runs
//   its first instruction, and everything it starts joins it (unless a program asks to break
//   away, which the job does not allow). A run that ends by itself leaves what it started
//   running; a cancelled, timed-out or dropped run ends the whole job, and so does the app's
//   own end while the run is still going.
// - POSIX: the child's process group, plus every descendant of the app that still carries
//   the run's mark, the variable CORVANE_PROCESS_TREE that the child gets in its environment
//   and that its descendants inherit. So a grandchild that left the group (setsid, a daemon's
//   double fork) is ended as well. On Linux the app becomes a child subreaper at the layer's
//   first use, so such a grandchild stays the app's descendant after its parent has ended,
//   and the app reaps it once it has ended. Not found, and so not ended: a descendant that
//   was started with a cleared or rewritten environment (env -i, a program that overwrites
//   its start environment), or that runs as another user. Off Linux, an orphaned descendant
//   that left the group is not the app's descendant any more and is not found either.
namespace platform {

// Turns the bytes of one line (or of a whole output) into text. Each caller brings the
// decoding rule of the tool it runs.
using OutputDecoder = std::function<QString(const QByteArray &)>;

// Lenient UTF-8 (invalid sequences become replacement characters): the default decoder.
QString decodeUtf8(const QByteArray &bytes);

enum class ProcessChannel { standardOutput, standardError };

// How much of each channel a result keeps unless the request says otherwise: enough for any
// answer a tool gives to a question, while an installer's or a build's log does not grow
// without bound (its lines are streamed whole all the same).
inline constexpr qsizetype defaultOutputLimit = 4 * 1024 * 1024;
// A line longer than this (a program that writes megabytes without a break) is delivered in
// pieces of this size, so that the line being collected stays bounded as well.
inline constexpr qsizetype maxLineBytes = 1024 * 1024;

// What stands in a result's captured output where bytes were left out: ASCII on a line of
// its own, so that every ASCII-compatible decoding reads it.
QByteArray outputTruncationMarker(qint64 leftOutBytes);

enum class ProcessOutcome {
    finished, // the program ran and ended by itself; exitCode is its code
    failedToStart, // not found, not executable, or the working folder does not exist
    timedOut, // the total time-out passed; the process tree was ended
    crashed, // ended by a signal or a crash that we did not ask for
    cancelled, // kill() (or dropping a running handle) ended the process tree
};

struct ProcessRequest
{
    // A path, or a bare name looked up on PATH the way the platform does it.
    QString program;
    QStringList arguments;
    // Windows: the last argument goes onto the command line exactly as written instead of being
    // quoted, which cmd.exe needs ("/c" followed by a command it parses itself). Elsewhere the
    // last argument is passed as one argument like the others.
    bool verbatimLastArgument = false;
    // Empty: the app's own working folder.
    QString workingDirectory;
    // Laid over the app's current environment: a value sets the variable, nullopt removes it.
    QHash<QString, std::optional<QString>> environment;
    // Written to the child's standard input, which is then closed. Without it the child reads
    // end-of-file at once, so a tool that asks a question cannot hang the caller.
    std::optional<QByteArray> standardInput;
    // Zero: no limit. When it passes, the whole tree is ended and the outcome is TimedOut.
    std::chrono::milliseconds timeout{0};
    // How long a tree that was asked to end (SIGTERM, on a cancel or a time-out) gets before
    // it is killed outright (SIGKILL). On Windows the tree is always ended forcibly, so this
    // does not apply there. A dropped handle gets no grace.
    std::chrono::milliseconds killGrace{2000};
    // How many bytes of each channel the result keeps. A channel that writes more keeps its
    // beginning and its end, half of the limit each, cut at line breaks where the halves
    // have any, with outputTruncationMarker() between them.
    qsizetype outputLimit = defaultOutputLimit;
    // Lines are only streamed (onLine, lineReceived): the result's standardOutput and
    // standardError stay empty, for runs whose output is a log to show, not an answer.
    bool streamOnly = false;
    // Decodes each streamed line; null means decodeUtf8. Lines are split on the raw bytes, so
    // the decoder must suit an ASCII-compatible encoding; UTF-16 output is decoded by the
    // caller from the captured bytes instead.
    OutputDecoder decoder;
    // Called for each line as it arrives (see RunningProcess::lineReceived). Optional.
    std::function<void(ProcessChannel, const QString &)> onLine;
};

struct ProcessResult
{
    ProcessOutcome outcome = ProcessOutcome::failedToStart;
    // The program's own exit code for Finished. Windows codes beyond 255 and negative ones
    // (NTSTATUS, HRESULT) arrive as the signed 32-bit value. For the other outcomes it is
    // whatever the system reported (the signal number on POSIX, -1 when nothing ran) and
    // should not be read as the program's answer.
    int exitCode = -1;
    // What the program wrote, also the part that was already streamed as lines; bounded by
    // the request's outputLimit, empty with streamOnly.
    QByteArray standardOutput;
    QByteArray standardError;
    // Bytes were left out of standardOutput / standardError for the limit.
    bool standardOutputTruncated = false;
    bool standardErrorTruncated = false;
    // Why it did not finish by itself ("" for Finished): the system's start error, or a
    // short English description of the time-out, crash or cancel.
    QString errorText;

    bool finished() const { return outcome == ProcessOutcome::finished; }
    // Finished with exit code 0.
    bool succeeded() const { return finished() && exitCode == 0; }
};

// A started child process. Held through std::shared_ptr: the run goes on as long as someone
// holds the handle, and dropping the last reference while it runs kills the whole tree at
// once, without a grace period. Neither that nor the destructor waits for the tree to go: the
// child is reaped from the event loop once it has ended, so nothing is left as a zombie.
//
// Lines are split at "\n", "\r\n" and a lone "\r" (progress bars redraw with "\r"), without the
// separator. A last line without a separator is delivered when the process has ended. Lines
// of one channel arrive in order; the two channels are delivered as their data arrives.
// Connect to lineReceived right after start(): nothing is delivered before control returns
// to the event loop.
class RunningProcess : public QObject, public std::enable_shared_from_this<RunningProcess>
{
    Q_OBJECT
public:
    // Starts the program at once. A start failure is not thrown: the handle then ends with
    // the outcome FailedToStart, delivered through the event loop like any other end.
    static std::shared_ptr<RunningProcess> start(ProcessRequest request);

    ~RunningProcess() override;
    RunningProcess(const RunningProcess &) = delete;
    RunningProcess &operator=(const RunningProcess &) = delete;

    // The child's process id (on POSIX also its process group) while it runs; 0 when it
    // failed to start or has ended.
    qint64 processId() const;
    bool isRunning() const;
    // True once the result is known.
    bool isDone() const;

    // Ends the whole process tree; the outcome becomes Cancelled. Does nothing once the
    // result is known. Returns at once; await result() to know that the tree is gone.
    void kill();

    // Completes when the process has ended and, after a kill or time-out, its tree has been
    // ended. Keeps the handle alive while it waits; may be awaited several times.
    QCoro::Task<ProcessResult> result();

Q_SIGNALS:
    void lineReceived(platform::ProcessChannel channel, const QString &line);
    // Emitted once, when the result is known (after the last line).
    void done();

private:
    explicit RunningProcess(ProcessRequest request);
    void begin();
    void abandon();
    void onReadyRead(ProcessChannel channel);
    void onFinished(int exitCode, int exitStatus);
    void onErrorOccurred(int error);
    void endTree(ProcessOutcome outcome, const QString &reason);
    void flushPartialLines();
    void deliverLine(ProcessChannel channel, const QByteArray &bytes);
    void tryComplete();

    // The bounded part of one channel that the result keeps.
    class CapturedOutput
    {
    public:
        void setLimit(qsizetype limit);
        void append(const QByteArray &data);
        QByteArray take(bool *truncated);

    private:
        qsizetype m_headLimit = 0;
        qsizetype m_tailLimit = 0;
        QByteArray m_head;
        // The last bytes after the head, with one more before them (to see whether the kept
        // end starts a line).
        QByteArray m_tail;
        qint64 m_total = 0;
    };

    struct LineSplitter
    {
        QByteArray pending;
        // The chunk ended in "\r": a "\n" starting the next one belongs to the same break.
        bool skipNextLineFeed = false;
    };

    ProcessRequest m_request;
    QProcess *m_process = nullptr;
    QTimer *m_timeoutTimer = nullptr;
    LineSplitter m_outLines;
    LineSplitter m_errLines;
    std::shared_ptr<detail::ProcessTree> m_tree;
    CapturedOutput m_stdOut;
    CapturedOutput m_stdErr;
    qint64 m_pid = 0;
    std::optional<ProcessOutcome> m_requestedEnd;
    QString m_endReason;
    bool m_processEnded = false;
    bool m_treeEnded = true;
    bool m_abandoned = false;
    bool m_doneEmitted = false;
    std::optional<ProcessResult> m_pendingResult;
    std::optional<ProcessResult> m_result;
};

// Starts the request and waits for its end.
QCoro::Task<ProcessResult> runProcess(ProcessRequest request);

// Starts a program that is meant to outlive the call (an editor, a terminal window): it is
// not part of any tree the app ends, and its output goes nowhere. Uses program, arguments,
// working folder and environment of the request; the rest is ignored. The process id, or
// none when it could not be started.
std::optional<qint64> startDetached(const ProcessRequest &request);

// The absolute path of an executable found on the current PATH, or "" (no shell lookup).
QString findExecutable(const QString &name);

} // namespace platform

Q_DECLARE_METATYPE(platform::ProcessChannel)
