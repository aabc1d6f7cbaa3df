/*
 * Paints a rounded bar that is either filled up to a value or, without one, crossed by a moving
 * band. The PhaseLoop feeds setPhase(), which repaints. setValue() and the show and hide events
 * all end in updateAnimation(), the one place that starts and stops the loop.
 */
#include "ui/kit/rounded_progress_bar.h"

#include "ui/kit/phase_loop.h"
#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ui {

RoundedProgressBar::RoundedProgressBar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_loop(
          new PhaseLoop(options.runningPeriod, options.reducedMotion, this, [this](qreal phase) { setPhase(phase); }))
{
    setFixedHeight(m_options.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedProgressBar::setValue(std::optional<qreal> value)
{
    if (value)
        value = std::isnan(*value) ? 0.0 : qBound(0.0, *value, 1.0);
    m_value = value;
    updateAnimation();
    update();
}

void RoundedProgressBar::setFillColor(std::optional<QColor> color)
{
    m_fill = std::move(color);
    update();
}

void RoundedProgressBar::setTrackColor(std::optional<QColor> color)
{
    m_track = std::move(color);
    update();
}

QColor RoundedProgressBar::fillColor() const
{
    return m_fill.value_or(AppColors::of(this).primary);
}

QColor RoundedProgressBar::trackColor() const
{
    return m_track.value_or(AppColors::of(this).surfaceMuted);
}

bool RoundedProgressBar::isAnimating() const
{
    return m_loop->isRunning();
}

void RoundedProgressBar::setPhase(qreal phase)
{
    // Keeps the fractional part: 1.25 becomes 0.25 and -0.25 becomes 0.75. The loop's end value 1
    // becomes 0, which does not show, as the band is outside the track at both ends.
    m_phase = phase - std::floor(phase);
    update();
}

void RoundedProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void RoundedProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void RoundedProgressBar::updateAnimation()
{
    // Safe to repeat, since setRunning() ignores a request that changes nothing.
    m_loop->setRunning(!m_value && isVisible());
}

void RoundedProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal radius = box.height() / 2;
    QPainterPath track;
    track.addRoundedRect(box, radius, radius);
    painter.fillPath(track, trackColor());
    // Keeps the band and very short fills inside the track's round ends.
    painter.setClipPath(track);

    QRectF filled;
    QColor fill = fillColor();
    if (m_value) {
        filled = QRectF(box.left(), box.top(), box.width() * *m_value, box.height());
    } else if (m_options.reducedMotion) {
        filled = box;
        // Scales the colour's own alpha, so a fill at 0.5 ends up at 0.2.
        fill.setAlphaF(fill.alphaF() * 0.4f);
    } else {
        // A band of a third of the width enters at the left and leaves at the right.
        const qreal band = box.width() / 3;
        // On a bar 300 px wide the band is 100 px: it starts at -100 for phase 0, at 100 for 0.5,
        // and reaches 300 as the phase nears 1.
        const qreal left = -band + (box.width() + band) * m_phase;
        filled = QRectF(left, box.top(), band, box.height());
    }
    // A value of 0 leaves just the track.
    if (filled.width() <= 0)
        return;
    QPainterPath bar;
    bar.addRoundedRect(filled, radius, radius);
    painter.fillPath(bar, fill);
}

} // namespace ui
