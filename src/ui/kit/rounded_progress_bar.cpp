#include "ui/kit/rounded_progress_bar.h"

#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace ui {

RoundedProgressBar::RoundedProgressBar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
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
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void RoundedProgressBar::setPhase(qreal phase)
{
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
    const bool wanted = !m_value && !m_options.reducedMotion && isVisible();
    if (!wanted) {
        if (m_animation)
            m_animation->stop();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(static_cast<int>(qMax<qint64>(1, m_options.runningPeriod.count())));
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setPhase(value.toReal()); });
    }
    if (m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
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
    painter.setClipPath(track);

    QRectF filled;
    QColor fill = fillColor();
    if (m_value) {
        filled = QRectF(box.left(), box.top(), box.width() * *m_value, box.height());
    } else if (m_options.reducedMotion) {
        filled = box;
        fill.setAlphaF(fill.alphaF() * 0.4f);
    } else {
        // A band of a third of the width enters at the left and leaves at the right.
        const qreal band = box.width() / 3;
        const qreal left = -band + (box.width() + band) * m_phase;
        filled = QRectF(left, box.top(), band, box.height());
    }
    if (filled.width() <= 0)
        return;
    QPainterPath bar;
    bar.addRoundedRect(filled, radius, radius);
    painter.fillPath(bar, fill);
}

} // namespace ui
