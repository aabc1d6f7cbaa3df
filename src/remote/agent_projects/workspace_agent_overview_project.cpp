/*
 * Turns overview rows into JSON, one object per project and one array for the list; the list is
 * built from the row method, so a single row and a listed one have the same shape.
 */
#include "remote/agent_projects/workspace_agent_overview_project.h"

namespace remote {

using platform::OrderedJson;

OrderedJson WorkspaceAgentOverviewProject::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("projectId"), OrderedJson(projectId));
    json.insert(QStringLiteral("projectSlug"), OrderedJson(projectSlug));
    json.insert(QStringLiteral("projectName"), OrderedJson(projectName));
    json.insert(QStringLiteral("description"), OrderedJson(description));
    json.insert(QStringLiteral("status"), OrderedJson(status));
    json.insert(QStringLiteral("remoteUrl"), OrderedJson(remoteUrl));
    json.insert(QStringLiteral("needsClone"), OrderedJson(needsClone));
    if (iconUrl)
        json.insert(QStringLiteral("iconUrl"), OrderedJson(*iconUrl));
    // Written even when nothing is missing, so a reader finds an empty array and need not test for
    // the key.
    OrderedJson missing = OrderedJson::array();
    for (const QString &name : missingDependencies)
        missing.append(OrderedJson(name));
    json.insert(QStringLiteral("missingDependencies"), missing);
    return json;
}

OrderedJson WorkspaceAgentOverviewProject::listToJson(const QList<WorkspaceAgentOverviewProject> &projects)
{
    // No rows give an empty array, and the order of the input is kept.
    OrderedJson list = OrderedJson::array();
    for (const WorkspaceAgentOverviewProject &project : projects)
        list.append(project.toJson());
    return list;
}

} // namespace remote
