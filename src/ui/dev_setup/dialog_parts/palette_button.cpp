/*
 * Draws a push button wholly by itself in one palette colour, with an optional icon before the
 * text. sizeHint and paintEvent work from the same font metrics and icon constants, so a change to
 * one must be matched in the other. The colour is resolved anew at each paint.
 */
#include "ui/dev_setup/dialog_parts/palette_button.h"

#include "ui/pictures/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

constexpr int kHeight = 36;
constexpr int kPaddingX = 16;
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;
constexpr qreal kRadius = 6;
constexpr qreal kDisabledOpacity = 0.45;

} // namespace

PaletteButton::PaletteButton(const QString &text, Look look, PaletteColorRole color, QString iconName, QWidget *parent)
    : QPushButton(text, parent)
    , m_look(look)
    , m_color(color)
    , m_iconName(std::move(iconName))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
}

QColor PaletteButton::color() const
{
    return AppColors::of(this).*m_color;
}

QSize PaletteButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A text 60 wide gives 2 * 16 + 60 = 92, and with an icon 92 + 18 + 8 = 118.
    int width = 2 * kPaddingX + metrics.horizontalAdvance(text());
    if (!m_iconName.isEmpty())
        width += kIconSize + kIconGap;
    return {width, kHeight};
}

void PaletteButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the first drawing call, so that box, icon and text all fade together.
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    const QColor tone = color();
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QColor ink = tone;
    if (m_look == Look::filled) {
        painter.fillPath(box, (underMouse() && isEnabled()) ? tone.darker(110) : tone);
        ink = Qt::white;
    } else if (underMouse() && isEnabled()) {
        QColor hover = tone;
        hover.setAlphaF(0.08);
        painter.fillPath(box, hover);
    }
    if (hasFocus()) {
        // On a filled button a ring in the tone itself would vanish into the fill, so it is white
        // there.
        QColor ring = m_look == Look::filled ? Qt::white : tone;
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1));
        painter.drawPath(box);
    }
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = textWidth + (m_iconName.isEmpty() ? 0 : kIconSize + kIconGap);
    // Icon and text are centred as one block: content 86 wide in a button of 118 starts at 16.
    int x = (width() - contentWidth) / 2;
    if (!m_iconName.isEmpty()) {
        painter.drawPixmap(x, (height() - kIconSize) / 2,
                           paintMaterialIcon(m_iconName, kIconSize, ink, devicePixelRatioF()));
        x += kIconSize + kIconGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // The extra pixel keeps a rounded text width from clipping the last glyph.
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void PaletteButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    // The fill depends on underMouse(), so entering and leaving both ask for a repaint.
    update();
}

void PaletteButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    update();
}

} // namespace ui
