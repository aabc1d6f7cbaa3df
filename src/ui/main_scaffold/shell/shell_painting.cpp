/*
 * Shared painting helpers: a linear colour mix over all four channels, and a tinted icon pixmap
 * placed at a square's top-left corner.
 */
#include "ui/main_scaffold/shell/shell_painting.h"

#include "ui/pictures/material_icons.h"

#include <QPainter>
#include <QWidget>

namespace ui {

QColor blendColors(const QColor &from, const QColor &to, qreal t)
{
    // A channel going from 0.2 to 0.6 at t = 0.5 gives 0.4; t is not clamped here.
    const auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

void drawShellIcon(QPainter &painter, const QWidget *widget, const QString &icon, const QRectF &square,
                   const QColor &color)
{
    // Only the width sets the icon size, so callers pass a true square.
    const int size = qRound(square.width());
    painter.drawPixmap(square.topLeft(), paintMaterialIcon(icon, size, color, widget->devicePixelRatioF()));
}

} // namespace ui
