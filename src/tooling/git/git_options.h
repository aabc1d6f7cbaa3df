#pragma once

#include "core/http/backend_http_client.h"
#include "core/models/workspace_models.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

namespace core {
class AuthSessionService;
}

namespace tooling {

// What the Git topic needs from outside the developer tooling. Defaults are the designed values.
struct GitOptions
{
    // The signed-in session: its backend URL and access token. Null: nobody is signed in, the
    // GitLab configuration comes from the build-time setting.
    core::AuthSessionService *session = nullptr;
    // Total time-out of each request to the backend and to GitLab.
    std::chrono::milliseconds requestTimeout = core::BackendHttpClient::defaultTimeout;
    // How long one Git run may take; zero waits for its end.
    std::chrono::milliseconds gitTimeout{0};
    // Stores the tool statuses as the tool status cache; null stores nothing.
    std::function<QCoro::Task<void>(QList<core::DeveloperToolStatus>)> persistToolStatuses;
    // The current time for the token's remaining validity; null: the system clock.
    std::function<QDateTime()> clock;
    // This computer's name as the backend records it; null: the system's host name.
    std::function<QString()> hostName;
};

} // namespace tooling
