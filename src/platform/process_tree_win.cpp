#include "platform/process_tree.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QtDebug>

#include <functional>
#include <memory>

#include <windows.h>

#include <tlhelp32.h>

namespace platform::detail {

namespace {

constexpr std::chrono::milliseconds pollInterval{25};
// A terminated job's processes go within moments; one stuck in a driver must not hold up
// the caller for ever.
constexpr std::chrono::milliseconds afterTerminateLimit{2000};
// Only where no job could be used: taskkill finds the tree through parent ids.
constexpr std::chrono::milliseconds taskkillLimit{10000};
constexpr UINT terminatedExitCode = 1;

// The child is created suspended (see prepare), so it has exactly one thread, which has not
// run a single instruction yet.
void resumeProcess(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        qWarning("process tree: cannot list threads (error %lu); the child stays suspended",
                 static_cast<unsigned long>(GetLastError()));
        return;
    }
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

bool setKillOnClose(HANDLE job, bool on)
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof(limits));
    limits.BasicLimitInformation.LimitFlags = on ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) != 0;
}

bool jobIsEmpty(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
    ZeroMemory(&accounting, sizeof(accounting));
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof(accounting), nullptr))
        return true;
    return accounting.ActiveProcesses == 0;
}

// Without a job: "taskkill /PID <pid> /T /F", which finds the tree through parent ids (and so
// misses descendants whose parent has already ended), and the child itself killed when
// taskkill cannot be started or does not end in time. Owns itself; nothing waits for it.
void startTaskkill(QPointer<QProcess> target, qint64 pid, std::function<void()> ended)
{
    auto *taskkill = new QProcess();
    taskkill->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NO_WINDOW; });
    auto *limit = new QTimer(taskkill);
    limit->setSingleShot(true);
    auto over = std::make_shared<bool>(false);
    const auto finish = [over, taskkill, target, ended = std::move(ended)] {
        if (*over)
            return;
        *over = true;
        if (target && target->state() != QProcess::NotRunning)
            target->kill();
        taskkill->disconnect();
        if (taskkill->state() != QProcess::NotRunning) {
            // Killed, and deleted once it has gone: deleting a running QProcess would wait.
            QObject::connect(taskkill, &QProcess::finished, taskkill, &QObject::deleteLater);
            taskkill->kill();
        } else {
            taskkill->deleteLater();
        }
        if (ended)
            ended();
    };
    QObject::connect(taskkill, &QProcess::finished, taskkill, finish);
    QObject::connect(taskkill, &QProcess::errorOccurred, taskkill, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    QObject::connect(limit, &QTimer::timeout, taskkill, finish);
    limit->start(taskkillLimit);
    taskkill->start(
        QStringLiteral("taskkill"),
        QStringList{QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")});
}

} // namespace

struct ProcessTree::Private
{
    // Closing the handle ends every process in the job, also when the app itself ends
    // without having cancelled anything (a crash included).
    HANDLE job = nullptr;
    bool assigned = false;
    qint64 pid = 0;
    QPointer<QProcess> process;
};

std::shared_ptr<ProcessTree> ProcessTree::create()
{
    return std::shared_ptr<ProcessTree>(new ProcessTree());
}

ProcessTree::ProcessTree()
    : d(std::make_unique<Private>())
{
}

ProcessTree::~ProcessTree()
{
    if (d->job)
        CloseHandle(d->job);
}

void ProcessTree::prepare(QProcess &process)
{
    d->job = CreateJobObjectW(nullptr, nullptr);
    if (d->job && !setKillOnClose(d->job, true)) {
        CloseHandle(d->job);
        d->job = nullptr;
    }
    if (!d->job)
        qWarning("process tree: no job object (error %lu); a cancel falls back to taskkill",
                 static_cast<unsigned long>(GetLastError()));
    // A desktop app must not flash a console window for every tool it asks. Suspended, so
    // that the child cannot start anything before it is in the job.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED; });
}

void ProcessTree::started(QProcess &process)
{
    d->process = &process;
    d->pid = process.processId();
    if (d->pid <= 0)
        return;
    const DWORD processId = static_cast<DWORD>(d->pid);
    if (d->job) {
        HANDLE handle = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId);
        if (handle) {
            d->assigned = AssignProcessToJobObject(d->job, handle) != 0;
            CloseHandle(handle);
        }
        if (!d->assigned)
            qWarning("process tree: child %lld not placed in its job (error %lu); a cancel falls back to taskkill",
                     d->pid, static_cast<unsigned long>(GetLastError()));
    }
    resumeProcess(processId);
}

void ProcessTree::childEnded()
{
}

void ProcessTree::release()
{
    // What a run that ended by itself left running (an editor it opened, a server it
    // started) is not ours to end when this tree goes.
    if (d->job && d->assigned)
        setKillOnClose(d->job, false);
}

void ProcessTree::terminate(std::chrono::milliseconds grace, QObject *context, std::function<void()> ended)
{
    Q_UNUSED(grace); // Windows programs get no signal to clean up on; the job is ended outright.
    const QPointer<QObject> guard(context);
    auto guarded = [guard, ended = std::move(ended)] {
        if (guard && ended)
            ended();
    };
    if (d->pid <= 0) {
        QTimer::singleShot(0, context, std::move(guarded));
        return;
    }
    if (!d->job || !d->assigned) {
        startTaskkill(d->process, d->pid, std::move(guarded));
        return;
    }
    TerminateJobObject(d->job, terminatedExitCode);
    auto *poll = new QTimer();
    poll->setInterval(pollInterval);
    auto self = shared_from_this();
    const QDeadlineTimer deadline(afterTerminateLimit);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, self, deadline, guarded] {
        if (!jobIsEmpty(self->d->job) && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        guarded();
    });
    poll->start();
}

void ProcessTree::killNow()
{
    if (d->pid <= 0)
        return;
    if (d->job && d->assigned) {
        TerminateJobObject(d->job, terminatedExitCode);
        return;
    }
    startTaskkill(d->process, d->pid, {});
}

void prepareDetached(QProcess &process)
{
    Q_UNUSED(process);
}

} // namespace platform::detail
