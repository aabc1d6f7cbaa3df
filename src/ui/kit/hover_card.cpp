#include "ui/kit/hover_card.h"

#include "ui/theme/app_colors.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace ui {

namespace {

qreal mix(qreal from, qreal to, qreal t)
{
    return from + (to - from) * t;
}

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(
        static_cast<float>(mix(from.redF(), to.redF(), t)), static_cast<float>(mix(from.greenF(), to.greenF(), t)),
        static_cast<float>(mix(from.blueF(), to.blueF(), t)), static_cast<float>(mix(from.alphaF(), to.alphaF(), t)));
}

} // namespace

HoverCard::ShadowReach HoverCard::shadowReach(qreal t, const QMargins &margins)
{
    const qreal offset = mix(5.0, 10.0, t);
    const qreal blur = mix(12.0, 22.0, t);
    // The widget clips what reaches past its margins, and a clipped shadow ends in a hard
    // straight edge: a shadow larger than its room is drawn smaller, offset and blur alike. A
    // pixel of each margin stays clear for the rings' antialiasing.
    const qreal spread = blur / 2;
    qreal scale = 1.0;
    const auto fit = [&scale](int margin, qreal need) {
        if (need > 0)
            scale = std::min(scale, std::max(0, margin - 1) / need);
    };
    fit(margins.left(), spread);
    fit(margins.right(), spread);
    fit(margins.bottom(), offset + spread);
    fit(margins.top(), spread - offset);
    return {offset * scale, blur * scale};
}

HoverCard::HoverCard(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(m_options.shadowMargins);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setDuration(static_cast<int>(m_options.hoverDuration.count()));
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toReal()); });
}

void HoverCard::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // A dialog opened over the card takes the pointer without the card being told it left,
    // and closes again wherever the pointer is by then: while hovered, the card watches where
    // the pointer goes next.
    if (hovered)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    const qreal target = hovered ? 1.0 : 0.0;
    m_animation->stop();
    if (m_options.reducedMotion || m_options.hoverDuration.count() <= 0) {
        setProgress(target);
        return;
    }
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void HoverCard::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

bool HoverCard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_hovered && (type == QEvent::Enter || type == QEvent::MouseMove)) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The pointer in a widget that is neither the card, one of its children, nor one of
        // the widgets around it is not over the card.
        if (widget && widget != this && !isAncestorOf(widget) && !widget->isAncestorOf(this))
            setHovered(false);
    }
    return QWidget::eventFilter(watched, event);
}

void HoverCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverCard::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && bodyRect().contains(event->position().toPoint());
    event->accept();
}

void HoverCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inside = bodyRect().contains(event->position().toPoint());
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && inside && event->button() == Qt::LeftButton)
        Q_EMIT clicked();
}

void HoverCard::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(bodyRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_options.radius;
    const qreal t = m_progress;

    // The shadow: rings that grow outward from the body with falling opacity stand in for a
    // blur, cheap enough for a grid of many cards.
    const qreal alpha = mix(0.04, 0.08, t);
    const ShadowReach reach = shadowReach(t, m_options.shadowMargins);
    const qreal offset = reach.offset;
    const qreal blur = reach.blur;
    constexpr int kRings = 8;
    for (int i = kRings; i >= 1; --i) {
        const qreal spread = blur / 2 * i / kRings;
        QPainterPath ring;
        ring.addRoundedRect(body.translated(0, offset).adjusted(-spread, -spread, spread, spread), radius + spread,
                            radius + spread);
        painter.fillPath(ring, QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha * 2.0 / kRings)));
    }

    QPainterPath box;
    box.addRoundedRect(body, radius, radius);
    painter.fillPath(box, colors.panel);
    painter.setPen(QPen(mix(colors.border, colors.borderStrong, t), 1));
    painter.drawPath(box);
}

} // namespace ui
