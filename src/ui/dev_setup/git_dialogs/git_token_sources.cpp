/*
 * Binds the Git dialogs' functions to the app's services and holds the token steps behind them.
 * Both status loaders read the token stored on this computer and have it inspected, while
 * provideGitToken() fetches one from the backend and stores it, so a loader must run after it to
 * see the new token.
 */
#include "ui/dev_setup/git_dialogs/git_token_sources.h"

#include "core/session/auth_session_service.h"
#include "tooling/developer_workspace_service.h"

namespace ui {

QCoro::Task<tooling::GitConnectionStatus> loadGitTokenStatus(tooling::DeveloperWorkspaceService *workspace)
{
    const std::optional<QString> stored = co_await workspace->loadLocalGitAccessToken();
    const QString token = stored.value_or(QString());
    tooling::GitConnectionStatus status = co_await workspace->inspectGitToken(token);
    co_return status;
}

QCoro::Task<tooling::GitlabCliConnectionStatus> loadGitlabTokenStatus(tooling::DeveloperWorkspaceService *workspace)
{
    const std::optional<QString> stored = co_await workspace->loadLocalGitAccessToken();
    const QString token = stored.value_or(QString());
    tooling::GitlabCliConnectionStatus status = co_await workspace->inspectGitlabCliConnection(token);
    co_return status;
}

QCoro::Task<void> provideGitToken(core::AuthSessionService *session, tooling::DeveloperWorkspaceService *workspace)
{
    // Read before the first wait, so the address is that of the user signed in when the call
    // began, and `session` is not touched afterwards.
    QString email;
    if (session && session->user())
        email = session->user()->email.trimmed();
    const core::NativeAppGitTokenResult answer = co_await workspace->ensureNativeAppGitToken();
    const QString token = answer.token.value_or(QString()).trimmed();
    // Both texts were trimmed, so one of only spaces counts as missing and nothing is stored.
    if (token.isEmpty() || email.isEmpty())
        co_return;
    co_await workspace->storeGitAccessTokenLocally(token, email);
}

GitTokenSources GitTokenSources::from(core::AuthSessionService *session, tooling::DeveloperWorkspaceService *workspace)
{
    GitTokenSources sources;
    sources.loadIdentity = [workspace] { return workspace->loadGitIdentity(); };
    // Inside this struct the plain name would find the member function object, so `ui::` picks the
    // free function. `clock` stays unset, which makes now() use the system clock.
    sources.loadGitTokenStatus = [workspace] { return ui::loadGitTokenStatus(workspace); };
    sources.loadGitlabTokenStatus = [workspace] { return ui::loadGitlabTokenStatus(workspace); };
    sources.provideToken = [session, workspace] { return provideGitToken(session, workspace); };
    sources.workspaceRoot = [workspace] { return workspace->workspaceRoot(); };
    return sources;
}

} // namespace ui
