#pragma once

#include <QString>

namespace remote::config_names {

// Stored names of the network-access setting. They keep their exact form: a renamed key would
// lose every developer's setting at the next update.
inline const QString networkAccessKey = QStringLiteral("remote_development_network_access");
inline const QString publicHostnameKey = QStringLiteral("developer_computer_public_hostname");
inline const QString overviewUrlKey = QStringLiteral("developer_computer_overview_url");

inline const QString loopbackAddress = QStringLiteral("127.0.0.1");
inline const QString anyAddress = QStringLiteral("0.0.0.0");

// The workspace agent's port: browsers reach the overview and every editor through it.
inline constexpr int workspaceAgentPort = 9400;

// Host names below this domain belong to the gateway of the service's local development set-up,
// which listens on the local gateway port instead of 443.
inline const QString localGatewayDomain = QStringLiteral("localhost");

} // namespace remote::config_names
