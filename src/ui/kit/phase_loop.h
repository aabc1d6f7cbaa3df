#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QVariantAnimation;

namespace ui {

// The clock of the kit's endless animations (spinner, running bar, shimmer): a phase that runs
// from 0 to 1 over a period and starts again at 0. It runs only while its owner asks for it
// (while shown) and never with reduced motion.
class PhaseLoop : public QObject
{
public:
    PhaseLoop(std::chrono::milliseconds period, bool reducedMotion, QObject *owner, std::function<void(qreal)> onPhase);

    // False with reduced motion: the owner draws its still picture.
    bool moves() const { return m_animation != nullptr; }
    bool isRunning() const;
    void setRunning(bool running);

private:
    QVariantAnimation *m_animation = nullptr;
};

} // namespace ui
