#include "app/startup/tray_wiring.h"

#include "core/di.h"
#include "core/tray/tray_icon_service.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/route_host.h"
#include "ui/tray/tray_navigation_handler.h"

#include <QPointer>

namespace app {

ui::TrayNavigationHandler *wireTrayNavigation(ui::CorvaneApp &root)
{
    const QPointer<ui::CorvaneApp> window(&root);
    // The sections of the main window are not part of the home route yet; it is shown whole.
    auto showSection = [window](core::TrayNavigationTarget target) {
        if (!window)
            return;
        const QString route =
            target == core::TrayNavigationTarget::settings ? ui::AppRoutes::settings : ui::AppRoutes::home;
        if (window->routeHost().currentRouteName() != route)
            window->routeHost().replaceRoute(route);
    };
    return new ui::TrayNavigationHandler(&root, &core::di.get<core::TrayIconService>(), showSection);
}

} // namespace app
