#include "ui/dev_setup/dialog_parts/tinted_box.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

void paintTintedBox(QPainter &painter, const QRect &rect, const QColor &color, qreal fillAlpha, qreal outlineAlpha,
                    qreal radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(fillAlpha);
    QColor outline = color;
    outline.setAlphaF(outlineAlpha);
    // Half a pixel in, so the one-pixel outline lies on whole pixels.
    QPainterPath box;
    box.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(box, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(box);
}

} // namespace ui
