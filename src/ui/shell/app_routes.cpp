#include "ui/shell/app_routes.h"

#include "ui/auth/auth_screen.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/shell/route_page.h"
#include "ui/startup/startup_screen.h"

namespace ui {

QMap<QString, RouteBuilder> AppRoutes::builders()
{
    QMap<QString, RouteBuilder> routes;
    routes.insert(startup, [](QWidget *parent) { return new StartupScreen(parent); });
    routes.insert(signIn, [](QWidget *parent) { return new AuthScreen(parent); });
    routes.insert(home, [](QWidget *parent) { return new MainScaffold(parent); });
    routes.insert(settings, [](QWidget *parent) {
        return new RoutePage(parent, [](const AppLocalizations &t) { return t.local_tab_settings(); });
    });
    return routes;
}

} // namespace ui
