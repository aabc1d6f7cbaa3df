/*
 * Decides which folder is the workspace root and keeps the user's choice in the context's
 * key-value store. An override wins; without one the root follows the runtime mode, which
 * ensureWorkspaceDefaults finds out. Until readStoredPreferences or ensureWorkspaceDefaults has
 * run, a stored choice is not seen by workspaceRoot. Store writes and removals that fail surface
 * as AppError.
 */
#include "tooling/workspace/workspace_root.h"

#include "core/di.h"
#include "core/session/workspace_context_service.h"
#include "platform/app_error.h"
#include "platform/key_value_store.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/common/tooling_names.h"

#include <QDir>

namespace tooling {

namespace {

const QString kWorkspaceRootKey = QStringLiteral("corvane_workspace_root");

} // namespace

WorkspaceRootSettings::WorkspaceRootSettings(const ToolingContext &context)
    : m_context(context)
{
}

QString WorkspaceRootSettings::homeDirectory()
{
    return toolProfileFolder();
}

void WorkspaceRootSettings::storeValue(const QString &key, const QString &value)
{
    if (!m_context.store().setValue(key, value))
        throw platform::AppError(QStringLiteral("Could not store %1").arg(key));
}

void WorkspaceRootSettings::removeValue(const QString &key)
{
    if (!m_context.store().remove(key))
        throw platform::AppError(QStringLiteral("Could not remove %1").arg(key));
}

void WorkspaceRootSettings::readStoredPreferences()
{
    auto &store = m_context.store();
    m_defaultProjectTool = store.value(tooling_names::defaultProjectToolKey);
    m_workspaceRootOverride = store.value(kWorkspaceRootKey);
}

QString WorkspaceRootSettings::suggestedWorkspaceRoot() const
{
    return joinAll({homeDirectory(), QStringLiteral("Documents"), QStringLiteral("application-corvane")});
}

QString WorkspaceRootSettings::workspaceModeSuggestedRoot() const
{
    return joinAll({homeDirectory(), QStringLiteral("workspace")});
}

// With no override, the answer is "workspace" under the home folder in workspace mode and
// Documents, application-corvane otherwise.
QString WorkspaceRootSettings::workspaceRoot() const
{
    if (m_workspaceRootOverride)
        return *m_workspaceRootOverride;
    return m_workspaceRuntime ? workspaceModeSuggestedRoot() : suggestedWorkspaceRoot();
}

// A blank path clears the override, in memory and in the store.
void WorkspaceRootSettings::setWorkspaceRoot(const QString &path)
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
}

// In local mode only the flag changes and an override already loaded stays. In workspace mode an
// override is always set afterwards: the stored one, or the suggested root, which is then stored
// too.
QCoro::Task<void> WorkspaceRootSettings::ensureWorkspaceDefaults()
{
    if (!co_await isWorkspaceRuntime()) {
        m_workspaceRuntime = false;
        co_return;
    }
    m_workspaceRuntime = true;
    // Trimmed so that a stored value of mere spaces counts as none.
    const QString stored = m_context.store().valueOr(kWorkspaceRootKey).trimmed();
    if (!stored.isEmpty()) {
        m_workspaceRootOverride = stored;
        co_return;
    }
    const QString root = workspaceModeSuggestedRoot();
    m_workspaceRootOverride = root;
    storeValue(kWorkspaceRootKey, root);
    // mkpath creates missing parents and also succeeds when the folder already exists.
    if (!QDir().mkpath(root))
        throw platform::AppError(QStringLiteral("Could not create the workspace folder %1").arg(root));
}

QCoro::Task<bool> WorkspaceRootSettings::isWorkspaceRuntime()
{
    // The service is optional: where none is registered, the mode is local.
    if (!core::di.isRegistered<core::WorkspaceContextService>())
        co_return false;
    const core::WorkspaceContext context = co_await core::di.get<core::WorkspaceContextService>().load();
    co_return context.isWorkspace();
}

} // namespace tooling
