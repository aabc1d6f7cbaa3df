// The snapshot of an organization with many projects on disk: its cost must grow no faster
// than the number of projects.
#include "platform/key_value_store.h"
#include "tooling/snapshot/workspace_snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// Times one loadSnapshot over `projects` generated projects and returns milliseconds. The slugs
// project-0, project-1 and so on match the folders main creates under acme, so 100 projects use
// the first 100 of the 1000 folders.
double loadMs(const QString &root, platform::KeyValueStore &store, int projects)
{
    tooling::WorkspaceSnapshotPorts ports;
    ports.workspaceRoot = [root] { return root; };
    ports.workspaceModeFlag = [] { return false; };
    ports.isWorkspaceRuntime = []() -> QCoro::Task<bool> { co_return false; };
    ports.cachedTools = [] {
        return std::optional<QList<core::DeveloperToolStatus>>(QList<core::DeveloperToolStatus>{});
    };
    ports.fetchProjectRepositories = [](QString) -> QCoro::Task<core::ProjectCloneRepositoriesPayload> {
        co_return core::ProjectCloneRepositoriesPayload{};
    };
    ports.store = [&store]() -> platform::KeyValueStore & { return store; };
    QList<core::UserProject> list;
    for (int i = 0; i < projects; ++i) {
        core::UserProject project;
        project.id = QStringLiteral("id-%1").arg(i);
        project.slug = QStringLiteral("project-%1").arg(i);
        project.name = project.slug;
        list.append(project);
    }
    core::UserOrganization acme;
    acme.slug = QStringLiteral("acme");
    const std::optional<core::UserOrganization> organization = acme;
    tooling::WorkspaceSnapshotBuilder builder(ports);

    // Started after the ports and the project list are built, so their setup stays out of the
    // figure.
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<void> {
        core::DeveloperWorkspaceSnapshot snapshot = co_await builder.loadSnapshot(organization, list);
        if (snapshot.projects.size() != projects)
            qFatal("wrong project count");
        done = true;
        loop.quit();
    };
    // The coroutine runs inside this call until it first suspends and may even finish here. Its
    // quit() would then come before exec() and have no effect, leaving the loop waiting for ever,
    // which is why `done` is checked first.
    auto task = run();
    if (!done)
        loop.exec();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("workspace"));
    // Makes 5 repositories in each of 1000 projects, 5000 .git folders in all. The acme/project-N
    // layout has to agree with the slugs in loadMs.
    for (int i = 0; i < 1000; ++i) {
        for (int r = 0; r < 5; ++r)
            QDir().mkpath(QStringLiteral("%1/acme/project-%2/repo-%3/.git").arg(root).arg(i).arg(r));
    }
    platform::KeyValueStore store(dir.filePath(QStringLiteral("prefs.json")));
    loadMs(root, store, 1000); // warm the file system caches for every project
    // The sizes take turns and each figure is the median of its runs, so that a burst of load
    // on the machine moves one run, not the ratio.
    const int runs = 7;
    QList<double> small;
    QList<double> large;
    for (int run = 0; run < runs; ++run) {
        small.append(loadMs(root, store, 100));
        large.append(loadMs(root, store, 1000));
    }
    // Sorts its own copy. With 7 runs it returns index 3, the fourth smallest value.
    auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    const double smallMedian = median(small);
    const double largeMedian = median(large);
    // Ten times the projects would cost ten times as much if growth were linear, so 11 leaves a
    // tenth for noise. The target is printed and does not affect the exit code.
    QTextStream(stdout) << "loadSnapshot (median of " << runs << " runs): 100 projects " << smallMedian
                        << " ms, 1000 projects " << largeMedian << " ms, ratio " << largeMedian / smallMedian
                        << " (target <= 11)\n";
    return 0;
}
