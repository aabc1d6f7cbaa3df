#pragma once

#include <QString>
#include <optional>

namespace core {

// What the sign-in screen shows of the session's work: whether a sign-in or an account reload
// runs, and the last error of a sign-in or a project reload. Shared by the session's parts.
struct SessionStatus
{
    bool isBusy = false;
    std::optional<QString> errorMessage;
};

} // namespace core
