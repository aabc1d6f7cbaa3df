#pragma once

#include "ui/kit/reduced_motion.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <optional>

namespace ui {

class PhaseLoop;

// The colour of every placeholder box: the palette's surfaceMuted of the theme at the widget.
QColor shimmerBaseColor(const QWidget *widget);

struct ShimmerScopeOptions
{
    // One sweep of the light band from left to right; it then starts again at the left.
    std::chrono::milliseconds period{1500};
    // With reduced motion the boxes stay in their base colour.
    bool reducedMotion = systemPrefersReducedMotion();
};

// The area over which one light band sweeps: every ShimmerBox inside it (at any depth) paints
// the band where it lies, so boxes side by side show one continuous sweep. Put the placeholder
// content into its layout. Runs only while shown.
class ShimmerScope : public QWidget
{
    Q_OBJECT

public:
    using Options = ShimmerScopeOptions;

    explicit ShimmerScope(Options options = {}, QWidget *parent = nullptr);

    bool isAnimating() const;
    bool sweeps() const { return !m_options.reducedMotion; }
    // Where the band is, 0 to 1 (0: just left of the area, 1: just right of it).
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Options m_options;
    qreal m_phase = 0.0;
    PhaseLoop *m_loop;
};

// A rounded placeholder box of a fixed height (and width when given) in the shimmer's base
// colour, with the band of the scope around it painted over it.
class ShimmerBox : public QWidget
{
    Q_OBJECT

public:
    // No width: as wide as its layout makes it. No colour: shimmerBaseColor.
    ShimmerBox(std::optional<int> width, int height, qreal radius = 6, std::optional<QColor> color = std::nullopt,
               QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<int> m_width;
    int m_height;
    qreal m_radius;
    std::optional<QColor> m_color;
};

} // namespace ui
