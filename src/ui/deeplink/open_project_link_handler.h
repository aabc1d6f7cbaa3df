#pragma once

#include "core/deeplink/corvane_open_project_deep_link.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace core {
class AuthSessionService;
class CorvaneDeepLinkService;
class TrayIconService;
} // namespace core

namespace ui {

// The main window's side of open-project links: it installs itself as the deep-link service's
// handler, brings the window to the front, and once the developer is signed in switches to the
// link's organization (when it names another of theirs), opens the project and only then
// consumes the link. A link that arrives before sign-in stays pending and is acted on when the
// session becomes signed in.
class OpenProjectLinkHandler : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // All three must outlive the handler (they live for the whole process).
        core::CorvaneDeepLinkService *deepLinks = nullptr;
        core::TrayIconService *tray = nullptr;
        core::AuthSessionService *session = nullptr;
        // Shows the project in the window (the window's own navigation).
        std::function<void(const QString &projectId)> openProject;
        // Switches to another organization; empty: the session's own switch. A window passes
        // its own, so that its reset and snapshot patch go with the switch.
        std::function<QCoro::Task<void>(QString organizationId)> switchOrganization;
        // False: a pending link waits for takePendingWhenSignedIn (after the window's first
        // frame) instead of being taken at construction.
        bool takePendingAtOnce = true;
    };

    // Acts on a link that is pending already, once signed in. `window` owns the handler.
    OpenProjectLinkHandler(QWidget *window, Options options);
    ~OpenProjectLinkHandler() override;

    // The handler's one pass over a link; completes when it has acted (or has left the link
    // pending).
    QCoro::Task<void> handle(core::CorvaneOpenProjectDeepLink link);

    // Acts on the pending link when signed in and no pass runs.
    void takePendingWhenSignedIn();

private:
    void start(const core::CorvaneOpenProjectDeepLink &link);

    QPointer<QWidget> m_window;
    Options m_options;
    // Passes under way: a session change in the middle of one (its own organization switch)
    // must not start another for the same link.
    int m_running = 0;
};

} // namespace ui
