#include "tooling/developer_workspace_service.h"

#include "core/di.h"
#include "core/services/workspace_context_service.h"
#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "tooling/tool_path_candidates.h"

#include <QDir>

#include <stdexcept>

namespace {

const QString kWorkspaceRootKey = QStringLiteral("corvane_workspace_root");
const QString kDefaultProjectToolKey = QStringLiteral("corvane_default_project_tool");

void storeValue(const QString &key, const QString &value)
{
    if (!platform::KeyValueStore::shared().setValue(key, value))
        throw std::runtime_error(QStringLiteral("Could not store %1").arg(key).toStdString());
}

void removeValue(const QString &key)
{
    if (!platform::KeyValueStore::shared().remove(key))
        throw std::runtime_error(QStringLiteral("Could not remove %1").arg(key).toStdString());
}

} // namespace

QHash<QString, std::optional<QString>> NvmContext::environment() const
{
    return {
        {QStringLiteral("NVM_HOME"), home},
        {QStringLiteral("NVM_SYMLINK"), symlink},
        {QStringLiteral("PATH"), path},
    };
}

DeveloperWorkspaceService::DeveloperWorkspaceService(DeveloperWorkspaceServiceOptions options)
    : m_processRunner(options.processRunner ? std::move(options.processRunner) : SystemProcessRunner::shared())
    , m_probeTimeout(options.probeTimeout)
{
    // The editor extension manager and the two version checks are created here once those
    // services exist (see the note on the owned services in the header).
}

DeveloperWorkspaceService::~DeveloperWorkspaceService() = default;

QString DeveloperWorkspaceService::homeDirectory()
{
    return toolProfileFolder();
}

QString DeveloperWorkspaceService::joinAll(const QStringList &segments)
{
    return platform::joinPath(segments);
}

QCoro::Task<void> DeveloperWorkspaceService::initialize()
{
    auto &store = platform::KeyValueStore::shared();
    m_defaultProjectTool = store.value(kDefaultProjectToolKey);
    m_workspaceRootOverride = store.value(kWorkspaceRootKey);
    // Still to come with their topics: reconciling the default project tool with the
    // installed tools, and, when the workspace Git configuration file exists, bringing the
    // Git hooks and the scope block in line with the workspace root.
    co_return;
}

QString DeveloperWorkspaceService::suggestedWorkspaceRoot() const
{
    return joinAll({homeDirectory(), QStringLiteral("Documents"), QStringLiteral("application-corvane")});
}

QString DeveloperWorkspaceService::workspaceModeSuggestedRoot() const
{
    return joinAll({homeDirectory(), QStringLiteral("workspace")});
}

QString DeveloperWorkspaceService::workspaceRoot() const
{
    if (m_workspaceRootOverride)
        return *m_workspaceRootOverride;
    return m_workspaceRuntime ? workspaceModeSuggestedRoot() : suggestedWorkspaceRoot();
}

QCoro::Task<bool> DeveloperWorkspaceService::setWorkspaceRoot(QString path)
{
    const QString trimmed = path.trimmed();
    // Compared with the local-mode suggestion even in workspace mode: choosing it means "no
    // override", and the root then follows the mode.
    if (!trimmed.isEmpty() && trimmed != suggestedWorkspaceRoot()) {
        m_workspaceRootOverride = trimmed;
        storeValue(kWorkspaceRootKey, trimmed);
    } else {
        m_workspaceRootOverride.reset();
        removeValue(kWorkspaceRootKey);
    }
    // The Git scope block for the new root is rewritten here once the Git topic exists.
    co_return true;
}

QCoro::Task<void> DeveloperWorkspaceService::ensureWorkspaceDefaults()
{
    if (!co_await isWorkspaceRuntime()) {
        m_workspaceRuntime = false;
        co_return;
    }
    m_workspaceRuntime = true;
    const QString stored = platform::KeyValueStore::shared().valueOr(kWorkspaceRootKey).trimmed();
    if (!stored.isEmpty()) {
        m_workspaceRootOverride = stored;
        co_return;
    }
    const QString root = workspaceModeSuggestedRoot();
    m_workspaceRootOverride = root;
    storeValue(kWorkspaceRootKey, root);
    if (!QDir().mkpath(root))
        throw std::runtime_error(QStringLiteral("Could not create the workspace folder %1").arg(root).toStdString());
}

QCoro::Task<bool> DeveloperWorkspaceService::isWorkspaceRuntime()
{
    if (!di.isRegistered<WorkspaceContextService>())
        co_return false;
    const WorkspaceContext context = co_await di.get<WorkspaceContextService>().load();
    co_return context.isWorkspace();
}
