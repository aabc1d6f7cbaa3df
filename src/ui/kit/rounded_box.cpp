/*
 * Paints a filled and outlined rounded box in one of two ways. Large boxes on a whole-pixel grid
 * get a fill, four clipped corner strokes and four thin rectangles; the others go through a single
 * drawRoundedRect call. The painter keeps the pen and brush set here, so a caller that draws on
 * must set its own.
 */
#include "ui/kit/rounded_box.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace ui {

namespace {

bool isWhole(qreal value)
{
    return value == std::floor(value);
}

// Whether every logical whole pixel is a block of whole device pixels.
bool onWholePixels(const QPainter &painter)
{
    if (!painter.testRenderHint(QPainter::Antialiasing))
        return false;
    const QTransform transform = painter.deviceTransform();
    // Rotation, shear and unequal scales are ruled out here. Below, a scale of 2 with an offset of
    // 10 passes, while 1.5 fails.
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22())
        return false;
    return transform.m11() >= 1 && isWhole(transform.m11()) && isWhole(transform.dx()) && isWhole(transform.dy());
}

} // namespace

void paintRoundedBox(QPainter &painter, const QRect &box, qreal radius, const QColor &fill, const QColor &outline)
{
    const QRectF path = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    // The squares around the corners, with a pixel to spare where an arc meets its edges.
    const int corner = int(std::ceil(radius)) + 2;
    // Both sides must leave some straight edge between the corners. A radius of 16 gives corner
    // squares of 18 px, so a box up to 36 px wide or high takes the plain call.
    if (!onWholePixels(painter) || box.width() <= 2 * corner || box.height() <= 2 * corner) {
        painter.setPen(QPen(outline, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(path, radius, radius);
        return;
    }
    // drawRoundedRect fills before it strokes; doing the two apart changes no pixel.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(path, radius, radius);

    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    const QRect corners[] = {
        QRect(box.left(), box.top(), corner, corner),
        QRect(box.right() - corner + 1, box.top(), corner, corner),
        QRect(box.left(), box.bottom() - corner + 1, corner, corner),
        QRect(box.right() - corner + 1, box.bottom() - corner + 1, corner, corner),
    };
    for (const QRect &square : corners) {
        painter.save();
        // Each corner strokes the whole path under a clip, so its arc is the one the plain call
        // would draw; restore() lifts the clip before the next square.
        painter.setClipRect(square, Qt::IntersectClip);
        painter.drawRoundedRect(path, radius, radius);
        painter.restore();
    }
    const int along = box.width() - 2 * corner;
    const int down = box.height() - 2 * corner;
    painter.fillRect(QRect(box.left() + corner, box.top(), along, 1), outline);
    painter.fillRect(QRect(box.left() + corner, box.bottom(), along, 1), outline);
    painter.fillRect(QRect(box.left(), box.top() + corner, 1, down), outline);
    painter.fillRect(QRect(box.right(), box.top() + corner, 1, down), outline);
}

} // namespace ui
