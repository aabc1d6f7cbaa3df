/*
 * Holds the workspace snapshot with its error and loading flags, and emits changed() for listeners
 * to redraw. ensureStarted() loads straight away when tool statuses are cached; otherwise it asks
 * for a tool check, and completeToolCheck() then starts the first load. Later loads go through
 * restart(), and applySnapshot() puts in a ready snapshot. Loads may overlap, so each takes a
 * number from m_generation and stores its outcome only if that is still the latest.
 */
#include "ui/main_scaffold/workspace_snapshot_notifier.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "ui/main_scaffold/main_scaffold_texts.h"

#include <QCoroTimer>
#include <QPointer>

namespace ui {

namespace {

constexpr std::chrono::milliseconds kFirstFrameAllowance{16};

// The pointer must not be null; callers get here only without a loaded snapshot, when an exception
// was caught. Anything not derived from std::exception gives an empty text.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return platform::errorText(error);
    } catch (...) {
        return QString();
    }
}

} // namespace

WorkspaceSnapshotNotifier::WorkspaceSnapshotNotifier(WorkspaceSnapshotFunctions functions, QObject *parent)
    : QObject(parent)
    , m_functions(std::move(functions))
{
}

WorkspaceSnapshotNotifier::~WorkspaceSnapshotNotifier()
{
    m_disposed = true;
}

void WorkspaceSnapshotNotifier::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Stops changed() but cancels nothing: a load under way runs on to its own checks.
void WorkspaceSnapshotNotifier::dispose()
{
    m_disposed = true;
}

void WorkspaceSnapshotNotifier::ensureStarted()
{
    if (m_started)
        return;
    // Set before bootstrap(), which runs synchronously up to its first wait and may emit
    // changed(); a listener calling back in must find the start already made.
    m_started = true;
    // A QCoro task starts at once and runs on after its handle is dropped, so this local does not
    // cut the work short.
    QCoro::Task<void> starting = bootstrap();
    Q_UNUSED(starting);
}

QCoro::Task<void> WorkspaceSnapshotNotifier::bootstrap()
{
    bool cached = false;
    try {
        cached = m_functions.hasCachedToolStatuses && m_functions.hasCachedToolStatuses();
    } catch (...) {
        // An unreadable cache is no cache: the check runs and writes a new one.
        core::BvLogger::error(main_scaffold_texts::logToolCacheCheckFailed, std::current_exception());
    }
    if (m_disposed)
        co_return;
    if (cached)
        co_await runInitialLoad();
    else
        setToolCheckRequired();
}

QCoro::Task<void> WorkspaceSnapshotNotifier::runInitialLoad()
{
    const QPointer<WorkspaceSnapshotNotifier> self(this);
    const quint64 generation = ++m_generation;
    m_isInitialLoading = true;
    notify();
    // The load's first steps run synchronously (existence checks for every project), so it
    // starts one frame later: the window's first frame shows the placeholders without waiting.
    co_await QCoro::sleepFor(kFirstFrameAllowance);
    if (!self)
        co_return;
    std::optional<Snapshot> loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<Snapshot> loading = m_functions.load();
        loaded = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared even when the result is outdated, or the loading state would never end.
    m_isInitialLoading = false;
    if (m_disposed)
        co_return;
    // If this load took number 1 and applySnapshot() has since raised the counter to 2, both its
    // result and its error are dropped.
    if (generation == m_generation) {
        if (loaded) {
            m_snapshot = std::move(loaded);
            m_error.reset();
        } else {
            core::BvLogger::error(main_scaffold_texts::logSnapshotLoadFailed, failure);
            m_error = failureText(failure);
        }
    }
    notify();
}

void WorkspaceSnapshotNotifier::setToolCheckRequired()
{
    if (m_toolCheckRequired)
        return;
    m_toolCheckRequired = true;
    notify();
    if (m_functions.onToolCheckRequiredChanged)
        m_functions.onToolCheckRequiredChanged(true);
}

void WorkspaceSnapshotNotifier::requestToolCheck()
{
    setToolCheckRequired();
}

void WorkspaceSnapshotNotifier::completeToolCheck(QList<core::DeveloperToolStatus> tools)
{
    m_toolCheckRequired = false;
    if (m_functions.onToolCheckRequiredChanged)
        m_functions.onToolCheckRequiredChanged(false);
    // Without a snapshot there is nothing to put the tools into, so the argument goes unused and a
    // full load runs instead.
    if (!m_snapshot) {
        notify();
        QCoro::Task<void> loading = runInitialLoad();
        Q_UNUSED(loading);
        return;
    }
    m_snapshot = Snapshot{m_snapshot->workspaceRoot, std::move(tools), m_snapshot->projects};
    notify();
}

QCoro::Task<void> WorkspaceSnapshotNotifier::restart(SnapshotRestart how)
{
    const QPointer<WorkspaceSnapshotNotifier> self(this);
    const quint64 generation = ++m_generation;
    ++m_restartsOutstanding;
    // This copy lives in the coroutine's frame, so it outlasts the wait even if m_snapshot is
    // replaced meanwhile.
    const std::optional<Snapshot> start = m_snapshot;
    std::optional<QCoro::Task<Snapshot>> work;
    std::optional<Snapshot> loaded;
    std::exception_ptr failure;
    try {
        // Both shortcuts need a snapshot to start from; without one, every mode falls through to a
        // full load(). Only the quiet reload that reuses tools leaves m_isReloading untouched.
        if (how.refreshToolsOnly && start) {
            if (how.quiet)
                m_isQuietReload = true;
            m_isReloading = true;
            notify();
            work.emplace(m_functions.refreshTools(*start));
        } else if (how.quiet && how.reuseTools && start) {
            m_isQuietReload = true;
            notify();
            work.emplace(m_functions.reloadReusingTools(*start));
        } else {
            if (how.quiet)
                m_isQuietReload = true;
            m_isReloading = true;
            notify();
            if (how.reuseTools && start)
                work.emplace(m_functions.reloadReusingTools(*start));
            else
                work.emplace(m_functions.load());
        }
    } catch (...) {
        // A function that throws before returning its task ends up on the same failure path as one
        // that fails during the wait.
        work.reset();
        failure = std::current_exception();
    }
    if (work) {
        try {
            loaded = co_await std::move(*work);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    --m_restartsOutstanding;
    if (generation == m_generation) {
        if (loaded) {
            m_snapshot = std::move(loaded);
            m_error.reset();
        } else {
            core::BvLogger::error(main_scaffold_texts::logSnapshotLoadFailed, failure);
            m_error = failureText(failure);
        }
    }
    // Overlapping restarts share the flags, so the last to finish clears them: with two running,
    // the first takes the count from 2 to 1 and the flags stay.
    if (m_restartsOutstanding == 0) {
        m_isReloading = false;
        m_isQuietReload = false;
    }
    notify();
}

void WorkspaceSnapshotNotifier::applySnapshot(Snapshot snapshot)
{
    // A patch is newer than any load still under way.
    ++m_generation;
    m_snapshot = snapshot;
    // Runs after the snapshot is stored, so a throwing hand-over is only logged; the patch stays
    // and listeners are still told.
    if (m_functions.handOver) {
        try {
            m_functions.handOver(snapshot);
        } catch (...) {
            core::BvLogger::error(main_scaffold_texts::logSnapshotHandOverFailed, std::current_exception());
        }
    }
    notify();
}

} // namespace ui
