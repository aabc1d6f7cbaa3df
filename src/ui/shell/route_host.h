#pragma once

#include "ui/shell/app_routes.h"

#include <QPointer>
#include <QWidget>

namespace ui {

// Shows one screen at a time; replacing the route builds the new screen and removes the old.
class RouteHost : public QWidget
{
    Q_OBJECT

public:
    RouteHost(QMap<QString, RouteBuilder> routes, QWidget *parent = nullptr);

    // False, with the current screen kept, for a name without a route or a builder that fails.
    bool replaceRoute(const QString &name);

    QString currentRouteName() const { return m_currentName; }
    QWidget *currentScreen() const { return m_current; }
    QStringList routeNames() const { return m_routes.keys(); }

Q_SIGNALS:
    void routeChanged(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMap<QString, RouteBuilder> m_routes;
    QString m_currentName;
    QPointer<QWidget> m_current;
};

} // namespace ui
