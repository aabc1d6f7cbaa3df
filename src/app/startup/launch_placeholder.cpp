#include "app/startup/launch_placeholder.h"

#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QVariantAnimation>

namespace app {

LaunchPlaceholder::LaunchPlaceholder(QWidget *parent, Options options)
    : QWidget(parent)
    , m_options(options)
{
    setObjectName(QStringLiteral("launch-placeholder"));
    setAccessibleName(objectName());
    if (m_options.reducedMotion || m_options.turn.count() <= 0)
        return;
    m_rotation = new QVariantAnimation(this);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(int(m_options.turn.count()));
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void LaunchPlaceholder::paintEvent(QPaintEvent *)
{
    const ui::AppColorPalette &colors = ui::AppColors::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF circle(0, 0, kSpinnerDiameter - kSpinnerStroke, kSpinnerDiameter - kSpinnerStroke);
    circle.moveCenter(QRectF(rect()).center());
    QPen pen(colors.primary, kSpinnerStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A quarter-open ring; Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(circle, int(-m_angle * 16), 270 * 16);
}

void LaunchPlaceholder::showEvent(QShowEvent *event)
{
    // Turning only while it can be seen: a hidden window costs no frames.
    if (m_rotation)
        m_rotation->start();
    QWidget::showEvent(event);
}

void LaunchPlaceholder::hideEvent(QHideEvent *event)
{
    if (m_rotation)
        m_rotation->stop();
    QWidget::hideEvent(event);
}

} // namespace app
