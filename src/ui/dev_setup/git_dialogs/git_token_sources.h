#pragma once

#include "core/models/workspace_models.h"
#include "tooling/git/gitlab_access.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

namespace core {
class AuthSessionService;
}

namespace tooling {
class DeveloperWorkspaceService;
}

namespace ui {

// What the Git dialogs read and start, each a function so that a dialog can be shown over any
// source; `from` binds them to the app's services. A function may throw: the dialog then
// shows the part it feeds as not loaded.
struct GitTokenSources
{
    std::function<QCoro::Task<core::GitIdentity>()> loadIdentity;
    std::function<QCoro::Task<tooling::GitConnectionStatus>()> loadGitTokenStatus;
    std::function<QCoro::Task<tooling::GitlabCliConnectionStatus>()> loadGitlabTokenStatus;
    // Asks the backend for this computer's token and keeps it where Git finds it.
    std::function<QCoro::Task<void>()> provideToken;
    std::function<QString()> workspaceRoot;
    // The current local time for the validity line; null: the system clock.
    std::function<QDateTime()> clock;

    // Both services must outlive every task the functions start (registry services do).
    static GitTokenSources from(core::AuthSessionService *session, tooling::DeveloperWorkspaceService *workspace);

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};

// The stored token (none counts as the empty text), inspected for Git with the default
// missing-token message.
QCoro::Task<tooling::GitConnectionStatus> loadGitTokenStatus(tooling::DeveloperWorkspaceService *workspace);
// The stored token inspected for Git and for cloning.
QCoro::Task<tooling::GitlabCliConnectionStatus> loadGitlabTokenStatus(tooling::DeveloperWorkspaceService *workspace);
// Asks the backend for this computer's token; stores an answered token only when the signed-in
// user has an e-mail address, which becomes the credential's user name.
QCoro::Task<void> provideGitToken(core::AuthSessionService *session, tooling::DeveloperWorkspaceService *workspace);

} // namespace ui
