#include "app/startup/deep_link_wiring.h"

#include "core/deeplink/corvane_deep_link_service.h"
#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "core/tray/tray_icon_service.h"
#include "ui/deeplink/open_project_link_handler.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/corvane_app.h"

#include <QPointer>

namespace app {

ui::OpenProjectLinkHandler *wireOpenProjectLinks(ui::CorvaneApp &root)
{
    using core::di;
    ui::OpenProjectLinkHandler::Options options;
    options.deepLinks = &di.get<core::CorvaneDeepLinkService>();
    options.tray = &di.get<core::TrayIconService>();
    options.session = &di.get<core::AuthSessionService>();
    const QPointer<ui::CorvaneApp> window(&root);
    // The home route is the main window; its developer-setup section, which would show the
    // project expanded, is not part of it yet.
    options.openProject = [window](const QString &) {
        if (window && window->routeHost().currentRouteName() != ui::AppRoutes::home)
            window->routeHost().replaceRoute(ui::AppRoutes::home);
    };
    return new ui::OpenProjectLinkHandler(&root, std::move(options));
}

} // namespace app
