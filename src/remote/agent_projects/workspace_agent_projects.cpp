/*
 * Serves the overview, start and stop of projects by joining the workspace configuration, the
 * locally held projects and the controller's editor instances. A start resolves the project,
 * checks the tools, creates the folder, clones if needed, starts the editor and then reports the
 * status; a refusal ends it with 409 and a caught error with 500. The order matters, since later
 * steps rely on what earlier ones found or created. Ports may be null, and a missing one counts as
 * "not available". Configuration values of the wrong type throw: start turns that into a 500, the
 * overview falls back to the local list.
 */
#include "remote/agent_projects/workspace_agent_projects.h"

#include "core/logger.h"
#include "core/models/json_errors.h"
#include "remote/agent/agent_request_body.h"
#include "remote/agent/agent_routes.h"
#include "remote/agent_projects/agent_projects_texts.h"
#include "remote/code_server/code_server_names.h"
#include "tooling/common/tooling_names.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace remote {

using core::DeveloperToolInstallState;
using core::WorkspaceProject;
using platform::OrderedJson;
using platform::http::Request;
using platform::http::Response;

namespace {

// An absent key gives none, while a present value of another type throws, so a malformed
// configuration is told apart from an incomplete one. Callers need a handler around it.
std::optional<QString> stringAt(const OrderedJson &object, const QString &key)
{
    if (!object.contains(key))
        return std::nullopt;
    const OrderedJson value = object.value(key);
    if (!value.isString())
        throw core::JsonTypeError(QStringLiteral("Workspace-Konfiguration: \"") + key +
                                  QStringLiteral("\" ist kein Text."));
    return value.toString();
}

// Absent and blank texts both come back empty, so callers choose their fallback with isEmpty
// alone. A value of the wrong type still throws.
QString trimmedAt(const OrderedJson &object, const QString &key)
{
    return stringAt(object, key).value_or(QString()).trimmed();
}

// Same contract as stringAt: none for an absent key, an exception for a value that is not a whole
// number, such as the text "8080".
std::optional<int> integerAt(const OrderedJson &object, const QString &key)
{
    if (!object.contains(key))
        return std::nullopt;
    const OrderedJson value = object.value(key);
    if (!value.isInteger())
        throw core::JsonTypeError(QStringLiteral("\"") + key + QStringLiteral("\" ist keine ganze Zahl."));
    return static_cast<int>(value.toInteger());
}

// Without a configuration or a "projects" array the list is empty, and elements that are not
// objects are dropped, so callers can read keys from each entry without testing its type.
QList<OrderedJson> projectEntries(const std::optional<OrderedJson> &config)
{
    QList<OrderedJson> entries;
    if (!config)
        return entries;
    const OrderedJson projects = config->value(QStringLiteral("projects"));
    if (!projects.isArray())
        return entries;
    for (const OrderedJson &entry : projects.elements())
        if (entry.isObject())
            entries.append(entry);
    return entries;
}

// For a start refused because something is still lacking. Unlike failure, it writes nothing to the
// log.
Response conflict(const QString &text)
{
    return Response::text(409, text.toUtf8());
}

Response failure(const QString &text)
{
    core::BvLogger::error(agent_texts::agentRequestFailedLog, text);
    return Response::text(500, text.toUtf8());
}

Response instanceAnswer(const CodeServerInstance &instance)
{
    Response r;
    r.status = 200;
    r.headers.append("Content-Type", "application/json; charset=utf-8");
    r.body = instance.toJson().toCompact();
    return r;
}

// An AppError carries its text as a QString, which is taken as it is; other exceptions only offer
// what(), whose bytes are read as UTF-8.
QString errorText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const platform::AppError *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

// More lenient than stringAt: an id that is not a text counts as not given, so the request goes on
// with the slug instead of failing.
std::optional<QString> bodyProjectId(const OrderedJson &body)
{
    const OrderedJson value = body.value(QStringLiteral("projectId"));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// Keeps the first occurrence of each trimmed label in its place and drops blank ones: " Git",
// "Docker", "Git", "" become "Git", "Docker". The comparison is case-sensitive.
QStringList deduplicateLabels(const QStringList &labels)
{
    QStringList out;
    for (const QString &label : labels) {
        const QString name = label.trimmed();
        if (!name.isEmpty() && !out.contains(name))
            out.append(name);
    }
    return out;
}

} // namespace

WorkspaceAgentProjects::WorkspaceAgentProjects(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

// A variable that holds only blanks counts as unset, so the next source is tried.
QString WorkspaceAgentProjects::defaultHomeDirectory()
{
    const QString home = qEnvironmentVariable("HOME").trimmed();
    if (!home.isEmpty())
        return home;
    const QString profile = qEnvironmentVariable("USERPROFILE").trimmed();
    if (!profile.isEmpty())
        return profile;
    return QDir::currentPath();
}

QString WorkspaceAgentProjects::homeDirectory() const
{
    return m_options.homeDirectory.isEmpty() ? defaultHomeDirectory() : m_options.homeDirectory;
}

// With the home "/home/dev", "~/workspace/shop" becomes "/home/dev/workspace/shop" and "~" becomes
// the home itself. Any other value has its first tilde replaced by the home, and one without a
// tilde is only trimmed.
QString WorkspaceAgentProjects::expandWorkspaceRoot(const QString &value, const QString &home)
{
    const QString trimmed = value.trimmed();
    if (trimmed.startsWith(QLatin1String("~/")))
        return home + u'/' + trimmed.mid(2);
    if (trimmed == QLatin1String("~"))
        return home;
    QString out = trimmed;
    const qsizetype tilde = out.indexOf(u'~');
    if (tilde >= 0)
        out.replace(tilde, 1, home);
    return out;
}

// Looks for a directory named ".git" at any depth below the folder, visiting at most entryLimit
// directories. Running into the limit gives the same false as finding nothing, so false means
// "none found", not "none there".
bool WorkspaceAgentProjects::containsGitRepository(const QString &folder, int entryLimit)
{
    // Hidden has to be asked for, because ".git" starts with a dot and would otherwise be left out
    // on Unix. Symbolic links are excluded, which keeps the search inside the folder.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Counted before the name is looked at: with a limit of 3 the fourth directory ends the
        // search even if it is a ".git".
        if (++seen > entryLimit)
            return false;
        if (it.fileName() == QLatin1String(".git"))
            return true;
        Q_UNUSED(path);
    }
    return false;
}

// The disk goes before the stored health: a missing folder needs a clone whatever the model says,
// and a repository that is found rules one out even if the health still asks for it.
bool WorkspaceAgentProjects::projectNeedsClone(const WorkspaceProject &project) const
{
    const QString path = project.localPath.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return true;
    // One known repository is enough and spares the directory search below.
    for (const core::WorkspaceRepository &repository : project.repositories)
        if (repository.isGitRepository)
            return false;
    if (containsGitRepository(path, m_options.gitSearchEntryLimit))
        return false;
    // Reached for an existing folder without a known repository. An empty folder therefore asks
    // for a clone only if the health says so.
    return project.health == core::WorkspaceHealth::needsClone;
}

// Puts code-server first when its image is absent, then adds the tools the snapshot shows as
// missing. An empty result means the project can start.
QStringList WorkspaceAgentProjects::missingLabels(bool imageAvailable,
                                                  const std::optional<WorkspaceProject> &project) const
{
    QStringList labels;
    if (!imageAvailable)
        labels.append(agent_projects_texts::codeServerToolLabel);
    const std::optional<core::DeveloperWorkspaceSnapshot> snapshot =
        m_options.workspace ? m_options.workspace->localSnapshot() : std::nullopt;
    // Without a snapshot or a project there is nothing to judge the other tools by, so the image
    // check alone decides.
    if (snapshot && project) {
        // The snapshot's own code-server entry is skipped because the image check has already
        // answered for it; otherwise an outdated snapshot could block a start although the image
        // is there.
        for (const core::DeveloperToolStatus &tool :
             m_options.workspace->missingRemoteDevelopmentTools(*snapshot, *project))
            if (tool.executable != tooling::tooling_names::codeServerToolId)
                labels.append(tool.name);
    }
    return deduplicateLabels(labels);
}

// Without a controller the image counts as unavailable, so the list holds at least the code-server
// label and start refuses with 409 before it touches the disk.
QCoro::Task<QStringList>
WorkspaceAgentProjects::missingDependencyLabelsForProject(std::optional<WorkspaceProject> project)
{
    bool available = false;
    if (m_options.controller) {
        const bool answered = co_await m_options.controller->isCodeServerImageAvailable();
        available = answered;
    }
    co_return missingLabels(available, project);
}

// Gives one row per local project, in the order the workspace port lists them; instances that
// belong to no local project get no row. The caller passes in the image check so that it is not
// repeated per project.
QList<WorkspaceAgentOverviewProject> WorkspaceAgentProjects::localOverview(bool imageAvailable) const
{
    const QList<CodeServerInstance> instances =
        m_options.controller ? m_options.controller->listInstances() : QList<CodeServerInstance>();
    // Two indexes, because an instance may be known by a different id than the project and then
    // still be found by its slug. If two instances share a key, the later one replaces the
    // earlier.
    QHash<QString, CodeServerInstance> byId;
    QHash<QString, CodeServerInstance> bySlug;
    for (const CodeServerInstance &instance : instances) {
        byId.insert(instance.projectId, instance);
        bySlug.insert(instance.projectSlug, instance);
    }
    QList<WorkspaceAgentOverviewProject> out;
    const QList<WorkspaceProject> projects =
        m_options.workspace ? m_options.workspace->localProjects() : QList<WorkspaceProject>();
    for (const WorkspaceProject &project : projects) {
        std::optional<CodeServerInstance> instance;
        if (byId.contains(project.id))
            instance = byId.value(project.id);
        else if (bySlug.contains(project.slug))
            instance = bySlug.value(project.slug);
        WorkspaceAgentOverviewProject row;
        row.projectId = project.id;
        row.projectSlug = project.slug;
        row.projectName = project.name;
        row.description = project.description;
        // A project without an instance counts as stopped and has an empty URL.
        row.status = instance ? instance->status : code_server_names::statusStopped;
        row.remoteUrl = instance ? instance->url : QString();
        row.needsClone = projectNeedsClone(project);
        row.missingDependencies = missingLabels(imageAvailable, project);
        row.iconUrl = m_options.session ? m_options.session->projectIconUrl(project.id) : std::nullopt;
        out.append(row);
    }
    return out;
}

// Lists the configured projects first, in the configuration's order and completed from instance
// and local project, then the local ones the configuration does not cover. A wrongly typed value
// throws out of the whole method, so no partial list is returned.
QList<WorkspaceAgentOverviewProject> WorkspaceAgentProjects::configuredOverview(const OrderedJson &config,
                                                                                bool imageAvailable) const
{
    const QList<WorkspaceAgentOverviewProject> local = localOverview(imageAvailable);
    const QList<CodeServerInstance> instances =
        m_options.controller ? m_options.controller->listInstances() : QList<CodeServerInstance>();
    QHash<QString, CodeServerInstance> byId;
    QHash<QString, CodeServerInstance> bySlug;
    for (const CodeServerInstance &instance : instances) {
        byId.insert(instance.projectId, instance);
        bySlug.insert(instance.projectSlug, instance);
    }
    const QList<WorkspaceProject> projects =
        m_options.workspace ? m_options.workspace->localProjects() : QList<WorkspaceProject>();
    QStringList configured;
    QList<WorkspaceAgentOverviewProject> out;
    for (const OrderedJson &entry : projectEntries(config)) {
        const QString slug = trimmedAt(entry, QStringLiteral("projectSlug"));
        // The slug is the fallback for id and name, so an entry without one cannot be shown and is
        // skipped.
        if (slug.isEmpty())
            continue;
        const std::optional<QString> entryId = stringAt(entry, QStringLiteral("projectId"));
        const QString id = entryId ? entryId->trimmed() : slug;
        // Remembers one key per entry for the final loop. Id "p1" with slug "shop" records "p1"
        // and hides the local row with that id; an entry without an id records "shop" and hides by
        // slug.
        configured.append(!id.isEmpty() && id != slug ? id : slug);
        std::optional<CodeServerInstance> instance;
        if (byId.contains(id))
            instance = byId.value(id);
        else if (bySlug.contains(slug))
            instance = bySlug.value(slug);
        // Two passes, so that a match by id anywhere in the list wins over a match by slug that
        // stands earlier.
        std::optional<WorkspaceProject> localProject;
        for (const WorkspaceProject &project : projects)
            if (project.id == id) {
                localProject = project;
                break;
            }
        if (!localProject)
            for (const WorkspaceProject &project : projects)
                if (project.slug == slug) {
                    localProject = project;
                    break;
                }
        WorkspaceAgentOverviewProject row;
        row.projectId = id;
        row.projectSlug = slug;
        const std::optional<QString> status = stringAt(entry, QStringLiteral("status"));
        // What the controller reports wins over the configured status, which may be older than the
        // last start or stop; without either the project counts as stopped.
        row.status = instance ? instance->status : (status ? status->trimmed() : code_server_names::statusStopped);
        // The first text that is not blank wins: projectDescription, then description, then the
        // local project's.
        const QString projectDescription = stringAt(entry, QStringLiteral("projectDescription")).value_or(QString());
        const QString description = stringAt(entry, QStringLiteral("description")).value_or(QString());
        if (!projectDescription.trimmed().isEmpty())
            row.description = projectDescription.trimmed();
        else if (!description.trimmed().isEmpty())
            row.description = description.trimmed();
        else if (localProject)
            row.description = localProject->description.trimmed();
        // From the most to the least specific address: the instance's own, the entry's public one,
        // then the two that the configuration gives for the whole workspace. The result is empty
        // when none of them is set.
        const QString publicUrl = trimmedAt(entry, QStringLiteral("publicUrl"));
        if (instance && !instance->url.isEmpty())
            row.remoteUrl = instance->url;
        else if (!publicUrl.isEmpty())
            row.remoteUrl = publicUrl;
        else if (!trimmedAt(config, QStringLiteral("remoteDevelopmentBaseUrl")).isEmpty())
            row.remoteUrl = trimmedAt(config, QStringLiteral("remoteDevelopmentBaseUrl"));
        else
            row.remoteUrl = trimmedAt(config, QStringLiteral("workspaceStartUrl"));
        row.missingDependencies = missingLabels(imageAvailable, localProject);
        // Without a local project there is no folder to look at, so no clone is announced.
        row.needsClone = localProject ? projectNeedsClone(*localProject) : false;
        const QString name = stringAt(entry, QStringLiteral("projectName")).value_or(QString());
        row.projectName = name.trimmed().isEmpty() ? slug : name;
        row.iconUrl = m_options.session ? m_options.session->projectIconUrl(id) : std::nullopt;
        out.append(row);
    }
    // Both id and slug are compared, because the recorded key may be either of them.
    for (const WorkspaceAgentOverviewProject &row : local)
        if (!configured.contains(row.projectId) && !configured.contains(row.projectSlug))
            out.append(row);
    return out;
}

// Prefers the configured list and falls back to the local one when there is no reports port, no
// configuration or no "projects" array in it.
QCoro::Task<QList<WorkspaceAgentOverviewProject>> WorkspaceAgentProjects::loadOverviewProjects()
{
    std::optional<OrderedJson> config;
    if (m_options.reports) {
        std::optional<OrderedJson> fetched = co_await m_options.reports->fetchWorkspaceConfig();
        config = std::move(fetched);
    }
    // One image check for the whole list: it is the same answer for every project.
    bool available = false;
    if (m_options.controller) {
        const bool answered = co_await m_options.controller->isCodeServerImageAvailable();
        available = answered;
    }
    if (!config || !config->value(QStringLiteral("projects")).isArray())
        co_return localOverview(available);
    // One malformed entry discards the configured rows altogether; the error is logged and the
    // overview still shows the local projects.
    try {
        co_return configuredOverview(*config, available);
    } catch (const platform::AppError &error) {
        core::BvLogger::error(agent_projects_texts::agentOverviewConfigFailedLog, error);
    }
    co_return localOverview(available);
}

QCoro::Task<OrderedJson> WorkspaceAgentProjects::loadOverviewProjectsJson()
{
    const QList<WorkspaceAgentOverviewProject> projects = co_await loadOverviewProjects();
    co_return WorkspaceAgentOverviewProject::listToJson(projects);
}

// Searches all entries by id before any by slug. A request with the unknown id "p9" and the slug
// "shop" therefore still finds the entry for "shop".
std::optional<OrderedJson> WorkspaceAgentProjects::projectEntryFromConfig(const std::optional<OrderedJson> &config,
                                                                          const std::optional<QString> &projectId,
                                                                          const QString &slug)
{
    const QList<OrderedJson> entries = projectEntries(config);
    const QString id = projectId.value_or(QString()).trimmed();
    if (!id.isEmpty())
        for (const OrderedJson &entry : entries)
            if (trimmedAt(entry, QStringLiteral("projectId")) == id)
                return entry;
    for (const OrderedJson &entry : entries)
        if (trimmedAt(entry, QStringLiteral("projectSlug")) == slug.trimmed())
            return entry;
    return std::nullopt;
}

// Same order as projectEntryFromConfig, so that entry and local project are chosen by the same
// rule. When start has no id it passes the slug as the id, which then simply falls through to the
// slug search.
std::optional<WorkspaceProject> WorkspaceAgentProjects::localProjectForRequest(const QString &projectId,
                                                                               const QString &slug) const
{
    const QList<WorkspaceProject> projects =
        m_options.workspace ? m_options.workspace->localProjects() : QList<WorkspaceProject>();
    const QString id = projectId.trimmed();
    if (!id.isEmpty())
        for (const WorkspaceProject &project : projects)
            if (project.id == id)
                return project;
    for (const WorkspaceProject &project : projects)
        if (project.slug == slug.trimmed())
            return project;
    return std::nullopt;
}

// Builds a project for a slug that no local project matches, so that a fresh workspace can clone
// and start it. An entry is not required: with the home "/home/dev" the slug "shop" alone gives
// the folder "/home/dev/workspace/shop" and the name "shop".
std::optional<WorkspaceProject> WorkspaceAgentProjects::synthesizeLocalProjectFromConfig(
    const std::optional<OrderedJson> &config, const std::optional<OrderedJson> &entry,
    const std::optional<QString> &projectId, const QString &slug) const
{
    const QString s = slug.trimmed();
    // The slug comes from the request path: it becomes part of a folder only as one segment.
    if (s.isEmpty() || !isSafeSlug(s))
        return std::nullopt;
    // An empty object stands in for a missing entry, so the reads below yield empty texts and take
    // their defaults.
    const OrderedJson e = entry.value_or(OrderedJson::object());
    const QString home = homeDirectory();
    const QString root = trimmedAt(e, QStringLiteral("workspaceRoot"));
    const QString folder = expandWorkspaceRoot(root.isEmpty() ? QStringLiteral("~/workspace/") + s : root, home);
    // The organization selected in the session goes before the one in the configuration, which is
    // read only if the session names none.
    QString organization = m_options.session ? m_options.session->selectedOrganizationSlug().trimmed() : QString();
    if (organization.isEmpty() && config)
        organization = trimmedAt(*config, QStringLiteral("organizationSlug"));
    WorkspaceProject project;
    const QString entryId = trimmedAt(e, QStringLiteral("projectId"));
    const QString requested = projectId.value_or(QString()).trimmed();
    // The configuration's id goes before the requested one; the slug is the last resort, so the id
    // is never empty.
    project.id = !entryId.isEmpty() ? entryId : (!requested.isEmpty() ? requested : s);
    const QString name = trimmedAt(e, QStringLiteral("projectName"));
    project.name = name.isEmpty() ? s : name;
    project.slug = s;
    project.organizationSlug = organization;
    project.localPath = folder;
    const bool exists = QFileInfo(folder).isDir();
    core::BvLogger::info(agent_projects_texts::agentSynthesizingLog + s + QStringLiteral(" path=") + folder +
                         QStringLiteral(" exists=") + (exists ? QStringLiteral("true") : QStringLiteral("false")));
    // Must be settled here, before start creates the folder: afterwards the folder exists, and
    // only this health value still tells projectNeedsClone that there is nothing in it yet.
    project.health = exists ? core::WorkspaceHealth::ready : core::WorkspaceHealth::needsClone;
    // The presence of the key decides, not its content: an empty projectDescription stays empty
    // and does not fall back to description.
    if (e.contains(QStringLiteral("projectDescription")))
        project.description = trimmedAt(e, QStringLiteral("projectDescription"));
    else
        project.description = trimmedAt(e, QStringLiteral("description"));
    // cloneProjectForAgent refuses a project without an access level, so one has to be set for the
    // clone to be tried.
    project.accessLevel = QStringLiteral("developer");
    project.createdAt = QDateTime::currentDateTimeUtc();
    return project;
}

// Condenses a session's progress events and its final outcome into one result. The session is
// taken by value so that the coroutine keeps it across the wait.
QCoro::Task<AgentCloneOutcome> WorkspaceAgentProjects::waitForInstallSession(tooling::ToolInstallSession session)
{
    // Shared with the callback, so the target of its writes stays alive as long as any copy of the
    // callback does.
    auto seen = std::make_shared<AgentCloneOutcome>();
    auto onEvent = [seen](const tooling::ToolInstallProgress &event) {
        // The last message that is not blank is kept, since it becomes the answer's text if the
        // clone fails.
        if (!event.message.trimmed().isEmpty())
            seen->message = event.message.trimmed();
        if (event.state == DeveloperToolInstallState::success)
            seen->success = true;
        else if (event.state == DeveloperToolInstallState::failure ||
                 event.state == DeveloperToolInstallState::cancelled)
            seen->success = false;
    };
    const tooling::ToolInstallOutcome outcome = co_await session.outcome(onEvent);
    AgentCloneOutcome result = *seen;
    // An error in the outcome overrules the events, even if one of them had already announced
    // success.
    if (outcome.error()) {
        result.success = false;
        result.error = *outcome.error();
    }
    co_return result;
}

// Reports trouble in two ways that start answers differently: a message alone is a refusal (409),
// an error is a failure (500).
QCoro::Task<AgentCloneOutcome> WorkspaceAgentProjects::cloneProjectForAgent(WorkspaceProject project)
{
    AgentCloneOutcome refused;
    if (!project.accessLevel) {
        refused.message = agent_projects_texts::agentNoProjectAccess;
        co_return refused;
    }
    const QString email = m_options.session ? m_options.session->signedInUserEmail().trimmed() : QString();
    std::optional<QString> token;
    if (m_options.clone) {
        try {
            std::optional<QString> resolved = co_await m_options.clone->resolveGitAccessToken(email);
            token = std::move(resolved);
        } catch (const std::exception &error) {
            refused.error = errorText(error);
            co_return refused;
        }
    }
    // No clone port, no token and a blank token all end here, which also guarantees that the port
    // exists below.
    if (!token || token->trimmed().isEmpty()) {
        refused.message = agent_projects_texts::agentNoGitToken;
        co_return refused;
    }
    // Only the clone port gives a token, so it is there to clone with.
    const tooling::ToolInstallSession session = m_options.clone->cloneProjectGroup(project, *token);
    AgentCloneOutcome outcome = co_await waitForInstallSession(session);
    // Supplies a text when the session gave neither an error nor a message, so the 409 never has
    // an empty body.
    if (!outcome.success && !outcome.error && outcome.message.isEmpty())
        outcome.message = agent_projects_texts::agentCloneFailed;
    co_return outcome;
}

QCoro::Task<Response> WorkspaceAgentProjects::startProject(QString slug, Request request)
{
    Response response = co_await start(slug, std::move(request));
    co_return response;
}

// Each step may end the request, and the cheap checks come before those that change the disk or
// the network's far side. Slug and request are taken by value because they must outlive the
// suspensions.
QCoro::Task<Response> WorkspaceAgentProjects::start(QString slug, Request request)
{
    std::optional<QString> requestedId;
    OrderedJson body;
    // A body that cannot be read is answered 500 with the reader's message, before anything else
    // is asked.
    try {
        body = AgentRequestBody::read(request.body).json();
        requestedId = bodyProjectId(body);
    } catch (const platform::AppError &error) {
        co_return failure(error.message());
    }

    std::optional<OrderedJson> config;
    if (m_options.reports) {
        std::optional<OrderedJson> fetched = co_await m_options.reports->fetchWorkspaceConfig();
        config = std::move(fetched);
    }
    std::optional<OrderedJson> entry;
    QString projectId;
    std::optional<int> upstreamPort;
    // The id comes from the body, else the entry, else the slug; the port from the entry, else the
    // body. Slug "shop" with an empty body and an entry holding id "p1" and port 8080 gives "p1"
    // and 8080; without that entry it gives "shop" and no port.
    try {
        entry = projectEntryFromConfig(config, requestedId, slug);
        if (requestedId)
            projectId = *requestedId;
        else if (entry && stringAt(*entry, QStringLiteral("projectId")))
            projectId = *stringAt(*entry, QStringLiteral("projectId"));
        else
            projectId = slug;
        upstreamPort = entry ? integerAt(*entry, QStringLiteral("upstreamPort")) : std::nullopt;
        if (!upstreamPort)
            upstreamPort = integerAt(body, QStringLiteral("upstreamPort"));
    } catch (const platform::AppError &error) {
        co_return failure(error.message());
    }

    std::optional<WorkspaceProject> project = localProjectForRequest(projectId, slug);
    // The held list may be older than the project, so it is reloaded once and searched again
    // before a project is made up from the configuration.
    if (!project && m_options.workspace) {
        co_await m_options.workspace->refreshLocalProjects();
        project = localProjectForRequest(projectId, slug);
    }
    if (!project) {
        try {
            project = synthesizeLocalProjectFromConfig(config, entry, projectId, slug);
        } catch (const platform::AppError &error) {
            co_return failure(error.message());
        }
    }
    if (!project)
        co_return conflict(agent_projects_texts::agentProjectMissing);

    // Checked before the folder is created, so a start refused for missing tools leaves nothing
    // behind on the disk.
    const QStringList missing = co_await missingDependencyLabelsForProject(project);
    if (!missing.isEmpty())
        co_return conflict(agent_projects_texts::agentToolsMissingPrefix + missing.join(QStringLiteral(", ")));

    const QString folder = project->localPath.trimmed();
    // A failure is only logged: projectNeedsClone then finds no folder and sends the start down
    // the clone path.
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        core::BvLogger::error(agent_projects_texts::agentProjectDirectoryFailedLog + folder);

    // Sign-in and token matter only for cloning, so a project that is already on the disk starts
    // without a session.
    if (projectNeedsClone(*project)) {
        bool signedIn = false;
        if (m_options.session) {
            const bool answered = co_await m_options.session->ensureAuthenticated();
            signedIn = answered;
        }
        if (!signedIn)
            co_return conflict(agent_projects_texts::agentNotSignedIn);
        const AgentCloneOutcome cloned = co_await cloneProjectForAgent(*project);
        // Tested before success, because an error also clears success and would otherwise be
        // answered as a 409.
        if (cloned.error)
            co_return failure(*cloned.error);
        if (!cloned.success)
            co_return conflict(cloned.message);
    }

    const std::optional<core::DeveloperWorkspaceSnapshot> snapshot =
        m_options.workspace ? m_options.workspace->localSnapshot() : std::nullopt;
    // The home directory serves as the root when no snapshot is held.
    const QString workspaceRoot = snapshot ? snapshot->workspaceRoot : homeDirectory();
    if (!m_options.controller)
        co_return failure(QStringLiteral("Code-Server-Steuerung ist nicht verfügbar."));
    // Lives outside the try so that the status report below is not covered by its handler, which
    // would answer a started editor as a failed start.
    std::optional<CodeServerInstance> instance;
    const std::optional<QString> startId = projectId;
    const QString localPath = project->localPath;
    const QList<core::WorkspaceRepository> repositories = project->repositories;
    try {
        CodeServerInstance started = co_await m_options.controller->startLocal(startId, localPath, slug, repositories,
                                                                               workspaceRoot, upstreamPort);
        instance = std::move(started);
    } catch (const std::exception &error) {
        co_return failure(errorText(error));
    }
    // Sent only once the editor has started and awaited before the answer. The id is the one the
    // controller returned, which may differ from the requested one.
    if (m_options.reports) {
        const QString reportedId = instance->projectId;
        const QString status = code_server_names::statusRunning;
        co_await m_options.reports->reportProjectStatus(reportedId, status);
    }
    co_return instanceAnswer(*instance);
}

// Needs neither the configuration nor a local project: the controller gets the slug and, if the
// body names one, the id. An editor can thus be stopped after its project has left both lists.
QCoro::Task<Response> WorkspaceAgentProjects::stopProject(QString slug, Request request)
{
    std::optional<QString> requestedId;
    try {
        requestedId = bodyProjectId(AgentRequestBody::read(request.body).json());
    } catch (const platform::AppError &error) {
        co_return failure(error.message());
    }
    if (!m_options.controller)
        co_return failure(QStringLiteral("Code-Server-Steuerung ist nicht verfügbar."));
    std::optional<CodeServerInstance> instance;
    try {
        CodeServerInstance stopped = co_await m_options.controller->stopLocal(requestedId, slug);
        instance = std::move(stopped);
    } catch (const std::exception &error) {
        co_return failure(errorText(error));
    }
    // Reached only after a successful stop, so a failed one is not reported as stopped.
    if (m_options.reports) {
        const QString reportedId = instance->projectId;
        const QString status = code_server_names::statusStopped;
        co_await m_options.reports->reportProjectStatus(reportedId, status);
    }
    co_return instanceAnswer(*instance);
}

} // namespace remote
