/*
 * Draws plain text on a limited number of lines. Height, elision check, tooltip and painting all
 * read one layout, which computeLayout builds and layoutFor keeps for a single width. A change of
 * text, line count or font goes through refresh, which drops that layout; alignment and colour
 * only repaint, as they do not move the line breaks.
 */
#include "ui/kit/eliding_label.h"

#include "ui/kit/plain_tool_tip.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace ui {

ElidingLabel::ElidingLabel(QString text, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_maxLines(qMax(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

void ElidingLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    refresh();
}

void ElidingLabel::setMaxLines(int maxLines)
{
    m_maxLines = qMax(1, maxLines);
    refresh();
}

void ElidingLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidingLabel::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

void ElidingLabel::setTextStyle(int pixelSize, int weight)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    // Setting a different font sends a FontChange event, and changeEvent then calls refresh, so no
    // refresh is needed here.
    setFont(f);
}

// The reference points at the one kept layout: a later call with another width overwrites what it
// refers to.
const ElidingLabel::Layout &ElidingLabel::layoutFor(int width) const
{
    if (width != m_cachedWidth) {
        m_cached = computeLayout(width);
        m_cachedWidth = width;
    }
    return m_cached;
}

ElidingLabel::Layout ElidingLabel::computeLayout(int width) const
{
    Layout result;
    if (m_text.isEmpty() || width <= 0)
        return result;
    QString text = m_text;
    // QTextLayout breaks a line at a line separator but not at a newline. The swap is one
    // character for one, so text positions stay the same.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font());
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With two lines allowed, the first pass stores a wrapped line and the second, with one
        // line stored, ends up here. With one line allowed the first pass does. The limit is at
        // least 1, so the comparison value is never negative.
        if (result.lines.size() == m_maxLines - 1) {
            // The last line that may be shown takes the whole rest, cut to the width.
            // Joined with spaces: the rest may fit on this one line after all.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            result.elided = elided != rest;
            result.lines << elided;
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        // The line's length can include the separator that ended it, which must not be drawn.
        part.remove(QChar::LineSeparator);
        result.lines << part;
    }
    layout.endLayout();
    for (QString &line : result.lines) {
        // Spaces at a wrap point belong to the line before it and would shift right-aligned or
        // centred text.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    }
    return result;
}

QStringList ElidingLabel::linesForWidth(int width) const
{
    return layoutFor(width).lines;
}

bool ElidingLabel::isElided() const
{
    return layoutFor(width()).elided;
}

int ElidingLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    // Empty text has no lines but still gets the height of one, so the label does not collapse.
    const int lines = qMax<qsizetype>(1, layoutFor(width).lines.size());
    // Leading lies between lines, not below the last: three lines with a spacing of 20 and a
    // leading of 2 need 58.
    return static_cast<int>(lines * metrics.lineSpacing() - metrics.leading());
}

QSize ElidingLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // As wide as the text on one line, up to a sensible reading width.
    const int width = qMin(metrics.horizontalAdvance(QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '))),
                           metrics.averageCharWidth() * 60);
    return {qMax(width, 1), heightForWidth(qMax(width, 1))};
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for three ellipses on one line, so a layout may squeeze the label far below its text's
    // width.
    return {metrics.horizontalAdvance(QChar(0x2026)) * 3, metrics.height()};
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString &line : layoutFor(width()).lines) {
        const int flags = int((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop) | Qt::TextSingleLine;
        painter.drawText(QRect(0, y, width(), metrics.height()), flags, line);
        y += metrics.lineSpacing();
    }
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Whether the text is cut depends on the width, so the tooltip is decided again on each
    // resize.
    setToolTip(isElided() ? plainToolTip(m_text) : QString());
}

void ElidingLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

void ElidingLabel::refresh()
{
    // Must come before isElided below, which would otherwise answer from the old layout.
    m_cachedWidth = -1;
    setToolTip(isElided() ? plainToolTip(m_text) : QString());
    updateGeometry();
    update();
}

} // namespace ui
