#pragma once

#include <QString>

namespace remote {

// Who reaches the workspace agent and the editors. The stored form is the value's name.
enum class RemoteDevelopmentNetworkAccess { localhost, allInterfaces, cloud };

QString networkAccessName(RemoteDevelopmentNetworkAccess access);
// A missing name, or one that names no value exactly (letter case included), means cloud.
RemoteDevelopmentNetworkAccess networkAccessFromName(const QString &name);

} // namespace remote
