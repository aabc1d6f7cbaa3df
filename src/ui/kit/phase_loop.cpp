/*
 * Wraps an endlessly looping QVariantAnimation that hands its phase to a callback. With reduced
 * motion no animation is made, and the null pointer then turns isRunning() into false and
 * setRunning() into a no-op.
 */
#include "ui/kit/phase_loop.h"

#include <QVariantAnimation>

namespace ui {

PhaseLoop::PhaseLoop(std::chrono::milliseconds period, bool reducedMotion, QObject *owner,
                     std::function<void(qreal)> onPhase)
    : QObject(owner)
{
    if (reducedMotion)
        return;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // A period of zero or less becomes 1 ms, since Qt refuses a negative duration.
    m_animation->setDuration(static_cast<int>(qMax<qint64>(1, period.count())));
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [onPhase = std::move(onPhase)](const QVariant &value) { onPhase(value.toReal()); });
}

bool PhaseLoop::isRunning() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void PhaseLoop::setRunning(bool running)
{
    if (!m_animation || running == isRunning())
        return;
    if (running)
        m_animation->start();
    else
        m_animation->stop();
}

} // namespace ui
