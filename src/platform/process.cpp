#include "platform/process.h"

#include "platform/environment.h"
#include "platform/process_tree.h"

#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QtDebug>

#include <QCoroSignal>

#include <algorithm>
#include <exception>
#include <utility>

namespace platform {

QString decodeUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray outputTruncationMarker(qint64 leftOutBytes)
{
    return "\n[... output truncated: " + QByteArray::number(leftOutBytes) + " bytes left out ...]\n";
}

void RunningProcess::CapturedOutput::setLimit(qsizetype limit)
{
    limit = std::max<qsizetype>(limit, 0);
    m_headLimit = limit / 2;
    m_tailLimit = limit - m_headLimit;
}

void RunningProcess::CapturedOutput::append(const QByteArray &data)
{
    m_total += data.size();
    qsizetype from = 0;
    if (m_head.size() < m_headLimit) {
        from = std::min(m_headLimit - m_head.size(), data.size());
        m_head.append(data.constData(), from);
    }
    if (from == data.size())
        return;
    m_tail.append(data.constData() + from, data.size() - from);
    // Trimmed now and then rather than at every chunk, so that keeping the end stays cheap.
    if (m_tail.size() > 2 * (m_tailLimit + 1) + 65536)
        m_tail.remove(0, m_tail.size() - (m_tailLimit + 1));
}

QByteArray RunningProcess::CapturedOutput::take(bool *truncated)
{
    QByteArray head = std::exchange(m_head, QByteArray());
    QByteArray tail = std::exchange(m_tail, QByteArray());
    const qint64 total = std::exchange(m_total, 0);
    *truncated = total > m_headLimit + m_tailLimit;
    if (!*truncated)
        return head + tail; // the tail is only ever trimmed beyond the limit
    // Whole lines where there are any: a cut inside a line could also cut a character apart.
    if (const qsizetype lastBreak = head.lastIndexOf('\n'); lastBreak >= 0)
        head.truncate(lastBreak + 1);
    const bool startsLine = tail.size() > m_tailLimit && tail.at(tail.size() - m_tailLimit - 1) == '\n';
    tail = tail.right(m_tailLimit);
    if (!startsLine) {
        if (const qsizetype firstBreak = tail.indexOf('\n'); firstBreak >= 0)
            tail.remove(0, firstBreak + 1);
    }
    return head + outputTruncationMarker(total - head.size() - tail.size()) + tail;
}

namespace {

void applyArguments(QProcess &process, const ProcessRequest &request)
{
#ifdef Q_OS_WIN
    if (request.verbatimLastArgument && !request.arguments.isEmpty()) {
        // QProcess quotes with backslash escapes, which cmd.exe does not understand.
        process.setArguments(request.arguments.mid(0, request.arguments.size() - 1));
        process.setNativeArguments(request.arguments.last());
        return;
    }
#endif
    process.setArguments(request.arguments);
}

// A listener that throws must not take the run (or the event loop) down with it.
template <typename Call>
void callListener(Call &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        qWarning("process line listener failed: %s", e.what());
    } catch (...) {
        qWarning("process line listener failed");
    }
}

QProcessEnvironment overlaidEnvironment(const QHash<QString, std::optional<QString>> &overlay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = overlay.cbegin(); it != overlay.cend(); ++it) {
        if (it.value())
            env.insert(it.key(), *it.value());
        else
            env.remove(it.key());
    }
    return env;
}

} // namespace

std::shared_ptr<RunningProcess> RunningProcess::start(ProcessRequest request)
{
    // Destruction is deferred: the last reference may go away inside one of our own or
    // QProcess's signal emissions (a coroutine resumed by done() that returns, a line listener
    // that drops the handle). The tree is still killed at once.
    std::shared_ptr<RunningProcess> handle(new RunningProcess(std::move(request)), [](RunningProcess *p) {
        p->abandon();
        p->deleteLater();
    });
    handle->begin();
    return handle;
}

RunningProcess::RunningProcess(ProcessRequest request)
    : m_request(std::move(request))
{
}

RunningProcess::~RunningProcess()
{
    abandon();
    // Either never started, already reaped, or handed over by abandon(): deleting it here
    // does not wait.
    delete std::exchange(m_process, nullptr);
}

void RunningProcess::begin()
{
    m_stdOut.setLimit(m_request.outputLimit);
    m_stdErr.setLimit(m_request.outputLimit);
    m_tree = detail::ProcessTree::create();
    m_process = new QProcess(this);
    m_process->setProgram(m_request.program);
    applyArguments(*m_process, m_request);
    if (!m_request.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(m_request.workingDirectory);
    if (!m_request.environment.isEmpty())
        m_process->setProcessEnvironment(overlaidEnvironment(m_request.environment));
    if (!m_request.standardInput)
        m_process->setStandardInputFile(QProcess::nullDevice());
    m_tree->prepare(*m_process);

    connect(m_process, &QProcess::readyReadStandardOutput, this,
            [this] { onReadyRead(ProcessChannel::standardOutput); });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] { onReadyRead(ProcessChannel::standardError); });
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) { onFinished(exitCode, status); });
    connect(m_process, &QProcess::errorOccurred, this,
            [this](QProcess::ProcessError error) { onErrorOccurred(error); });

    m_treeEnded = true;
    m_process->start();
    if (m_processEnded)
        return; // failed to start, reported from inside start()
    m_pid = m_process->processId();
    m_tree->started(*m_process);

    if (m_request.standardInput) {
        m_process->write(*m_request.standardInput);
        m_process->closeWriteChannel();
    }
    if (m_request.timeout.count() > 0) {
        m_timeoutTimer = new QTimer(this);
        m_timeoutTimer->setSingleShot(true);
        connect(m_timeoutTimer, &QTimer::timeout, this, [this] {
            endTree(ProcessOutcome::timedOut, QStringLiteral("timed out after %1 ms").arg(m_request.timeout.count()));
        });
        m_timeoutTimer->start(m_request.timeout);
    }
}

qint64 RunningProcess::processId() const
{
    return m_processEnded ? 0 : m_pid;
}

bool RunningProcess::isRunning() const
{
    return m_process && !m_processEnded && m_process->state() != QProcess::NotRunning;
}

bool RunningProcess::isDone() const
{
    return m_result.has_value();
}

void RunningProcess::kill()
{
    endTree(ProcessOutcome::cancelled, QStringLiteral("cancelled"));
}

QCoro::Task<ProcessResult> RunningProcess::result()
{
    const auto self = shared_from_this();
    if (!self->m_result || !self->m_doneEmitted)
        co_await qCoro(self.get(), &RunningProcess::done);
    // A copy on purpose: QCoro's Task<T> moves from any non-const lvalue given to co_return,
    // which would empty the stored result for the next caller.
    ProcessResult copy = *self->m_result;
    co_return copy;
}

void RunningProcess::endTree(ProcessOutcome outcome, const QString &reason)
{
    if (m_abandoned || m_processEnded || m_requestedEnd)
        return;
    m_requestedEnd = outcome;
    m_endReason = reason;
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    m_treeEnded = false;
    m_tree->terminate(m_request.killGrace, this, [this] {
        m_treeEnded = true;
        tryComplete();
    });
}

void RunningProcess::abandon()
{
    if (m_abandoned)
        return;
    m_abandoned = true;
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    const bool childRuns = m_process && m_process->state() != QProcess::NotRunning;
    // Also when only the rest of the tree is left, still within a cancel's grace period.
    if (m_tree && (childRuns || !m_treeEnded))
        m_tree->killNow();
    if (!childRuns)
        return;
    // The child has been killed but may not have ended yet, and deleting a running QProcess
    // waits for it. It reaps the child by itself and goes once it has.
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    process->setParent(nullptr);
    const auto release = [process, tree = m_tree] {
        tree->childEnded();
        process->deleteLater();
    };
    connect(process, &QProcess::finished, process, release);
    connect(process, &QProcess::errorOccurred, process, [process, release](QProcess::ProcessError) {
        if (process->state() == QProcess::NotRunning)
            release();
    });
}

void RunningProcess::onReadyRead(ProcessChannel channel)
{
    if (!m_process)
        return;
    const bool out = channel == ProcessChannel::standardOutput;
    const QByteArray data = out ? m_process->readAllStandardOutput() : m_process->readAllStandardError();
    if (data.isEmpty())
        return;
    if (!m_request.streamOnly)
        (out ? m_stdOut : m_stdErr).append(data);

    LineSplitter &splitter = out ? m_outLines : m_errLines;
    qsizetype from = 0;
    if (splitter.skipNextLineFeed) {
        splitter.skipNextLineFeed = false;
        if (data.startsWith('\n'))
            from = 1;
    }
    while (from < data.size() && !m_abandoned) {
        qsizetype end = from;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        splitter.pending.append(data.constData() + from, end - from);
        while (splitter.pending.size() >= maxLineBytes && !m_abandoned) {
            const QByteArray piece = splitter.pending.first(maxLineBytes);
            splitter.pending.remove(0, maxLineBytes);
            deliverLine(channel, piece);
        }
        if (end == data.size())
            break;
        const QByteArray line = std::exchange(splitter.pending, QByteArray());
        from = end + 1;
        if (data[end] == '\r') {
            if (from == data.size())
                splitter.skipNextLineFeed = true;
            else if (data[from] == '\n')
                ++from;
        }
        deliverLine(channel, line);
    }
}

void RunningProcess::deliverLine(ProcessChannel channel, const QByteArray &bytes)
{
    if (m_abandoned)
        return;
    const QString line = m_request.decoder ? m_request.decoder(bytes) : decodeUtf8(bytes);
    if (m_request.onLine)
        callListener([&] { m_request.onLine(channel, line); });
    callListener([&] { Q_EMIT lineReceived(channel, line); });
}

void RunningProcess::flushPartialLines()
{
    for (const ProcessChannel channel : {ProcessChannel::standardOutput, ProcessChannel::standardError}) {
        LineSplitter &splitter = channel == ProcessChannel::standardOutput ? m_outLines : m_errLines;
        splitter.skipNextLineFeed = false;
        if (!splitter.pending.isEmpty())
            deliverLine(channel, std::exchange(splitter.pending, QByteArray()));
    }
}

void RunningProcess::onFinished(int exitCode, int exitStatus)
{
    if (m_processEnded)
        return;
    onReadyRead(ProcessChannel::standardOutput);
    onReadyRead(ProcessChannel::standardError);
    flushPartialLines();
    m_processEnded = true;
    m_tree->childEnded();
    if (!m_requestedEnd)
        m_tree->release();
    if (m_timeoutTimer)
        m_timeoutTimer->stop();

    ProcessResult result;
    result.exitCode = exitCode;
    if (m_requestedEnd) {
        result.outcome = *m_requestedEnd;
        result.errorText = m_endReason;
    } else if (exitStatus == QProcess::CrashExit && !isWindows()) {
        // Windows has no signals; QProcess calls every negative exit code a crash there, but
        // installers report their HRESULT failures exactly that way and callers need the code.
        result.outcome = ProcessOutcome::crashed;
        result.errorText = QStringLiteral("ended by signal %1").arg(exitCode);
    } else {
        result.outcome = ProcessOutcome::finished;
    }
    m_pendingResult = std::move(result);
    tryComplete();
}

void RunningProcess::onErrorOccurred(int error)
{
    if (error != QProcess::FailedToStart || m_processEnded)
        return;
    m_processEnded = true;
    m_treeEnded = true;
    m_tree->childEnded();
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    ProcessResult result;
    result.outcome = ProcessOutcome::failedToStart;
    result.exitCode = -1;
    result.errorText = m_process->errorString();
    m_pendingResult = std::move(result);
    tryComplete();
}

void RunningProcess::tryComplete()
{
    if (m_result || !m_processEnded || !m_treeEnded || !m_pendingResult)
        return;
    ProcessResult result = std::move(*m_pendingResult);
    m_pendingResult.reset();
    result.standardOutput = m_stdOut.take(&result.standardOutputTruncated);
    result.standardError = m_stdErr.take(&result.standardErrorTruncated);
    m_result = std::move(result);
    // Always through the event loop, so that a listener connected right after start() (even
    // for a program that failed to start inside start()) sees the signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_doneEmitted = true;
            Q_EMIT done();
        },
        Qt::QueuedConnection);
}

QCoro::Task<ProcessResult> runProcess(ProcessRequest request)
{
    const auto handle = RunningProcess::start(std::move(request));
    co_return co_await handle->result();
}

std::optional<qint64> startDetached(const ProcessRequest &request)
{
    QProcess process;
    process.setProgram(request.program);
    applyArguments(process, request);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    if (!request.environment.isEmpty())
        process.setProcessEnvironment(overlaidEnvironment(request.environment));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    detail::prepareDetached(process);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return std::nullopt;
    return pid;
}

QString findExecutable(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace platform
