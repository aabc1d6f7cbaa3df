#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace core {

enum class WorkspaceRuntimeMode { local, workspace };

// How this process was launched: on the developer's own computer, or inside a cloud workspace
// that the service provisioned (with its id, its backend and its token files).
struct WorkspaceContext
{
    WorkspaceRuntimeMode mode = WorkspaceRuntimeMode::local;
    std::optional<QString> workspaceCorvaneId;
    std::optional<QString> backendUrl;
    std::optional<QString> agentTokenPath;
    std::optional<QString> bootstrapTokenPath;

    bool isWorkspace() const { return mode == WorkspaceRuntimeMode::workspace; }
    static WorkspaceContext localMode() { return {}; }

    friend bool operator==(const WorkspaceContext &, const WorkspaceContext &) = default;
};

// Decides once per process between local and workspace mode and caches what it decided:
// the mode, the context and the resolved backend URL never change while the process runs.
class WorkspaceContextService : public QObject
{
    Q_OBJECT
public:
    explicit WorkspaceContextService(QObject *parent = nullptr);

    void parseLaunchArguments(const QStringList &arguments);
    bool workspaceModeFlag() const { return m_workspaceModeFlag; }

    QCoro::Task<WorkspaceContext> load();
    // Only the session calls this, with its normalised compiled URL; the first answer sticks.
    QCoro::Task<QString> apiBackendUrl(QString compiledBackendUrl);

    static QString contextFilePath();
    static QString agentTokenFilePath();
    static QString bootstrapTokenFilePath();

private:
    WorkspaceContext readContext() const;

    bool m_workspaceModeFlag = false;
    std::optional<WorkspaceContext> m_context;
    std::optional<QString> m_resolvedBackendUrl;
};

} // namespace core
