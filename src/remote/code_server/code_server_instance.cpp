/*
 * Turns an editor's record into the JSON object for the state file and derives its stopped form,
 * in both cases leaving the record itself unchanged.
 */
#include "remote/code_server/code_server_instance.h"

#include "remote/code_server/code_server_names.h"
#include "remote/code_server/code_server_texts.h"

namespace remote {

namespace {

template <typename T>
platform::OrderedJson orNull(const std::optional<T> &value)
{
    return value ? platform::OrderedJson(*value) : platform::OrderedJson();
}

} // namespace

bool CodeServerInstance::isRunning() const
{
    return status == code_server_names::statusRunning;
}

platform::OrderedJson CodeServerInstance::toJson() const
{
    platform::OrderedJson json = platform::OrderedJson::object();
    json.insert(QStringLiteral("projectId"), projectId);
    json.insert(QStringLiteral("projectSlug"), projectSlug);
    json.insert(QStringLiteral("upstreamPort"), upstreamPort);
    json.insert(QStringLiteral("status"), status);
    json.insert(QStringLiteral("url"), url);
    // A missing folder leaves its key out, whereas a missing error, process or container is
    // written as null.
    if (workspacePath)
        json.insert(QStringLiteral("workspacePath"), *workspacePath);
    json.insert(QStringLiteral("lastError"), orNull(lastError));
    json.insert(QStringLiteral("processId"), orNull(processId));
    json.insert(QStringLiteral("containerName"), orNull(containerName));
    return json;
}

// Begins with an empty record and copies fields over, so a field added to the struct is dropped at
// every stop unless it is copied here too.
CodeServerInstance CodeServerInstance::stoppedCopy() const
{
    CodeServerInstance stopped;
    stopped.projectId = projectId;
    stopped.projectSlug = projectSlug;
    stopped.upstreamPort = upstreamPort;
    stopped.status = code_server_names::statusStopped;
    stopped.url = url;
    stopped.workspacePath = workspacePath;
    return stopped;
}

} // namespace remote
