#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace ui {

// A rounded box filling `rect`, tinted with `color` at `fillAlpha` and outlined in it at
// `outlineAlpha`: the stop badge, the help panel and the waiting banner of the install dialogs.
void paintTintedBox(QPainter &painter, const QRect &rect, const QColor &color, qreal fillAlpha, qreal outlineAlpha,
                    qreal radius);

} // namespace ui
