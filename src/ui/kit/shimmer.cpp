#include "ui/kit/shimmer.h"

#include "ui/kit/phase_loop.h"
#include "ui/theme/app_colors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ui {

QColor shimmerBaseColor(const QWidget *widget)
{
    return AppColors::of(widget).surfaceMuted;
}

ShimmerScope::ShimmerScope(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_loop(new PhaseLoop(options.period, options.reducedMotion, this, [this](qreal phase) { setPhase(phase); }))
{
}

bool ShimmerScope::isAnimating() const
{
    return m_loop->isRunning();
}

void ShimmerScope::setPhase(qreal phase)
{
    m_phase = phase - std::floor(phase);
    // Repainting the scope repaints the boxes inside it.
    update();
}

void ShimmerScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_loop->setRunning(true);
}

void ShimmerScope::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_loop->setRunning(false);
}

ShimmerBox::ShimmerBox(std::optional<int> width, int height, qreal radius, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_radius(radius)
    , m_color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height);
    if (width)
        setFixedWidth(*width);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ShimmerBox::sizeHint() const
{
    return {m_width.value_or(80), m_height};
}

void ShimmerBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    const QColor base = m_color.value_or(shimmerBaseColor(this));

    const ShimmerScope *scope = nullptr;
    for (QWidget *w = parentWidget(); w && !scope; w = w->parentWidget())
        scope = qobject_cast<const ShimmerScope *>(w);
    if (!scope || !scope->sweeps()) {
        painter.fillPath(box, base);
        return;
    }
    // The band in the scope's coordinates: from (v - 0.5) to (v + 0.5) of its width, light in
    // the middle, so at v = 0 it lies left of the area and at v = 1 right of it.
    const AppColorPalette &colors = AppColors::of(this);
    const qreal width = scope->width();
    const qreal v = scope->phase();
    const QPointF origin = mapFrom(scope, QPoint(0, 0));
    QLinearGradient band(origin + QPointF((v - 0.5) * width, 0), origin + QPointF((v + 0.5) * width, 0));
    band.setColorAt(0.25, base);
    band.setColorAt(0.5, colors.border);
    band.setColorAt(0.75, base);
    // Outside the band the box keeps its own colour.
    band.setSpread(QGradient::PadSpread);
    painter.fillPath(box, band);
}

} // namespace ui
