/*
 * Maps each route name to a function that creates its screen under the given parent; building the
 * table creates no screen, since the functions run only when a route is opened.
 */
#include "ui/shell/app_routes.h"

#include "ui/auth/auth_screen.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/settings/settings_screen.h"
#include "ui/startup/startup_screen.h"

namespace ui {

QMap<QString, RouteBuilder> AppRoutes::builders()
{
    QMap<QString, RouteBuilder> routes;
    routes.insert(startup, [](QWidget *parent) { return new StartupScreen(parent); });
    routes.insert(signIn, [](QWidget *parent) { return new AuthScreen(parent); });
    routes.insert(home, [](QWidget *parent) { return new MainScaffold(parent); });
    routes.insert(settings, [](QWidget *parent) { return new SettingsScreen(parent); });
    return routes;
}

} // namespace ui
