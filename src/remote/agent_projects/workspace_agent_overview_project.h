#pragma once

#include "platform/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace remote {

// One project row of the agent's overview: what the overview page shows on a card and what
// its poll compares.
struct WorkspaceAgentOverviewProject
{
    QString projectId;
    QString projectSlug;
    QString projectName;
    QString description;
    // "running" or "stopped" for a project with an editor instance; a configured project
    // without one carries the status its configuration gives.
    QString status;
    QString remoteUrl;
    bool needsClone = false;
    std::optional<QString> iconUrl;
    // Display names of the tools the project still lacks; empty when it can start.
    QStringList missingDependencies;

    // Keys in their fixed order; "iconUrl" is left out when there is no icon.
    platform::OrderedJson toJson() const;
    static platform::OrderedJson listToJson(const QList<WorkspaceAgentOverviewProject> &projects);

    friend bool operator==(const WorkspaceAgentOverviewProject &, const WorkspaceAgentOverviewProject &) = default;
};

} // namespace remote
