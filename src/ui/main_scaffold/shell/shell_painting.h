#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace ui {

// The colour a share t of the way from one colour to another (alpha included).
QColor blendColors(const QColor &from, const QColor &to, qreal t);

// A Material icon of the glyph table drawn into a square at the widget's pixel ratio.
void drawShellIcon(QPainter &painter, const QWidget *widget, const QString &icon, const QRectF &square,
                   const QColor &color);

} // namespace ui
