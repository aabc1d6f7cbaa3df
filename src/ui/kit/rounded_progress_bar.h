#pragma once

#include "ui/kit/reduced_motion.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <optional>

namespace ui {

class PhaseLoop;

struct RoundedProgressBarOptions
{
    int height = 6;
    // One sweep of the band of a running bar.
    std::chrono::milliseconds runningPeriod{1500};
    // A running bar then shows a still, half-tinted track instead of a moving band.
    bool reducedMotion = systemPrefersReducedMotion();
};

// A fully rounded horizontal bar: determinate (filled to a value from 0 to 1) or running (a band
// sweeping from left to right while the end is unknown). Track and fill default to the palette's
// surfaceMuted and primary of the theme it sits in.
class RoundedProgressBar : public QWidget
{
    Q_OBJECT

public:
    using Options = RoundedProgressBarOptions;

    explicit RoundedProgressBar(Options options = {}, QWidget *parent = nullptr);

    // None: running. Values outside 0..1 are clamped; not-a-number counts as 0.
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return m_value; }
    void setFillColor(std::optional<QColor> color);
    void setTrackColor(std::optional<QColor> color);
    QColor fillColor() const;
    QColor trackColor() const;

    bool isAnimating() const;
    // Where the running band is, 0 to 1; tests and pictures set it to draw one fixed frame.
    void setPhase(qreal phase);

    QSize sizeHint() const override { return {160, m_options.height}; }
    QSize minimumSizeHint() const override { return {m_options.height * 2, m_options.height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    Options m_options;
    std::optional<qreal> m_value = 0.0;
    std::optional<QColor> m_fill;
    std::optional<QColor> m_track;
    qreal m_phase = 0.0;
    PhaseLoop *m_loop;
};

} // namespace ui
