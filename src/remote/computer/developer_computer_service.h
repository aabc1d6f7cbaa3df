#pragma once

#include "core/models/developer_computer_models.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace core {
class AuthSessionService;
class BackendHttpClient;
} // namespace core

namespace platform {
class KeyValueStore;
class ProtectedStore;
} // namespace platform

namespace remote {

// Makes this computer known to the backend for remote development through the cloud: the
// registration (kept across starts, the agent token in the protected store), the stable
// device id, the remote-development flag and, while it is on, the periodic heartbeat.
class DeveloperComputerService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Required: the signed-in session whose account operations register and update.
        core::AuthSessionService *session = nullptr;
        // The process's stores when null.
        platform::KeyValueStore *keyValueStore = nullptr;
        platform::ProtectedStore *protectedStore = nullptr;
        // The app's version label (the start-up sequence passes the executable's).
        QString appVersionLabel = QStringLiteral("0.0.0");
        // The computer's host name as the system reports it, when empty.
        std::function<QString()> hostName;
        std::chrono::milliseconds heartbeatInterval{30000};
        std::chrono::milliseconds heartbeatTimeout{30000};
    };

    explicit DeveloperComputerService(Options options, QObject *parent = nullptr);
    ~DeveloperComputerService() override;

    // The stored registration; none when the id or the agent token is missing. An agent token
    // that an earlier installation left in the plain store is moved to the protected store.
    QCoro::Task<std::optional<core::DeveloperComputerRegistration>> loadRegistration();
    QCoro::Task<core::DeveloperComputerRegistration> ensureRegistered(QString displayName, QString organizationId);
    QCoro::Task<QString> deviceId();
    QCoro::Task<void> markRemoteDevEnabled(bool enabled, std::optional<QString> organizationId,
                                           core::DeveloperComputerRegistration registration);
    void startPeriodicHeartbeat(const core::DeveloperComputerRegistration &registration);
    void stopPeriodicHeartbeat();
    bool isHeartbeatRunning() const;
    // Never fails: a failure to send is logged.
    QCoro::Task<void> reportHeartbeat(core::DeveloperComputerRegistration registration, bool remoteDevEnabled);

    static QString formatRemoteDevBackendError(std::exception_ptr error);
    static bool isComputerNotFound(const std::exception_ptr &error);

    // A new device id: a random UUID (version 4) in lower-case text, then "-local-client".
    static QString newDeviceId();

private:
    platform::KeyValueStore &keyValues() const;
    platform::ProtectedStore &secrets() const;
    QString hostName() const;
    QString resolveOrganizationId(const std::optional<QString> &organizationId) const;
    QCoro::Task<void> storeRegistration(core::DeveloperComputerRegistration registration);
    QCoro::Task<std::optional<QString>> readAgentToken();

    Options m_options;
    std::unique_ptr<core::BackendHttpClient> m_http;
    QTimer *m_heartbeat = nullptr;
};

} // namespace remote
