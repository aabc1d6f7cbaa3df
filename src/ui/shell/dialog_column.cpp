/*
 * Reports a fixed preferred width together with the height the laid-out content needs at that
 * width.
 */
#include "ui/shell/dialog_column.h"

#include <QLayout>

namespace ui {

DialogColumn::DialogColumn(int preferredWidth, QWidget *parent)
    : QWidget(parent)
    , m_width(preferredWidth)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize DialogColumn::sizeHint() const
{
    if (!layout())
        return {m_width, 0};
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(m_width) : layout()->totalSizeHint().height();
    return {m_width, height};
}

QSize DialogColumn::minimumSizeHint() const
{
    // A preferred width of 420 gives a minimum of 240, one of 200 stays at 200.
    return {qMin(m_width, 240), 0};
}

} // namespace ui
