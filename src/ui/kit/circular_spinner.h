#pragma once

#include "ui/kit/reduced_motion.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <optional>

namespace ui {

class PhaseLoop;

struct CircularSpinnerOptions
{
    // One full turn of the arc.
    std::chrono::milliseconds period{1400};
    // With reduced motion the arc stands still.
    bool reducedMotion = systemPrefersReducedMotion();
};

// The circular progress indicator: an arc that turns while shown, at any size and colour. It
// runs only while visible, so a spinner on a hidden page costs nothing.
class CircularSpinner : public QWidget
{
    Q_OBJECT

public:
    using Options = CircularSpinnerOptions;

    // No colour: the palette's primary of the theme the spinner sits in.
    explicit CircularSpinner(int size, std::optional<QColor> color = std::nullopt, Options options = {},
                             QWidget *parent = nullptr);

    void setColor(std::optional<QColor> color);
    QColor color() const;
    bool isAnimating() const;
    // Where in its turn the arc is, 0 to 1; tests and pictures set it to draw one fixed frame.
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    std::optional<QColor> m_color;
    Options m_options;
    qreal m_phase = 0.0;
    PhaseLoop *m_loop;
};

} // namespace ui
