#include "platform/process_tree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace platform::detail {

namespace {

constexpr auto markVariable = "CORVANE_PROCESS_TREE";
constexpr std::chrono::milliseconds pollInterval{25};
// After SIGKILL the system needs a moment to take the processes down; a member stuck in the
// kernel must not hold up the caller for ever.
constexpr std::chrono::milliseconds afterKillLimit{2000};
// How often adopted orphans are looked for and reaped. They are harmless until then.
constexpr std::chrono::milliseconds reaperInterval{2000};

// One per app launch, so that a mark left by another instance (or by descendants of an
// earlier run of this app that are still around) never matches.
const QByteArray &launchNonce()
{
    static const QByteArray nonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16) + '-' +
        QByteArray::number(static_cast<qint64>(::getpid()));
    return nonce;
}

QByteArray markEntryPrefix()
{
    return QByteArray(markVariable) + '=' + launchNonce() + '.';
}

// The pids the process layer started through QProcess and that QProcess has not reaped yet:
// QProcess reaps them itself, and taking their exit status away would break it.
QSet<pid_t> &layerChildren()
{
    static QSet<pid_t> pids;
    return pids;
}

// The process groups of the trees this launch started. A member killed before anything saw
// it running (say, by its group's signal while it was still starting up) ends up as the
// app's zombie with nothing left to read but its group.
QSet<pid_t> &treeGroups()
{
    static QSet<pid_t> groups;
    return groups;
}

struct ProcessInfo
{
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    // Ended processes that nobody has reaped yet (zombies) do not run: where the system's
    // first process does not reap orphans they stay for ever, and waiting for them would
    // turn every kill into a full grace period.
    bool running = false;
};

bool haveProc()
{
    static const bool have = QFile::exists(QStringLiteral("/proc/self/stat"));
    return have;
}

std::optional<ProcessInfo> readProcess(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (command) state ppid pgrp ...": the command may itself contain ") ".
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 3)
        return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    info.parent = static_cast<pid_t>(fields.at(1).toLongLong());
    info.group = static_cast<pid_t>(fields.at(2).toLongLong());
    info.running = fields.at(0) != "Z" && fields.at(0) != "X";
    return info;
}

QList<ProcessInfo> allProcesses()
{
    QList<ProcessInfo> result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        if (const auto info = readProcess(static_cast<pid_t>(pid)))
            result.append(*info);
    }
    return result;
}

// The environment a process was started with, as "NAME=value\0..." with a leading "\0" so
// that every entry can be matched as "\0NAME=value".
QByteArray startEnvironment(pid_t pid)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return QByteArray();
    return '\0' + environ.readAll() + '\0';
}

// The app's own children, from the kernel's list of each thread's children when it has
// one, else from the parent ids of all processes.
QList<pid_t> ownChildren()
{
    QList<pid_t> result;
    const pid_t self = ::getpid();
    const QString taskDir = QStringLiteral("/proc/self/task");
    const QStringList tasks = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool listed = false;
    for (const QString &task : tasks) {
        QFile children(taskDir + QLatin1Char('/') + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        listed = true;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (const qint64 value = pid.trimmed().toLongLong(); value > 0)
                result.append(static_cast<pid_t>(value));
        }
    }
    if (listed)
        return result;
    for (const ProcessInfo &info : allProcesses()) {
        if (info.parent == self)
            result.append(info.pid);
    }
    return result;
}

// Orphans of the app's trees that the kernel handed to the app (it is a child subreaper):
// nobody else will reap them. Only children that were seen carrying a mark of this launch
// are reaped, so a child that some other code in the app forked and waits for itself keeps
// its exit status.
class OrphanReaper : public QObject
{
public:
    explicit OrphanReaper(QObject *parent)
        : QObject(parent)
    {
        m_timer.setInterval(reaperInterval);
        connect(&m_timer, &QTimer::timeout, this, [this] { scan(); });
        m_timer.start();
    }

    // A process of a tree that is being ended: when its parent goes first, it is handed to
    // the app, possibly already ended, so it would never be seen running as the app's child.
    void adopt(pid_t pid) { m_adopted.insert(pid); }

    void scan()
    {
        const QByteArray prefix = '\0' + markEntryPrefix();
        QSet<pid_t> known;
        for (const pid_t pid : ownChildren()) {
            if (layerChildren().contains(pid))
                continue;
            const auto info = readProcess(pid);
            if (!info)
                continue;
            if (!info->running) {
                if (m_adopted.remove(pid) || treeGroups().contains(info->group))
                    ::waitpid(pid, nullptr, WNOHANG);
                continue;
            }
            if (m_adopted.contains(pid) || startEnvironment(pid).contains(prefix))
                known.insert(pid);
        }
        // Adopted processes that are not (yet) the app's children stay known while they exist.
        // The kernel's children lists may skip an entry while other children come and go, so
        // an adopted one that has ended as the app's child is reaped from its own record too.
        for (const pid_t pid : std::as_const(m_adopted)) {
            if (known.contains(pid))
                continue;
            const auto info = readProcess(pid);
            if (!info)
                continue;
            if (!info->running && info->parent == ::getpid() && !layerChildren().contains(pid)) {
                ::waitpid(pid, nullptr, WNOHANG);
                continue;
            }
            known.insert(pid);
        }
        m_adopted = known;
    }

private:
    QTimer m_timer;
    QSet<pid_t> m_adopted;
};

QPointer<OrphanReaper> &reaperInstance()
{
    static QPointer<OrphanReaper> reaper;
    return reaper;
}

// Once, at the process layer's first use.
void setUpLayer()
{
    static bool subreaper = false;
    if (!subreaper) {
        subreaper = true;
#ifdef Q_OS_LINUX
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
            qWarning("process layer: cannot become a child subreaper (errno %d); orphaned descendants of a "
                     "cancelled run may survive it",
                     errno);
#endif
    }
    if (!reaperInstance() && QCoreApplication::instance())
        reaperInstance() = new OrphanReaper(QCoreApplication::instance());
}

void setMark(QProcess &process, const QByteArray &value)
{
    QProcessEnvironment env = process.processEnvironment();
    if (env.isEmpty())
        env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(markVariable), QString::fromLatin1(value));
    process.setProcessEnvironment(env);
}

} // namespace

struct ProcessTree::Private
{
    QByteArray mark;
    pid_t pid = 0;
    bool childReaped = false;
    bool registered = false;

    struct Members
    {
        bool groupRunning = false;
        // The child runs and does not lead its group yet (right after start): the group's
        // signal would not reach it. Otherwise it is signalled once, through its group.
        bool childOutsideGroup = false;
        QList<ProcessInfo> marked; // running descendants of the app that carry the mark
        bool any() const { return groupRunning || childOutsideGroup || !marked.isEmpty(); }
    };

    Members members() const
    {
        Members m;
        if (pid <= 0)
            return m;
        if (!haveProc()) {
            m.groupRunning = ::kill(-pid, 0) == 0 || errno != ESRCH;
            m.childOutsideGroup = !childReaped && !m.groupRunning && ::kill(pid, 0) == 0;
            return m;
        }
        const pid_t self = ::getpid();
        const QList<ProcessInfo> processes = allProcesses();
        QHash<pid_t, QList<ProcessInfo>> byParent;
        for (const ProcessInfo &info : processes) {
            byParent[info.parent].append(info);
            if (!info.running)
                continue;
            if (info.group == pid)
                m.groupRunning = true;
            // Until QProcess has reaped it the child's id cannot be taken by another process.
            // Right after start it may not lead its group yet.
            if (info.pid == pid && !childReaped && info.group != pid)
                m.childOutsideGroup = true;
        }
        const QByteArray entry = '\0' + QByteArray(markVariable) + '=' + mark + '\0';
        QList<pid_t> pending{self};
        while (!pending.isEmpty()) {
            const pid_t parent = pending.takeLast();
            for (const ProcessInfo &child : byParent.value(parent)) {
                pending.append(child.pid);
                if (child.running && startEnvironment(child.pid).contains(entry))
                    m.marked.append(child);
            }
        }
        return m;
    }

    // Signals everything of the tree that still runs; false when nothing does.
    bool signalAll(int signalNumber) const
    {
        const Members m = members();
        if (m.groupRunning)
            ::kill(-pid, signalNumber);
        if (m.childOutsideGroup)
            ::kill(pid, signalNumber);
        for (const ProcessInfo &info : m.marked) {
            // Group members have had it already; a second SIGTERM would run a handler twice.
            if (!m.groupRunning || info.group != pid)
                ::kill(info.pid, signalNumber);
            if (reaperInstance())
                reaperInstance()->adopt(info.pid);
        }
        return m.any();
    }
};

std::shared_ptr<ProcessTree> ProcessTree::create()
{
    return std::shared_ptr<ProcessTree>(new ProcessTree());
}

ProcessTree::ProcessTree()
    : d(std::make_unique<Private>())
{
    static quint64 serial = 0;
    d->mark = launchNonce() + '.' + QByteArray::number(++serial);
}

ProcessTree::~ProcessTree()
{
    childEnded();
}

void ProcessTree::prepare(QProcess &process)
{
    setUpLayer();
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    setMark(process, d->mark);
}

void ProcessTree::started(QProcess &process)
{
    d->pid = static_cast<pid_t>(process.processId());
    if (d->pid > 0) {
        layerChildren().insert(d->pid);
        treeGroups().insert(d->pid);
        d->registered = true;
    }
}

void ProcessTree::childEnded()
{
    d->childReaped = true;
    if (d->registered) {
        layerChildren().remove(d->pid);
        d->registered = false;
    }
}

void ProcessTree::release()
{
}

namespace {

// Follows a tree that was signalled until nothing of it runs. Polling cuts the grace short
// once the tree has ended, and stops as soon as it has: signalling a vanished group's id
// later could reach an unrelated process that took it.
void followTree(std::shared_ptr<ProcessTree> tree, const ProcessTree::Private *d, std::chrono::milliseconds grace,
                bool killed, std::function<void()> ended)
{
    auto *poll = new QTimer();
    poll->setInterval(pollInterval);
    struct State
    {
        QDeadlineTimer deadline;
        bool killed = false;
        std::function<void()> ended;
        std::shared_ptr<ProcessTree> tree;
    };
    auto state = std::make_shared<State>();
    state->deadline = QDeadlineTimer(killed ? afterKillLimit : grace);
    state->killed = killed;
    state->ended = std::move(ended);
    state->tree = std::move(tree);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, d, state] {
        // Once killed, everything found is killed again: a member may have started another
        // process between the scan and the signal.
        const bool running = d->signalAll(state->killed ? SIGKILL : 0);
        if (running && !state->deadline.hasExpired())
            return;
        if (running && !state->killed) {
            d->signalAll(SIGKILL);
            state->killed = true;
            state->deadline = QDeadlineTimer(afterKillLimit);
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (reaperInstance())
            reaperInstance()->scan();
        const auto callback = std::move(state->ended);
        state->tree.reset();
        if (callback)
            callback();
    });
    poll->start();
}

} // namespace

void ProcessTree::terminate(std::chrono::milliseconds grace, QObject *context, std::function<void()> ended)
{
    const QPointer<QObject> guard(context);
    auto guarded = [guard, ended = std::move(ended)] {
        if (guard && ended)
            ended();
    };
    if (d->pid <= 0) {
        QTimer::singleShot(0, context, std::move(guarded));
        return;
    }
    d->signalAll(SIGTERM);
    followTree(shared_from_this(), d.get(), grace, false, std::move(guarded));
}

void ProcessTree::killNow()
{
    if (d->pid <= 0)
        return;
    d->signalAll(SIGKILL);
    followTree(shared_from_this(), d.get(), std::chrono::milliseconds(0), true, {});
}

void prepareDetached(QProcess &process)
{
    setUpLayer();
    setMark(process, launchNonce() + ".detached");
}

} // namespace platform::detail
