#pragma once

#include <QMap>
#include <QString>

#include <functional>

class QWidget;

namespace ui {

// Builds the screen of one route as a child of the route host.
using RouteBuilder = std::function<QWidget *(QWidget *parent)>;

// The route table: name → builder. A screen joins by setting its builder for its route name.
class AppRoutes
{
public:
    static inline const QString startup = QStringLiteral("/startup");
    static inline const QString signIn = QStringLiteral("/");
    static inline const QString home = QStringLiteral("/home");
    static inline const QString settings = QStringLiteral("/settings");

    // The app's table. A name that is not in it is refused and logged by the route host.
    static QMap<QString, RouteBuilder> builders();
};

} // namespace ui
