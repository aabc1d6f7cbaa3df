#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace ui {

// Whether a control shows where the keyboard is: it has the focus and the window's focus last
// moved by keyboard (Tab, Backtab), as Qt's own styles decide. A click leaves no ring behind.
bool showsFocusRing(const QWidget *widget);

// The ring of a focused control: a 2 px outline in the palette's primary colour just inside
// the box, following its corners.
void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &box, qreal radius);

} // namespace ui
