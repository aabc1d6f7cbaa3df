/*
 * Paints a button that looks like a search field: a rounded box, an icon, an elided hint and a
 * shortcut chip at the right edge. The hint and shortcut are read once, at construction, and the
 * size hints and painting both work from those copies. Measuring and drawing share the same font
 * and chip size helpers, so the space reserved matches what is drawn. A click on any part of it
 * runs the callback.
 */
#include "ui/main_scaffold/shell/shell_search_trigger.h"

#include "ui/kit/focus_ring.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/theme/app_colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

constexpr int kHeight = 40;
constexpr int kPadding = 12;
constexpr int kIconSize = 18;
constexpr int kGap = 10;
constexpr int kChipPaddingH = 8;
constexpr int kChipPaddingV = 3;
constexpr int kChipRightMargin = 8;

} // namespace

QString searchShortcutLabel()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("\u2318K");
#else
    return QStringLiteral("Ctrl+K");
#endif
}

// The localizations are looked up through this widget, which already has its parent because the
// base class is constructed first.
ShellSearchTrigger::ShellSearchTrigger(std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_hint(AppLocalizations::of(this).corvane_sidebar_search_hint())
    , m_shortcut(searchShortcutLabel())
{
    setObjectName(QStringLiteral("shell-search-trigger"));
    setAccessibleName(m_hint);
    setAccessibleDescription(m_shortcut);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty callback is not connected, since calling an empty std::function throws.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QFont ShellSearchTrigger::hintFont() const
{
    QFont font = this->font();
    font.setPixelSize(14);
    return font;
}

QFont ShellSearchTrigger::chipFont() const
{
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The chip is its text plus padding on both sides: a 40 px wide label gives 40 + 2 * 8 = 56.
QSize ShellSearchTrigger::chipSize() const
{
    const QFontMetrics metrics(chipFont());
    return {metrics.horizontalAdvance(m_shortcut) + 2 * kChipPaddingH, metrics.height() + 2 * kChipPaddingV};
}

QSize ShellSearchTrigger::sizeHint() const
{
    const int hint = QFontMetrics(hintFont()).horizontalAdvance(m_hint);
    return {kPadding + kIconSize + kGap + hint + kGap + chipSize().width() + kChipRightMargin, kHeight};
}

// Keeps 48 px for the hint whatever its length; with a 56 px chip that makes 12 + 18 + 10 + 48 +
// 10 + 56 + 8 = 162.
QSize ShellSearchTrigger::minimumSizeHint() const
{
    return {kPadding + kIconSize + kGap + 48 + kGap + chipSize().width() + kChipRightMargin, kHeight};
}

void ShellSearchTrigger::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    QPainterPath field;
    // The half-pixel inset centres the 1 px outline on the edge pixels, so it is neither cut off
    // nor blurred over two rows.
    field.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(field, colors.surface);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(field);

    drawShellIcon(painter, this, QStringLiteral("search_rounded"),
                  QRectF(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize), colors.textSecondary);

    const QSize chip = chipSize();
    const QRectF chipRect(width() - kChipRightMargin - chip.width(), (height() - chip.height()) / 2.0, chip.width(),
                          chip.height());
    const int hintLeft = kPadding + kIconSize + kGap;
    // At width 300 with a 56 px chip, the chip starts at 236 and the hint at 40, which leaves 236
    // - 10 - 40 = 186. The floor at 0 covers a widget narrower than its minimum.
    const int hintWidth = qMax(0, qFloor(chipRect.left()) - kGap - hintLeft);
    painter.setFont(hintFont());
    painter.setPen(colors.textSecondary);
    const QString hint = painter.fontMetrics().elidedText(m_hint, Qt::ElideRight, hintWidth);
    painter.drawText(QRect(hintLeft, 0, hintWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, hint);

    QPainterPath chipShape;
    chipShape.addRoundedRect(chipRect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(chipShape, colors.surfaceMuted);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(chipShape);
    painter.setFont(chipFont());
    painter.setPen(colors.textSecondary);
    painter.drawText(chipRect, Qt::AlignCenter, m_shortcut);
    paintFocusRing(painter, this, QRectF(rect()), 10);
}

} // namespace ui
