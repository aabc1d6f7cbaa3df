#pragma once

#include <QString>

namespace remote {

// Stored names and fixed values of the network-access setting. Stored names keep their exact
// form: a renamed key would lose every developer's setting at the next update.
inline const QString kNetworkAccessKey = QStringLiteral("remote_development_network_access");
inline const QString kPublicHostnameKey = QStringLiteral("developer_computer_public_hostname");
inline const QString kOverviewUrlKey = QStringLiteral("developer_computer_overview_url");

inline const QString kLoopbackAddress = QStringLiteral("127.0.0.1");
inline const QString kAnyAddress = QStringLiteral("0.0.0.0");

// The workspace agent's port: browsers reach the overview and every editor through it.
inline constexpr int kWorkspaceAgentPort = 9400;

// Host names below this domain belong to the gateway of the service's local development set-up,
// which listens on the local gateway port instead of 443.
inline const QString kLocalGatewayDomain = QStringLiteral("localhost");

// A setting that the key-value store refused to write; names the key, never the value.
inline const QString kSettingNotStored = QStringLiteral("Einstellung konnte nicht gespeichert werden: ");

} // namespace remote
