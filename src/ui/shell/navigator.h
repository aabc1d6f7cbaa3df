#pragma once

#include "ui/shell/dialog_host.h"
#include "ui/shell/global_key.h"
#include "ui/shell/route_host.h"

namespace ui {

// The application's navigator: the route host with the dialogs over it. Screens change routes
// only by replacing the current one by name.
class Navigator : public QObject
{
    Q_OBJECT

public:
    Navigator(RouteHost *routes, DialogHost *dialogs, QObject *parent);

    bool pushReplacementNamed(const QString &name) { return m_routes->replaceRoute(name); }
    DialogHandle *showDialog(QWidget *content, DialogOptions options = {})
    {
        return m_dialogs->showDialog(content, std::move(options));
    }

    RouteHost *routeHost() const { return m_routes; }
    DialogHost *dialogHost() const { return m_dialogs; }

private:
    RouteHost *m_routes;
    DialogHost *m_dialogs;
};

class ScaffoldMessenger;
class CorvaneApp;

// One value each for the life of the process; their currentState() follows the shell.
inline GlobalKey<Navigator> rootNavigatorKey;
inline GlobalKey<ScaffoldMessenger> rootScaffoldMessengerKey;

} // namespace ui
