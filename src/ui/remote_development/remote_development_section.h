#pragma once

#include "core/models/workspace_models.h"
#include "core/session/workspace_context_service.h"
#include "remote/code_server/code_server_instance.h"
#include "remote/config/network_access.h"
#include "remote/tunnel/tunnel_protocol.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace core {
class AuthSessionService;
}

namespace remote {
class DeveloperComputerService;
class RemoteDevelopmentConfigService;
class RemoteDevelopmentTunnelService;
class WorkspaceAgentService;
} // namespace remote

namespace ui {

class CodeServerControls;
class DialogHandle;
class RemoteProjectCard;

// What the section calls back into the main window.
struct RemoteDevelopmentSectionActions
{
    // After an enable or disable: the main window reloads the tool part of its snapshot quietly.
    std::function<QCoro::Task<void>()> afterChange;
    std::function<QCoro::Task<void>(core::WorkspaceProject)> cloneProject;
    std::function<QCoro::Task<void>()> createProject;
    std::function<QCoro::Task<void>(core::WorkspaceProject, QList<core::DeveloperToolStatus>)> projectMissingTools;
    std::function<QCoro::Task<void>(QList<core::DeveloperToolStatus>)> prerequisitesMissing;
    // Opens a link through the app's http/https opener; the label names it in the failure notice.
    std::function<void(QUrl, QString)> openUrl;
    std::function<QCoro::Task<void>(QUrl, QString)> openOverview;
};

// The services the section drives; null: the registry's. All of them live for the whole process.
struct RemoteDevelopmentSectionServices
{
    remote::WorkspaceAgentService *agent = nullptr;
    // Null: over the registry's code-server controller.
    CodeServerControls *codeServers = nullptr;
    remote::RemoteDevelopmentConfigService *config = nullptr;
    remote::RemoteDevelopmentTunnelService *tunnel = nullptr;
    remote::DeveloperComputerService *computer = nullptr;
    core::AuthSessionService *session = nullptr;
    core::WorkspaceContextService *context = nullptr;
};

// The main window's remote-development tab: switches remote development on and off for this
// computer, chooses the network access, shows the tunnel's state and the start page, and, while
// it is on, one card per project to start, stop and open its code server. The state lives in
// the services; the section only keeps whether one of its own operations runs.
class RemoteDevelopmentSection : public QWidget
{
    Q_OBJECT

public:
    using Actions = RemoteDevelopmentSectionActions;
    using Services = RemoteDevelopmentSectionServices;

    RemoteDevelopmentSection(Services services, Actions actions, QWidget *parent = nullptr);
    ~RemoteDevelopmentSection() override;

    void setSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot);

    // The derived state the view shows.
    bool isBusy() const { return m_busy; }
    bool isActive() const;
    bool isLoadingDialogOpen() const;
    bool isLocalMode() const;
    std::optional<remote::RemoteDevelopmentTunnelConnectionState> tunnelState() const;
    bool isOverviewAvailable() const;
    bool isNetworkAccessChangeable() const;

    // The section's operations; each catches its own failures.
    QCoro::Task<void> setRemoteDevelopmentEnabled(bool enabled);
    QCoro::Task<void> setNetworkAccess(remote::RemoteDevelopmentNetworkAccess access);
    QCoro::Task<void> startProjectCodeServer(core::WorkspaceProject project);
    QCoro::Task<void> stopProjectCodeServer(core::WorkspaceProject project);
    QCoro::Task<QList<core::DeveloperToolStatus>> missingRemoteDevelopmentPrerequisites();

    QList<RemoteProjectCard *> projectCards() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct CancelToken
    {
        bool cancelled = false;
    };

    void rebuild();
    QWidget *buildEmptyState();
    QWidget *buildControlCard();
    QWidget *buildDisabledCard();
    QWidget *buildProjectList(const QList<remote::CodeServerInstance> &instances);
    void openLoadingDialog(bool enabling, std::shared_ptr<CancelToken> token);
    void closeLoadingDialog();
    QCoro::Task<bool> confirmLocalNetworkActivation();
    QCoro::Task<bool> ensureCloudRegistration();
    QCoro::Task<void> showOrganizationRequired();
    QCoro::Task<void> enableSteps(std::shared_ptr<CancelToken> token, bool cloudRegistration,
                                  std::shared_ptr<bool> started);
    QCoro::Task<void> disableSteps(std::shared_ptr<CancelToken> token, bool cloudRegistration);
    QCoro::Task<core::WorkspaceContext> context();
    void openProjectEditor(const core::WorkspaceProject &project, const QString &url);
    void showNotice(const QString &text) const;
    int emptyStateHeight() const;

    Services m_services;
    Actions m_actions;
    std::unique_ptr<CodeServerControls> m_ownControls;
    std::optional<core::DeveloperWorkspaceSnapshot> m_snapshot;
    std::optional<core::WorkspaceContext> m_context;
    bool m_busy = false;
    bool m_pendingEnabled = false;
    QPointer<DialogHandle> m_loadingDialog;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_emptyState;
};

// Opens the agent's start page: directly for local access; for cloud access through a browser
// session that the backend establishes for the signed-in developer, whose address opens only
// through the app's http/https opener like every link from outside.
QCoro::Task<void> openRemoteDevelopmentOverview(QPointer<QWidget> window, core::AuthSessionService *session,
                                                remote::RemoteDevelopmentConfigService *config, QUrl url, QString label,
                                                std::function<void(QUrl, QString)> openUrl);

} // namespace ui
