#pragma once

#include "tooling/common/tooling_context.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tooling {

// The folder under which project folders are laid out, the developer's override of it, the
// workspace-mode flag, and the stored default project tool, as read at initialisation.
class WorkspaceRootSettings
{
public:
    explicit WorkspaceRootSettings(const ToolingContext &context);

    // Reads the stored default project tool and workspace root override, as stored.
    void readStoredPreferences();

    QString workspaceRoot() const;
    QString suggestedWorkspaceRoot() const;
    QString workspaceModeSuggestedRoot() const;
    // Sets the override, or clears it for a blank path or the local-mode suggestion.
    void setWorkspaceRoot(const QString &path);
    // Decides the workspace-mode flag and, in workspace mode, the workspace root.
    QCoro::Task<void> ensureWorkspaceDefaults();
    // Whether a workspace context is registered and says workspace mode.
    static QCoro::Task<bool> isWorkspaceRuntime();

    std::optional<QString> workspaceRootOverride() const { return m_workspaceRootOverride; }
    std::optional<QString> defaultProjectTool() const { return m_defaultProjectTool; }
    bool workspaceRuntime() const { return m_workspaceRuntime; }

    // The user's home folder the suggestions are built on.
    static QString homeDirectory();

private:
    void storeValue(const QString &key, const QString &value);
    void removeValue(const QString &key);

    const ToolingContext &m_context;
    std::optional<QString> m_workspaceRootOverride;
    std::optional<QString> m_defaultProjectTool;
    bool m_workspaceRuntime = false;
};

} // namespace tooling
