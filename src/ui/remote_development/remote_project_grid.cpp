/*
 * Keeps the cards in insertion order and places them row by row in equal columns. Adding a card
 * and crossing a width step both end in arrange, which rebuilds the whole grid and records its
 * column count.
 */
#include "ui/remote_development/remote_project_grid.h"

#include "ui/remote_development/remote_project_card.h"

#include <QGridLayout>

namespace ui {

RemoteProjectGrid::RemoteProjectGrid(QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    // The cards' shadow room makes the gap between their bodies.
    const QMargins shadow = RemoteProjectCard::cardOptions().shadowMargins;
    m_grid->setContentsMargins(0, 0, 0, 0);
    // With the present margins both spacings are 0 (12 - 6 - 6 and 12 - 2 - 10). Margins adding up
    // to more than 12 would give a negative spacing, which QGridLayout replaces with the style's
    // default.
    m_grid->setHorizontalSpacing(spacing - shadow.left() - shadow.right());
    m_grid->setVerticalSpacing(spacing - shadow.top() - shadow.bottom());
}

void RemoteProjectGrid::addCard(QWidget *card)
{
    // Equal columns: no card's text may widen its column.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_cards.append(card);
    // m_columns is 0 until the first arrange, which divides by the count, so the width supplies it
    // then.
    arrange(m_columns > 0 ? m_columns : remoteProjectColumnsForWidth(width()));
}

void RemoteProjectGrid::arrange(int columns)
{
    for (QWidget *card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    // Columns no longer used get stretch 0, or they would keep their share of the width while
    // empty.
    for (int column = 0; column < 3; ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
    // With 3 columns, index 4 lands in row 1, column 1.
    for (qsizetype index = 0; index < m_cards.size(); ++index)
        m_grid->addWidget(m_cards.at(index), int(index / columns), int(index % columns));
    m_columns = columns;
}

void RemoteProjectGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = remoteProjectColumnsForWidth(width());
    if (columns != m_columns)
        arrange(columns);
}

} // namespace ui
