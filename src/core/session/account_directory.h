#pragma once

#include "core/models/auth_models.h"
#include "core/models/developer_computer_models.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace core {

class BackendSession;
struct SessionStatus;

// What the backend knows about the signed-in developer (user, organizations, the selected
// organization's projects) and the account calls other subsystems need. The selection lives
// in memory only.
class AccountDirectory : public QObject
{
    Q_OBJECT
public:
    AccountDirectory(BackendSession &backend, SessionStatus &status, QObject *parent = nullptr);

    const std::optional<AuthenticatedUser> &user() const { return m_user; }
    const QList<UserOrganization> &organizations() const { return m_organizations; }
    const QList<UserProject> &projects() const { return m_projects; }
    const std::optional<QString> &selectedOrganizationId() const { return m_selectedOrganizationId; }
    std::optional<UserOrganization> selectedOrganization() const;
    // Forgets everything (sign-out); no notification.
    void clear();

    QCoro::Task<void> refreshSession();
    QCoro::Task<void> selectOrganization(QString organizationId);
    QCoro::Task<void> refreshOrganizations();
    QCoro::Task<bool> refreshProjectsForSelectedOrganization();
    QCoro::Task<bool> selectOrganizationForWorkspaceCorvaneId(QString workspaceId);
    QCoro::Task<ProjectCloneRepositoriesPayload> fetchProjectCloneRepositories(QString projectId);
    QCoro::Task<QString> establishRemoteDevelopmentBrowserSession(QString returnUrl);
    QCoro::Task<DeveloperComputerRegistration>
    registerDeveloperComputer(QString deviceId, QString displayName, QString organizationId, QString appVersionLabel);
    QCoro::Task<void> updateDeveloperComputer(QString computerId, bool remoteDevEnabled);
    QString resolveBackendMediaUrl(const std::optional<QString> &value) const;

    // Equal when every compared field is (the icon URL is not compared).
    static bool userProjectsListEquals(const QList<UserProject> &a, const QList<UserProject> &b);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<QList<UserProject>> loadProjects(QString organizationId);
    bool signedIn() const;

    BackendSession &m_backend;
    SessionStatus &m_status;
    std::optional<AuthenticatedUser> m_user;
    QList<UserOrganization> m_organizations;
    QList<UserProject> m_projects;
    std::optional<QString> m_selectedOrganizationId;
};

} // namespace core
