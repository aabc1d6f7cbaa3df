/*
 * Draws a turning arc whose position is a single phase from 0 to 1. A PhaseLoop feeds setPhase(),
 * which stores the phase and asks for a repaint, and paintEvent() derives both the start and the
 * length of the arc from it. Show and hide events switch the loop on and off.
 */
#include "ui/kit/circular_spinner.h"

#include "ui/kit/phase_loop.h"
#include "ui/theme/app_colors.h"

#include <QPainter>

#include <cmath>

namespace ui {

CircularSpinner::CircularSpinner(int size, std::optional<QColor> color, Options options, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(std::move(color))
    , m_options(options)
    , m_loop(new PhaseLoop(options.period, options.reducedMotion, this, [this](qreal phase) { setPhase(phase); }))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CircularSpinner::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

QColor CircularSpinner::color() const
{
    // Looked up at each paint, so a spinner without its own colour takes the theme's current
    // primary.
    return m_color.value_or(AppColors::of(this).primary);
}

bool CircularSpinner::isAnimating() const
{
    return m_loop->isRunning();
}

void CircularSpinner::setPhase(qreal phase)
{
    // Keeps the fraction only: 1.25 becomes 0.25, -0.25 becomes 0.75 and 1.0 becomes 0.
    m_phase = phase - std::floor(phase);
    update();
}

void CircularSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_loop->setRunning(true);
}

void CircularSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_loop->setRunning(false);
}

void CircularSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax<qreal>(2.0, m_size / 9.0);
    // The pen is centred on its path, so half a stroke of inset keeps the outer edge inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(color(), stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The arc turns once per period and breathes between a short and a long sweep, so the
    // motion reads as progress even at small sizes. Standing still, it shows three quarters.
    constexpr qreal kTwoPi = 6.283185307179586;
    // Phase 0 gives 50 degrees, 0.25 gives 160 and 0.5 gives 270, then it shrinks back to meet the
    // next turn without a jump.
    const qreal sweep = m_loop->moves() ? 50.0 + 220.0 * (0.5 - 0.5 * std::cos(kTwoPi * m_phase)) : 270.0;
    const qreal start = 90.0 - 360.0 * m_phase;
    // drawArc() counts sixteenths of a degree, counter-clockwise from three o'clock; 90 starts at
    // the top and the negative sweep runs clockwise.
    painter.drawArc(box, static_cast<int>(start * 16), static_cast<int>(-sweep * 16));
}

} // namespace ui
