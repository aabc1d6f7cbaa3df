#pragma once

#include "core/core_names.h"
#include "remote/config/config_names.h"

#include <QString>

namespace remote::computer_names {

// Stored names of this computer's registration. They keep their exact form: a renamed key
// would make every registered computer register anew after an update.
inline const QString idKey = QStringLiteral("developer_computer_id");
// The agent token's name in the protected store, and the plain key under which an earlier
// installation kept it.
inline const QString agentTokenKey = QStringLiteral("developer_computer_agent_token");
inline const QString randomHostnameKey = QStringLiteral("developer_computer_random_hostname");
inline const QString &publicHostnameKey = config_names::publicHostnameKey;
inline const QString &overviewUrlKey = config_names::overviewUrlKey;
inline const QString deviceIdKey = QStringLiteral("developer_computer_stable_device_id");
inline const QString &deviceIdSuffix = core::core_names::deviceIdSuffix;

} // namespace remote::computer_names
