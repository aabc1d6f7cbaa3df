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

    // The app's table; a route whose screen is not built yet shows a titled placeholder page.
    static QMap<QString, RouteBuilder> builders();
};

} // namespace ui
