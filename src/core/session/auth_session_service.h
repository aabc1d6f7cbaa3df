#pragma once

#include "core/http/backend_http_client.h"
#include "core/models/auth_models.h"
#include "core/models/developer_computer_models.h"
#include "core/session/account_directory.h"
#include "core/session/backend_session.h"
#include "core/session/browser_sign_in.h"
#include "core/session/oauth_loopback_server.h"
#include "core/session/session_status.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace platform {
class KeyValueStore;
class ProtectedStore;
} // namespace platform

namespace core {

class WorkspaceContextService;

// The developer's signed-in session with the backend, as screens and other subsystems see it.
// The work is done by its parts: BackendSession (URL, tokens, authenticated requests),
// BrowserSignIn (single sign-on, bootstrap exchange, sign-out page) and AccountDirectory
// (user, organizations, projects, account calls); this class keeps the session's operations
// in one place and the order in which they touch the parts.
class AuthSessionService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The build's backend URL when absent.
        std::optional<QString> compiledBackendUrl;
        std::chrono::milliseconds requestTimeout = BackendHttpClient::defaultTimeout;
        // How long the browser may take to come back to the loopback server.
        std::chrono::milliseconds signInTimeout{180000};
        // How long sign-in and sign-out wait for the protected store (a keyring that does not
        // answer must not hold them for its own long time-out).
        std::chrono::milliseconds keyringTimeout{5000};
        OAuthLoopbackServer::Options loopback;
        // The process's stores (platform::defaultKeyValueStore() and defaultProtectedStore())
        // when null.
        platform::KeyValueStore *keyValueStore = nullptr;
        platform::ProtectedStore *protectedStore = nullptr;
    };

    AuthSessionService();
    explicit AuthSessionService(Options options, QObject *parent = nullptr);
    ~AuthSessionService() override;

    // ---- state
    QString backendUrl() const { return m_backend.backendUrl(); }
    QCoro::Task<void> configureWorkspaceBackendUrl(WorkspaceContextService *context);
    bool isAuthenticated() const { return accessToken().has_value() && user().has_value(); }
    bool isRestored() const { return m_isRestored; }
    bool isBusy() const { return m_status.isBusy; }
    const std::optional<QString> &errorMessage() const { return m_status.errorMessage; }
    const std::optional<QString> &accessToken() const { return m_backend.accessToken(); }
    const std::optional<QString> &refreshToken() const { return m_backend.refreshToken(); }
    const std::optional<AuthenticatedUser> &user() const { return m_account.user(); }
    const QList<UserOrganization> &organizations() const { return m_account.organizations(); }
    const QList<UserProject> &projects() const { return m_account.projects(); }
    const std::optional<QString> &selectedOrganizationId() const { return m_account.selectedOrganizationId(); }
    // The text shown when the backend or the provider could not be reached.
    QString connectionFailedMessage() const { return m_backend.connectionFailedMessage(); }

    // ---- sign-in, tokens, sign-out
    QCoro::Task<bool> startSignIn();
    QCoro::Task<void> restoreSession();
    QCoro::Task<bool> restoreWorkspaceBootstrapSession(QString bootstrapToken, QString deviceId);
    QCoro::Task<void> logout(bool openBrowser = true);

    // ---- account data and computer registration
    QCoro::Task<void> refreshSession() { return m_account.refreshSession(); }
    std::optional<UserOrganization> selectedOrganization() const { return m_account.selectedOrganization(); }
    QCoro::Task<void> selectOrganization(QString organizationId)
    {
        return m_account.selectOrganization(organizationId);
    }
    QCoro::Task<void> refreshOrganizations() { return m_account.refreshOrganizations(); }
    QCoro::Task<bool> refreshProjectsForSelectedOrganization()
    {
        return m_account.refreshProjectsForSelectedOrganization();
    }
    QCoro::Task<bool> selectOrganizationForWorkspaceCorvaneId(QString workspaceId)
    {
        return m_account.selectOrganizationForWorkspaceCorvaneId(workspaceId);
    }
    QCoro::Task<ProjectCloneRepositoriesPayload> fetchProjectCloneRepositories(QString projectId)
    {
        return m_account.fetchProjectCloneRepositories(projectId);
    }
    QCoro::Task<QString> establishRemoteDevelopmentBrowserSession(QString returnUrl)
    {
        return m_account.establishRemoteDevelopmentBrowserSession(returnUrl);
    }
    QCoro::Task<DeveloperComputerRegistration>
    registerDeveloperComputer(QString deviceId, QString displayName, QString organizationId, QString appVersionLabel)
    {
        return m_account.registerDeveloperComputer(deviceId, displayName, organizationId, appVersionLabel);
    }
    QCoro::Task<void> updateDeveloperComputer(QString computerId, bool remoteDevEnabled)
    {
        return m_account.updateDeveloperComputer(computerId, remoteDevEnabled);
    }
    QString resolveBackendMediaUrl(const std::optional<QString> &value) const
    {
        return m_account.resolveBackendMediaUrl(value);
    }

Q_SIGNALS:
    void changed();

private:
    static BackendSession::Options backendOptions(const Options &options);
    static BrowserSignIn::Options signInOptions(const Options &options);

    SessionStatus m_status;
    BackendSession m_backend;
    BrowserSignIn m_signIn;
    AccountDirectory m_account;
    bool m_isRestored = false;
};

} // namespace core
