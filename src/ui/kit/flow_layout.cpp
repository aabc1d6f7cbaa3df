/*
 * Places items from left to right in rows. One routine, arrange, does both measuring and placing:
 * heightForWidth runs it without applying, setGeometry runs it for real, so the promised height
 * matches the placement. Empty items, such as hidden widgets, take neither room nor a gap.
 */
#include "ui/kit/flow_layout.h"

#include <QWidget>

namespace ui {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items from addItem until takeAt hands one back to the caller.
    qDeleteAll(m_items);
}

void FlowLayout::setSpacings(int horizontal, int vertical)
{
    m_hSpacing = horizontal;
    m_vSpacing = vertical;
    invalidate();
}

void FlowLayout::setRowAlignment(Qt::Alignment alignment)
{
    m_rowAlignment = alignment;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // An index out of range gives null, which Qt relies on to end its walk over a layout's items.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The widest and the tallest minimum are enough, since any item can have a row to itself.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap counts from the second shown item on: widths 50, 60 and 70 with a gap of 12 give
        // 204.
        width += hint.width() + (shown++ > 0 ? m_hSpacing : 0);
        height = qMax(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    struct Placed
    {
        QLayoutItem *item;
        QSize size;
    };
    QList<Placed> row;
    int rowWidth = 0;
    int rowHeight = 0;
    int y = area.top();

    // Places and closes the current row. This waits until the row is complete because the
    // alignment needs its full width.
    const auto flush = [&] {
        if (row.isEmpty())
            return;
        if (apply) {
            int x = area.left();
            // A right-aligned row of 220 in an area of 300 starts 80 in; a row wider than the area
            // starts at the left edge.
            const int spare = qMax(0, area.width() - rowWidth);
            if (m_rowAlignment & Qt::AlignRight)
                x += spare;
            else if (m_rowAlignment & Qt::AlignHCenter)
                x += spare / 2;
            for (const Placed &placed : row) {
                placed.item->setGeometry(QRect(QPoint(x, y), placed.size));
                x += placed.size.width() + m_hSpacing;
            }
        }
        y += rowHeight + m_vSpacing;
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };

    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // The minimum is applied last, so it wins over the hint and the maximum.
        QSize size = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // Never wider than the area; an item that can shrink does, and gets its height for it.
        size.setWidth(qMin(size.width(), qMax(area.width(), item->minimumSize().width())));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // In an area of 200 with a gap of 8, items of 90 and 90 need 188 and share a row; a third
        // of 60 would need 256 and wraps.
        const int needed = row.isEmpty() ? size.width() : rowWidth + m_hSpacing + size.width();
        if (!row.isEmpty() && needed > area.width())
            flush();
        // Worked out again because flush may just have emptied the row.
        rowWidth = row.isEmpty() ? size.width() : rowWidth + m_hSpacing + size.width();
        rowHeight = qMax(rowHeight, size.height());
        row.append(Placed{item, size});
    }
    flush();
    // The last flush added a gap below the final row, taken off here: two rows of 30 with a gap of
    // 8 move y by 76 and use 68.
    const int used = y == area.top() ? 0 : y - m_vSpacing - area.top();
    return used + margins.top() + margins.bottom();
}

} // namespace ui
