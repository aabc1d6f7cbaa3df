/*
 * Swaps screens by route name: the builder for the name makes the new widget, which is sized and
 * shown before the old one is hidden, and only then do the stored screen and name change and the
 * signal go out.
 */
#include "ui/shell/route_host.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "ui/shell/shell_texts.h"

#include <QResizeEvent>

namespace ui {

RouteHost::RouteHost(QMap<QString, RouteBuilder> routes, QWidget *parent)
    : QWidget(parent)
    , m_routes(std::move(routes))
{
    setObjectName(QStringLiteral("corvaneRouteHost"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
}

bool RouteHost::replaceRoute(const QString &name)
{
    const auto it = m_routes.constFind(name);
    if (it == m_routes.constEnd() || !*it) {
        core::BvLogger::info(shell_texts::unknownRouteLog.arg(name));
        return false;
    }
    QWidget *next = nullptr;
    // Only AppError becomes a false return; another exception passes to the caller, with the
    // current screen untouched.
    try {
        next = (*it)(this);
    } catch (const platform::AppError &error) {
        core::BvLogger::error(shell_texts::routeBuildFailedLog.arg(name), error);
        return false;
    }
    if (!next)
        return false;
    if (next->parent() != this)
        next->setParent(this);
    next->setGeometry(rect());
    next->show();
    if (m_current) {
        m_current->hide();
        // Deferred, since the old screen's own code may be what asked for the change.
        m_current->deleteLater();
    }
    m_current = next;
    m_currentName = name;
    Q_EMIT routeChanged(name);
    return true;
}

void RouteHost::resizeEvent(QResizeEvent *event)
{
    if (m_current)
        m_current->setGeometry(QRect(QPoint(), event->size()));
    QWidget::resizeEvent(event);
}

} // namespace ui
