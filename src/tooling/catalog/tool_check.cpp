/*
 * Runs the inspectors of a list of catalog entries through a bounded number of coroutine workers
 * and reports progress as a stream of snapshots, each holding the full row list. The workers share
 * one run state, taking entries from a common cursor and writing each result back to the row of
 * the same index. Once they have all ended, the collected statuses go to the caller's store
 * function, and the stream is closed. Separate helpers patch a single status into a list and work
 * out which tools an installation may have affected.
 */
#include "tooling/catalog/tool_check.h"

#include "tooling/catalog/catalog_texts.h"
#include "tooling/common/tool_descriptors.h"

namespace tooling {

// Keeps the row order and skips rows that have no result yet, so a snapshot taken mid-run gives a
// shorter list.
QList<core::DeveloperToolStatus> ToolCheckProgress::completedTools() const
{
    QList<core::DeveloperToolStatus> tools;
    for (const ToolCheckItem &item : items) {
        if (item.result)
            tools.append(*item.result);
    }
    return tools;
}

// Stands in for an inspector that raised: the tool counts as not installed but stays installable,
// labelled from the entry alone.
core::DeveloperToolStatus substituteToolStatus(const ToolCheckEntry &entry)
{
    core::DeveloperToolStatus status;
    status.name = entry.name;
    status.executable = entry.executable;
    status.category = entry.category;
    status.installLabel = entry.name + catalog_texts::installSuffix;
    status.installed = false;
    status.versionLabel = catalog_texts::notFound;
    status.installHint = entry.name;
    status.required = false;
    status.installEnabled = true;
    return status;
}

// An available update wins over the installed flag, so that flag is only looked at when there is
// none.
ToolCheckItemStatus itemStatusFor(const core::DeveloperToolStatus &status)
{
    if (status.hasUpdateAvailable())
        return ToolCheckItemStatus::updateAvailable;
    return status.installed ? ToolCheckItemStatus::installed : ToolCheckItemStatus::missing;
}

namespace {

struct CheckRun
{
    QList<ToolCheckEntry> entries;
    // Parallel to `entries`: index i in both lists is the same tool, which is why neither may be
    // reordered or resized during a run.
    QList<ToolCheckItem> rows;
    qsizetype cursor = 0;
    std::shared_ptr<ToolCheckStream> stream;

    void emitRows(bool done) { stream->add(ToolCheckProgress{rows, done}); }
};

QCoro::Task<void> checkWorker(std::shared_ptr<CheckRun> run)
{
    while (run->cursor < run->entries.size()) {
        // Read and advance with no wait in between, so every entry is taken exactly once.
        const qsizetype index = run->cursor++;
        // The reference stays valid across the wait below because `entries` is not changed once
        // the run has started.
        const ToolCheckEntry &entry = run->entries.at(index);
        ToolCheckItem checking = run->rows.at(index);
        checking.status = ToolCheckItemStatus::checking;
        run->rows[index] = checking;
        run->emitRows(false);

        std::optional<core::DeveloperToolStatus> result;
        try {
            core::DeveloperToolStatus status = co_await entry.inspect();
            result = std::move(status);
        } catch (...) {
            // A raising inspector costs only its own row; the worker goes on with the next entry.
            result.reset();
        }
        const core::DeveloperToolStatus status = result ? *result : substituteToolStatus(entry);
        run->rows[index] = ToolCheckItem{entry.name, entry.executable, itemStatusFor(status), status};
        run->emitRows(false);
    }
}

QCoro::Task<void> runCheck(std::shared_ptr<CheckRun> run,
                           std::function<QCoro::Task<bool>(QList<core::DeveloperToolStatus>)> store, int workers)
{
    run->emitRows(false);
    std::vector<QCoro::Task<void>> running;
    // Start all workers before awaiting the first; awaiting inside this loop would run them one
    // after the other.
    for (int i = 0; i < workers; ++i)
        running.push_back(checkWorker(run));
    for (auto &worker : running)
        co_await worker;

    QList<core::DeveloperToolStatus> results;
    for (const ToolCheckItem &row : std::as_const(run->rows)) {
        if (row.result)
            results.append(*row.result);
    }
    bool stored = false;
    try {
        stored = co_await store(results);
    } catch (...) {
        stored = false;
    }
    // The snapshot marked done is sent only if storing succeeded. Otherwise the stream closes
    // without one, which is how a reader can tell the two endings apart.
    if (stored)
        run->emitRows(true);
    run->stream->close();
}

} // namespace

std::shared_ptr<ToolCheckStream>
startToolCheck(QList<ToolCheckEntry> entries, std::function<QCoro::Task<bool>(QList<core::DeveloperToolStatus>)> store,
               int workers)
{
    auto run = std::make_shared<CheckRun>();
    run->stream = ToolCheckStream::create();
    run->entries = std::move(entries);
    for (const ToolCheckEntry &entry : std::as_const(run->entries))
        run->rows.append(ToolCheckItem{entry.name, entry.executable, ToolCheckItemStatus::pending, std::nullopt});
    std::shared_ptr<ToolCheckStream> stream = run->stream;
    // Dropping the task does not stop it: the run keeps itself alive through its shared state
    // until the last worker has ended.
    [[maybe_unused]] auto detached = runCheck(run, std::move(store), std::max(1, workers));
    return stream;
}

// Replaces each entry with the same tool id in place, keeping the order, and appends the status
// when there is none.
QList<core::DeveloperToolStatus> withPatchedStatus(QList<core::DeveloperToolStatus> statuses,
                                                   const core::DeveloperToolStatus &status)
{
    bool replaced = false;
    for (core::DeveloperToolStatus &existing : statuses) {
        if (existing.executable == status.executable) {
            existing = status;
            replaced = true;
        }
    }
    if (!replaced)
        statuses.append(status);
    return statuses;
}

// Known ids matter only for "asdf": with "git", "asdf-plugin-a" and "asdf-plugin-b" known, the
// result is "asdf", "asdf-plugin-a", "asdf-plugin-b". The other branches may return ids that are
// not among the known ones.
QStringList relatedExecutablesForInstall(const QString &toolId, const QStringList &knownToolIds)
{
    static const QString pluginPrefix = QStringLiteral("asdf-plugin-");
    QStringList related;
    auto add = [&related](const QString &id) {
        if (!related.contains(id))
            related.append(id);
    };
    if (toolId == QLatin1String("asdf")) {
        add(toolId);
        for (const QString &known : knownToolIds) {
            if (known.startsWith(pluginPrefix))
                add(known);
        }
    } else if (toolId.startsWith(pluginPrefix)) {
        add(QStringLiteral("asdf"));
        add(toolId);
    } else if (toolDescriptor(toolId).receivesEditorExtension) {
        add(toolId);
        add(QStringLiteral("application-corvane-extension"));
    } else {
        add(toolId);
    }
    return related;
}

} // namespace tooling
