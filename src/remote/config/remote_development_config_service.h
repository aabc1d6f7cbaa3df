#pragma once

#include "remote/config/config_names.h"
#include "remote/config/config_texts.h"
#include "remote/config/network_access.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace platform {
class KeyValueStore;
}

namespace remote {

// The network-access mode of remote development and every address and URL derived from it:
// where the agent and the editors listen, under which host a browser reaches them, the
// overview URL and each project's editor URL. "changed" is the notification.
class RemoteDevelopmentConfigService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        RemoteDevelopmentNetworkAccess networkAccess = RemoteDevelopmentNetworkAccess::cloud;
        // The process's store when null.
        platform::KeyValueStore *keyValueStore = nullptr;
        // The computer's host name as the system reports it, when empty.
        std::function<QString()> hostName;
        // Host names containing it get the local gateway port.
        QString localGatewayDomain = config_names::localGatewayDomain;
        // Where the workspace agent listens: the overview and editor URLs outside the cloud
        // gateway point there.
        quint16 agentPort = config_names::workspaceAgentPort;
    };

    RemoteDevelopmentConfigService();
    explicit RemoteDevelopmentConfigService(Options options, QObject *parent = nullptr);

    RemoteDevelopmentNetworkAccess networkAccess() const { return m_networkAccess; }
    const std::optional<QString> &cloudPublicHostname() const { return m_cloudPublicHostname; }
    const std::optional<QString> &cloudOverviewUrl() const { return m_cloudOverviewUrl; }

    // Reads the stored mode, host name and overview URL; listeners are not told.
    QCoro::Task<void> initialize();
    QCoro::Task<void> setNetworkAccess(RemoteDevelopmentNetworkAccess access);
    // A store failure (AppError) reaches the caller after the field changed and listeners were told.
    QCoro::Task<void> setCloudPublicHostname(QString hostname);
    QCoro::Task<void> setCloudOverviewUrl(QString overviewUrl);

    QString bindAddress() const;
    QHostAddress serverBindAddress() const;
    QString clientHost() const;
    // The ones below throw core::StateError when the local gateway port setting is needed and
    // is unset or no integer.
    QString overviewUrl() const;
    QString codeServerUrl(int port, const QString &projectSlug) const;
    QString serverDomainLabel() const;
    // The computer's host name (Options::hostName, else as the system reports it).
    QString hostName() const;

Q_SIGNALS:
    void changed();

private:
    platform::KeyValueStore &store() const;
    QString fallbackCloudOverviewUrl(const QString &hostname) const;
    void applySetting(std::optional<QString> &field, const QString &key, const QString &value);

    Options m_options;
    RemoteDevelopmentNetworkAccess m_networkAccess;
    std::optional<QString> m_cloudPublicHostname;
    std::optional<QString> m_cloudOverviewUrl;
};

} // namespace remote
