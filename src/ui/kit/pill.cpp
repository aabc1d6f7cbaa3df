/*
 * Measures and paints a pill: a rounded box with an optional icon and one line of text. The
 * setters that affect the measurements go through refresh(), which renews the tooltip and the
 * size, while a change of colours or radius only repaints. sizeHint() and paintEvent() both build
 * on shownText(), textFont() and iconSize(), so the measured box fits what is drawn; a change to
 * one of the two must be matched in the other.
 */
#include "ui/kit/pill.h"

#include "ui/kit/plain_tool_tip.h"
#include "ui/pictures/material_icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ui {

PillColors PillColors::tinted(const QColor &status)
{
    QColor fill = status;
    fill.setAlphaF(0.14f);
    return PillColors{fill, Qt::transparent, status};
}

PillColors PillColors::solid(const QColor &fill)
{
    return PillColors{fill, Qt::transparent, Qt::white};
}

Pill::Pill(QString text, PillColors colors, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_colors(std::move(colors))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void Pill::setText(const QString &text)
{
    m_text = text;
    refresh();
}

void Pill::setColors(const PillColors &colors)
{
    m_colors = colors;
    update();
}

void Pill::setIcon(const QString &icon)
{
    m_icon = icon;
    refresh();
}

void Pill::setPadding(int horizontal, int vertical)
{
    m_paddingH = horizontal;
    m_paddingV = vertical;
    refresh();
}

void Pill::setMaxTextWidth(int width)
{
    m_maxTextWidth = width;
    refresh();
}

void Pill::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void Pill::setTextStyle(int pixelSize, int weight)
{
    m_pixelSize = pixelSize;
    m_weight = weight;
    refresh();
}

QFont Pill::textFont() const
{
    QFont font = this->font();
    font.setPixelSize(m_pixelSize);
    font.setWeight(static_cast<QFont::Weight>(m_weight));
    return font;
}

// The icon is two pixels larger than the text, 14 px for a 12 px font. Zero means no icon, which
// the callers test for.
int Pill::iconSize() const
{
    return m_icon.isEmpty() ? 0 : m_pixelSize + 2;
}

QString Pill::shownText() const
{
    // One line: line breaks of outside text do not make a pill taller.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (m_maxTextWidth <= 0)
        return line;
    return QFontMetrics(textFont()).elidedText(line, Qt::ElideRight, m_maxTextWidth);
}

bool Pill::isElided() const
{
    // Compared with the line after its breaks are replaced, not with m_text, so a text with line
    // breaks that fits does not count as cut.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shownText() != line;
}

void Pill::refresh()
{
    // An empty string clears the tooltip left by an earlier, longer text.
    setToolTip(isElided() ? plainToolTip(m_text) : QString());
    // Tells a parent layout that the hint has changed; adjustSize() then resizes the pill itself,
    // which matters where no layout manages it.
    updateGeometry();
    adjustSize();
    update();
}

QSize Pill::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    const int textWidth = metrics.horizontalAdvance(shownText());
    // The gap exists only between an icon and a text. With the default padding, a 14 px icon and a
    // text 50 px wide, the pill is 50 + 14 + 4 + 20 = 88 px wide.
    const int gap = iconSize() > 0 && !m_text.isEmpty() ? 4 : 0;
    const int height = qMax(metrics.height(), iconSize()) + 2 * m_paddingV;
    return {textWidth + iconSize() + gap + 2 * m_paddingH, height};
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel, so the one-pixel outline covers the outermost pixels instead of being
    // cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_radius < 0 ? box.height() / 2 : m_radius;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, m_colors.fill);
    if (m_colors.outline.alpha() > 0) {
        painter.setPen(QPen(m_colors.outline, 1));
        painter.drawPath(path);
    }
    int x = m_paddingH;
    if (iconSize() > 0) {
        const int size = iconSize();
        painter.drawPixmap(x, (height() - size) / 2,
                           paintMaterialIcon(m_icon, size, m_colors.text, devicePixelRatioF()));
        x += size + 4;
    }
    painter.setFont(textFont());
    painter.setPen(m_colors.text);
    painter.drawText(QRect(x, 0, width() - x - m_paddingH, height()), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

} // namespace ui
