/*
 * Decides whether a widget shows keyboard focus and draws the outline. paintFocusRing makes that
 * check itself and restores the painter's state.
 */
#include "ui/kit/focus_ring.h"

#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QWidget>

namespace ui {

bool showsFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &box, qreal radius)
{
    if (!showsFocusRing(widget))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(AppColors::of(widget).primary, 2));
    // The pen is centred on its path, so a 1 px inset keeps the 2 px stroke inside the box.
    const QRectF ring = box.adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    painter.restore();
}

} // namespace ui
