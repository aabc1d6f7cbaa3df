#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace core {
class AppUpdateService;
class AppVersionCheckService;
class AuthSessionService;
class WorkspaceContextService;
} // namespace core

namespace tooling {
class DeveloperWorkspaceService;
}

namespace remote {
class WorkspaceAgentService;
}

namespace ui {

class LocalClientLaunchBody;

struct StartupScreenOptions
{
    // How long the notice of a failed previous update stays.
    std::chrono::milliseconds failedUpdateNoticeDuration{10000};
};

// The services the start-up runs on, taken from the registry when the screen is built; a
// missing one ends the start-up on the sign-in screen.
struct StartupServices
{
    core::WorkspaceContextService *context = nullptr;
    core::AuthSessionService *session = nullptr;
    core::AppVersionCheckService *versionCheck = nullptr;
    core::AppUpdateService *update = nullptr;
    tooling::DeveloperWorkspaceService *workspace = nullptr;
    remote::WorkspaceAgentService *agent = nullptr;

    static StartupServices fromRegistry();
};

// The first route ("/startup"): the launch view while the start-up runs — session, the first
// run's preparation of the computer, the workspace's agent and silent update — then on to the
// main window or the sign-in screen, followed by the update offer and the notice of a failed
// previous update.
class StartupScreen : public QWidget
{
    Q_OBJECT

public:
    using Options = StartupScreenOptions;

    explicit StartupScreen(QWidget *parent = nullptr, Options options = {});
    StartupScreen(StartupServices services, QWidget *parent, Options options = {});

    // The status line; none until a step sets one (the table's "preparing" text shows then).
    std::optional<QString> statusText() const { return m_statusText; }
    void setStatusText(const QString &text);
    LocalClientLaunchBody *body() const { return m_body; }
    // Whether this is still the route shown: steps after a wait check it first.
    bool isShown() const;

Q_SIGNALS:
    void statusTextChanged(const QString &text);
    // The start-up has run to its end (navigation included, or the catch-all).
    void bootstrapFinished();

private:
    LocalClientLaunchBody *m_body;
    std::optional<QString> m_statusText;
};

} // namespace ui
