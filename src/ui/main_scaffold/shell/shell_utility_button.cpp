/*
 * Paints a rounded, outlined button with an icon and a label, coloured by the current theme. Its
 * width follows from the label measured in the same font that paints it, and the fixed size policy
 * holds it there. Colours are looked up at each paint, so no copy of them has to follow a theme
 * change. A click runs the callback if one was given.
 */
#include "ui/main_scaffold/shell/shell_utility_button.h"

#include "ui/kit/focus_ring.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/theme/app_colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

constexpr int kHeight = 40;
constexpr int kPadding = 14;
constexpr int kIconSize = 18;
constexpr int kGap = 8;

// Compares addresses, not colours: a palette equal to the dark one but stored elsewhere counts as
// not dark.
bool isDark(const QWidget *widget)
{
    return &AppColors::of(widget) == &AppColorPalette::dark();
}

} // namespace

ShellUtilityButton::ShellUtilityButton(QString icon, QString label, std::function<void()> onPress, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
{
    // Reads the member, because the parameter of similar name has already been moved from.
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onPress)
        connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] { onPress(); });
}

QColor ShellUtilityButton::fillColor() const
{
    const AppColorPalette &colors = AppColors::of(this);
    return isDark(this) ? colors.surfaceMuted : colors.surface;
}

QColor ShellUtilityButton::contentColor() const
{
    const AppColorPalette &colors = AppColors::of(this);
    return isDark(this) ? colors.textPrimary : colors.textSecondary;
}

QFont ShellUtilityButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize ShellUtilityButton::sizeHint() const
{
    // A 50 px label gives 14 + 18 + 8 + 50 + 14 = 104.
    const int text = QFontMetrics(labelFont()).horizontalAdvance(m_label);
    return {kPadding + kIconSize + kGap + text + kPadding, kHeight};
}

void ShellUtilityButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(box, fillColor());
    painter.setPen(QPen(AppColors::of(this).border, 1));
    painter.drawPath(box);
    const QColor content = contentColor();
    drawShellIcon(painter, this, m_icon, QRectF(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize), content);
    const int left = kPadding + kIconSize + kGap;
    painter.setFont(labelFont());
    painter.setPen(content);
    // The text gets one pixel more than was measured for it: at width 104 that is 104 - 40 - 14 +
    // 1 = 51 for a 50 px label, so the label is not elided at its own size hint.
    painter.drawText(QRect(left, 0, width() - left - kPadding + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_label, Qt::ElideRight, width() - left - kPadding + 1));
    paintFocusRing(painter, this, QRectF(rect()), 10);
}

} // namespace ui
