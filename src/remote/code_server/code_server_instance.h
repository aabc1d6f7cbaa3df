#pragma once

#include "platform/ordered_json.h"

#include <QString>
#include <optional>

namespace remote {

// One project's code-server editor as the controller records it.
struct CodeServerInstance
{
    QString projectId;
    QString projectSlug;
    int upstreamPort = 0;
    // "running" or "stopped".
    QString status;
    QString url;
    std::optional<QString> workspacePath;
    std::optional<QString> lastError;
    std::optional<qint64> processId;
    std::optional<QString> containerName;

    bool isRunning() const;
    // The record of the state file and of the agent's start and stop answers, keys in their
    // fixed order.
    platform::OrderedJson toJson() const;
    // The same project, port, URL and folder, stopped, without error, process or container.
    CodeServerInstance stoppedCopy() const;

    friend bool operator==(const CodeServerInstance &, const CodeServerInstance &) = default;
};

} // namespace remote
