#pragma once

#include "core/models/workspace_models.h"
#include "tooling/catalog/tool_catalog.h"
#include "tooling/progress/single_listener_stream.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tooling {

enum class ToolCheckItemStatus { pending, checking, installed, updateAvailable, missing };

// One row of a running check, replaced whole on every change.
struct ToolCheckItem
{
    QString name; // the catalog entry's name ("Docker", not "Docker Desktop")
    QString executable;
    ToolCheckItemStatus status = ToolCheckItemStatus::pending;
    std::optional<core::DeveloperToolStatus> result;

    bool operator==(const ToolCheckItem &) const = default;
};

// One event of a check: a copy of every row at that moment, in catalog order.
struct ToolCheckProgress
{
    QList<ToolCheckItem> items;
    bool done = false;

    QList<core::DeveloperToolStatus> completedTools() const;
};

struct ToolCheckStreamTraits
{
    static constexpr const char listenerFailedLog[] = "[ToolCheck] progress listener failed";
};

// The events of one check.
using ToolCheckStream = SingleListenerStream<ToolCheckProgress, ToolCheckStreamTraits>;

// Runs `entries` with at most `workers` inspectors in flight, streaming every row change, and
// hands the results to `store` before the last event. An inspector that raises gets a
// substitute "Nicht gefunden" status and the check goes on; a store that fails ends the stream
// without the final event.
std::shared_ptr<ToolCheckStream>
startToolCheck(QList<ToolCheckEntry> entries, std::function<QCoro::Task<bool>(QList<core::DeveloperToolStatus>)> store,
               int workers = 3);

// The status an inspector that raised is given.
core::DeveloperToolStatus substituteToolStatus(const ToolCheckEntry &entry);
ToolCheckItemStatus itemStatusFor(const core::DeveloperToolStatus &status);

// Replaces every status with the same tool id in place, or appends it.
QList<core::DeveloperToolStatus> withPatchedStatus(QList<core::DeveloperToolStatus> statuses,
                                                   const core::DeveloperToolStatus &status);

// The tools to look at again after `toolId` was installed, without duplicates.
QStringList relatedExecutablesForInstall(const QString &toolId, const QStringList &knownToolIds);

} // namespace tooling
