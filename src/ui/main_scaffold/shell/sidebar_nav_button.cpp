/*
 * A sidebar entry whose look is driven by one number, the selection value m_t, from 0 (plain) to 1
 * (selected). setSelected() either jumps to the new value or animates towards it, and both ways
 * end in setSelectionValue(), which recolours the label and asks for a repaint. applyForm()
 * switches the same child widgets between the full row and the compact square. The layout only
 * positions things: the label is a child widget, while paintEvent() draws the icon into the place
 * of an empty slot widget. A click runs the callback and leaves the selection alone; the owner
 * changes it through setSelected().
 */
#include "ui/main_scaffold/shell/sidebar_nav_button.h"

#include "ui/kit/eliding_label.h"
#include "ui/kit/focus_ring.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/theme/app_colors.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace ui {

namespace {

constexpr int kFullMinHeight = 44;
constexpr int kCompactSide = 48;
constexpr int kFullIconSize = 20;
constexpr int kCompactIconSize = 22;
constexpr qreal kFullRadius = 10;
constexpr qreal kCompactRadius = 12;
constexpr int kLabelPixelSize = 14;
// The bar shows only once the selection is visibly on its way.
constexpr qreal kBarThreshold = 0.02;
constexpr qreal kOutlineOpacity = 0.35;

} // namespace

// The label child is built from m_label, not from the moved parameter, so m_label has to stay
// declared before m_text.
SidebarNavButton::SidebarNavButton(QString icon, QString label, bool selected, std::function<void()> onTap,
                                   bool compact, QString identifier, Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
    , m_selected(selected)
    , m_compact(compact)
    , m_options(options)
    , m_t(selected ? 1.0 : 0.0)
    , m_row(new QHBoxLayout(this))
    , m_iconSlot(new QWidget(this))
    , m_text(new ElidingLabel(m_label, 2, this))
    , m_animation(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // Checkable so that assistive technology reads the selected state.
    setCheckable(true);
    // Follows setCheckable(), as a button that is not checkable ignores setChecked().
    setChecked(selected);
    // Assistive tools read the label; automation finds the identifier as the object name.
    setAccessibleName(m_label);
    identifier = identifier.trimmed();
    if (!identifier.isEmpty())
        setObjectName(identifier);
    m_iconSlot->setFixedSize(kFullIconSize, kFullIconSize);
    // The slot and the label let the mouse through, so hover and clicks over them reach the button
    // itself.
    m_iconSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setObjectName(QStringLiteral("sidebarNavLabel"));
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->setSpacing(12);
    m_row->addWidget(m_iconSlot, 0, Qt::AlignVCenter);
    m_row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setSelectionValue(value.toReal()); });
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    // Neither call depends on a change: they give the new button its first form and its first
    // label colour, which setCompact() and setSelected() would skip for equal values.
    applyForm();
    setSelectionValue(m_t);
}

void SidebarNavButton::setSelected(bool selected)
{
    // A repeated call with the same value returns here and leaves a running animation undisturbed.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    m_text->setTextStyle(kLabelPixelSize, selected ? QFont::DemiBold : QFont::Medium);
    // A running animation must stop before any jump, or its next step would overwrite the value
    // set below.
    m_animation->stop();
    const qreal target = selected ? 1.0 : 0.0;
    // Deselecting, reduced motion and a zero or negative duration all skip the animation and set
    // the end value in one step.
    if (!selected || m_options.reducedMotion || m_options.selectDuration.count() <= 0) {
        setSelectionValue(target);
        return;
    }
    m_animation->setDuration(static_cast<int>(m_options.selectDuration.count()));
    // With the OutCubic curve most of the change comes early: halfway through the time, a run from
    // 0 to 1 stands at 1 - 0.5³ = 0.875.
    m_animation->setStartValue(m_t);
    m_animation->setEndValue(target);
    m_animation->start();
}

void SidebarNavButton::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    applyForm();
}

void SidebarNavButton::applyForm()
{
    m_text->setTextStyle(kLabelPixelSize, m_selected ? QFont::DemiBold : QFont::Medium);
    m_text->setVisible(!m_compact);
    // The tooltip replaces the hidden label; the full form clears it, as its label is on show.
    setToolTip(m_compact ? m_label : QString());
    const int iconSize = m_compact ? kCompactIconSize : kFullIconSize;
    m_iconSlot->setFixedSize(iconSize, iconSize);
    if (m_compact) {
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setAlignment(m_iconSlot, Qt::AlignCenter);
        setFixedSize(kCompactSide, kCompactSide);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        m_row->setContentsMargins(14, 10, 12, 10);
        m_row->setAlignment(m_iconSlot, Qt::AlignVCenter);
        // The compact form's setFixedSize() pinned both minimum and maximum, so both have to be
        // released here or the button would stay a 48 px square.
        setMinimumSize(0, kFullMinHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // Without this flag in the policy, a parent layout would not ask heightForWidth() and
        // could not give the row the height its width calls for.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    updateGeometry();
    update();
}

void SidebarNavButton::setSelectionValue(qreal t)
{
    m_t = t;
    const AppColorPalette &colors = AppColors::of(this);
    m_text->setColor(blendColors(colors.textSecondary, colors.textPrimary, t));
    update();
}

QSize SidebarNavButton::sizeHint() const
{
    if (m_compact)
        return {kCompactSide, kCompactSide};
    const QSize content = m_row->sizeHint();
    return {content.width(), qMax(kFullMinHeight, content.height())};
}

QSize SidebarNavButton::minimumSizeHint() const
{
    if (m_compact)
        return sizeHint();
    // Only the width comes from the row; extra height for the label is asked for through
    // heightForWidth().
    return {m_row->minimumSize().width(), kFullMinHeight};
}

bool SidebarNavButton::hasHeightForWidth() const
{
    return !m_compact;
}

int SidebarNavButton::heightForWidth(int width) const
{
    if (m_compact)
        return kCompactSide;
    // A row needing 40 px still gets 44, one needing 58 gets 58.
    return qMax(kFullMinHeight, m_row->heightForWidth(width));
}

void SidebarNavButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The label's colour is set, not inherited: a new theme or parent sets it again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        setSelectionValue(m_t);
}

void SidebarNavButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    const qreal radius = m_compact ? kCompactRadius : kFullRadius;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_t > 0) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        QColor fill = colors.primarySoft;
        // Replaces the palette colour's own alpha, so at m_t = 1 the fill is fully opaque.
        fill.setAlphaF(static_cast<float>(m_t));
        painter.fillPath(shape, fill);
        QColor outline = colors.primary;
        // At m_t = 0.5 the outline's alpha is 0.35 * 0.5 = 0.175.
        outline.setAlphaF(static_cast<float>(kOutlineOpacity * m_t));
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    }
    if (!m_compact && m_t > kBarThreshold) {
        QColor bar = colors.primary;
        bar.setAlphaF(static_cast<float>(m_t));
        // At the minimum height of 44 this is min(20, 28) = 20, and the bar starts at (44 - 20) /
        // 2 = 12.
        const qreal barHeight = qMin<qreal>(20, height() - 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bar);
        painter.drawRoundedRect(QRectF(4, (height() - barHeight) / 2, 3, barHeight), 1.5, 1.5);
    }
    // The icon blends towards the primary colour, while the label blends towards the primary text
    // colour.
    drawShellIcon(painter, this, m_icon, QRectF(m_iconSlot->geometry()),
                  blendColors(colors.textSecondary, colors.primary, m_t));
    paintFocusRing(painter, this, QRectF(rect()), radius);
}

} // namespace ui
