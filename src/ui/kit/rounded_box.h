#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace ui {

// A rounded box filled and outlined with a one-pixel line on its outermost pixels: the same
// pixels as QPainter::drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius,
// radius) with QPen(outline, 1) and the fill as brush, on an antialiasing painter.
//
// An antialiased outline along the straight edges costs most of what a card with a few texts
// takes to paint. Where the device pixels line up with the logical ones (whole device-pixel
// ratios, whole-pixel offsets), those edges cover whole pixels, so they are filled as
// rectangles and only the corners are stroked. Anywhere else the plain call is made.
void paintRoundedBox(QPainter &painter, const QRect &box, qreal radius, const QColor &fill, const QColor &outline);

} // namespace ui
