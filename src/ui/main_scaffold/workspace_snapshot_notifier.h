#pragma once

#include "core/models/workspace_models.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ui {

// How a reload runs: quiet hides the progress bar where a snapshot is shown already,
// refreshToolsOnly inspects the tools again and keeps projects and root, reuseTools keeps the
// tools of the snapshot and reloads the projects.
struct SnapshotRestart
{
    bool quiet = false;
    bool refreshToolsOnly = false;
    bool reuseTools = false;
};

// What the holder does its work with; the main window builds these over the session and the
// developer workspace service, tests over fakes.
struct WorkspaceSnapshotFunctions
{
    using Snapshot = core::DeveloperWorkspaceSnapshot;
    std::function<bool()> hasCachedToolStatuses;
    std::function<QCoro::Task<Snapshot>()> load;
    std::function<QCoro::Task<Snapshot>(Snapshot)> reloadReusingTools;
    std::function<QCoro::Task<Snapshot>(Snapshot)> refreshTools;
    std::function<void(bool toolCheckRequired)> onToolCheckRequiredChanged;
    // Where a snapshot that a caller patched goes besides the screen (the workspace agent).
    std::function<void(const Snapshot &)> handOver;
};

// The main window's developer workspace snapshot with the state of its loads. Restarts may
// overlap: the one started last decides the snapshot, and the reload flags stay up until
// none is outstanding, so a slow reload of an organization left behind can never overwrite
// the projects of the one switched to.
class WorkspaceSnapshotNotifier : public QObject
{
    Q_OBJECT

public:
    using Snapshot = core::DeveloperWorkspaceSnapshot;

    explicit WorkspaceSnapshotNotifier(WorkspaceSnapshotFunctions functions, QObject *parent = nullptr);
    ~WorkspaceSnapshotNotifier() override;

    const std::optional<Snapshot> &snapshot() const { return m_snapshot; }
    const std::optional<QString> &error() const { return m_error; }
    bool isInitialLoading() const { return m_isInitialLoading; }
    bool isReloading() const { return m_isReloading; }
    bool isQuietReload() const { return m_isQuietReload; }
    bool toolCheckRequired() const { return m_toolCheckRequired; }

    // The first call starts the holder: the initial load when tool statuses are cached, else
    // the tool check. Later calls do nothing.
    void ensureStarted();
    // Switches the window to the full tool check unless it is required already.
    void requestToolCheck();
    // Ends the tool check with the statuses it found.
    void completeToolCheck(QList<core::DeveloperToolStatus> tools);
    QCoro::Task<void> restart(SnapshotRestart how = {});
    // Takes a snapshot a caller has patched and hands it over; error and flags stay as they are.
    void applySnapshot(Snapshot snapshot);
    // Nothing is announced any more.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> runInitialLoad();
    void setToolCheckRequired();
    void notify();

    WorkspaceSnapshotFunctions m_functions;
    std::optional<Snapshot> m_snapshot;
    std::optional<QString> m_error;
    bool m_isInitialLoading = false;
    bool m_isReloading = false;
    bool m_isQuietReload = false;
    bool m_started = false;
    bool m_toolCheckRequired = false;
    bool m_disposed = false;
    // Every load and every patch takes the next number; a result counts only while its number
    // is the newest.
    quint64 m_generation = 0;
    int m_restartsOutstanding = 0;
};

} // namespace ui
