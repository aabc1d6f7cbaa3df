/*
 * Lays out one item as a horizontally centred column that fills the available width up to a
 * maximum, and wraps that layout in a widget. Size queries and placement each start from the
 * contents margins, and contentWidth() gives heightForWidth() and setGeometry() the same width, so
 * the height reported is the height for the width later applied. The layout owns its item, while
 * the widget inside the item belongs to its parent widget.
 */
#include "ui/kit/centered_column.h"

namespace ui {

CenteredColumnLayout::CenteredColumnLayout(int maxWidth, QWidget *parent)
    : QLayout(parent)
    , m_maxWidth(maxWidth)
{
}

CenteredColumnLayout::~CenteredColumnLayout()
{
    // Deleting a layout item leaves its widget alone; the parent widget destroys that.
    delete m_item;
}

void CenteredColumnLayout::setMaxWidth(int maxWidth)
{
    m_maxWidth = maxWidth;
    // Makes the parent widget lay out again, so the new limit takes effect without a resize.
    invalidate();
}

void CenteredColumnLayout::addItem(QLayoutItem *item)
{
    // One column holds one item; a second replaces the first.
    delete m_item;
    m_item = item;
}

QLayoutItem *CenteredColumnLayout::itemAt(int index) const
{
    return index == 0 ? m_item : nullptr;
}

QLayoutItem *CenteredColumnLayout::takeAt(int index)
{
    // The caller owns the returned item, so m_item is cleared to keep the destructor from deleting
    // it too.
    if (index != 0 || !m_item)
        return nullptr;
    QLayoutItem *item = m_item;
    m_item = nullptr;
    return item;
}

int CenteredColumnLayout::contentWidth(int outerWidth) const
{
    const QMargins margins = contentsMargins();
    // With a maximum of 600 and side margins of 20, an outer width of 1000 gives 600 and one of
    // 300 gives 260; margins wider than the space give 0.
    return qMax(0, qMin(m_maxWidth, outerWidth - margins.left() - margins.right()));
}

QSize CenteredColumnLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QSize inner = m_item ? m_item->sizeHint() : QSize();
    const int width = qMin(m_maxWidth, inner.width());
    const int height = hasHeightForWidth() ? m_item->heightForWidth(width) : inner.height();
    return QSize(width, height) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize CenteredColumnLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    // Capping the minimum at the maximum width keeps wide content from forcing the window beyond
    // the column.
    const QSize inner = m_item ? m_item->minimumSize().boundedTo(QSize(m_maxWidth, QWIDGETSIZE_MAX)) : QSize();
    return inner + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

bool CenteredColumnLayout::hasHeightForWidth() const
{
    return m_item && m_item->hasHeightForWidth();
}

int CenteredColumnLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Needs an item; hasHeightForWidth() is false without one.
    return m_item->heightForWidth(contentWidth(width)) + margins.top() + margins.bottom();
}

void CenteredColumnLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (!m_item)
        return;
    const QMargins margins = contentsMargins();
    const QRect inner = rect.marginsRemoved(margins);
    const int width = contentWidth(rect.width());
    // In the 1000 wide case this is 20 + (960 - 600) / 2 = 200.
    const int left = inner.left() + (inner.width() - width) / 2;
    // The full height: the content's own layout decides where in it its children sit.
    m_item->setGeometry(QRect(left, inner.top(), width, qMax(inner.height(), 0)));
}

CenteredColumn::CenteredColumn(QWidget *content, int maxWidth, const QMargins &margins, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    auto *layout = new CenteredColumnLayout(maxWidth, this);
    layout->setContentsMargins(margins);
    // Reparents the content to this widget, which then destroys it.
    layout->addWidget(content);
}

} // namespace ui
