/*
 * Works out whether the process runs in local or workspace mode and which backend URL goes with
 * it. The launch flag and the context file in the app's folder feed readContext, load() keeps its
 * result, and apiBackendUrl() combines that context with the compiled URL and keeps the answer
 * too. Launch arguments therefore have to be parsed before the first load(), because a flag set
 * later no longer reaches the cached context.
 */
#include "core/session/workspace_context_service.h"

#include "core/session/workspace_backend_url.h"
#include "core/session/workspace_context_names.h"
#include "platform/environment.h"
#include "platform/ordered_json.h"

#include <QFile>

namespace core {

namespace {

QString appFolderFile(const QString &name)
{
    return platform::joinPath(platform::appDataFolder(), name);
}

// The provisioning writes strings; anything else is treated as if the key were missing so
// that a malformed value can never become a backend URL or a workspace id.
std::optional<QString> optionalString(const platform::OrderedJson &object, const QString &key)
{
    const platform::OrderedJson value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A leading byte-order mark is accepted by the parser.
std::optional<platform::OrderedJson> readContextFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<platform::OrderedJson> document = platform::OrderedJson::parse(file.readAll());
    if (!document || !document->isObject())
        return std::nullopt;
    return document;
}

} // namespace

WorkspaceContextService::WorkspaceContextService(QObject *parent)
    : QObject(parent)
{
}

void WorkspaceContextService::parseLaunchArguments(const QStringList &arguments)
{
    // The match is exact and case-sensitive, and each call replaces the flag, so a later list
    // without the argument turns it off again.
    m_workspaceModeFlag = arguments.contains(QStringLiteral("--workspace-mode"), Qt::CaseSensitive);
}

QString WorkspaceContextService::contextFilePath()
{
    return appFolderFile(QStringLiteral("workspace-context.json"));
}

QString WorkspaceContextService::agentTokenFilePath()
{
    return appFolderFile(QStringLiteral("workspace-agent.token"));
}

QString WorkspaceContextService::bootstrapTokenFilePath()
{
    return appFolderFile(workspace_context_names::bootstrapTokenFileName);
}

WorkspaceContext WorkspaceContextService::readContext() const
{
    const std::optional<platform::OrderedJson> file = readContextFile(contextFilePath());
    // Either source is enough for workspace mode. A context file that is missing, unreadable or
    // not a JSON object counts as absent, which leaves the decision to the flag.
    if (!file && !m_workspaceModeFlag)
        return WorkspaceContext::localMode();

    WorkspaceContext context;
    context.mode = WorkspaceRuntimeMode::workspace;
    // With the flag alone the id and the URL stay unset, and the backend then resolves to the
    // compiled URL.
    if (file) {
        context.workspaceCorvaneId = optionalString(*file, QStringLiteral("workspaceCorvaneId"));
        context.backendUrl = optionalString(*file, QStringLiteral("backendUrl"));
    }
    // The token paths are filled in without looking for the files, so a set path does not mean
    // that the token exists.
    context.agentTokenPath = agentTokenFilePath();
    context.bootstrapTokenPath = bootstrapTokenFilePath();
    return context;
}

QCoro::Task<WorkspaceContext> WorkspaceContextService::load()
{
    if (!m_context)
        m_context = readContext();
    // A copy: QCoro moves from an lvalue handed to co_return, which would empty the cache.
    co_return WorkspaceContext(*m_context);
}

QCoro::Task<QString> WorkspaceContextService::apiBackendUrl(QString compiledBackendUrl)
{
    if (m_resolvedBackendUrl)
        co_return QString(*m_resolvedBackendUrl);
    const WorkspaceContext context = co_await load();
    const QString resolved =
        WorkspaceBackendUrl::resolve(compiledBackendUrl, context.backendUrl, context.isWorkspace());
    // Checked again after the await: if another call stored its answer in the meantime, that one
    // stays and is returned here as well, so callers agree on one URL.
    if (!m_resolvedBackendUrl)
        m_resolvedBackendUrl = resolved;
    co_return QString(*m_resolvedBackendUrl);
}

} // namespace core
